/*
 * Tests the add-on base class through the COM proxy that the module's class factory creates for
 * the add-on built in each test. The tests cover attribute limits, registry registration,
 * Initialize and Uninitialize against the host manager, the turning of exceptions into E_FAIL,
 * form tracking, and saving bitmaps to a stream. DllGetClassObject serves the probe's class ID
 * only while a TProbeAddon lives. The fixture points TERRIM_HOME at the test folder, and the
 * registry these tests write is kept under it, as the failed-write test shows.
 */
#include "AddonLib/M2AddonImp.h"

#include "AddonLib/AddonBitmaps.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "Platform/ComServer.h"
#include "Platform/Registry.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

constexpr CLSID kProbeClass = MakeGUID("{0D0E0A00-1111-4222-8333-444455556666}");

// Whole pieces are appended, so a Cyrillic letter is never split.
std::string Repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

class TProbeAddon : public TM2CustomAddon {
public:
    TProbeAddon(std::string_view name = "Проба", std::string_view hint = "Пробное расширение")
        : TM2CustomAddon(kProbeClass, name, hint, 48) {}

    // Command 1 throws an Exception, 2 throws an int, and any other command does nothing. This
    // covers success and both kinds of failure.
    void ExecuteMacro(std::int32_t command, std::int32_t) override {
        if (command == 1) throw Exception("Команда не удалась");
        if (command == 2) throw 7;
    }
};

class M2AddonImpTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        setenv("TERRIM_HOME", (FFolder / "home").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TERRIM_HOME");
        HostTest::TearDown();
    }

    // CreateInstance is skipped when no factory came back, so proxy stays empty and the failed
    // expectation above is what gets reported.
    static TComPtr<IM2AddOn> CreateProxy() {
        TComPtr<IClassFactory> factory;
        EXPECT_EQ(DllGetClassObject(kProbeClass, IClassFactory::Iid, factory.PutVoid()), S_OK);
        TComPtr<IM2AddOn> proxy;
        if (factory) {
            EXPECT_EQ(factory->CreateInstance(nullptr, IM2AddOn::Iid, proxy.PutVoid()), S_OK);
        }
        return proxy;
    }
};

TEST_F(M2AddonImpTest, AttributesCutCyrillicNamesAtTheirLimits) {
    // The expected results are exactly 31 whole Щ for the name and 63 whole ё for the hint.
    TProbeAddon addon(Repeat("Щ", 40), Repeat("ё", 70));
    TM2AddOnAttrs attrs{};
    ASSERT_EQ(CreateProxy()->i_GetAttrs(&attrs), S_OK);
    EXPECT_EQ(attrs.ClsID, kProbeClass);
    EXPECT_EQ(attrs.Name.Get(), Repeat("Щ", 31));
    EXPECT_EQ(attrs.Hint.Get(), Repeat("ё", 63));
    EXPECT_EQ(attrs.Options, 48);
    EXPECT_EQ(attrs.SDKVersion, 260);
    // The proxy's attributes match the add-on's own byte for byte.
    EXPECT_EQ(std::memcmp(&attrs, &addon.Attrs(), sizeof attrs), 0);
}

TEST_F(M2AddonImpTest, RegistrationWritesTheBranchOfTheSubKey) {
    TProbeAddon addon;
    const std::string id = "{0D0E0A00-1111-4222-8333-444455556666}";
    struct TCase {
        const char* subKey;
        std::int32_t active;
        std::string key;
        const char* activeText;
    };
    // A null or empty sub-key writes under AddOns, and a named sub-key writes under AppliedAddOns
    // with that name. Any nonzero active value is stored as "1", as 5 shows.
    const TCase cases[] = {
        {nullptr, 1, "\\Software\\Corvale\\GIS\\AddOns\\" + id, "1"},
        {"", 0, "\\Software\\Corvale\\GIS\\AddOns\\" + id, "0"},
        {"Проект 1", 5, "\\Software\\Corvale\\GIS\\AppliedAddOns\\Проект 1\\" + id, "1"},
    };
    for (const TCase& c : cases) {
        ASSERT_EQ(M2DllRegisterAddOn(c.subKey, c.active), S_OK);
        TRegistry registry(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(c.key, false)) << c.key;
        EXPECT_EQ(registry.ReadString(""), "Пробное расширение");
        EXPECT_EQ(registry.ReadString("Active"), c.activeText);
        // The key holds only its default value, which is the hint, and Active.
        EXPECT_EQ(registry.GetValueNames(), (std::vector<std::string>{"", "Active"}));
    }
}

