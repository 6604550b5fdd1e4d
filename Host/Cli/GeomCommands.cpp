/*
 * Implements the "geom" verbs. Each verb reads object ids from --objects and turns each object
 * into one contour through ObjectContour. It then combines the contours: UniteAll for union and
 * buffer, a boolean graph for the other three. Report prints the result's area, perimeter and
 * point count and, unless --dry-run is given, stores it through Store. ObjectContour also fills a
 * caller's TM2ID with the first shape style it meets, which Target uses as the default style when
 * --style is absent.
 */
#include "Host/Cli/GeomCommands.h"

#include "AddonLib/ObjectBatch.h"
#include "Addons/Trace/ComplexAlg.h"
#include "Addons/Trace/GeoAlgOpGraph.h"
#include "Host/Cli/CliHost.h"
#include "Platform/Quoting.h"
#include "TmLib/GeomCmd.h"
#include "TmLib/TmSysUtils.h"

#include <cmath>

namespace {

// The fold unites within 0.1 mm, as the tracer's zones do.
constexpr double kUnionEpsilon = 0.0001;

// Pairs a verb word with the boolean operation it runs; GeomVerbs makes one verb per entry.
struct TGeomOperation {
    const char* Word;
    TGBoolOperation Operation;
};
constexpr TGeomOperation kOperations[] = {
    {"union", gboOR}, {"intersection", gboAND}, {"difference", gboSUB}, {"xor", gboXOR}};

// Only the union verb carries this text, so the four operations appear once in the usage.
constexpr const char* kFoldUsage =
    "  terrim geom union|intersection|difference|xor DB --objects ID,ID...\n"
    "        [--style NAME|ID] [--dry-run]\n"
    "                           the objects' areas united, in common, the first\n"
    "                           without the others, or covered an odd number of\n"
    "                           times, stored as one new object in the style's\n"
    "                           layer (the first object's style by default);\n"
    "                           prints its area and perimeter\n";

// An empty --objects list is a usage error, so ids.front() later always has an element.
std::vector<std::string> ObjectIDs(const TVerbCall& call) {
    std::vector<std::string> ids = ListOption(call, "--objects");
    if (ids.empty()) throw EUsage("--objects needs at least one object id");
    return ids;
}

// The object's geometry: the contours of its shapes whose style defines the
// geometry (of every shape when none does), as one contour.
std::unique_ptr<TContour> ObjectContour(const TCliHost& host, const std::string& id,
                                        TM2ID* firstStyle) {
    // Ids are checked for form before the store is asked, and a failed lookup gives the same "no
    // object" message as a malformed id.
    if (!ParseId(TIdKind::ikObject, id)) throw EUsage("no object " + QuotedText(id));
    TM2ShapeList shapes{};
    try {
        shapes = host.Objects.GetObjectShapeList(M2ID(id));
    } catch (const Exception&) {
        throw EUsage("no object " + QuotedText(id));
    }
    // First pass: does any shape's style carry ksfDefineGeometry? With styles A (flag) and B (no
    // flag), only A's contour is taken; with two unflagged shapes, both are taken.
    bool anyDefines = false;
    for (std::int32_t i = 0; i < shapes.Count(); ++i)
        anyDefines |=
            (host.Db.GetStyle(shapes.StyleIDs(i)).GetAttrs().Flags & ksfDefineGeometry) != 0;
    auto contour = std::make_unique<TContour>();
    for (std::int32_t i = 0; i < shapes.Count(); ++i) {
        const TM2ID style = shapes.StyleIDs(i);
        // firstStyle is set only while it is still no-id, so across calls it keeps the first shape
        // style met, even when that shape's contour is skipped.
        if (firstStyle && IsNoID(*firstStyle)) *firstStyle = style;
        if (anyDefines && !(host.Db.GetStyle(style).GetAttrs().Flags & ksfDefineGeometry)) continue;
        // Every chosen shape is appended into the same TContour, giving one contour per object.
        ConvertFromIM2ContourToTContour(&shapes.Contours(i).Ole(), *contour);
    }
    return contour;
}

// Non-owning pointers for UniteAll; the owning vector must outlive the call.
std::vector<const TContour*> Pointers(const std::vector<std::unique_ptr<TContour>>& contours) {
    std::vector<const TContour*> pointers;
    for (const auto& contour : contours)
        pointers.push_back(contour.get());
    return pointers;
}

// Sums GetLengthConnectFull over each connection the enumerator yields.
double Perimeter(const TContour& contour) {
    double length = 0;
    TGComplexEnumerater edges(&contour);
    TGConnectFull edge{};
    while (edges.GetNextConnectFull(edge))
        length += GetLengthConnectFull(edge);
    return length;
}

// The result's style and layer: --style's, else the first object's style in
// the first object's layer.
TStyleChoice Target(const TCliHost& host, const TVerbCall& call, const std::string& firstObject,
                    const TM2ID& firstStyle) {
    // A named style must resolve to a layer; FindStyle returns a no-id layer when the style is in
    // no layer of the project's maps.
    if (const auto style = call.Value("--style")) {
        TStyleChoice chosen = FindStyle(host, *style);
        if (IsNoID(chosen.Layer))
            throw EUsage("style " + *style + " is in no layer of the project's maps");
        return chosen;
    }
    // Without --style, the layer is that of the object named first in --objects, and the
    // description names both style and layer.
    const TM2ID layer = host.Objects.GetObjectLayerID(M2ID(firstObject));
    return {firstStyle, layer,
            "style " + std::string(firstStyle.Get()) + " " +
                QuotedText(StyleName(host, firstStyle)) + " of layer " + layer.Get()};
}

// Copies the result's commands one by one into a store contour, adds it as the only shape with the
// target style, and writes a new object through a batch. The returned id is the one Add gave.
TM2ID Store(const TCliHost& host, const TContour& result, const TStyleChoice& target) {
    const TM2Contour contour = host.Objects.CreateContour();
    for (int i = 0; i < result.GetCommandCount(); ++i)
        contour.AddCommand(ConvertToTM2ContourCommand(result.GetCom(i)));
    const TM2ShapeList shapes = host.Objects.CreateShapeList();
    shapes.Add(contour, target.Style);
    TObjectBatch batch(host.Objects);
    const TM2ID id = batch.Add(target.Layer, shapes);
    batch.Commit();
    return id;
}

int Report(const TCliHost& host, const TVerbCall& call, const TContour& result,
           const std::string& firstObject, const TM2ID& firstStyle) {
    std::ostream& out = call.Out;
    TDRect bounds;
    // An empty result has no bounds and ends with status 1 before Target runs, so nothing is
    // stored and --style is never checked.
    if (!result.GetBounds(bounds)) {
        call.Err << "terrim: the result is empty: nothing to store\n";
        return 1;
    }
    const TStyleChoice target = Target(host, call, firstObject, firstStyle);
    TFixedNumberText area, perimeter;
    out << "area " << FixedNumber(EvenOddArea(result), 6, area) << ", perimeter "
        << FixedNumber(Perimeter(result), 6, perimeter) << ", " << result.GetPointCount()
        << " points\n";
    // Target has already run, so a bad --style fails a dry run just as it fails a real one.
    if (call.Has("--dry-run")) {
        out << "not stored (--dry-run); it would go in " << target.Description << "\n";
        return 0;
    }
    const TM2ID id = Store(host, result, target);
    out << "stored as object " << id.Get() << " in " << target.Description << "\n";
    return 0;
}

int Fold(TVerbCall& call, TGBoolOperation operation) {
    const std::vector<std::string> ids = ObjectIDs(call);
    // The ids are read before the store is taken, so a missing --objects fails first.
    const TCliHost host(call.TakeStore());
    TM2ID firstStyle{};
    std::vector<std::unique_ptr<TContour>> contours;
    for (const std::string& id : ids)
        contours.push_back(ObjectContour(host, id, &firstStyle));
    // A union does not depend on the order: made at once it is far faster.
    if (operation == gboOR) {
        TContour united;
        UniteAll(Pointers(contours), kUnionEpsilon, united);
        return Report(host, call, united, ids.front(), firstStyle);
    }
    // The other operations depend on order. Contours are added in --objects order, so for
    // difference the first object is the one the rest are taken from.
    TGUnionGraphBig graph(operation, kUnionEpsilon, false);
    for (const auto& contour : contours)
        graph.AddContour(*contour);
    return Report(host, call, graph.Result(), ids.front(), firstStyle);
}

int Buffer(TVerbCall& call) {
    const std::vector<std::string> ids = ObjectIDs(call);
    const std::optional<std::string> widthText = call.Value("--width");
    if (!widthText) throw EUsage("buffer needs --width W");
    const double width = NumberArg(*widthText);
    // The negated test also refuses NaN, which a plain width <= 0 check would let through.
    if (!(width > 0)) throw EUsage("--width takes a distance above 0");
    const TCliHost host(call.TakeStore());
    TM2ID firstStyle{};
    std::vector<std::unique_ptr<TContour>> zones;
    for (const std::string& id : ids) {
        zones.push_back(std::make_unique<TContour>());
        // Each object's contour is a temporary; only its zone is kept, and the zones are then
        // united as in a union fold.
        Complex_BufferZone(*ObjectContour(host, id, &firstStyle), *zones.back(), width);
    }
    TContour united;
    UniteAll(Pointers(zones), kUnionEpsilon, united);
    return Report(host, call, united, ids.front(), firstStyle);
}

} // namespace

