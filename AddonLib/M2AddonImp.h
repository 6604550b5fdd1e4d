#pragma once
// The skeleton every add-on library shares: one add-on object per library
// (derived from TM2CustomAddon), its class factory, the small COM object the
// host holds (TM2AddonProxy) forwarding each host call to the add-on, the
// library's exports, and the list of the add-on's open windows.
//
// Module-wide state (each library has its own, nothing is locked: all calls
// come on the host's user-interface thread): AddonList, gMainWnd, gAddon, the
// host error info (M2Addon), the application handle and title.
//
// Registration written by M2DllRegisterAddOn, under HKEY_LOCAL_MACHINE:
//
//   \Software\Corvale\GIS\AddOns\{CLASS-ID}                 (no sub-key)
//   \Software\Corvale\GIS\AppliedAddOns\<subKey>\{CLASS-ID}  (with one)
//       default value  the add-on's Hint
//       "Active"       "1" or "0"
//
// The class id text has 38 characters: braces, upper-case hexadecimal groups
// of 8, 4, 4, 4 and 12 digits joined by hyphens.

#include "AddonLib/M2Addon.h"
#include "AddonLib/M2AddonD.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class TM2CustomAddon;

// A window of an add-on, as its add-on's window list sees it; the windows
// themselves derive from it. Created while an add-on is current (gAddon) it
// joins that add-on's list, and leaves it when destroyed, whoever destroys it.
class TM2AddonFormLink {
public:
    TM2AddonFormLink();
    TM2AddonFormLink(const TM2AddonFormLink&) = delete;
    TM2AddonFormLink& operator=(const TM2AddonFormLink&) = delete;
    virtual ~TM2AddonFormLink();

    TM2CustomAddon* FAddon;
};

class TM2AddonFactory final : public TComObject<IClassFactory> {
public:
    explicit TM2AddonFactory(TM2CustomAddon* addon);

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override;
    HRESULT LockServer(bool lock) override;

    // Cleared when the add-on is destroyed first.
    TM2CustomAddon* FAddon;
};

// The COM object the host talks to. It reaches the add-on through its factory
// on every call, so a call after the add-on is gone fails instead of crashing.
class TM2AddonProxy final : public TComObject<IM2AddOn> {
public:
    explicit TM2AddonProxy(TComPtr<TM2AddonFactory> factory);

    HRESULT i_GetAttrs(TM2AddOnAttrs* attrs) override;
    HRESULT i_Initialize(IM2AddOnManager* manager) override;
    HRESULT i_Uninitialize() override;
    HRESULT i_GetMacroList(IM2MacroAttrsList** list) override;
    HRESULT i_ExecuteMacro(std::int32_t command, std::int32_t params) override;
    HRESULT i_Notify(std::int32_t advise, IM2ParamsList* params) override;
    HRESULT i_GetBitmap(IStream* stream, std::int32_t bitmap) override;

private:
    TComPtr<TM2AddonFactory> FFactory;

    TM2CustomAddon& Addon() const;
    std::string Source() const;
};

class TM2CustomAddon {
public:
    // The name is cut to 31 characters and the hint to 63, never rejected.
    TM2CustomAddon(const CLSID& clsID, std::string_view name, std::string_view hint,
                   std::int32_t options);
    TM2CustomAddon(const TM2CustomAddon&) = delete;
    TM2CustomAddon& operator=(const TM2CustomAddon&) = delete;
    virtual ~TM2CustomAddon();

    virtual void GetAttrs(TM2AddOnAttrs& attrs);
    // Takes the host's interfaces from the one manager object; a missing one
    // fails the call.
    virtual void Initialize(const TM2AddOnManager& manager);
    virtual void Uninitialize();
    // The base gives a new empty list; an add-on calls it, then appends.
    virtual void GetMacroList(TM2MacroAttrsList& list);
    virtual void ExecuteMacro(std::int32_t command, std::int32_t params);
    virtual void Notify(std::int32_t advise, const TM2ParamsList& params);
    // Writes the bitmap with SaveBitmapToIStream; false when there is none.
    virtual bool GetBitmap(IStream* stream, std::int32_t bitmap);

