/*
 * Tests registering, loading and unloading of the eight add-on libraries. The registry lives in a
 * per-test folder chosen through TERRIM_HOME. SetUp registers every library as active in the main
 * list. The tests then check the registry keys that are written, each add-on's attributes, command
 * and bitmap, how a failing add-on method reaches the host, how a broken or inactive entry is
 * handled, and how unregistering works.
 */
#include "Host/Model/AddonLoader.h"

#include "Host/Model/tests/HostTestFixture.h"
#include "Platform/ComServer.h"
#include "Platform/ComStreams.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

// The registration table of the eight add-ons, written out independently of
// their sources.
struct TExpectedAddon {
    // The library path comes from a build macro.
    const char* Library;
    const char* ClassId;
    const char* Name;
    const char* Hint;
    // This is compared as a raw number with the Options value that the add-on reports.
    std::int32_t Options;
};

const TExpectedAddon kExpected[] = {
    {TERRIM_ADDON_DbAuditor, "{515B397C-7081-4130-AE6D-265D1D68B259}", "CheckDataBaseMasterAddon",
     "Модуль проверки базы данных", 48},
    {TERRIM_ADDON_DxfBridge, "{267DF003-89CE-4CAB-8747-15A74A0887D4}", "Экспорт/импорт DXF",
     "Импорт/экспорт файлов в формате DXF", 0},
    {TERRIM_ADDON_TextLoader, "{729254B3-6549-4D51-9732-27B5868C7A39}", "TextLoader",
     "Импорт PTS, SDR, RPT, TEXT файлов", 0},
    {TERRIM_ADDON_ShapeLoader, "{B3501C38-FFAE-4947-9304-B03E50084877}", "ShapeAddon",
     "Импорт Shape-файлов", 0},
    {TERRIM_ADDON_MifBridge, "{EFD19232-95AC-4A09-B88A-20332CDE3E64}", "MifAddon",
     "Экспорт/импорт Mif-файлов", 0},
    {TERRIM_ADDON_Trace, "{4765C33D-A13B-41E3-B40E-B1E9D3C1FC64}", "Создание объектов трассировкой",
     "ГИС Расширение создания объектов трассировкой ", 48},
    {TERRIM_ADDON_Explicator, "{1DFD42A1-12B0-4107-A913-BBAF46C1039C}", "Расчет Экспликации",
     "Расчет экспликации объектов", 0},
    {TERRIM_ADDON_LabelPlacer, "{34BC7C46-7528-49F9-948E-BB33535E3849}", "LabelPlacer AddOn",
     "Установка меток", 0},
};

const TExpectedAddon& TraceEntry() {
    // Index 5 is the trace row. Reordering kExpected would change which entry this returns.
    return kExpected[5];
}

class AddonLoaderTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        FHome = FFolder / "home";
        // This must be set before registering so that every registry write goes under the test
        // folder. The last argument overwrites any existing value.
        setenv("TERRIM_HOME", FHome.c_str(), 1);
        for (const TExpectedAddon& addon : kExpected)
            RegisterAddonLibrary(addon.Library, "", true);
    }
    void TearDown() override {
        // Unsetting it keeps later tests from inheriting this folder.
        unsetenv("TERRIM_HOME");
        HostTest::TearDown();
    }

    // Class ids are compared in string form. The pointer stays valid only while the loader lives.
    const TLoadedAddon* Find(const char* classId, const TAddonLoader& loader) {
        for (const auto& addon : loader.Addons())
            if (GUIDToString(addon->ClassId) == classId) return addon.get();
        return nullptr;
    }

    fs::path FHome;
};

TEST_F(AddonLoaderTest, RegistrationWritesTheHostsKeysExactly) {
    TRegistry list(HKEY_LOCAL_MACHINE, FHome);
    ASSERT_TRUE(list.OpenKey("\\Software\\Corvale\\GIS\\AddOns", false));
    EXPECT_EQ(list.GetKeyNames().size(), std::size(kExpected));
    for (const TExpectedAddon& addon : kExpected) {
        TRegistry entry(HKEY_LOCAL_MACHINE, FHome);
        ASSERT_TRUE(entry.OpenKey(std::string("\\Software\\Corvale\\GIS\\AddOns\\") + addon.ClassId,
                                  false));
        // Each list entry holds exactly two values: the default value, holding the hint, and
        // Active.
        EXPECT_EQ(entry.GetValueNames(), (std::vector<std::string>{"", "Active"}));
        EXPECT_EQ(entry.ReadString(""), addon.Hint);
        EXPECT_EQ(entry.ReadString("Active"), "1");

        TRegistry server(HKEY_CLASSES_ROOT, FHome);
        ASSERT_TRUE(server.OpenKey(std::string("\\CLSID\\") + addon.ClassId, false));
        EXPECT_EQ(server.ReadString(""), addon.Hint);
        ASSERT_TRUE(server.OpenKey("InprocServer32", false));
        // Both sides are canonical, so relative paths and links compare equal.
        EXPECT_EQ(server.ReadString(""), fs::canonical(addon.Library).string());
        EXPECT_FALSE(server.ValueExists("ThreadingModel")); // single-threaded
    }
    // The names as the registry file keeps them: 38 characters, upper case.
    for (const std::string& name : list.GetKeyNames()) {
        // A brace-wrapped GUID string is 36 characters plus the two braces.
        EXPECT_EQ(name.size(), 38u);
        EXPECT_EQ(name, Utf8UpperCase(name));
    }
}

