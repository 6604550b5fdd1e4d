#include "Host/Cli/AddonCommands.h"

#include "Host/Model/AddOnManager.h"
#include "Host/Model/AddonLoader.h"

#include <unistd.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

struct TAddonsOptions {
    std::string SubKey;
    bool Active = true;
    std::optional<fs::path> Database;
    std::vector<std::string> Libraries;
};

// False on a usage mistake.
bool ParseOptions(const std::vector<std::string>& args, TAddonsOptions& options) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--sub-key" && i + 1 < args.size()) {
            options.SubKey = args[++i];
        } else if (arg == "--db" && i + 1 < args.size()) {
            options.Database = args[++i];
        } else if (arg == "--inactive") {
            options.Active = false;
        } else if (arg.starts_with("--")) {
            return false;
        } else {
            options.Libraries.push_back(arg);
        }
    }
    return true;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

void ShowCommand(const TLoadedAddon& addon, const TM2MacroAttrs& command, std::ostream& out) {
    out << "    command " << command.Command << " " << Quoted(command.Name.Get()) << " "
        << Quoted(command.Hint.Get()) << "\n      menu "
        << (command.MenuPath.Length() ? Quoted(command.MenuPath.Get()) : "(none)");
    if (command.MenuShortCut) out << ", shortcut " << command.MenuShortCut;
    out << ", toolbar " << Quoted(command.ToolbarName.Get()) << " group "
        << Quoted(command.ToolbarGroup.Get()) << ", bitmap ";
    const auto bitmap = addon.Bitmaps.find(command.Bitmap);
    if (bitmap == addon.Bitmaps.end()) {
        out << "none\n";
        return;
    }
    if (const auto size = BitmapSize(bitmap->second))
        out << size->first << "x" << size->second << ", ";
    out << bitmap->second.size() << " bytes\n";
}

void ShowAddon(const TLoadedAddon& addon, std::ostream& out) {
    out << GUIDToString(addon.ClassId) << " " << Quoted(addon.Attrs.Name.Get()) << "\n"
        << "    hint " << Quoted(addon.Attrs.Hint.Get()) << "\n"
        << "    options " << addon.Attrs.Options << ", SDK " << addon.Attrs.SDKVersion << "\n"
        << "    library " << addon.Library.string() << "\n";
    if (addon.Commands.empty()) out << "    no commands\n";
    for (const TM2MacroAttrs& command : addon.Commands)
        ShowCommand(addon, command, out);
}

// A database for the add-ons to start with: the one named, or a new one in a
// folder of its own that goes with it.
class TListDatabase {
public:
    explicit TListDatabase(const std::optional<fs::path>& named) {
        if (named) {
            FStore = TGisStore::Open(*named);
            return;
        }
        FFolder = fs::temp_directory_path() / ("terrim-addons-" + std::to_string(::getpid()));
        fs::create_directories(FFolder);
        FStore = TGisStore::Create(FFolder / "list.tgis");
    }
    ~TListDatabase() {
        if (!FFolder.empty()) {
            std::error_code ignored;
            fs::remove_all(FFolder, ignored);
        }
    }
    std::unique_ptr<TGisStore> Take() { return std::move(FStore); }

private:
    fs::path FFolder;
    std::unique_ptr<TGisStore> FStore;
};

int ListAddons(const TAddonsOptions& options, std::ostream& out, std::ostream& err) {
    TListDatabase database(options.Database);
    auto session = std::make_shared<THostSession>(database.Take());
    int status = 0;
    {
        TAddonLoader loader(session, CreateAddOnManager(session));
        loader.LoadAll(options.SubKey);
        out << "Add-ons under HKEY_LOCAL_MACHINE" << AddonBranch(options.SubKey) << ": "
            << loader.Addons().size() << " loaded\n";
        for (const auto& addon : loader.Addons())
            ShowAddon(*addon, out);
        for (const std::string& classId : loader.Inactive())
            out << classId << " (inactive)\n";
        loader.UnloadAll();
        for (const std::string& problem : loader.Problems()) {
            err << "terrim: " << problem << "\n";
            status = 1;
        }
    }
    return status;
}

} // namespace

int RunAddonsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    TAddonsOptions options;
    const std::string verb = args.empty() ? "" : args[0];
    const bool needsLibraries = verb == "register" || verb == "unregister";
    if (!ParseOptions(args, options) || (!needsLibraries && verb != "list") ||
        needsLibraries != !options.Libraries.empty()) {
        err << "usage:\n" << kAddonsUsage;
        return 2;
    }
    try {
        if (verb == "list") return ListAddons(options, out, err);
        for (const std::string& library : options.Libraries) {
            if (verb == "register") {
                RegisterAddonLibrary(library, options.SubKey, options.Active);
                out << "Registered " << library << "\n";
            } else {
                UnregisterAddonLibrary(library);
                out << "Unregistered " << library << "\n";
            }
        }
        return 0;
    } catch (const std::exception& e) {
        err << "terrim: " << e.what() << "\n";
        return 1;
    }
}
