#pragma once
// The host side of the add-on libraries: registering a library, and loading
// every active add-on of the host's list for a session.
//
// Loading one add-on: the class id comes from the add-on branch of
// HKEY_LOCAL_MACHINE (Active "1"), its library from the class's COM
// registration (HKEY_CLASSES_ROOT\CLSID\{id}\InprocServer32). The library is
// loaded once however many add-ons it serves; the host takes the factory
// (DllGetClassObject), creates the add-on object, reads its attributes,
// initialises it with the session's manager, reads its command list and the
// bitmaps of its commands. An add-on that fails any step is reported by name
// and skipped; the others still load.
//
// Unloading: i_Uninitialize, release, and the library is closed only when it
// says that no object of it is alive (DllCanUnloadNow); otherwise it stays
// loaded and that is reported.

#include "Host/Model/HostSession.h"
#include "Sdk/M2Exports.h"
#include "Platform/Registry.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TAddonLibrary;

struct TLoadedAddon {
    CLSID ClassId{};
    std::filesystem::path Library;
    TM2AddOnAttrs Attrs{};
    std::vector<TM2MacroAttrs> Commands;
    // BMP file bytes by the commands' bitmap numbers.
    std::map<std::int32_t, std::vector<std::uint8_t>> Bitmaps;
    TComPtr<IM2AddOn> AddOn;
    std::shared_ptr<TAddonLibrary> Module;
    bool Initialized = false;
};

class TAddonLoader {
public:
    TAddonLoader(std::shared_ptr<THostSession> session, TComPtr<IM2AddOnManager> manager,
                 std::filesystem::path home = TerrimHome());
    ~TAddonLoader();
    TAddonLoader(const TAddonLoader&) = delete;
    TAddonLoader& operator=(const TAddonLoader&) = delete;

    // The active add-ons of kregAddOns, or of kregAppliedAddOns\subKey.
    void LoadAll(std::string_view subKey = "");
    void UnloadAll();

    const std::vector<std::unique_ptr<TLoadedAddon>>& Addons() const { return FAddons; }
    // Class ids listed but switched off ("Active" not "1").
    const std::vector<std::string>& Inactive() const { return FInactive; }
    // One line per failure, naming the add-on or library.
    const std::vector<std::string>& Problems() const { return FProblems; }

    // Tells every loaded add-on that an object was selected (kadvSelect) or
    // unselected (kadvUnselect); the object id goes under kparObjectID.
    void Notify(std::int32_t advise, TKey object);

private:
    std::shared_ptr<THostSession> FSession;
    TComPtr<IM2AddOnManager> FManager;
    std::filesystem::path FHome;
    std::map<std::filesystem::path, std::shared_ptr<TAddonLibrary>> FLibraries;
    std::vector<std::unique_ptr<TLoadedAddon>> FAddons;
    std::vector<std::string> FInactive;
    std::vector<std::string> FProblems;

    void LoadOne(const CLSID& classId);
    void Start(TLoadedAddon& addon);
    void ReadBitmaps(TLoadedAddon& addon);
    std::string HostErrorText() const;
};

// The registry key of the host's add-on branch: kregAddOns, or
// kregAppliedAddOns\subKey.
std::string AddonBranch(std::string_view subKey);

// DllRegisterServer, then M2DllRegisterAddOn(subKey, active). The library is
// named by a path; it is registered by its absolute path. Raises EHostError
// naming the library and the step that failed.
void RegisterAddonLibrary(const std::filesystem::path& library, std::string_view subKey,
                          bool active);
// DllUnregisterServer, and the library's class ids leave every add-on branch.
void UnregisterAddonLibrary(const std::filesystem::path& library,
                            const std::filesystem::path& home = TerrimHome());

// Width and height of BMP file bytes; none when they are not a BMP file.
std::optional<std::pair<std::int32_t, std::int32_t>>
BitmapSize(const std::vector<std::uint8_t>& bmp);
