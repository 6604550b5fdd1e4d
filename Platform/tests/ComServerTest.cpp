/*
 * Tests of the in-process COM server module. A test interface and counter class are added as a
 * factory before each test and removed after it. The tests create objects through the class
 * factory and check the results for an unknown class, aggregation, an unsupported interface and a
 * throwing creator. They also check when the module may unload, and the CLSID records that
 * registration writes to a registry under a scratch home.
 */
#include "Platform/ComServer.h"

#include "Platform/Exceptions.h"
#include "Platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

struct ICounter : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{22222222-0000-0000-0000-000000000001}");
    virtual int Next() = 0;
};

class TCounter : public TComObject<ICounter> {
public:
    // Each object keeps its own FValue, so counters made by one factory do not share a count.
    int Next() override { return ++FValue; }

private:
    int FValue = 0;
};

constexpr CLSID kCounterClass = MakeGUID("{22222222-0000-0000-0000-0000000000C1}");

class ComServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name given here is what registration stores as the default value of the class key.
        TComServer::Module().AddFactory({kCounterClass, "Счётчик", TThreadingModel::tmSingle,
                                         MakeComObject<TComObjectFactory>([] {
                                             return TComPtr<IUnknown>(MakeComObject<TCounter>());
                                         })});
    }
    // Removing the factory keeps it from carrying into the next test, which adds it again.
    void TearDown() override { TComServer::Module().RemoveFactory(kCounterClass); }

    static TComPtr<IClassFactory> Factory() {
        TComPtr<IClassFactory> factory;
        // EXPECT rather than ASSERT because gtest's fatal assertions can only be used in functions
        // returning void.
        EXPECT_EQ(TComServer::Module().GetClassObject(kCounterClass, IClassFactory::Iid,
                                                      factory.PutVoid()),
                  S_OK);
        return factory;
    }
};

TEST_F(ComServerTest, FactoryCreatesIndependentObjects) {
    TComPtr<IClassFactory> factory = Factory();
    TComPtr<ICounter> a, b;
    ASSERT_EQ(factory->CreateInstance(nullptr, ICounter::Iid, a.PutVoid()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, ICounter::Iid, b.PutVoid()), S_OK);
    a->Next();
    // a has been advanced twice and b once, proving each instance has its own state.
    EXPECT_EQ(a->Next(), 2);
    EXPECT_EQ(b->Next(), 1);
}

TEST_F(ComServerTest, UnknownClassAndRefusedRequestsFail) {
    void* object = nullptr;
    EXPECT_EQ(TComServer::Module().GetClassObject(
                  MakeGUID("{22222222-0000-0000-0000-0000000000FF}"), IClassFactory::Iid, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    TComPtr<IClassFactory> factory = Factory();
    TComPtr<IUnknown> outer = factory.Query<IUnknown>();
    // Any non-null outer is refused, and a request for an interface the object lacks fails. Both
    // leave the out pointer null.
    EXPECT_EQ(factory->CreateInstance(outer.Get(), ICounter::Iid, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::Iid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComServerTest, CreatorThatThrowsGivesFailNotACrash) {
    const CLSID failing = MakeGUID("{22222222-0000-0000-0000-0000000000F0}");
    TComServer::Module().AddFactory(
        {failing, "", TThreadingModel::tmSingle,
         MakeComObject<TComObjectFactory>([]() -> TComPtr<IUnknown> { throw Exception("нет"); })});
    TComPtr<IClassFactory> factory;
    ASSERT_EQ(TComServer::Module().GetClassObject(failing, IClassFactory::Iid, factory.PutVoid()),
              S_OK);
    void* object = nullptr;
    // The creator's exception is turned into E_FAIL at the factory.
    EXPECT_EQ(factory->CreateInstance(nullptr, ICounter::Iid, &object), E_FAIL);
    // TearDown removes only kCounterClass, so this factory is removed here.
    TComServer::Module().RemoveFactory(failing);
}

TEST_F(ComServerTest, CanUnloadOnlyWhenNoObjectLivesAndNoLockIsHeld) {
    TComServer& server = TComServer::Module();
    // A live factory reference alone does not count; only objects and server locks do.
    EXPECT_EQ(server.CanUnloadNow(), S_OK) << "factories alone must not keep the module";
    TComPtr<IClassFactory> factory = Factory();
    TComPtr<ICounter> counter;
    factory->CreateInstance(nullptr, ICounter::Iid, counter.PutVoid());
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE);
    counter.Reset();
    EXPECT_EQ(server.CanUnloadNow(), S_OK);
    factory->LockServer(true);
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE);
    factory->LockServer(false);
    EXPECT_EQ(server.CanUnloadNow(), S_OK);
}

TEST_F(ComServerTest, RegistrationRecordsTheLibraryOfEachClassAndIsUndone) {
    const std::filesystem::path home =
        std::filesystem::path(::testing::TempDir()) / "ComServerTest-registration";
    // Clears anything an earlier run left, so the lookups below see only this registration.
    std::filesystem::remove_all(home);
    TComServer::Module().RegisterServer("/opt/addons/libCounter.so", home);

    EXPECT_EQ(FindInprocServer(kCounterClass, home), "/opt/addons/libCounter.so");
    TRegistry registry(HKEY_CLASSES_ROOT, home);
    ASSERT_TRUE(registry.OpenKey("\\CLSID\\{22222222-0000-0000-0000-0000000000C1}", false));
    EXPECT_EQ(registry.ReadString(""), "Счётчик");
    // A relative path opens the subkey under the key opened just before.
    ASSERT_TRUE(registry.OpenKey("InprocServer32", false));
    EXPECT_FALSE(registry.ValueExists("ThreadingModel")) << "single-threaded classes name no model";

    TComServer::Module().UnregisterServer(home);
    // After unregistering, the class no longer resolves to a library.
    EXPECT_EQ(FindInprocServer(kCounterClass, home), "");
    std::filesystem::remove_all(home);
}

TEST(ThisModule, PathIsTheRunningProgram) {
    // Linked into the test program, the module is the executable itself, whose resolved path
    // /proc/self/exe gives.
    EXPECT_EQ(ThisModulePath(), std::filesystem::canonical("/proc/self/exe"));
}

} // namespace
