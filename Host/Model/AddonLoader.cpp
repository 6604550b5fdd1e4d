/*
 * Opens add-on libraries, creates and starts their add-on objects, and stops and releases them
 * again; it also registers and unregisters such libraries. LoadAll walks a registry branch and
 * hands each active class id to LoadOne. LoadOne finds or opens the library in FLibraries and runs
 * Start, which goes from the class factory through i_Initialize to the command list and bitmaps.
 * Any failing step throws EHostError, and LoadOne turns it into a line in FProblems. The session's
 * error info is how an add-on explains its failures: it is cleared before each add-on starts and
 * read back by HostErrorText.
 */
#include "Host/Model/AddonLoader.h"

#include "Host/Model/M2Lists.h"
#include "Platform/ComServer.h"
#include "Platform/ComStreams.h"
#include "Platform/Quoting.h"

#include <dlfcn.h>

namespace fs = std::filesystem;

// An open add-on library; closed when the last add-on using it lets go, if it
// agrees to be unloaded.
class TAddonLibrary {
public:
    // RTLD_NOW resolves every symbol at open, so a library with unmet dependencies fails here
    // rather than at its first call. RTLD_LOCAL keeps its symbols out of later lookups by other
    // libraries.
    explicit TAddonLibrary(const fs::path& path) : FPath(path) {
        FHandle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!FHandle) throw EHostError(std::string("библиотека не загружается: ") + ::dlerror());
    }
    ~TAddonLibrary() {
        // The handle is closed only when DllCanUnloadNow answers S_OK. Otherwise the library stays
        // mapped for the rest of the process.
        if (FHandle && CanUnloadNow()) ::dlclose(FHandle);
    }
    TAddonLibrary(const TAddonLibrary&) = delete;
    TAddonLibrary& operator=(const TAddonLibrary&) = delete;

    // Looks the symbol up and casts it to the function pointer type F. A missing export throws
    // instead of returning null.
    template <class F>
    F Export(const char* name) const {
        void* symbol = ::dlsym(FHandle, name);
        if (!symbol) throw EHostError(std::string("библиотека не экспортирует ") + name);
        return reinterpret_cast<F>(symbol);
    }
    bool CanUnloadNow() const { return Export<TDllCanUnloadNow>(kDllCanUnloadNowName)() == S_OK; }
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
    void* FHandle = nullptr;
};

namespace {

// The add-on writes a 4-byte little-endian length and then the bytes themselves. For example, 0x10
// 0 0 0 followed by 16 bytes yields those 16 bytes, while a length of 15 with 16 bytes after it
// throws.
std::vector<std::uint8_t> ReadBitmapStream(TComMemoryStream& stream) {
    const std::vector<std::uint8_t>& bytes = stream.Bytes();
    if (bytes.size() < 4) throw EHostError("растр без длины");
    const std::uint32_t length = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                 std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    if (length != bytes.size() - 4) throw EHostError("длина растра не совпадает с данными");
    return std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end());
}

std::int32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::int32_t(std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
                        std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24);
}

} // namespace

std::optional<std::pair<std::int32_t, std::int32_t>>
BitmapSize(const std::vector<std::uint8_t>& bmp) {
    // 54 is the 14-byte BMP file header plus the 40-byte info header. Offset 2 holds the file
    // size, and offsets 18 and 22 hold width and height. These are returned as stored, so a
    // top-down bitmap's height stays negative.
    constexpr std::size_t kHeadersSize = 54;
    if (bmp.size() < kHeadersSize || bmp[0] != 'B' || bmp[1] != 'M') return std::nullopt;
    if (std::uint32_t(Read32(bmp, 2)) != bmp.size()) return std::nullopt;
    return std::make_pair(Read32(bmp, 18), Read32(bmp, 22));
}

// For example, an empty subKey gives kregAddOns, and "X" gives kregAppliedAddOns followed by "\X".
std::string AddonBranch(std::string_view subKey) {
    if (subKey.empty()) return std::string(kregAddOns);
    return std::string(kregAppliedAddOns) + "\\" + std::string(subKey);
}

// ---- TAddonLoader --------------------------------------------------------------

TAddonLoader::TAddonLoader(std::shared_ptr<THostSession> session, TComPtr<IM2AddOnManager> manager,
                           fs::path home)
    : FSession(std::move(session)), FManager(std::move(manager)), FHome(std::move(home)) {
    // The listener captures this; the destructor clears it so the session never calls into a
    // destroyed loader.
    FSession->SelectionListener = [this](int advise, TKey object) { Notify(advise, object); };
}

TAddonLoader::~TAddonLoader() {
    // Add-ons are uninitialised while the listener is still set; it is removed only afterwards.
    UnloadAll();
    FSession->SelectionListener = nullptr;
}

