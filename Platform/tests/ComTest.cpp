/*
 * Tests the GUID text conversions and the COM-style object and smart-pointer support. GUIDs
 * round-trip through the braced text form, malformed text is refused by both the
 * optional-returning parser and the throwing one, and a compile-time literal matches the runtime
 * value. A test object, TSparrow, implements two interface chains through TComObject, and the
 * tests check QueryInterface answers, the shared IUnknown identity, and the reference counts that
 * TComPtr leaves after copy, move, Reset, Put, Attach and Detach. Each object sets a bool it is
 * given when it is destroyed, so a test can see exactly when the last Release happens.
 */
#include "Platform/Com.h"

#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(GUIDText, RoundTripsThroughTheRegistryForm) {
    // Every field has different hex digits, so the expected text shows the layout: Data1 as 8
    // digits, Data2 and Data3 as 4 each, the first two Data4 bytes, a hyphen, then the last six
    // bytes.
    const GUID g{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
    EXPECT_EQ(GUIDToString(g), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    EXPECT_EQ(StringToGUID(GUIDToString(g)), g);
    // Lower-case digits parse to the same GUID, so parsing ignores case while GUIDToString writes
    // upper case.
    EXPECT_EQ(StringToGUID("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"), g);
}

TEST(GUIDText, RandomGUIDsRoundTrip) {
    for (int i = 0; i < 100; ++i) {
        const GUID g = CreateGUID();
        const std::string text = GUIDToString(g);
        // 38 characters: 32 hex digits, 4 hyphens and 2 braces.
        ASSERT_EQ(text.size(), 38u);
        EXPECT_EQ(StringToGUID(text), g) << text;
    }
}

TEST(GUIDText, RejectsMalformedTexts) {
    // Each entry differs from a valid form in a single way, so a parser that checks only some of
    // length, braces, hyphen positions and hex digits lets at least one through.
    const char* const malformed[] = {
        "",
        "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",    // no braces
        "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F}",   // one digit short
        "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F90}", // one digit long
        "{0A1B2C3D-4E5F-6071-8293A-4B5C6D7E8F9}",  // hyphen misplaced
        "{0A1B2C3D_4E5F-6071-8293-A4B5C6D7E8F9}",  // wrong separator
        "{0A1B2C3G-4E5F-6071-8293-A4B5C6D7E8F9}",  // not hexadecimal
        "(0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9)",  // wrong brackets
        " {0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", // leading blank
    };
    for (const char* text : malformed) {
        EXPECT_FALSE(TryStringToGUID(text).has_value()) << text;
        // The throwing form reports the refusal as EConvertError.
        EXPECT_THROW(StringToGUID(text), EConvertError) << text;
    }
}

TEST(GUIDText, CompileTimeLiteralMatchesRuntimeParse) {
    // MakeGUID runs at compile time here, so a bad literal fails the build; Data4[0] is the first
    // byte after the third hyphen and Data4[7] is the last byte.
    constexpr GUID g = MakeGUID("{00000000-0000-0000-C000-000000000046}");
    static_assert(g.Data4[0] == 0xC0 && g.Data4[7] == 0x46);
    // Compares the compile-time value with the IUnknown::Iid declared in the header.
    EXPECT_EQ(g, IUnknown::Iid);
}

// ---- Objects and references -------------------------------------------------

struct IAnimal : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{11111111-0000-0000-0000-000000000001}");
    virtual int Legs() = 0;
};

struct IBird : IAnimal {
    using TBase = IAnimal;
    static constexpr IID Iid = MakeGUID("{11111111-0000-0000-0000-000000000002}");
    virtual bool Flies() = 0;
};

struct INamed : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{11111111-0000-0000-0000-000000000003}");
    virtual const char* Name() = 0;
};

// TSparrow lists IBird and INamed. The first ComObject test shows QueryInterface then answers for
// IBird, its ancestor IAnimal, INamed and IUnknown, and refuses IClassFactory.
class TSparrow : public TComObject<IBird, INamed> {
public:
    explicit TSparrow(bool* destroyed) : FDestroyed(destroyed) {}
    int Legs() override { return 2; }
    bool Flies() override { return true; }
    const char* Name() override { return "sparrow"; }

protected:
    // Protected, so outside code cannot delete the object and it can end only through Release; the
    // flag lets a test see the moment of destruction.
    ~TSparrow() override { *FDestroyed = true; }

private:
    // Not owned, and written in the destructor, so the bool must outlive the last reference; each
    // test declares it before the first TComPtr.
    bool* FDestroyed;
};

TEST(ComObject, AnswersForEveryInterfaceOfTheChainAndOnlyThose) {
    bool destroyed = false;
    TComPtr<IBird> bird = MakeComObject<TSparrow>(&destroyed);
    EXPECT_EQ(bird.Query<IAnimal>()->Legs(), 2);
    EXPECT_STREQ(bird.Query<INamed>()->Name(), "sparrow");
    // A failed Query gives an empty TComPtr, which converts to false.
    EXPECT_FALSE(bird.Query<IClassFactory>());

    // Starts the out parameter at a non-null value so the test can see QueryInterface clear it on
    // failure.
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(bird->QueryInterface(IClassFactory::Iid, &raw), E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
    // A null out pointer gives E_POINTER instead of a write through null.
    EXPECT_EQ(bird->QueryInterface(IBird::Iid, nullptr), E_POINTER);
}

TEST(ComObject, IUnknownIsTheSamePointerFromEveryInterface) {
    bool destroyed = false;
    TComPtr<IBird> bird = MakeComObject<TSparrow>(&destroyed);
    TComPtr<INamed> named = bird.Query<INamed>();
    // Both paths must reach the same IUnknown pointer, the rule for object identity, even though
    // TSparrow inherits IUnknown through two bases.
    EXPECT_EQ(bird.Query<IUnknown>().Get(), named.Query<IUnknown>().Get());
}

TEST(ComPtr, HoldsExactlyOneReferenceAndTheLastReleaseDestroys) {
    bool destroyed = false;
    {
        TComPtr<IBird> first = MakeComObject<TSparrow>(&destroyed);
        TComPtr<IBird> copy = first;
        // The move hands copy's reference to moved with no change to the count and leaves copy
        // empty; first and moved now hold 2 references.
        TComPtr<IBird> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(first->AddRef(), 3u); // first, moved, and this call
        EXPECT_EQ(first->Release(), 2u);
        // Reset drops first's reference, but moved still holds one, so destruction waits for the
        // end of the block.
        first.Reset();
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST(ComPtr, AttachAdoptsAndPutReleasesTheOldObject) {
    bool firstDestroyed = false;
    bool secondDestroyed = false;
    TComPtr<IBird> held = MakeComObject<TSparrow>(&firstDestroyed);
    IBird* fresh = new TSparrow(&secondDestroyed);
    fresh->AddRef(); // the reference an out parameter would carry
    *held.Put() = fresh;
    // Storing through Put has released the first sparrow, whose only reference held had, and the
    // slot now owns fresh's reference without adding one.
    EXPECT_TRUE(firstDestroyed);
    // Detach gives up the reference without releasing it, and Attach adopts it without AddRef, so
    // the count stays at 1 and held is left empty.
    TComPtr<IBird> adopted = TComPtr<IBird>::Attach(held.Detach());
    EXPECT_FALSE(held);
    adopted.Reset();
    // Resetting the single owner destroys the second object, which shows that the hand-over
    // neither lost a reference nor added one.
    EXPECT_TRUE(secondDestroyed);
}

} // namespace