TEST_F(AddonLoaderTest, RegistrationUnderASubKeyUsesTheAppliedBranch) {
    // A sub key with false goes under AppliedAddOns\<sub key> and writes Active as "0".
    RegisterAddonLibrary(TraceEntry().Library, "Проект", false);
    TRegistry entry(HKEY_LOCAL_MACHINE, FHome);
    ASSERT_TRUE(entry.OpenKey(std::string("\\Software\\Corvale\\GIS\\AppliedAddOns\\Проект\\") +
                                  TraceEntry().ClassId,
                              false));
    EXPECT_EQ(entry.ReadString("Active"), "0");
}

TEST_F(AddonLoaderTest, LoadsAllEightWithTheirAttributesAndUnloadsClean) {
    TAddonLoader loader(FSession, FManager, FHome);
    loader.LoadAll();
    // gtest evaluates the streamed message only when the check fails, and then the list is not
    // empty, so front() is valid.
    EXPECT_TRUE(loader.Problems().empty()) << loader.Problems().front();
    ASSERT_EQ(loader.Addons().size(), std::size(kExpected));
    for (const TExpectedAddon& expected : kExpected) {
        const TLoadedAddon* addon = Find(expected.ClassId, loader);
        ASSERT_NE(addon, nullptr) << expected.ClassId;
        EXPECT_EQ(GUIDToString(addon->Attrs.ClsID), expected.ClassId);
        EXPECT_EQ(addon->Attrs.Name.Get(), expected.Name);
        EXPECT_EQ(addon->Attrs.Hint.Get(), expected.Hint);
        EXPECT_EQ(addon->Attrs.Options, expected.Options);
        EXPECT_EQ(addon->Attrs.SDKVersion, 260);
        EXPECT_EQ(addon->Library, fs::canonical(expected.Library));
    }

    // While an add-on object is held its library refuses to go.
    void* trace = dlopen(TraceEntry().Library, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(trace, nullptr);
    const auto canUnloadNow = reinterpret_cast<TDllCanUnloadNow>(dlsym(trace, "DllCanUnloadNow"));
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    dlclose(trace);

    // Selection is changed while all the add-ons are loaded.
    FSession->Select(1); // selection notices reach every add-on without failing
    loader.UnloadAll();
    EXPECT_TRUE(loader.Problems().empty()) << loader.Problems().front();
    for (const TExpectedAddon& expected : kExpected)
        EXPECT_EQ(dlopen(expected.Library, RTLD_NOW | RTLD_NOLOAD), nullptr) << expected.Library;
}

TEST_F(AddonLoaderTest, TraceHandsOverItsCommandAndItsBitmap) {
    TAddonLoader loader(FSession, FManager, FHome);
    loader.LoadAll();
    const TLoadedAddon* trace = Find(TraceEntry().ClassId, loader);
    ASSERT_NE(trace, nullptr);
    ASSERT_EQ(trace->Commands.size(), 1u);
    const TM2MacroAttrs& command = trace->Commands[0];
    EXPECT_EQ(command.Command, 0);
    EXPECT_EQ(command.Name.Get(), "Trace");
    EXPECT_EQ(command.Hint.Get(), "Трассировка");
    EXPECT_EQ(command.MenuPath.Get(), "С&ервис\\Трассировка");
    EXPECT_EQ(command.ToolbarName.Get(), "Сервис");
    EXPECT_EQ(command.ToolbarGroup.Get(), "Сервис");
    ASSERT_TRUE(trace->Bitmaps.contains(command.Bitmap));
    const std::vector<std::uint8_t>& bmp = trace->Bitmaps.at(command.Bitmap);
    EXPECT_EQ(BitmapSize(bmp), std::make_pair(16, 16));
    // 54 bytes of file and info headers plus 16×16 pixels at 3 bytes each. A row of 48 bytes needs
    // no padding.
    EXPECT_EQ(bmp.size(), 54u + 16u * 16u * 3u);

    // The stream itself: a 4-byte little-endian length, then the BMP file.
    const TComPtr<TComMemoryStream> stream = MakeComObject<TComMemoryStream>();
    ASSERT_EQ(trace->AddOn->i_GetBitmap(stream.Get(), command.Bitmap), S_OK);
    const std::vector<std::uint8_t>& bytes = stream->Bytes();
    ASSERT_EQ(bytes.size(), 4 + bmp.size());
    // 54 + 768 = 822 = 0x336, so the length prefix reads 0x36, 0x03, 0, 0.
    EXPECT_EQ(
        std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4),
        (std::vector<std::uint8_t>{std::uint8_t(bmp.size()), std::uint8_t(bmp.size() >> 8), 0, 0}));
    // Bitmap 0 gives S_FALSE and writes nothing, so the stream length does not change.
    EXPECT_EQ(trace->AddOn->i_GetBitmap(stream.Get(), 0), S_FALSE);
    EXPECT_EQ(stream->Bytes().size(), bytes.size());

    // The first add-on also hands over exactly one command, and its bitmap can be found.
    const TLoadedAddon* checker = Find(kExpected[0].ClassId, loader);
    ASSERT_NE(checker, nullptr);
    ASSERT_EQ(checker->Commands.size(), 1u);
    EXPECT_EQ(checker->Commands[0].Name.Get(), "CheckTerrimDb");
    EXPECT_EQ(checker->Commands[0].MenuPath.Get(), "Сервис\\Проверка БД\\Мастер проверки");
    EXPECT_TRUE(checker->Bitmaps.contains(checker->Commands[0].Bitmap));
}

