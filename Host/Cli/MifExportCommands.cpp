/*
 * Implements "mif export". Export builds an add-on host over the store and reads the tree of maps,
 * layers and styles. Choose fills the export options from an optional settings document and then
 * the command line, ticking the tree and taking the layers from it. The result can be saved back
 * as settings, and the export runs with a GDI-based text measurer. Choose must run before
 * SaveSettings and RunMifExport, since it ticks the tree and fills the options' layers.
 */
#include "Host/Cli/MifExportCommands.h"

#include "AddonLib/Graphics/GdiStyles.h"
#include "Addons/MifBridge/MifExportSettings.h"
#include "Host/App/MapImage.h"
#include "Host/Model/AddOnManager.h"
#include "Platform/Quoting.h"
#include "TmLib/Transformer.h"

#include <cmath>

namespace {

// The nodes of one level whose caption or key is the name.
std::vector<const TMifTreeNode*> NodesNamed(const std::vector<const TMifTreeNode*>& within,
                                            const std::string& name) {
    // Looks one level down: among the children of each node in within, by caption or key.
    std::vector<const TMifTreeNode*> found;
    for (const TMifTreeNode* parent : within)
        for (const TMifTreeNode& node : parent->Children)
            if (node.Caption == name || node.Key == name) found.push_back(&node);
    return found;
}

std::vector<const TMifTreeNode*> ChildrenOf(const std::vector<const TMifTreeNode*>& parents) {
    std::vector<const TMifTreeNode*> children;
    for (const TMifTreeNode* parent : parents)
        for (const TMifTreeNode& child : parent->Children)
            children.push_back(&child);
    return children;
}

// The nodes named on one level, each name naming at least one.
std::vector<const TMifTreeNode*> Named(const std::vector<const TMifTreeNode*>& within,
                                       const std::vector<std::string>& names, const char* what) {
    // Each name must match at least one node, else ECannotStart. The matches of all names are
    // joined, so a name given twice adds its nodes twice.
    std::vector<const TMifTreeNode*> found;
    for (const std::string& name : names) {
        const std::vector<const TMifTreeNode*> nodes = NodesNamed(within, name);
        if (nodes.empty()) throw ECannotStart("no " + std::string(what) + " \"" + name + "\" to export");
        found.insert(found.end(), nodes.begin(), nodes.end());
    }
    return found;
}

// --map, --layer and --style tick what they name (the layers within the
// map named, the styles within the layers named); without them, and without
// a settings document, everything is exported.
void TickNamed(TMifExportTree& tree, const TVerbCall& call, bool fromSettings) {
    const auto map = call.Value("--map");
    const std::vector<std::string>& layers = call.Values("--layer");
    const std::vector<std::string>& styles = call.Values("--style");
    // With no naming option, everything is ticked unless the settings document has already ticked
    // its own items; those are then left alone.
    if (!map && layers.empty() && styles.empty()) {
        if (!fromSettings) tree.TickAll(true);
        return;
    }
    std::vector<const TMifTreeNode*> ticked;
    // Without --map every map is a starting node; with it, only maps whose caption or key equals
    // the name.
    for (const TMifTreeNode& m : tree.Maps())
        if (!map || m.Caption == *map || m.Key == *map) ticked.push_back(&m);
    if (ticked.empty()) throw ECannotStart("the project has no map \"" + *map + "\"");
    if (!layers.empty()) ticked = Named(ticked, layers, "layer");
    // With --layer, styles are looked for under the named layers. Otherwise they are looked for
    // under every layer of the chosen maps, so --map M --style S finds S in any layer of M.
    if (!styles.empty())
        ticked = Named(layers.empty() ? ChildrenOf(ticked) : ticked, styles, "style");
    // Every tick, including those from settings, is cleared first, so only the named nodes end up
    // ticked.
    tree.TickAll(false);
    for (const TMifTreeNode* node : ticked)
        tree.Tick(node->Key, true);
}

// The file name format of the settings (or "%m-%l") in the folder asked for.
std::string FormatIn(const std::filesystem::path& folder, const std::string& format) {
    // Only the file-name part of the format is kept and placed in the folder: format "out/%m.mif"
    // with folder /tmp gives /tmp/%m.mif, and an empty format gives /tmp/%m-%l.
    const std::filesystem::path name = std::filesystem::path(format).filename();
    return (folder / (name.empty() ? std::filesystem::path("%m-%l") : name)).string();
}

// The transform travels beside the options so SaveSettings can write its text, since the writer
// keeps only the built matrix.
struct TChoices {
    TMifExportOptions Options;
    TTransformData Transform;
};

void Choose(const TMifHost& host, TMifExportTree& tree, const TVerbCall& call, TChoices& c) {
    const std::filesystem::path folder = call.Arg(1);
    if (!std::filesystem::is_directory(folder))
        throw ECannotStart("no folder " + QuotedText(folder.string()) + " to write into");
    TMifExportOptions& o = c.Options;
    o.Writer.OverwritePrompt = false; // the command's user named the folder
    bool fromSettings = false;
    if (const auto path = call.Value("--settings")) {
        TMifExportDocument defaults;
        // The document is loaded over the current writer settings as defaults.
        defaults.Writer = o.Writer;
        const TMifExportDocument document = LoadMifExportDocument(*path, defaults);
        o.Writer = document.Writer;
        o.SkipEmptyLayers = document.SkipEmptyLayers;
        // Selection and OnlyEnclosed are optional in the document and keep their current values
        // when it omits them.
        o.Selection = document.Selection.value_or(o.Selection);
        o.OnlyEnclosed = document.OnlyEnclosed.value_or(o.OnlyEnclosed);
        if (document.Transform && !document.Transform->empty())
            c.Transform.LoadFromString(*document.Transform);
        // Only a document that names its source items ticks the tree; then TickNamed keeps those
        // ticks when no naming option is given.
        if (document.HasSource) {
            TickGlobalTreeItems(host, document.Items, tree);
            fromSettings = true;
        }
    }
    // Runs after the settings are loaded, so a loaded format is also placed in the folder.
    o.Writer.FileNameFormat = FormatIn(folder, o.Writer.FileNameFormat);
    TickNamed(tree, call, fromSettings);
    if (const auto selection = call.Value("--selection")) {
        const double method = NumberArg(*selection);
        // Must be a whole number from 0 to 3; 1.5 or 4 is refused.
        if (method != std::trunc(method) || method < 0 || method > 3)
            throw EUsage("--selection " + QuotedText(*selection) + ": 0, 1, 2 or 3");
        o.Selection = static_cast<TMifSelection>(int(method));
    }
    // Loaded after any transform from the settings, into the same TTransformData.
    if (const auto text = call.Value("--transform")) try {
            c.Transform.LoadFromString(*text);
        } catch (const std::exception& e) {
            throw EUsage("--transform " + QuotedText(*text) + ": " + e.what());
        }
    c.Transform.BuildMatrix(o.Writer.Matrix);
    if (const auto approx = call.Value("--approx")) {
        o.Writer.ArcTolerance = NumberArg(*approx);
        // The negated test refuses NaN and values up to 1e-10; isfinite refuses infinity.
        if (!(o.Writer.ArcTolerance > 1e-10) || !std::isfinite(o.Writer.ArcTolerance))
            throw EUsage("--approx " + QuotedText(*approx) + ": a tolerance above 1e-10");
    }
    // The layers come from the tree's final ticks, and an empty choice stops the run before
    // anything is written.
    o.Layers = tree.Choices();
    if (o.Layers.empty()) throw ECannotStart("no layer to export");
}

void SaveSettings(const TMifHost& host, const TMifExportTree& tree, const TChoices& c,
                  const std::string& path) {
    TMifExportDocument document;
    document.HasSource = true;
    document.Selection = c.Options.Selection;
    document.OnlyEnclosed = c.Options.OnlyEnclosed;
    document.Items = GlobalTreeItems(host, tree);
    document.Writer = c.Options.Writer;
    document.SkipEmptyLayers = c.Options.SkipEmptyLayers;
    document.Transform = c.Transform.SaveToString();
    SaveMifExportDocument(path, document);
}

int Export(TVerbCall& call) {
    const auto session = std::make_shared<THostSession>(call.TakeStore());
    const TComPtr<IM2AddOnManager> manager = CreateAddOnManager(session);
    const TMifHost host = TMifHost::FromManager(manager);
    TMifExportTree tree = TMifExportTree::Read(host, call.Progress);
    TChoices choices;
    Choose(host, tree, call, choices);
    // Saved before the export runs, so the settings file is written even if the export then fails.
    if (const auto path = call.Value("--save-settings")) SaveSettings(host, tree, choices, *path);
    // Texts are sized as the screen's fonts set them.
    EnsureGuiApplication();
    TMifWriterServices services;
    // The writer asks this for a text's extent in metres for a font, using the GDI measure the GUI
    // setup above makes available.
    services.MeasureText = [](const TM2Font& font, const std::string& text) {
        const auto [width, height] = GdiTextExtentMetres(font, text);
        return TMifTextExtent{width, height};
    };
    const TMifExportResult result = RunMifExport(host, choices.Options, services, call.Progress);
    for (const std::string& error : result.Errors)
        call.Err << "terrim: " << error << "\n";
    for (const TMifExportedPair& pair : result.Pairs)
        call.Out << pair.Mif.string() << ": " << pair.HostObjects << " objects as "
                 << pair.MifObjects << " MIF objects\n";
    if (!result.Failure.empty()) call.Err << "terrim: " << result.Failure << "\n";
    if (result.Stopped) call.Err << "terrim: stopped\n";
    // Per-pair errors, a general failure or a stop each make the status 1, after every pair
    // written has been listed.
    return result.Errors.empty() && result.Failure.empty() && !result.Stopped ? 0 : 1;
}

} // namespace

TVerb MifExportVerb() {
    using enum TArgKind;
    return {.Words = {"mif", "export"},
            .Usage =
                "  terrim mif export DB OUTDIR [--map NAME|ID] [--layer NAME|ID]...\n"
                "        [--style NAME|ID]... [--selection N] [--transform \"<T(...)S(...)R(...)>\"]\n"
                "        [--approx N] [--settings FILE.xml] [--save-settings FILE.xml]\n"
                "                           a MIF/MID pair per layer, as the export wizard\n"
                "                           writes them; --selection 0 all objects, 1 in the\n"
                "                           view, 2 selected, 3 inside the selected ones;\n"
                "                           --approx: how far chords may stray from arcs (m);\n"
                "                           --settings: a scheme saved by the wizard\n",
            .Positional = {akDatabase, akText},
            .Options = {{.Name = "--map"},
                        {.Name = "--layer", .Repeats = true},
                        {.Name = "--style", .Repeats = true},
                        {.Name = "--selection"},
                        {.Name = "--transform"},
                        {.Name = "--approx"},
                        {.Name = "--settings"},
                        {.Name = "--save-settings"}},
            .Long = true,
            .Body = Export};
}
