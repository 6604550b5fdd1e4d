/*
 * Implements the add-on skeleton. All module-wide state lives in one object that the accessors
 * below create on first use. The factory makes a new proxy for each host request, and every proxy
 * call reaches the add-on through the factory's FAddon pointer inside M2SafeCall. TM2CustomAddon's
 * constructor lists the add-on, makes it current for new windows and registers its factory.
 * Initialize must run before anything that uses a host interface, and Uninitialize or the
 * destructor tear windows and host references down again. The exports write one registry key per
 * listed add-on and delegate the COM entry points to the server module.
 */
#include "AddonLib/M2AddonImp.h"

#include "Sdk/M2Exports.h"
#include "Platform/CodePages.h"
#include "Platform/ComServer.h"
#include "Platform/Registry.h"
#include "TmLib/TmSysUtils.h"

#include <algorithm>
#include <utility>

namespace {

// Characters of a window caption taken as the application title.
constexpr std::size_t kTitleLimit = 1024;

// The add-on object of a library is created while the library's globals are
// being initialised, in an order across files that nothing fixes; state it
// touches therefore comes into being on first use.
struct TModuleState {
    // RegisterM2Addon appends here without checking for duplicates, and UnregisterM2Addon erases
    // every equal entry.
    std::vector<TM2CustomAddon*> AddonList;
    // Set by each add-on's constructor and by its Initialize. The destructor clears it only when
    // it still points to that add-on.
    TM2CustomAddon* Addon = nullptr; // gAddon
    TM2WindowHandle MainWnd = 0;     // gMainWnd
    TM2Application Application;
    // When empty, Initialize leaves the application title as an empty string.
    std::function<std::string(TM2WindowHandle)> CaptionReader;
    // Bitmaps of every add-on in the library, keyed by handle. Each add-on erases only the handles
    // it created, listed in its own FBitmaps.
    std::map<std::int32_t, std::vector<std::uint8_t>> Bitmaps;
    std::int32_t LastBitmap = 0;
};

// Each accessor below goes through this function, so whichever caller comes first, even a global
// constructor in another file, builds the state.
TModuleState& State() {
    static TModuleState state;
    return state;
}

// One of the host interfaces, asked of the manager object; its absence
// fails the start.
template <class I>
TComPtr<I> Required(const TM2AddOnManager& manager, const char* name) {
    // When the query returns null, the exception names the interface. Initialize calls this once
    // per interface and stops at the first one missing.
    TComPtr<I> object = manager.OleObject.template Query<I>();
    if (!object) throw Exception(std::string("Хост не предоставляет интерфейс ") + name);
    return object;
}

} // namespace

// ---- Module-wide state -----------------------------------------------------------

const std::vector<TM2CustomAddon*>& AddonList() {
    return State().AddonList;
}

void RegisterM2Addon(TM2CustomAddon* addon) {
    State().AddonList.push_back(addon);
}

void UnregisterM2Addon(TM2CustomAddon* addon) {
    // An address that is not in the list is a no-op.
    std::erase(State().AddonList, addon);
}

void SetAddonForDllForms(TM2CustomAddon* addon) {
    State().Addon = addon;
}

TM2CustomAddon* AddonForDllForms() {
    return State().Addon;
}

void InitDllForms(TM2WindowHandle window) {
    State().MainWnd = window;
}

TM2WindowHandle DllFormsMainWindow() {
    return State().MainWnd;
}

TM2Application& Application() {
    return State().Application;
}

void SetWindowCaptionReader(std::function<std::string(TM2WindowHandle)> reader) {
    State().CaptionReader = std::move(reader);
}

// ---- TM2AddonFormLink ------------------------------------------------------------

TM2AddonFormLink::TM2AddonFormLink() : FAddon(State().Addon) {
    // Joins the add-on that is current at construction time. A window built while none is current
    // stays in no list.
    if (FAddon) FAddon->AddForm(this);
}

TM2AddonFormLink::~TM2AddonFormLink() {
    // DestroyForms nulls FAddon before deleting, so a window it deletes does not try to remove
    // itself a second time.
    if (FAddon) FAddon->RemoveForm(this);
}

// ---- TM2AddonFactory -------------------------------------------------------------

TM2AddonFactory::TM2AddonFactory(TM2CustomAddon* addon)
    : TComObject(TNotCounted{}), FAddon(addon) {}