    void AddForm(TM2AddonFormLink* form);
    void RemoveForm(TM2AddonFormLink* form);
    // Frees every window of the add-on, the newest first.
    void DestroyForms();
    int GetFormCount() const { return static_cast<int>(FForms.size()); }
    TM2AddonFormLink* GetForm(int index) const {
        return FForms.at(static_cast<std::size_t>(index));
    }

    // A bitmap handle for BMP bytes, freed with the add-on.
    std::int32_t LoadBitmap(std::vector<std::uint8_t> bmp);

    const TM2AddOnAttrs& Attrs() const { return FAttrs; }
    std::string Hint() const { return FAttrs.Hint.Get(); }
    bool Connected() const { return FConnected; }
    int FormCount() const { return GetFormCount(); }
    TM2AddonFormLink* Forms(int index) const { return GetForm(index); }
    const TM2AddOnManager& AddonManager() const { return FAddonManager; }
    const TM2GISDatabase& GISDatabase() const { return FGISDatabase; }
    const TM2MapProject& MapProject() const { return FMapProject; }
    const TM2MapObjects& MapObjects() const { return FMapObjects; }
    const TM2MapView& MapView() const { return FMapView; }
    const TM2GeometryLib& GeometryLib() const { return FGeometryLib; }
    const TM2Preferences& Preferences() const { return FPreferences; }

    TM2AddOnAttrs FAttrs{};
    TComPtr<TM2AddonFactory> FFactory;
    bool FConnected = false;
    std::vector<TM2AddonFormLink*> FForms; // not owned: a window owns itself

protected:
    TM2AddOnManager FAddonManager;
    TM2GISDatabase FGISDatabase;
    TM2MapProject FMapProject;
    TM2MapObjects FMapObjects;
    TM2MapView FMapView;
    TM2GeometryLib FGeometryLib;
    TM2Preferences FPreferences;

private:
    std::vector<std::int32_t> FBitmaps;

    void ReleaseHost();
};

// ---- Module-wide state ---------------------------------------------------------

// The add-on objects of this library, in creation order.
const std::vector<TM2CustomAddon*>& AddonList();
void RegisterM2Addon(TM2CustomAddon* addon);
void UnregisterM2Addon(TM2CustomAddon* addon);

// The add-on that newly created windows join (gAddon); null for none.
void SetAddonForDllForms(TM2CustomAddon* addon);
TM2CustomAddon* AddonForDllForms();
// The parent of add-on windows (gMainWnd); 0 for none.
void InitDllForms(TM2WindowHandle window);
TM2WindowHandle DllFormsMainWindow();

// What the add-on's user-interface library knows of the host application: its
// window, so dialogs are owned by the host, and its title for their captions.
struct TM2Application {
    TM2WindowHandle Handle = 0;
    std::string Title;
};
TM2Application& Application();
// Reads a window's caption; installed by the window layer (none: empty).
void SetWindowCaptionReader(std::function<std::string(TM2WindowHandle)> reader);

// ---- Bitmaps and registration ----------------------------------------------------

// Writes a 4-byte little-endian length and then the BMP bytes of the bitmap
// handle; a failed write raises "Ошибка при записи в OLE-поток", an unknown
// handle an error of its own.
void SaveBitmapToIStream(std::int32_t bitmap, IStream& stream);
// Raises `text` when `result` is negative.
void CheckHResult(HRESULT result, std::string_view text);

// The registry key of an add-on: the branch (by sub-key) and the class id.
std::string AddonRegistryKey(const CLSID& clsID, std::string_view subKey);
// The work of M2DllRegisterAddOn; raises on failure, keeping earlier keys.
void RegisterAddonsInRegistry(std::string_view subKey, bool active);
// For an add-on server started as a program: registers with the switches
// "-active:" and "-id:" of the command line.
void RegisterAddonsFromCommandLine(const std::vector<std::string>& args);

// The exports of every add-on library (C linkage, visible outside the library).
#define M2_ADDON_EXPORT extern "C" __attribute__((visibility("default")))
M2_ADDON_EXPORT HRESULT M2DllRegisterAddOn(const char* subKey, std::int32_t active);
M2_ADDON_EXPORT HRESULT DllRegisterServer();
M2_ADDON_EXPORT HRESULT DllUnregisterServer();
M2_ADDON_EXPORT HRESULT DllGetClassObject(const CLSID& classId, const IID& iid, void** object);
M2_ADDON_EXPORT HRESULT DllCanUnloadNow();