TEST_F(AddonLoaderTest, AFailingAddonMethodReachesTheHostAsEFailWithItsText) {
    TAddonLoader loader(FSession, FManager, FHome);
    loader.LoadAll();
    const TLoadedAddon* trace = Find(TraceEntry().ClassId, loader);
    ASSERT_NE(trace, nullptr);
    const TComPtr<TComMemoryStream> stream = MakeComObject<TComMemoryStream>();
    EXPECT_EQ(trace->AddOn->i_GetBitmap(stream.Get(), 999), E_FAIL);
    // The add-on's hint, including its trailing space, becomes the source in brackets.
    EXPECT_EQ(ErrorText(), std::string("Неизвестный растр 999. [") + TraceEntry().Hint + "]");
    // A null stream fails too, and it also leaves an error text.
    EXPECT_EQ(trace->AddOn->i_GetBitmap(nullptr, 1), E_FAIL);
    EXPECT_FALSE(ErrorText().empty());
}

TEST_F(AddonLoaderTest, ABrokenOrSwitchedOffEntryIsReportedAndTheOthersStillLoad) {
    // This class points at a library that does not exist, yet its list entry is marked active.
    const std::string broken = "{00000000-1111-2222-3333-444444444444}";
    {
        TRegistry classes(HKEY_CLASSES_ROOT, FHome);
        ASSERT_TRUE(classes.OpenKey("\\CLSID\\" + broken + "\\InprocServer32", true));
        classes.WriteString("", (FFolder / "libMissing.so").string());
        TRegistry list(HKEY_LOCAL_MACHINE, FHome);
        ASSERT_TRUE(list.OpenKey("\\Software\\Corvale\\GIS\\AddOns\\" + broken, true));
        list.WriteString("Active", "1");
    }
    // Registering the second add-on again as inactive keeps it listed but stops it from loading.
    RegisterAddonLibrary(kExpected[1].Library, "", false);

    TAddonLoader loader(FSession, FManager, FHome);
    loader.LoadAll();
    ASSERT_EQ(loader.Problems().size(), 1u);
    // The problem text names both the library path and the class id.
    EXPECT_NE(loader.Problems()[0].find("libMissing.so " + broken), std::string::npos)
        << loader.Problems()[0];
    EXPECT_EQ(loader.Inactive(), (std::vector<std::string>{kExpected[1].ClassId}));
    // Of the nine list entries, the broken one and the inactive one are not loaded, which leaves
    // seven.
    EXPECT_EQ(loader.Addons().size(), std::size(kExpected) - 1);
}

TEST_F(AddonLoaderTest, UnregisterRemovesTheClassAndItsListEntries) {
    // Registering under a sub key as well means both list entries exist before unregistering. One
    // call must remove both and leave the other add-ons registered.
    RegisterAddonLibrary(TraceEntry().Library, "Проект", true);
    UnregisterAddonLibrary(TraceEntry().Library, FHome);
    const std::string id = TraceEntry().ClassId;
    TRegistry registry(HKEY_LOCAL_MACHINE, FHome);
    EXPECT_FALSE(registry.KeyExists("\\Software\\Corvale\\GIS\\AddOns\\" + id));
    EXPECT_FALSE(registry.KeyExists("\\Software\\Corvale\\GIS\\AppliedAddOns\\Проект\\" + id));
    EXPECT_TRUE(registry.KeyExists(std::string("\\Software\\Corvale\\GIS\\AddOns\\") +
                                   kExpected[0].ClassId));
    EXPECT_TRUE(FindInprocServer(StringToGUID(id), FHome).empty());
}

} // namespace
