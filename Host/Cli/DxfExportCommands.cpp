/*
 * Implements the "dxf export" verb. It turns the command line into export options, runs the DXF
 * export through an add-on manager opened on the verb's store, and prints a one-line summary.
 * Layers are chosen by walking the project's maps and their layers in order, matching each option
 * value against a name or a formatted id. The extents of the chosen layers grow into one box,
 * which becomes the default view. The store moves into a host session before the options are read,
 * because choosing layers needs it.
 */
#include "Host/Cli/DxfExportCommands.h"

#include "Addons/DxfBridge/DxfExport.h"
#include "Host/Model/AddOnManager.h"
#include "Host/Store/ObjectCursor.h"
#include "Platform/Quoting.h"

#include <algorithm>
#include <cmath>

namespace {

// A name and a formatted id both select an item, so a value can name a layer either way.
bool Named(const std::string& wanted, const std::string& name, TIdKind kind, TKey key) {
    return wanted == name || wanted == FormatId(kind, key);
}

// The layers the options name (all of the map's, or of every map's, by
// default), in map and layer order, and the box around their objects.
struct TChosenLayers {
    // Holds ids made from each chosen layer's formatted key, in the order the maps and their
    // layers were visited.
    std::vector<TM2ID> Layers;
    // Stays empty when no chosen layer has an extent; Options then falls back to a default box.
    std::optional<TBounds> Extent;
};

// With --map, the list shrinks to the first map that matches, so a name shared by two maps picks
// the earlier one.
TChosenLayers ChooseLayers(TGisStore& store, const TVerbCall& call) {
    std::vector<TKey> maps = store.ProjectMaps();
    if (const auto map = call.Value("--map")) {
        const auto found = std::find_if(maps.begin(), maps.end(), [&](TKey m) {
            return Named(*map, store.Map(m).Name, TIdKind::ikMap, m);
        });
        if (found == maps.end()) throw ECannotStart("the project has no map \"" + *map + "\"");
        maps = {*found};
    }
    // Holds every --layer value; an empty list keeps every layer of the chosen maps.
    const std::vector<std::string>& wanted = call.Values("--layer");
    TChosenLayers chosen;
    std::vector<std::string> seen;
    for (const TKey map : maps)
        for (const TKey layer : store.Layers(map)) {
            const std::string name = store.Layer(layer).Name;
            const auto asked =
                std::find_if(wanted.begin(), wanted.end(), [&](const std::string& w) {
                    return Named(w, name, TIdKind::ikLayer, layer);
                });
            // A layer is kept when no --layer was given or when some value matches it. That value
            // is recorded so that values matching nothing can be reported after the walk.
            if (!wanted.empty() && asked == wanted.end()) continue;
            if (asked != wanted.end()) seen.push_back(*asked);
            chosen.Layers.push_back(M2ID(FormatId(TIdKind::ikLayer, layer)));
            // Layers with no extent leave the box as it is.
            if (const std::optional<TBounds> box = store.LayerExtent(layer))
                chosen.Extent = Union(chosen.Extent, *box);
        }
    // Checked only after every chosen map has been walked, so a value is unmatched only if no
    // layer anywhere took it. A layer that sits only in a map --map left out fails here.
    for (const std::string& w : wanted)
        if (std::find(seen.begin(), seen.end(), w) == seen.end())
            throw ECannotStart("no layer \"" + w + "\" to export");
    return chosen;
}

TDxfExportOptions Options(TGisStore& store, const TVerbCall& call) {
    // This check runs before the store is used, so a conflicting command line costs no layer walk.
    if (call.Has("--entities") && (call.Has("--blocks") || call.Has("--attributes")))
        throw EUsage("--entities writes no blocks and no attributes");
    TDxfExportOptions o;
    o.Path = call.Arg(1);
    const TChosenLayers layers = ChooseLayers(store, call);
    o.Layers = layers.Layers;
    // Precedence is --bounds first, then the box of the chosen layers, then a default TBounds.
    const TBounds view = BoundsOption(call).value_or(layers.Extent.value_or(TBounds{}));
    o.View = {view.X1, view.Y1, view.X2, view.Y2};
    // Blocks are the default; --blocks itself changes nothing, since only --entities is tested.
    o.AsBlocks = !call.Has("--entities");
    o.WithData = call.Has("--attributes");
    if (const auto scale = call.Value("--scale")) {
        o.Scale = NumberArg(*scale);
        // The negated comparison also rejects NaN, because NaN >= 0 is false, and isfinite rejects
        // infinity. So "-1" fails and "0" passes.
        if (!(o.Scale >= 0) || !std::isfinite(o.Scale))
            throw EUsage("--scale " + QuotedText(*scale) + ": a scale denominator of 0 or more");
    }
    if (call.Has("--decimal-comma")) o.DecimalSeparator = ',';
    // int() truncates toward zero, so "12.9" gives 12.
    if (const auto limit = call.Value("--name-limit")) o.NameLimit = int(NumberArg(*limit));
    return o;
}

int Export(TVerbCall& call) {
    const auto session = std::make_shared<THostSession>(call.TakeStore());
    const TDxfExportOptions options = Options(session->Store(), call);
    const TComPtr<IM2AddOnManager> manager = CreateAddOnManager(session);
    const TDxfExportHost host = TDxfExportHost::FromManager(*manager);
    // The export's errors do not stop the summary: the counts are still printed, and any error
    // makes the status 1.
    const TDxfExportResult result = RunDxfExport(host, options, call.Progress);
    for (const std::string& error : result.Errors)
        call.Err << "terrim: " << error << "\n";
    call.Out << "Exported " << result.Objects << " objects as " << result.Entities
             << " entities of " << result.Layers << " layers into " << call.Arg(1) << "\n";
    return result.Errors.empty() ? 0 : 1;
}

} // namespace

// The four flags take no value and --bounds takes exactly four; only --layer may repeat.
TVerb DxfExportVerb() {
    using enum TArgKind;
    return {.Words = {"dxf", "export"},
            .Usage = "  terrim dxf export DB OUT.dxf [--map NAME|ID] [--layer NAME|ID]...\n"
                     "        [--bounds X1 Y1 X2 Y2] [--entities | --blocks [--attributes]]\n"
                     "        [--scale N] [--decimal-comma] [--name-limit N]\n"
                     "                           map objects to an AC1009 drawing: a block per\n"
                     "                           object (with its values as attributes) or plain\n"
                     "                           entities; styles as drawn at 1:N\n",
            .Positional = {akDatabase, akOutput},
            .Options = {{.Name = "--map"},
                        {.Name = "--layer", .Repeats = true},
                        {.Name = "--bounds", .Values = 4, .Needs = "four numbers"},
                        {.Name = "--entities", .Values = 0},
                        {.Name = "--blocks", .Values = 0},
                        {.Name = "--attributes", .Values = 0},
                        {.Name = "--scale"},
                        {.Name = "--decimal-comma", .Values = 0},
                        {.Name = "--name-limit"}},
            .Long = true,
            .Body = Export};
}
