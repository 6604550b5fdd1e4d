/*
 * Runs label placement from the command line. PlaceLabels takes the store and resolves --layer.
 * Settings then builds the label settings, looking up each style within that layer. The layer's
 * objects inside --bounds go to TLabelPlacement. Counts are printed whether placement finishes,
 * throws or is stopped, and the last two return status 1.
 */
#include "Host/Cli/LabelCommands.h"

#include "Addons/LabelPlacer/LabelPlacement.h"
#include "Host/Cli/CliHost.h"
#include "Host/Cli/TerminalProgress.h"
#include "Platform/Quoting.h"

#include <algorithm>

namespace {

// A missing required option becomes a usage error naming it and its argument form, such as "labels
// place needs --scale N".
std::string Required(const TVerbCall& call, const std::string& option, const char* what) {
    const std::optional<std::string> value = call.Value(option);
    if (!value) throw EUsage("labels place needs " + option + " " + what);
    return *value;
}

// The style of the layer by id, or by its name there.
const TLayerStyle& FindLayerStyle(const std::vector<TLayerStyle>& styles, const std::string& wanted,
                                  const std::string& layerName) {
    // Every style matching by id or by name is collected, so a name shared by two styles is
    // refused instead of silently taking one.
    std::vector<const TLayerStyle*> found;
    for (const TLayerStyle& style : styles)
        if (SameID(style.ID, M2ID(wanted)) || style.Name == wanted) found.push_back(&style);
    if (found.empty())
        throw EUsage("no style " + QuotedText(wanted) + " in layer " + QuotedText(layerName));
    if (found.size() > 1)
        throw EUsage("the style name " + QuotedText(wanted) + " is used twice in layer " +
                     QuotedText(layerName) + "; give its id");
    return *found.front();
}

TLabelSettings Settings(const TCliHost& host, const TVerbCall& call, const TM2ID& layer) {
    const std::string layerName = host.Db.GetLayerAttrs(layer).Name.Get();
    const std::vector<TLayerStyle> styles = LayerStyles(host.Db, layer);
    TLabelSettings s;
    for (const std::string& base : call.Values("--base-style"))
        s.BaseStyles.push_back(FindLayerStyle(styles, base, layerName).ID);
    // --base-style may repeat and take several values each, but at least one is required.
    if (s.BaseStyles.empty()) throw EUsage("labels place needs --base-style NAME|ID...");
    const TLayerStyle& label =
        FindLayerStyle(styles, Required(call, "--label-style", "NAME|ID"), layerName);
    // A label style without a text painter is refused before any placement starts.
    if (!label.HasTextPainter)
        throw EUsage("the style " + QuotedText(label.Name) + " has no text painter to label with");
    s.LabelStyle = label.ID;
    s.Scale = NumberArg(Required(call, "--scale", "N"));
    s.HorIndent = NumberArg(Required(call, "--indent-x", "MM"));
    s.VerIndent = NumberArg(Required(call, "--indent-y", "MM"));
    s.Length = NumberArg(Required(call, "--length", "MM"));
    // The option table fixes --directions at two values, so at(0) and at(1) exist when it is
    // present; otherwise the settings keep their own directions.
    if (call.Has("--directions")) {
        s.Direction1 = NumberArg(call.Values("--directions").at(0));
        s.Direction2 = NumberArg(call.Values("--directions").at(1));
    }
    // Replacing existing labels is the default; --keep-existing turns it off.
    s.ReplaceExisting = !call.Has("--keep-existing");
    return s;
}

void PrintCounts(const TLabelCounts& counts, std::ostream& out) {
    out << counts.Labelled << " objects labelled, " << counts.Relabelled << " relabelled, "
        << counts.LeftAlone << " left alone\n";
}

int PlaceLabels(TVerbCall& call) {
    const TCliHost host(call.TakeStore());
    const std::string layerWanted = Required(call, "--layer", "NAME|ID");
    const TM2ID layer = FindLayer(host, layerWanted);
    const TLabelSettings settings = Settings(host, call, layer);
    // A layer with no objects, or none inside --bounds, is a usage error before the placement is
    // built.
    const std::vector<TM2ID> objects = LayerObjects(host, layer, BoundsOption(call));
    if (objects.empty())
        throw EUsage("no object of layer " + QuotedText(layerWanted) + " to label");
    std::optional<TLabelPlacement> placement;
    try {
        // Held in an optional so it can be built inside the try and used after it; a constructor
        // failure becomes a usage error.
        placement.emplace(host.Objects, settings);
    } catch (const Exception& e) {
        throw EUsage(e.what());
    }
    try {
        // Any std::exception while placing still prints the counts so far, then returns 1.
        placement->Place(objects, call.Progress);
    } catch (const std::exception& e) {
        PrintCounts(placement->Counts(), call.Out);
        call.Err << "terrim: " << e.what() << "\n";
        return 1;
    }
    PrintCounts(placement->Counts(), call.Out);
    // A stop request ends Place without an exception, so it is checked after the counts are
    // printed; the message names the first positional argument, the database.
    if (call.Progress.StopRequested()) {
        call.Err << "terrim: " << call.Arg(0) << ": " << kStoppedByUser << "\n";
        return 1;
    }
    return 0;
}

} // namespace

const TVerb& LabelsVerb() {
    using enum TArgKind;
    // Built once on the first call; the static lets the returned reference stay valid.
    static const TVerb verb{
        .Words = {"labels", "place"},
        .Usage = kLabelsUsage,
        .Positional = {akDatabase},
        .Options = {{.Name = "--layer"},
                    {.Name = "--base-style", .Values = kUpToNextOption, .Repeats = true},
                    {.Name = "--label-style"},
                    {.Name = "--scale"},
                    {.Name = "--indent-x"},
                    {.Name = "--indent-y"},
                    {.Name = "--length"},
                    {.Name = "--bounds", .Values = 4, .Needs = "X1 Y1 X2 Y2"},
                    {.Name = "--directions", .Values = 2, .Needs = "A1 A2"},
                    {.Name = "--keep-existing", .Values = 0}},
        .Long = true,
        .Body = PlaceLabels};
    return verb;
}