// A missing branch loads nothing and records no problem. Subkey names that are not GUIDs go to
// FProblems, and those whose Active value is not exactly "1" go to FInactive.
void TAddonLoader::LoadAll(std::string_view subKey) {
    TRegistry registry(HKEY_LOCAL_MACHINE, FHome);
    if (!registry.OpenKey(AddonBranch(subKey), false)) return;
    for (const std::string& name : registry.GetKeyNames()) {
        TRegistry entry(HKEY_LOCAL_MACHINE, FHome);
        entry.OpenKey(AddonBranch(subKey) + "\\" + name, false);
        const std::optional<GUID> classId = TryStringToGUID(name);
        if (!classId) {
            FProblems.push_back(name + ": не идентификатор класса");
        } else if (entry.ReadString("Active") != "1") {
            FInactive.push_back(name);
        } else {
            LoadOne(*classId);
        }
    }
}

void TAddonLoader::LoadOne(const CLSID& classId) {
    auto addon = std::make_unique<TLoadedAddon>();
    addon->ClassId = classId;
    addon->Library = FindInprocServer(classId, FHome);
    // The name starts as the class id text and gains the library file name once it is known, so a
    // problem line names as much as was found.
    std::string name = GUIDToString(classId);
    try {
        if (addon->Library.empty()) throw EHostError("класс не зарегистрирован");
        name = addon->Library.filename().string() + " " + name;
        // One entry per library path: a second add-on from the same library reuses the open
        // handle, and the shared_ptr counts its users.
        auto found = FLibraries.find(addon->Library);
        if (found == FLibraries.end())
            found =
                FLibraries.emplace(addon->Library, std::make_shared<TAddonLibrary>(addon->Library))
                    .first;
        addon->Module = found->second;
        // Clears the error info so that HostErrorText reports only this add-on's failure and not
        // one left from an earlier call.
        FSession->SetError("", "");
        Start(*addon);
        // Kept only after Start succeeds. On failure the unique_ptr is destroyed at scope end,
        // which releases the add-on object and its library reference.
        FAddons.push_back(std::move(addon));
    } catch (const std::exception& e) {
        FProblems.push_back(name + ": " + e.what());
        // Initialized is true only if the failure came after i_Initialize, from the command list
        // or the bitmaps. Only then is i_Uninitialize owed.
        if (addon->Initialized) addon->AddOn->i_Uninitialize();
    }
}

// The steps run in a fixed order: factory, instance, attributes, i_Initialize with the shared
// manager, commands, bitmaps. Initialized is set right after i_Initialize so that later failures
// know to undo it.
void TAddonLoader::Start(TLoadedAddon& addon) {
    const auto getClassObject = addon.Module->Export<TDllGetClassObject>(kDllGetClassObjectName);
    TComPtr<IClassFactory> factory;
    if (FAILED(getClassObject(addon.ClassId, IClassFactory::Iid, factory.PutVoid())))
        throw EHostError("библиотека не даёт фабрику класса");
    if (FAILED(factory->CreateInstance(nullptr, IM2AddOn::Iid, addon.AddOn.PutVoid())))
        throw EHostError("фабрика не создаёт расширение");
    if (FAILED(addon.AddOn->i_GetAttrs(&addon.Attrs))) throw EHostError(HostErrorText());
    if (FAILED(addon.AddOn->i_Initialize(FManager.Get()))) throw EHostError(HostErrorText());
    addon.Initialized = true;
    TComPtr<IM2MacroAttrsList> list;
    // A call that succeeds but hands back no list counts as a failure.
    if (FAILED(addon.AddOn->i_GetMacroList(list.Put())) || !list) throw EHostError(HostErrorText());
    std::int32_t count = 0;
    if (FAILED(list->i_GetCount(&count))) throw EHostError(HostErrorText());
    for (std::int32_t i = 0; i < count; ++i) {
        TM2MacroAttrs command{};
        if (FAILED(list->i_GetItem(i, &command))) throw EHostError(HostErrorText());
        addon.Commands.push_back(command);
    }
    ReadBitmaps(addon);
}

void TAddonLoader::ReadBitmaps(TLoadedAddon& addon) {
    for (const TM2MacroAttrs& command : addon.Commands) {
        // Bitmap number 0 means the command has none. Commands that share a number are read once.
        if (command.Bitmap == 0 || addon.Bitmaps.contains(command.Bitmap)) continue;
        const TComPtr<TComMemoryStream> stream = MakeComObject<TComMemoryStream>();
        const HRESULT result = addon.AddOn->i_GetBitmap(stream.Get(), command.Bitmap);
        if (FAILED(result)) throw EHostError(HostErrorText());
        // Only S_OK is decoded. Other success codes leave no entry, while a malformed stream
        // throws and fails the whole add-on.
        if (result == S_OK) addon.Bitmaps[command.Bitmap] = ReadBitmapStream(*stream);
    }
}

