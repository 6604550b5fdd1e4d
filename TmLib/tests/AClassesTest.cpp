/*
 * Tests the reference counting and interface queries of the TImplements helpers on COM-style
 * interfaces. TProbe adds to a caller's int when it is destroyed, so each test can see when the
 * last Release frees it. The first test also compares the module's live-object count before and
 * after. The second hangs a TOwner controller on a probe, and the expected counts of one each
 * require that releasing the probe frees the owner, which deletes the probe, with no second
 * delete. The last builds an aggregated object around a probe and checks that its counting and
 * queries reach that outer object.
 */
#include "TmLib/AClasses.h"

#include "Platform/ComServer.h"

#include <gtest/gtest.h>

namespace {

struct IProbe : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{5A1E0000-0000-0000-0000-000000000001}");
    virtual int Answer() = 0;
};

struct IOther : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{5A1E0000-0000-0000-0000-000000000002}");
};

class TProbe : public TImplements<TControlledInterface, IProbe> {
public:
    explicit TProbe(int* destroyed) : FDestroyed(destroyed) {}
    ~TProbe() override { ++*FDestroyed; }
    int Answer() override { return 42; }

private:
    int* FDestroyed;
};

// Frees the probe it controls, as an editor frees its interface object.
class TOwner : public TObject {
public:
    TOwner(TProbe* probe, int* destroyed) : FProbe(probe), FDestroyed(destroyed) {}
    ~TOwner() override {
        ++*FDestroyed;
        delete FProbe;
    }

private:
    TProbe* FProbe;
    int* FDestroyed;
};

TEST(AClassesTest, LastReleaseFreesTheObjectAndQueriesCount) {
    int destroyed = 0;
    // Comparing against a sample, not zero, keeps the check independent of objects that other
    // tests leave alive; construction alone must add one.
    const int liveBefore = TComServer::Module().ObjectCount();
    auto* probe = new TProbe(&destroyed);
    EXPECT_EQ(TComServer::Module().ObjectCount(), liveBefore + 1);
    {
        TComPtr<IProbe> held(probe);
        TComPtr<IUnknown> unknown = held.Query<IUnknown>();
        EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(static_cast<IProbe*>(probe)));
        // One reference from held and one added by the IUnknown query.
        EXPECT_EQ(probe->RefCount(), 2);
        EXPECT_FALSE(held.Query<IOther>());
        EXPECT_EQ(held->Answer(), 42);
    }
    // Leaving the scope releases both pointers; the count reaches zero and the probe is destroyed.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(TComServer::Module().ObjectCount(), liveBefore);
}

TEST(AClassesTest, ControlledObjectFreesItsControllerWhichFreesItOnce) {
    int probeDestroyed = 0, ownerDestroyed = 0;
    auto* probe = new TProbe(&probeDestroyed);
    // The owner keeps a raw pointer to the probe and deletes it in its own destructor.
    probe->FController = new TOwner(probe, &ownerDestroyed);
    TComPtr<IProbe> held(probe);
    held.Reset();
    EXPECT_EQ(ownerDestroyed, 1);
    EXPECT_EQ(probeDestroyed, 1);
}

class TAggregated : public TImplements<TAggregatedInterface, IProbe> {
public:
    using TImplements::TImplements;
    int Answer() override { return 7; }
};

TEST(AClassesTest, AggregatedObjectDelegatesCountingAndQueriesToItsOuter) {
    int destroyed = 0;
    TComPtr<IProbe> outer(new TProbe(&destroyed));
    TAggregated inner(outer.Get());
    inner.AddRef();
    // One reference from the outer TComPtr, one from inner.AddRef, and this one make 3.
    EXPECT_EQ(outer->AddRef(), 3u); // outer's count went up through the inner object
    outer->Release();
    inner.Release();
    TComPtr<IProbe> asked;
    ASSERT_EQ(inner.QueryInterface(IProbe::Iid, asked.PutVoid()), S_OK);
    EXPECT_EQ(asked->Answer(), 42); // the outer object answered
    // The inner object's own count stays zero because its AddRef, Release and QueryInterface all
    // went to the outer object.
    EXPECT_EQ(inner.RefCount(), 0);
}

} // namespace