TEST_F(M2AddonImpTest, RegistrationThatCannotWriteFails) {
    TProbeAddon addon;
    std::filesystem::create_directories(FFolder / "home");
    // A plain file named registry in place of the folder makes the write fail.
    std::ofstream(FFolder / "home" / "registry") << "a file where the folder should be";
    EXPECT_EQ(M2DllRegisterAddOn("", 1), E_FAIL);
}

TEST_F(M2AddonImpTest, ProxyRunsTheLifecycleAndTurnsFailuresIntoEFail) {
    TProbeAddon addon;
    // This handle is expected back from DllFormsMainWindow after Initialize, and 0 after
    // Uninitialize.
    FSession->MainWindow = 0x51;
    const TComPtr<IM2AddOn> proxy = CreateProxy();
    ASSERT_EQ(proxy->i_Initialize(FManager.Get()), S_OK);
    EXPECT_TRUE(addon.Connected());
    EXPECT_TRUE(addon.MapObjects().Assigned() && addon.Preferences().Assigned());
    EXPECT_EQ(DllFormsMainWindow(), 0x51u);
    EXPECT_EQ(AddonForDllForms(), &addon);

    EXPECT_EQ(proxy->i_ExecuteMacro(0, 0), S_OK);
    EXPECT_EQ(proxy->i_ExecuteMacro(1, 0), E_FAIL);
    // The Exception's message is followed by the add-on's hint in brackets.
    EXPECT_EQ(ErrorText(), "Команда не удалась. [Пробное расширение]");
    EXPECT_EQ(proxy->i_ExecuteMacro(2, 0), E_FAIL);
    EXPECT_EQ(ErrorText(), std::string(kUnexpectedErrorText) + ". [Пробное расширение]");

    TComPtr<IM2MacroAttrsList> list;
    ASSERT_EQ(proxy->i_GetMacroList(list.Put()), S_OK);
    std::int32_t count = -1;
    EXPECT_EQ(list->i_GetCount(&count), S_OK);
    EXPECT_EQ(count, 0);

    const TComPtr<TComMemoryStream> stream = MakeComObject<TComMemoryStream>();
    // With no bitmap set, GetBitmap returns S_FALSE and writes nothing to the stream.
    EXPECT_EQ(proxy->i_GetBitmap(stream.Get(), 0), S_FALSE);
    EXPECT_TRUE(stream->Bytes().empty());

    ASSERT_EQ(proxy->i_Uninitialize(), S_OK);
    EXPECT_FALSE(addon.Connected());
    EXPECT_FALSE(addon.MapObjects().Assigned());
    // Uninitialize also clears the error info and the main window used by DLL forms.
    EXPECT_EQ(M2ErrorInfo(), nullptr);
    EXPECT_EQ(DllFormsMainWindow(), 0u);
}

// A manager that answers only for itself and the error info.
class TPoorManager final : public TComObject<IM2AddOnManager> {
public:
    HRESULT i_GetMainWindow(TM2WindowHandle* window) override {
        *window = 0;
        return S_OK;
    }
    HRESULT i_GetAppDesktop(TM2WindowHandle* window) override {
        *window = 0;
        return S_OK;
    }
};

TEST_F(M2AddonImpTest, AMissingHostInterfaceFailsInitialize) {
    TProbeAddon addon;
    const TComPtr<IM2AddOnManager> poor = MakeComObject<TPoorManager>();
    // Initialize returns E_FAIL for a manager that lacks the other host interfaces, and again for
    // null. The add-on stays disconnected.
    EXPECT_EQ(CreateProxy()->i_Initialize(poor.Get()), E_FAIL);
    EXPECT_FALSE(addon.Connected());
    EXPECT_EQ(CreateProxy()->i_Initialize(nullptr), E_FAIL);
}

TEST_F(M2AddonImpTest, ProxyOutlivingItsAddonFailsInsteadOfCrashing) {
    TComPtr<IM2AddOn> proxy;
    {
        TProbeAddon addon;
        proxy = CreateProxy();
    }
    TM2AddOnAttrs attrs{};
    // Once the add-on is gone the proxy answers E_FAIL, and the factory no longer serves the
    // class.
    EXPECT_EQ(proxy->i_GetAttrs(&attrs), E_FAIL);
    void* factory = nullptr;
    EXPECT_EQ(DllGetClassObject(kProbeClass, IClassFactory::Iid, &factory),
              CLASS_E_CLASSNOTAVAILABLE);
}