// Produces the message followed by the source in brackets, for example "text.
// [IM2Preferences.SetString]".
std::string TAddonLoader::HostErrorText() const {
    if (!FSession->HasError()) return "неизвестная ошибка расширения";
    return FSession->ErrorMessage() + ". [" + FSession->ErrorSource() + "]";
}

// Every add-on is uninitialised before any is released. After FAddons is cleared, a use_count of 1
// means only FLibraries still holds a library. Clearing the map then runs ~TAddonLibrary, which
// asks DllCanUnloadNow again before closing.
void TAddonLoader::UnloadAll() {
    for (const std::unique_ptr<TLoadedAddon>& addon : FAddons)
        if (addon->Initialized && FAILED(addon->AddOn->i_Uninitialize()))
            FProblems.push_back(QuotedText(addon->Attrs.Name.Get()) + ": " + HostErrorText());
    for (const std::unique_ptr<TLoadedAddon>& addon : FAddons)
        addon->AddOn.Reset();
    FAddons.clear();
    for (const auto& [path, library] : FLibraries)
        if (library.use_count() == 1 && !library->CanUnloadNow())
            FProblems.push_back(path.filename().string() +
                                ": в библиотеке остались живые объекты, она не выгружена");
    FLibraries.clear();
}

// One parameter list is shared by all add-ons for this notice. A failing add-on is recorded and
// the rest are still told.
void TAddonLoader::Notify(std::int32_t advise, TKey object) {
    const TComPtr<IM2ParamsList> params(MakeComObject<TParamsList>(
        FSession,
        std::map<std::int32_t, std::string>{{kparObjectID, FormatId(TIdKind::ikObject, object)}}));
    for (const std::unique_ptr<TLoadedAddon>& addon : FAddons)
        if (FAILED(addon->AddOn->i_Notify(advise, params.Get())))
            FProblems.push_back(QuotedText(addon->Attrs.Name.Get()) + ": " + HostErrorText());
}

// ---- Registration -------------------------------------------------------------------

void RegisterAddonLibrary(const fs::path& library, std::string_view subKey, bool active) {
    // Made absolute so that the COM registration the library writes names a full path.
    const fs::path path = fs::absolute(library);
    try {
        // Opened only for these two calls; leaving the try block closes it if the library allows.
        TAddonLibrary module(path);
        if (FAILED(module.Export<TDllRegisterServer>(kDllRegisterServerName)()))
            throw EHostError("DllRegisterServer не удался");
        // Copied into a std::string because the export takes a null-terminated text and a
        // string_view need not end in one.
        const std::string key(subKey);
        if (FAILED(module.Export<TM2DllRegisterAddOn>(kM2DllRegisterAddOnName)(key.c_str(),
                                                                               active ? 1 : 0)))
            throw EHostError("M2DllRegisterAddOn не удался");
    } catch (const std::exception& e) {
        // Every failure is rethrown as EHostError prefixed with the path, so callers see one
        // exception type.
        throw EHostError(path.string() + ": " + e.what());
    }
}

namespace {

// The class ids whose COM registration names the library.
std::vector<std::string> ClassesServedBy(const fs::path& library, const fs::path& home) {
    std::vector<std::string> classes;
    TRegistry registry(HKEY_CLASSES_ROOT, home);
    // Without a CLSID key, no classes are found.
    if (!registry.OpenKey("\\CLSID", false)) return classes;
    for (const std::string& name : registry.GetKeyNames()) {
        const std::optional<GUID> classId = TryStringToGUID(name);
        // Compares paths for equality, so the caller passes a canonical path to match what
        // FindInprocServer returns.
        if (classId && FindInprocServer(*classId, home) == library) classes.push_back(name);
    }
    return classes;
}

} // namespace

void UnregisterAddonLibrary(const fs::path& library, const fs::path& home) {
    const fs::path path = fs::absolute(library);
    try {
        // The classes are collected before DllUnregisterServer runs, because that call removes the
        // COM registration this scan relies on.
        const std::vector<std::string> classes = ClassesServedBy(fs::weakly_canonical(path), home);
        {
            // The inner scope closes the library before the registry is edited.
            TAddonLibrary module(path);
            if (FAILED(module.Export<TDllUnregisterServer>(kDllUnregisterServerName)()))
                throw EHostError("DllUnregisterServer не удался");
        }
        TRegistry registry(HKEY_LOCAL_MACHINE, home);
        std::vector<std::string> branches{std::string(kregAddOns)};
        if (registry.OpenKey(kregAppliedAddOns, false))
            for (const std::string& subKey : registry.GetKeyNames())
                branches.push_back(AddonBranch(subKey));
        // Each class id is removed from the base branch and from every applied subbranch, whether
        // or not it was listed there.
        for (const std::string& branch : branches)
            for (const std::string& classId : classes)
                registry.DeleteKey(branch + "\\" + classId);
    } catch (const std::exception& e) {
        throw EHostError(path.string() + ": " + e.what());
    }
}