HRESULT TM2AddonFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
    // The out pointer is nulled first, so every failing return below leaves it null.
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // After the add-on is destroyed, no new proxy can be created.
    if (!FAddon) return E_FAIL;
    try {
        // The proxy keeps the factory, not the add-on. The local pointer holds the proxy during
        // QueryInterface, and the caller gets its own reference only when the interface id is
        // supported.
        const TComPtr<IM2AddOn> proxy(new TM2AddonProxy(TComPtr<TM2AddonFactory>(this)));
        return proxy->QueryInterface(iid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TM2AddonFactory::LockServer(bool lock) {
    TComServer::Module().Lock(lock);
    return S_OK;
}

// ---- TM2AddonProxy ---------------------------------------------------------------

TM2AddonProxy::TM2AddonProxy(TComPtr<TM2AddonFactory> factory) : FFactory(std::move(factory)) {}

TM2CustomAddon& TM2AddonProxy::Addon() const {
    // The throw happens inside each method's M2SafeCall lambda, so a call after unloading ends as
    // that call's failure.
    if (!FFactory->FAddon) throw Exception("Расширение уже выгружено");
    return *FFactory->FAddon;
}

std::string TM2AddonProxy::Source() const {
    // The hint serves as the error source. It is empty once the add-on is gone.
    return FFactory->FAddon ? FFactory->FAddon->Hint() : std::string();
}

HRESULT TM2AddonProxy::i_GetAttrs(TM2AddOnAttrs* attrs) {
    return M2SafeCall(Source(), [&] { Addon().GetAttrs(M2Out(attrs)); });
}

HRESULT TM2AddonProxy::i_Initialize(IM2AddOnManager* manager) {
    return M2SafeCall(Source(), [&] { Addon().Initialize(TM2AddOnManager(manager)); });
}

HRESULT TM2AddonProxy::i_Uninitialize() {
    return M2SafeCall(Source(), [&] { Addon().Uninitialize(); });
}

HRESULT TM2AddonProxy::i_GetMacroList(IM2MacroAttrsList** list) {
    // Nulled before the call, so the host sees null even if Addon() throws before the lambda
    // assigns anything.
    if (list) *list = nullptr;
    const HRESULT result = M2SafeCall(Source(), [&] {
        IM2MacroAttrsList*& out = M2Out(list);
        TM2MacroAttrsList macros;
        Addon().GetMacroList(macros);
        // Detach hands the wrapper's reference to the out parameter, so the list outlives the
        // local wrapper.
        out = macros.OleObject.Detach();
    });
    // A failing result never comes back with an object: any reference already passed out is
    // released and the pointer is nulled.
    if (FAILED(result) && list && *list) {
        (*list)->Release();
        *list = nullptr;
    }
    return result;
}

HRESULT TM2AddonProxy::i_ExecuteMacro(std::int32_t command, std::int32_t params) {
    return M2SafeCall(Source(), [&] { Addon().ExecuteMacro(command, params); });
}

HRESULT TM2AddonProxy::i_Notify(std::int32_t advise, IM2ParamsList* params) {
    return M2SafeCall(Source(), [&] { Addon().Notify(advise, TM2ParamsList(params)); });
}

HRESULT TM2AddonProxy::i_GetBitmap(IStream* stream, std::int32_t bitmap) {
    // The lambda's own result separates a written bitmap (S_OK) from an add-on with no such bitmap
    // (S_FALSE).
    return M2SafeCall(Source(), [&] { return Addon().GetBitmap(stream, bitmap) ? S_OK : S_FALSE; });
}

// ---- TM2CustomAddon ---------------------------------------------------------------

TM2CustomAddon::TM2CustomAddon(const CLSID& clsID, std::string_view name, std::string_view hint,
                               std::int32_t options) {
    FAttrs.ClsID = clsID;
    FAttrs.Name.Set(name);
    FAttrs.Hint.Set(hint);
    FAttrs.Options = options;
    // Stamps the SDK version this library was built against into the attributes the host reads.
    FAttrs.SDKVersion = kM2SDKVersion;
    // The add-on is listed and made current before the factory exists, so windows created from
    // here on join it.
    RegisterM2Addon(this);
    SetAddonForDllForms(this);
    // The factory holds a plain pointer to this add-on, and the destructor's first step clears it.
    FFactory = MakeComObject<TM2AddonFactory>(this);
    // No class name: the class gets no ProgID, only its description.
    TComServer::Module().AddFactory(
        {clsID, Hint(), TThreadingModel::tmSingle, TComPtr<IClassFactory>(FFactory)});
}

TM2CustomAddon::~TM2CustomAddon() {
    // Cleared before anything else, so proxies the host still holds fail with "already unloaded",
    // and CreateInstance returns E_FAIL, instead of reaching a half-destroyed add-on.
    FFactory->FAddon = nullptr;
    // Removes the factory from the server module by class id, so the module no longer offers this
    // class.
    TComServer::Module().RemoveFactory(FAttrs.ClsID);
    DestroyForms();
    // A later-created add-on that became current keeps that role.
    if (State().Addon == this) SetAddonForDllForms(nullptr);
    for (const std::int32_t bitmap : FBitmaps)
        State().Bitmaps.erase(bitmap);
    // Connected only if Uninitialize never ran. Otherwise ReleaseHost has already been done.
    if (FConnected) ReleaseHost();
    UnregisterM2Addon(this);
}

void TM2CustomAddon::GetAttrs(TM2AddOnAttrs& attrs) {
    attrs = FAttrs;
}

void TM2CustomAddon::Initialize(const TM2AddOnManager& manager) {
    // An unassigned manager throws before any state changes.
    if (!manager.Assigned()) throw Exception("Хост не передал менеджер расширений");
    // If a later Required throws, the interfaces taken before it stay assigned and FConnected
    // stays false.
    SetM2ErrorInfo(Required<IM2ErrorInfo>(manager, "IM2ErrorInfo"));
    FAddonManager = TM2AddOnManager(Required<IM2AddOnManager>(manager, "IM2AddOnManager"));
    FGISDatabase = TM2GISDatabase(Required<IM2GISDatabase>(manager, "IM2GISDatabase"));
    FMapProject = TM2MapProject(Required<IM2MapProject>(manager, "IM2MapProject"));
    FMapObjects = TM2MapObjects(Required<IM2MapObjects>(manager, "IM2MapObjects"));
    FMapView = TM2MapView(Required<IM2MapView>(manager, "IM2MapView"));
    FGeometryLib = TM2GeometryLib(Required<IM2GeometryLib>(manager, "IM2GeometryLib"));
    FPreferences = TM2Preferences(Required<IM2Preferences>(manager, "IM2Preferences"));
    State().Application.Handle = FAddonManager.GetAppDesktop();
    // The caption is cut to kTitleLimit characters with Utf8Left.
    State().Application.Title =
        State().CaptionReader
            ? Utf8Left(State().CaptionReader(State().Application.Handle), kTitleLimit)
            : "";
    InitDllForms(FAddonManager.GetMainWindow());
    // FConnected is set only after every interface and the window handles are in place.
    FConnected = true;
    // Takes the current role back from any add-on constructed later in the same library. For
    // example, with A then B constructed, gAddon is B until the host initializes A.
    SetAddonForDllForms(this);
}

void TM2CustomAddon::Uninitialize() {
    // Windows go first, while the host interfaces are still held, and the references are released
    // last.
    DestroyForms();
    FConnected = false;
    InitDllForms(0);
    // Resets the shared handle and title for the whole library, not just for this add-on.
    State().Application = TM2Application{};
    ReleaseHost();
}

void TM2CustomAddon::ReleaseHost() {
    FAddonManager.Clear();
    FGISDatabase.Clear();
    FMapProject.Clear();
    FMapObjects.Clear();
    FMapView.Clear();
    FGeometryLib.Clear();
    FPreferences.Clear();
    // Error info is cleared last, after every interface wrapper.
    SetM2ErrorInfo(nullptr);
}

void TM2CustomAddon::GetMacroList(TM2MacroAttrsList& list) {
    // Replaces whatever list the caller passed in.
    list = NewMacroAttrsList();
}

void TM2CustomAddon::ExecuteMacro(std::int32_t /*command*/, std::int32_t /*params*/) {}

void TM2CustomAddon::Notify(std::int32_t /*advise*/, const TM2ParamsList& /*params*/) {}

// The proxy turns this false into S_FALSE.
bool TM2CustomAddon::GetBitmap(IStream* /*stream*/, std::int32_t /*bitmap*/) {
    return false;
}

void TM2CustomAddon::AddForm(TM2AddonFormLink* form) {
    // No duplicate check: a window added twice is listed twice.
    FForms.push_back(form);
}

void TM2CustomAddon::RemoveForm(TM2AddonFormLink* form) {
    std::erase(FForms, form);
}

void TM2CustomAddon::DestroyForms() {
    while (!FForms.empty()) {
        TM2AddonFormLink* form = FForms.back();
        FForms.pop_back();
        form->FAddon = nullptr; // already off the list
        // This requires every listed window to have been created with new.
        delete form;
    }
}

std::int32_t TM2CustomAddon::LoadBitmap(std::vector<std::uint8_t> bmp) {
    // The counter is pre-incremented, so the first handle is 1 and 0 is never issued. Handles are
    // never reused within the library, even after an add-on frees its own.
    const std::int32_t handle = ++State().LastBitmap;
    State().Bitmaps[handle] = std::move(bmp);
    FBitmaps.push_back(handle);
    return handle;
}

// ---- Bitmaps and registration ----------------------------------------------------

void CheckHResult(HRESULT result, std::string_view text) {
    // FAILED is true for any negative HRESULT, so S_FALSE passes.
    if (FAILED(result)) throw Exception(std::string(text));
}

void SaveBitmapToIStream(std::int32_t bitmap, IStream& stream) {
    const auto found = State().Bitmaps.find(bitmap);
    if (found == State().Bitmaps.end())
        throw Exception("Неизвестный растр " + std::to_string(bitmap));
    const std::vector<std::uint8_t>& bytes = found->second;
    // The size is written as 32 bits, low byte first. For example, 1000 bytes gives the length
    // bytes E8 03 00 00.
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const std::uint8_t length[4] = {std::uint8_t(size), std::uint8_t(size >> 8),
                                    std::uint8_t(size >> 16), std::uint8_t(size >> 24)};
    constexpr std::string_view kWriteError = "Ошибка при записи в OLE-поток";
    std::uint32_t written = 0;
    CheckHResult(stream.Write(length, sizeof length, &written), kWriteError);
    // A short write counts as failure: STG_E_WRITEFAULT is negative, so CheckHResult throws.
    if (written != sizeof length) CheckHResult(STG_E_WRITEFAULT, kWriteError);
    CheckHResult(stream.Write(bytes.data(), size, &written), kWriteError);
    if (written != size) CheckHResult(STG_E_WRITEFAULT, kWriteError);
}

std::string AddonRegistryKey(const CLSID& clsID, std::string_view subKey) {
    const std::string branch =
        subKey.empty() ? std::string(kregAddOns) : MakePath({kregAppliedAddOns, subKey});
    return MakePath({branch, GUIDToString(clsID)});
}

void RegisterAddonsInRegistry(std::string_view subKey, bool active) {
    // Keys are written in list order. The exception leaves keys already written for earlier
    // add-ons in place.
    for (TM2CustomAddon* addon : State().AddonList) {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKey(AddonRegistryKey(addon->Attrs().ClsID, subKey), true))
            throw Exception("Ошибка при регистрации расширения");
        registry.WriteString("", addon->Hint());
        registry.WriteString("Active", active ? "1" : "0");
    }
}

void RegisterAddonsFromCommandLine(const std::vector<std::string>& args) {
    // Only the exact text "0" means inactive. A missing switch, or any other text such as "no",
    // registers as active.
    const std::string active = FindCmdLineParam("active", args).value_or("1");
    // A missing id gives an empty sub-key, so registration goes to the AddOns branch.
    const std::string id = FindCmdLineParam("id", args).value_or("");
    if (FAILED(M2DllRegisterAddOn(id.c_str(), active != "0"))) {
        // The message names the first add-on's hint, or nothing when the list is empty.
        const std::string hint = State().AddonList.empty() ? "" : State().AddonList.front()->Hint();
        throw Exception("Произошла ошибка при регистрации сервера " + hint);
    }
}

// ---- Exports ------------------------------------------------------------------------

HRESULT M2DllRegisterAddOn(const char* subKey, std::int32_t active) {
    // With no add-ons the call succeeds without touching the registry.
    if (State().AddonList.empty()) return S_OK;
    try {
        // A null sub-key counts as empty, and any nonzero active counts as true.
        RegisterAddonsInRegistry(subKey ? subKey : "", active != 0);
        return S_OK;
    } catch (...) {
        // Every exception, including a registry failure, becomes E_FAIL at this C boundary.
        return E_FAIL;
    }
}

HRESULT DllRegisterServer() {
    try {
        TComServer::Module().RegisterServer(ThisModulePath(), TerrimHome());
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT DllUnregisterServer() {
    try {
        TComServer::Module().UnregisterServer(TerrimHome());
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT DllGetClassObject(const CLSID& classId, const IID& iid, void** object) {
    return TComServer::Module().GetClassObject(classId, iid, object);
}

HRESULT DllCanUnloadNow() {
    return TComServer::Module().CanUnloadNow();
}

// The exports must keep the host's signatures.
static_assert(std::is_same_v<decltype(&M2DllRegisterAddOn), TM2DllRegisterAddOn>);
static_assert(std::is_same_v<decltype(&DllGetClassObject), TDllGetClassObject>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), TDllCanUnloadNow>);