std::vector<TVerb> GeomVerbs() {
    using enum TArgKind;
    std::vector<TVerb> verbs;
    // The lambda captures a copy of the operation, so each verb's Body keeps its own after the
    // loop ends.
    for (const TGeomOperation& o : kOperations) {
        const TGBoolOperation operation = o.Operation;
        verbs.push_back({.Words = {"geom", o.Word},
                         // The four share one entry of the usage.
                         .Usage = operation == gboOR ? kFoldUsage : "",
                         .Positional = {akDatabase},
                         .Options = {{.Name = "--objects", .Values = kUpToNextOption},
                                     {.Name = "--style"},
                                     {.Name = "--dry-run", .Values = 0}},
                         .Body = [operation](TVerbCall& call) { return Fold(call, operation); }});
    }
    // buffer shares --objects, --style and --dry-run with the folds; --width is checked in Buffer,
    // not by the option table.
    verbs.push_back(
        {.Words = {"geom", "buffer"},
         .Usage =
             "  terrim geom buffer DB --objects ID,... --width W [--style NAME|ID] [--dry-run]\n"
             "                           the zone within W of the objects (a closed ring's\n"
             "                           inside included), arcs kept, stored as one new\n"
             "                           object\n",
         .Positional = {akDatabase},
         .Options = {{.Name = "--objects", .Values = kUpToNextOption},
                     {.Name = "--width"},
                     {.Name = "--style"},
                     {.Name = "--dry-run", .Values = 0}},
         .Body = Buffer});
    return verbs;
}
