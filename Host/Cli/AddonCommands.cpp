/*
 * Implements the three addons verbs. Register and unregister pass each library path to the
 * registry helpers and echo it. List loads every registered add-on into a host session of its own
 * and prints each add-on's attributes, commands and bitmaps. The session needs a database:
 * TListDatabase takes the one named by --db, or else creates a temporary store in a folder named
 * after the process id and deletes that folder when it goes. Each problem the loader records goes
 * to the error stream and makes the exit status 1.
 */
#include "Host/Cli/AddonCommands.h"

#include "Host/Model/AddOnManager.h"
#include "Host/Model/AddonLoader.h"
#include "Platform/Quoting.h"

#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The bitmap is looked up in the add-on's own table by the command's Bitmap key. The pixel size is
// printed only when BitmapSize reads one, giving for example "16x16, 1078 bytes"; otherwise only
// the byte count appears.
void ShowCommand(const TLoadedAddon& addon, const TM2MacroAttrs& command, std::ostream& out) {
    out << "    command " << command.Command << " " << QuotedText(command.Name.Get()) << " "
        << QuotedText(command.Hint.Get()) << "\n      menu "
        << (command.MenuPath.Length() ? QuotedText(command.MenuPath.Get()) : "(none)");
    // A shortcut of zero is left out.
    if (command.MenuShortCut) out << ", shortcut " << command.MenuShortCut;
    out << ", toolbar " << QuotedText(command.ToolbarName.Get()) << " group "
        << QuotedText(command.ToolbarGroup.Get()) << ", bitmap ";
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
    out << GUIDToString(addon.ClassId) << " " << QuotedText(addon.Attrs.Name.Get()) << "\n"
        << "    hint " << QuotedText(addon.Attrs.Hint.Get()) << "\n"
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
    explicit TListDatabase(TVerbCall& call) {
        if (call.Has("--db")) {
            FStore = call.TakeStore();
            return;
        }
        // The process id keeps two concurrent runs from sharing a folder.
        FFolder = fs::temp_directory_path() / ("terrim-addons-" + std::to_string(::getpid()));
        fs::create_directories(FFolder);
        FStore = TGisStore::Create(FFolder / "list.tgis");
    }
    // The folder and the database in it are removed, and errors are ignored so the destructor
    // never throws. With --db, FFolder stays empty and the named database is kept.
    ~TListDatabase() {
        if (!FFolder.empty()) {
            std::error_code ignored;
            fs::remove_all(FFolder, ignored);
        }
    }
    // After the store is handed over, this object only owns the folder.
    std::unique_ptr<TGisStore> Take() { return std::move(FStore); }

private:
    fs::path FFolder;
    std::unique_ptr<TGisStore> FStore;
};

int ListAddons(TVerbCall& call) {
    const std::string subKey = call.Value("--sub-key").value_or("");
    TListDatabase database(call);
    auto session = std::make_shared<THostSession>(database.Take());
    int status = 0;
    {
        TAddonLoader loader(session, CreateAddOnManager(session));
        loader.LoadAll(subKey);
        call.Out << "Add-ons under HKEY_LOCAL_MACHINE" << AddonBranch(subKey) << ": "
                 << loader.Addons().size() << " loaded\n";
        for (const auto& addon : loader.Addons())
            ShowAddon(*addon, call.Out);
        for (const std::string& classId : loader.Inactive())
            call.Out << classId << " (inactive)\n";
        // Problems are read after unloading, so any problem that UnloadAll records is reported
        // too.
        loader.UnloadAll();
        for (const std::string& problem : loader.Problems()) {
            call.Err << "terrim: " << problem << "\n";
            status = 1;
        }
    }
    return status;
}

int Register(TVerbCall& call) {
    for (const std::string& library : call.Args()) {
        // The library is registered as active unless --inactive is given.
        RegisterAddonLibrary(library, call.Value("--sub-key").value_or(""),
                             !call.Has("--inactive"));
        call.Out << "Registered " << library << "\n";
    }
    return 0;
}

int Unregister(TVerbCall& call) {
    for (const std::string& library : call.Args()) {
        UnregisterAddonLibrary(library);
        call.Out << "Unregistered " << library << "\n";
    }
    return 0;
}

} // namespace

// LastRepeats lets the single positional library argument take any number of paths.
std::vector<TVerb> AddonVerbs() {
    using enum TArgKind;
    return {
        {.Words = {"addons", "register"},
         .Usage = "  terrim addons register [--sub-key KEY] [--inactive] LIB...\n"
                  "                           COM registration and the host's add-on list\n",
         .Positional = {akInput},
         .LastRepeats = true,
         .Options = {{.Name = "--sub-key"}, {.Name = "--inactive", .Values = 0}},
         .Body = Register},
        {.Words = {"addons", "list"},
         .Usage = "  terrim addons list [--sub-key KEY] [--db FILE]\n"
                  "                           loads every active add-on: attributes and "
                  "commands\n",
         .Options = {{.Name = "--sub-key"}, {.Name = "--db", .Kind = akDatabase}},
         .Body = ListAddons},
        {.Words = {"addons", "unregister"},
         .Usage = "  terrim addons unregister LIB...\n"
                  "                           the libraries' classes and add-on list entries "
                  "go\n",
         .Positional = {akInput},
         .LastRepeats = true,
         .Body = Unregister},
    };
}