// A window that notes when it is destroyed.
class TProbeForm : public TM2AddonFormLink {
public:
    // The log is held by reference, so it must outlive every form.
    TProbeForm(std::vector<int>& log, int id) : FLog(log), FId(id) {}
    ~TProbeForm() override { FLog.push_back(FId); }

private:
    std::vector<int>& FLog;
    int FId;
};

TEST_F(M2AddonImpTest, FormsJoinTheCurrentAddonAndLeaveItWhenFreed) {
    std::vector<int> destroyed;
    SetAddonForDllForms(nullptr);
    auto untracked = std::make_unique<TProbeForm>(destroyed, 0);
    // With no current add-on, a new form joins none.
    EXPECT_EQ(untracked->FAddon, nullptr);

    TProbeAddon addon;
    // These forms are not deleted here. DestroyForms frees them below.
    new TProbeForm(destroyed, 1);
    auto* closedByUser = new TProbeForm(destroyed, 2);
    new TProbeForm(destroyed, 3);
    ASSERT_EQ(addon.FormCount(), 3);
    // Deleting a form directly also removes it from the add-on's list.
    delete closedByUser;
    EXPECT_EQ(addon.FormCount(), 2);
    addon.DestroyForms();
    // 2 was deleted earlier, and DestroyForms then frees the newest first: 3, then 1.
    EXPECT_EQ(destroyed, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(addon.FormCount(), 0);
}

// A stream whose writes fail.
class TBrokenStream final : public TComObject<IStream> {
public:
    HRESULT Read(void*, std::uint32_t, std::uint32_t*) override { return STG_E_READFAULT; }
    HRESULT Write(const void*, std::uint32_t, std::uint32_t*) override { return STG_E_WRITEFAULT; }
    HRESULT Seek(std::int64_t, TStreamSeek, std::uint64_t*) override { return S_OK; }
    HRESULT SetSize(std::uint64_t) override { return S_OK; }
    HRESULT GetSize(std::uint64_t*) override { return S_OK; }
};

TEST_F(M2AddonImpTest, SaveBitmapWritesLengthThenBmpAndReportsAFailedWrite) {
    TProbeAddon addon;
    // A 2×2 image whose rows are given as letters, with a mapped to red and b to black.
    const std::vector<std::uint8_t> bmp = MakeBitmap({"ab", "ba"}, {{'a', 0xFF0000}, {'b', 0}});
    const std::int32_t handle = addon.LoadBitmap(bmp);
    const TComPtr<TComMemoryStream> stream = MakeComObject<TComMemoryStream>();
    SaveBitmapToIStream(handle, *stream);
    const std::vector<std::uint8_t>& bytes = stream->Bytes();
    ASSERT_EQ(bytes.size(), 4 + bmp.size());
    // The first four bytes hold the BMP length, least significant byte first.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, int(bmp.size()));
    EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), bytes.begin() + 4));
    // 2x2, 24 bits: rows of 6 bytes padded to 8, bottom row first; red is B,G,R = 0,0,255.
    EXPECT_EQ(bmp.size(), 54u + 16u);
    // The pixel data starts at 54 with the bottom row, "ba". Its second pixel, a, starts at byte
    // 3, and red's R byte sits at +2.
    EXPECT_EQ(bmp[54 + 3 + 2], 0xFF);

    const TComPtr<IStream> broken = MakeComObject<TBrokenStream>();
    try {
        // A failed write on the stream raises an Exception carrying the stream-write message.
        SaveBitmapToIStream(handle, *broken);
        FAIL() << "a failed write must raise";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Ошибка при записи в OLE-поток");
    }
    // An unknown handle also throws.
    EXPECT_THROW(SaveBitmapToIStream(handle + 100, *stream), Exception);
}

TEST_F(M2AddonImpTest, CommandLineRegistrationReadsActiveAndId) {
    TProbeAddon addon;
    // Options with either a / or a - prefix are read. The id option sets the sub-key, and active:0
    // stores "0".
    RegisterAddonsFromCommandLine({"server", "/id:Проект", "-active:0"});
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(AddonRegistryKey(kProbeClass, "Проект"), false));
    EXPECT_EQ(registry.ReadString("Active"), "0");
}

} // namespace
