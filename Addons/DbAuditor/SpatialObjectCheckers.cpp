/*
 * Audits the spatial objects of the active database and offers repairs for what it finds. Check
 * walks the layers in scope, lists each layer's object ids, then reads every object into a local
 * TObjectCopy (contours, bounds, geometry flag and its style's point limits). Eleven tests run on
 * that copy, and each records at most one error for the first offending shape or point pair. The
 * run shares state across objects: FTerritory is set per layer or per rechecked object before
 * CheckObject uses it, and FStyleLimits caches style limits for the run. Recheck redoes only
 * objects that had errors and still exist. The repairs re-open the object through the host,
 * rebuild its contours locally, and write the result in one transaction that is cancelled on any
 * failure.
 */
#include "Addons/DbAuditor/SpatialObjectCheckers.h"

#include "Addons/DbAuditor/DbAutomation.h"
#include "Addons/DbAuditor/HostContours.h"
#include "Addons/DbAuditor/SemDataStructureChecker.h"
#include "Geometry/Geometry.h"
#include "Geometry/QTrees.h"
#include "Geometry/SpatialOperations.h"
#include "Geometry/TopoNets.h"
#include "Platform/CodePages.h"
#include "TmLib/TmSysUtils.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using Contours::TContour;
using Contours::TContourPart;

// Caption of the task stage that Check opens over all layers.
constexpr const char* kCheckCaption = "Проверка пространственных объектов";
// What the geometry resolves: a shape smaller than this is a point, and the
// crossing tests judge points equal within it.
constexpr double kResolution = 1e-8;
// Edge boxes are compared grown by this much, so that edges meeting within
// the resolution of their coordinates are still compared.
constexpr double kBoxMargin = 1e-6;
// Capacity argument handed to the edge quad tree in CrossingInPart.
constexpr std::size_t kEdgeTreeCapacity = 32;

// The numeric values matter: DeletePartsOfKind receives them as a plain int and compares that int
// with KindOf.
enum TPartKind { pkPoint = 0, pkLinear = 1, pkArea = 2 };

// Being closed takes precedence, so a closed part of one vertex is an area. An open part of
// exactly one vertex is a point, and any other open part, including one with no vertices, is
// linear.
TPartKind KindOf(const TContourPart& part) {
    if (part.Closed) return pkArea;
    return part.Count() == 1 ? pkPoint : pkLinear;
}

// A contour with fewer than two parts is never mixed. Every later part is compared with the first
// one's kind, so the kinds [area, area, linear] give true at the third part.
bool HasMixedParts(const TContour& contour) {
    if (contour.PartCount() < 2) return false;
    const TPartKind first = KindOf(contour.Parts(0));
    for (std::size_t p = 1; p < contour.PartCount(); ++p)
        if (KindOf(contour.Parts(p)) != first) return true;
    return false;
}

// True for a contour with no parts as well as for one whose parts all have zero vertices.
bool IsEmptyContour(const TContour& contour) {
    for (std::size_t p = 0; p < contour.PartCount(); ++p)
        if (contour.Parts(p).Count() > 0) return false;
    return true;
}

// Sums over all parts, so the point limits apply to the whole shape: parts of 3 and 4 vertices
// give 7.
std::size_t VertexTotal(const TContour& contour) {
    std::size_t total = 0;
    for (std::size_t p = 0; p < contour.PartCount(); ++p)
        total += contour.Parts(p).Count();
    return total;
}

// Only the larger side counts, so a horizontal segment 5 long and 0 tall is not tiny.
bool IsTiny(const TDRect& r) {
    return std::max(r.DX(), r.DY()) <= kResolution;
}

// The tolerance is per axis (a square), not a distance.
bool EqualWithin(const TDPoint& a, const TDPoint& b) {
    return std::fabs(a.x - b.x) <= kResolution && std::fabs(a.y - b.y) <= kResolution;
}

bool IsEndOf(const TDPoint& p, const TDEdge& e) {
    return EqualWithin(p, e.P1) || EqualWithin(p, e.P2);
}

// A common point of two edges of one part that is no crossing: an end of both.
bool Harmless(const TDPoint& p, const TDEdge& a, const TDEdge& b) {
    // Any point that is an end of both edges counts as harmless, even when the edges are not
    // neighbours in the part. For a square, (0,0)-(1,0) and (1,0)-(1,1) meet at (1,0), which is
    // harmless. The two diagonals of a bow tie meet inside both edges and are reported.
    return IsEndOf(p, a) && IsEndOf(p, b);
}

// A zero-size rectangle, used as the place of a crossing.
TDRect PointRect(const TDPoint& p) {
    return DRect(p.x, p.y, p.x, p.y);
}

// Two edges of one closed part meeting other than at shared ends; the edges
// are kept in a quad tree by their boxes, so a part of many edges compares
// each only with its neighbours.
std::optional<TDPoint> CrossingInPart(const TContourPart& part) {
    const std::vector<TDEdge> edges = part.Edges(kResolution);
    std::vector<TDRect> boxes;
    boxes.reserve(edges.size());
    for (const TDEdge& e : edges) {
        TDRect box = EdgeBounds(e);
        box.Inflate(kBoxMargin, kBoxMargin);
        boxes.push_back(box);
    }
    // The box callback turns an item pointer back into an index by subtracting edges.data(). This
    // needs the items to be pointers into edges, and it needs edges to stay unchanged while the
    // tree is in use.
    TQTree tree(
        [&](const void* item) { return boxes[static_cast<const TDEdge*>(item) - edges.data()]; },
        kEdgeTreeCapacity);
    for (const TDEdge& e : edges)
        tree.Add(const_cast<TDEdge*>(&e));
    TQTreeNodeList nodes;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        nodes.clear();
        // The nodes returned are only candidates, so their items are filtered again below by the
        // exact box overlap test.
        tree.QueryCandidates(boxes[i], nodes);
        for (const TQTreeNode* node : nodes)
            for (const void* item : node->Items()) {
                const auto j =
                    static_cast<std::size_t>(static_cast<const TDEdge*>(item) - edges.data());
                // Each pair once, the earlier edge as A.
                if (j <= i || !DRectIntersectedWith(boxes[i], boxes[j])) continue;
                // Edges that meet at one point give ikPoint. Edges that touch at two points give
                // ikTwoPoints, and both of those points are tested, so only overlap at shared ends
                // passes.
                const TEdgeIntersection x = IntersectEdges(edges[i], edges[j], kResolution);
                if (x.Kind == TIntersectionKind::ikPoint && !Harmless(x.P1, edges[i], edges[j]))
                    return x.P1;
                if (x.Kind == TIntersectionKind::ikTwoPoints) {
                    if (!Harmless(x.P1, edges[i], edges[j])) return x.P1;
                    if (!Harmless(x.P2, edges[i], edges[j])) return x.P2;
                }
            }
    }
    return std::nullopt;
}

// Whether direction d lies strictly between the two directions of a.
bool StrictlyBetween(double d, const std::pair<double, double>& a) {
    // This is a plain interval between the two numbers and does not wrap around. With a's
    // directions 0.5 and 2.0, 1.0 lies between them, while 3.0 and 2.0 itself do not.
    const auto [low, high] = std::minmax(a.first, a.second);
    return d > low && d < high;
}

// Closed parts, each a contour of the net, meeting at one of its vertices:
// along a shared edge, or crossing there (a part with two edges at the
// vertex has the other's two on different sides of it).
bool PartsCrossAt(const TTopoVertex& vertex) {
    // The edges at the vertex of each contour.
    std::map<std::int32_t, std::vector<const TTopoEdge*>> byContour;
    // Counts the contours that use each edge at the vertex, collecting each contour's edges as it
    // goes.
    for (const TTopoEdge* edge : vertex.Edges) {
        int contours = 0;
        for (const auto& [contour, bits] : edge->Bits.Entries())
            if (bits & tbContour) {
                ++contours;
                byContour[contour].push_back(edge);
            }
        // An even count, such as an edge used by two contours, ends the search with true right
        // away.
        if (contours % 2 == 0) return true;
    }
    // The contours passing the vertex once, by their two edges there.
    std::vector<std::pair<const TTopoEdge*, const TTopoEdge*>> passes;
    // Only contours with exactly two edges here pass the vertex once. A contour with four edges at
    // the vertex is left out of the side test.
    for (const auto& [contour, edges] : byContour)
        if (edges.size() == 2) passes.emplace_back(edges[0], edges[1]);
    // Pairs are taken in both orders, so each contour is tested once as a and once as b.
    for (std::size_t a = 0; a < passes.size(); ++a)
        for (std::size_t b = 0; b < passes.size(); ++b) {
            if (a == b) continue;
            const auto [a1, a2] = passes[a];
            const auto [b1, b2] = passes[b];
            // Passes that share an edge are skipped, since they cannot be judged by sides.
            if (a1 == b1 || a1 == b2 || a2 == b1 || a2 == b2) continue;
            const std::pair<double, double> aDirections(EdgeDirectionAt(*a1, vertex),
                                                        EdgeDirectionAt(*a2, vertex));
            const bool first = StrictlyBetween(EdgeDirectionAt(*b1, vertex), aDirections);
            const bool second = StrictlyBetween(EdgeDirectionAt(*b2, vertex), aDirections);
            // Exactly one of b's edges lying inside a's interval means b enters from one side and
            // leaves on the other. With a = (1, 3) and b = (2, 4), 2 is inside and 4 is not, so
            // they cross. With b = (4, 5), neither is inside, so they only touch.
            if (first != second) return true;
        }
    return false;
}

std::optional<TDPoint> CrossingBetweenParts(const TContour& contour) {
    // A local progress object that nothing observes.
    TProgress silent;
    // Each closed part goes in as its own one-part contour, so the net tells parts apart by
    // contour index. Open parts are left out.
    TTopoNet net(silent, kResolution, tfClosedParts);
    net.BeginUpdate();
    for (std::size_t p = 0; p < contour.PartCount(); ++p) {
        if (!contour.Parts(p).Closed) continue;
        TContour single;
        single.AddPartCopy(contour.Parts(p));
        net.AddContour(single);
    }
    net.EndUpdate();
    // Fewer than two closed parts cannot cross each other.
    if (net.ContourCount() < 2) return std::nullopt;
    for (std::size_t v = 0; v < net.VertexCount(); ++v)
        if (PartsCrossAt(net.Vertices(v))) return net.Vertices(v).Point;
    return std::nullopt;
}

std::string ObjectIDOf(ITerrimMapObject& object) {
    return AutoText([&](BSTR* v) { return object.Get_ID(v); });
}

TDRect ObjectBounds(ITerrimMapObject& object) {
    TDRect r;
    // Every getter's result goes through CheckEResult, so a failing host call here never returns a
    // partial rectangle silently.
    CheckEResult(object.Get_X1(&r.x1));
    CheckEResult(object.Get_Y1(&r.y1));
    CheckEResult(object.Get_X2(&r.x2));
    CheckEResult(object.Get_Y2(&r.y2));
    return r;
}

std::optional<TDRect> ContourBounds(ITerrimContour& contour) {
    TDRect r;
    const HRESULT result = contour.GetBounds(&r.x1, &r.y1, &r.x2, &r.y2);
    CheckEResult(result);
    // S_FALSE is a success code, so it passes CheckEResult. The code treats it as "no bounds", and
    // the tests that need bounds skip such shapes.
    if (result == S_FALSE) return std::nullopt;
    return r;
}

TComPtr<ITerrimShape> ShapeAt(ITerrimShapes& shapes, std::int32_t index) {
    return AutoObject<ITerrimShape>([&](auto** v) { return shapes.Get_Item(index, v); });
}

TComPtr<ITerrimContour> ContourOf(ITerrimShape& shape) {
    return AutoObject<ITerrimContour>([&](auto** v) { return shape.Get_Contour(v); });
}

// Writes what `write` puts into the host and stores it in one transaction;
// on any failure the host forgets all of it.
void StoreAtomically(ITerrimMapObjects& objects, const std::function<void()>& write) {
    try {
        write();
        CheckEResult(objects.UpdateChanges());
    } catch (...) {
        // CancelChanges is called without checking its result, so the original exception is the
        // one rethrown.
        objects.CancelChanges();
        throw;
    }
}

} // namespace

// Returns the first crossing point found, or nothing. A contour with no bounds or a tiny box is
// skipped. Each closed part is first tested against itself, then, if the contour has several
// parts, closed parts are tested against each other. Open parts are never tested.
std::optional<TDPoint> FindSelfIntersection(const TContour& contour) {
    TDRect bounds;
    if (!contour.GetBounds(bounds) || IsTiny(bounds)) return std::nullopt;
    for (std::size_t p = 0; p < contour.PartCount(); ++p)
        if (contour.Parts(p).Closed)
            if (const auto crossing = CrossingInPart(contour.Parts(p))) return crossing;
    if (contour.PartCount() > 1) return CrossingBetweenParts(contour);
    return std::nullopt;
}

// ---- Errors and options -------------------------------------------------------------------

TSpatialObjectsCheckerError::TSpatialObjectsCheckerError(std::string objectID, std::string message,
                                                         std::string caption,
                                                         TRefPtr<TCheckerErrorType> errorType,
                                                         std::int32_t shapeIndex)
    : TCheckerError(std::move(objectID), std::move(message), std::move(caption),
                    std::move(errorType)),
      ShapeIndex(shapeIndex) {}

void TSpatialObjectsCheckerOption::Snapshot() {
    // Saves the tolerance before the options are edited so that Restore can put it back. The cast
    // holds because CreateOption builds the option around this checker type.
    SavedTolerance = static_cast<TSpatialObjectsChecker&>(Checker).Tolerance();
}

bool TSpatialObjectsCheckerOption::Edit(TCheckerOptionUi& ui) {
    // Returns whatever the options window reports.
    return ui.ShowCheckerOptions(Checker);
}

void TSpatialObjectsCheckerOption::Restore() {
    // Goes through SetTolerance, so the restored value is clamped like any other.
    static_cast<TSpatialObjectsChecker&>(Checker).SetTolerance(SavedTolerance);
}

// ---- The checker ----------------------------------------------------------------------------

TSpatialObjectsChecker::TSpatialObjectsChecker()
    : TCommonDbChecker("SpatialObjectsCheck", "Проверка пространственных объектов",
                       "Проверяет на ошибки пространственные объекты",
                       "Проверка пространственных обьектов") {
    // Builds the repair-action descriptor. The lambda passed with it performs the repair and
    // returns whether it was done.
    const auto action = [](const char* name, const char* caption, const char* description) {
        return std::make_unique<TRepairAction>(name, caption, description);
    };
    DontExistShapes = AddErrorType(false, "DontExistShapes", "Объект не содержит ни одной формы");
    // The first delete action passes true, leaving objects that carry semantic values. The second
    // deletes unconditionally.
    AddRepairAction(*DontExistShapes,
                    action("Delete object if it is not has sem data",
                           "Удалить объект, если он не содержит семантики",
                           "Удаление пространственного объекта"),
                    [this](TCheckerError& e) { return DeleteObject(e, true); });
    AddRepairAction(*DontExistShapes,
                    action("Delete object", "Удалить объект", "Удаление пространственного объекта"),
                    [this](TCheckerError& e) { return DeleteObject(e, false); });
    ExistEmptyShapes = AddErrorType(false, "ExistEmptyShapes", "Объект содержит пустые формы");
    AddRepairAction(
        *ExistEmptyShapes,
        action("Delete empty shapes", "Удалить пустые формы", "Удаление пустых форм объекта"),
        [this](TCheckerError& e) { return DeleteEmptyShapes(e); });
    // ExistSmallShapes, NotExistGeometryShapes, MinPointCount, MaxPointCount, NearPoints and
    // NotInArea get no repair action here.
    ExistSmallShapes =
        AddErrorType(false, "ExistSmallShapes", "Объект содержит слишком маленькие формы");
    ExistEqualPoints =
        AddErrorType(false, "ExistEqualPoints",
                     "Форма объекта содержит несколько одинаковых точек, идущих подряд");
    AddRepairAction(*ExistEqualPoints,
                    action("Delete duplicate points", "Удалить повторяющиеся точки",
                           "Удаление лишних точек(дублирующих)"),
                    [this](TCheckerError& e) { return DeleteDuplicatePoints(e); });
    SelfIntersectionShapes =
        AddErrorType(false, "SelfIntersectionShapes", "Объект содержит самопересекающиеся формы");
    AddRepairAction(*SelfIntersectionShapes,
                    action("Simplification self-intersection shapes",
                           "Упростить самопересекающиеся формы",
                           "Упрощение самопересекающихся форм объекта"),
                    [this](TCheckerError& e) { return SimplifySelfIntersections(e); });
    ShapeExistDifferentParts = AddErrorType(
        true, "ShapeExistDifferentParts",
        "Объект содержит формы с разнородными сегментами(площадной, линейный, точечный)");
    // Each of the three actions removes one part kind, given as a TPartKind value converted to
    // int.
    AddRepairAction(*ShapeExistDifferentParts,
                    action("Delete linear parts", "Удалить линейные части",
                           "Удаление линейных частей ошибочных форм"),
                    [this](TCheckerError& e) { return DeletePartsOfKind(e, pkLinear); });
    AddRepairAction(
        *ShapeExistDifferentParts,
        action("Delete dotted parts", "Удалить точки", "Удаление точечных частей ошибочных форм"),
        [this](TCheckerError& e) { return DeletePartsOfKind(e, pkPoint); });
    AddRepairAction(*ShapeExistDifferentParts,
                    action("Delete area parts", "Удалить площадные части",
                           "Удаление площадных частей ошибочных форм"),
                    [this](TCheckerError& e) { return DeletePartsOfKind(e, pkArea); });
    NotExistGeometryShapes = AddErrorType(
        true, "NotExistGeometryShapes", "Объект не содержит форм, определяющих геометрию объекта");
    MinPointCount =
        AddErrorType(true, "MinPointCount",
                     "Объект содержит формы, количество точек которых меньше минимального");
    MaxPointCount =
        AddErrorType(true, "MaxPointCount",
                     "Объект содержит формы, количество точек которых больше максимального");
    NearPoints =
        AddErrorType(true, "NearPoints", "Объект содержит формы с близко расположенными точками");
    NotInArea = AddErrorType(true, "NotInArea", "Объект выходит за границы территории");
}

std::unique_ptr<TTerrimDbCheckerOption> TSpatialObjectsChecker::CreateOption() {
    return std::make_unique<TSpatialObjectsCheckerOption>(*this);
}

void TSpatialObjectsChecker::SetTolerance(double tolerance) {
    // Never lets the tolerance fall below kMinTolerance, whatever the options window or Restore
    // passes in.
    FTolerance = std::max(tolerance, kMinTolerance);
}

TComPtr<ITerrimMapObjects> TSpatialObjectsChecker::MapObjects() const {
    const TComPtr<ITerrimDb> db =
        ScopeProvider ? ScopeProvider->GetActiveDb() : TComPtr<ITerrimDb>();
    // Throws when there is no scope provider or it has no active database.
    if (!db) throw Exception("Нет активной базы данных");
    return AutoObject<ITerrimMapObjects>([&](auto** v) { return db->Get_MapObjects(v); });
}

// ---- Check ------------------------------------------------------------------------------------

void TSpatialObjectsChecker::Check(TTerrimDb& scope, TTaskExecution& execution) {
    BeginRun(scope, execution);
    // Style limits and the first-object counter are reset per run, so values cached from an
    // earlier run are not reused.
    FStyleLimits.clear();
    FObjectsSeen = 0;
    const TRefPtr<TCheckLayerEnumerator> layers = scope.CreateLayerEnumerator();
    const TTaskStage stage(execution, kCheckCaption, layers->Count());
    // The statistics count the layers visited, the one stopped in included.
    TRunEnd end(*this);
    std::int32_t& visited = end.Visited;
    // An empty scope returns before MapObjects, so it needs no active database.
    if (layers->Eof()) return;
    const TComPtr<ITerrimMapObjects> objects = MapObjects();
    for (; !layers->Eof(); layers->Next()) {
        // Counted before the termination check, so the layer stopped in is included in the
        // statistics TRunEnd reports.
        ++visited;
        const TComPtr<ITerrimLayer> layer = layers->Current();
        if (execution.Terminated()) return;
        CheckLayer(*objects, *layer, visited, layers->Count());
    }
}

void TSpatialObjectsChecker::CheckLayer(ITerrimMapObjects& objects, ITerrimLayer& layer,
                                        std::int32_t position, std::int32_t layerCount) {
    TTaskExecution& execution = CurrentExecution();
    const std::string layerID = AutoText([&](BSTR* v) { return layer.Get_ID(v); });
    const std::string text = FormatText("Проверка слоя \"%s\"(%d / %d)",
                                        {AutoText([&](BSTR* v) { return layer.Get_Name(v); }),
                                         std::to_string(position), std::to_string(layerCount)});
    execution.Step(text);
    const TTaskStage stage(execution, text, -1);
    std::vector<std::string> ids;
    try {
        // The territory is set before listing the objects. A failure here is reported like a
        // listing failure, and the whole layer is skipped.
        FTerritory = TerritoryOf(layer);
        const TVariant layerKey = TVariant::Text(layerID);
        const auto query = AutoObject<ITerrimMapObjectsQuery>(
            [&](auto** v) { return objects.QueryByLayers(layerKey.Value(), v); });
        // All ids are collected first, so a listing failure partway through reports the layer and
        // checks none of its objects.
        for (; !AutoBool([&](BOOL* v) { return query->Get_EOF(v); });
             CheckEResult(query->MoveNext()))
            ids.push_back(AutoText([&](BSTR* v) { return query->Get_ObjectID(v); }));
    } catch (const std::exception& e) {
        // A layer whose objects cannot be listed is reported; the run goes on.
        AddExceptionError(e, layerID, FormatText("Слой \"%s\"", {layerID}), layerID);
        return;
    }
    const std::string total = std::to_string(ids.size());
    // Termination is checked before each object, so a stop leaves the remaining ids of this layer
    // unchecked.
    for (std::size_t j = 0; j < ids.size() && !execution.Terminated(); ++j) {
        execution.SetTextFmt("Проверка пространственного объекта \"%s\"(%d / %d)",
                             {ids[j], std::to_string(j + 1), total});
        // The window shows the run's first object before the work takes over.
        if (!FObjectsSeen++) execution.Idle();
        CheckObjectSafely(objects, ids[j], layerID);
    }
}

void TSpatialObjectsChecker::CheckObjectSafely(ITerrimMapObjects& objects,
                                               const std::string& objectID,
                                               const std::string& layerID) {
    // Any std::exception while fetching or checking one object becomes an error on that object,
    // and the layer loop goes on.
    try {
        const auto object = AutoObject<ITerrimMapObject>(
            [&](auto** v) { return objects.GetObject(objectID.c_str(), v); });
        CheckObject(*object, layerID);
    } catch (const std::exception& e) {
        AddExceptionError(e, objectID, MapObjectCaption(objectID), layerID);
    }
}

std::optional<TDRect> TSpatialObjectsChecker::TerritoryOf(ITerrimLayer& layer) const {
    TComPtr<ITerrimMap> map;
    CheckEResult(layer.Get_Map(map.Put()));
    // Without a map or an area the territory stays empty, and OutsideTerritory then reports
    // nothing.
    if (!map) return std::nullopt;
    const auto area = AutoObject<ITerrimArea>([&](auto** v) { return map->Get_Area(v); });
    if (!area) return std::nullopt;
    TDRect r;
    CheckEResult(area->Get_X1(&r.x1));
    CheckEResult(area->Get_Y1(&r.y1));
    CheckEResult(area->Get_X2(&r.x2));
    CheckEResult(area->Get_Y2(&r.y2));
    return r;
}

TSpatialObjectsChecker::TStyleLimits TSpatialObjectsChecker::LimitsOf(ITerrimShape& shape) {
    const std::string styleID = AutoText([&](BSTR* v) { return shape.Get_StyleID(v); });
    // Limits are cached by style id, so each style is asked once per run and shapes sharing a
    // style id share limits.
    if (const auto found = FStyleLimits.find(styleID); found != FStyleLimits.end())
        return found->second;
    const auto style = AutoObject<ITerrimStyle>([&](auto** v) { return shape.Get_Style(v); });
    const TStyleLimits limits{AutoInt([&](auto* v) { return style->Get_MinPoints(v); }),
                              AutoInt([&](auto* v) { return style->Get_MaxPoints(v); })};
    FStyleLimits.emplace(styleID, limits);
    return limits;
}

// Copies everything the tests need in one pass, so the tests themselves make no host calls.
TSpatialObjectsChecker::TObjectCopy TSpatialObjectsChecker::ReadObject(ITerrimMapObject& object) {
    TObjectCopy copy;
    copy.ID = ObjectIDOf(object);
    copy.Bounds = ObjectBounds(object);
    const auto shapes = AutoObject<ITerrimShapes>([&](auto** v) { return object.Get_Shapes(v); });
    const std::int32_t count = AutoInt([&](auto* v) { return shapes->Get_Count(v); });
    copy.Shapes.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const TComPtr<ITerrimShape> shape = ShapeAt(*shapes, i);
        const TComPtr<ITerrimContour> contour = ContourOf(*shape);
        TShapeCopy& s = copy.Shapes[static_cast<std::size_t>(i)];
        CopyHostContour(*contour, s.Contour);
        // Bounds come from the host contour, not from the local copy, and may be empty when the
        // host reports none.
        s.Bounds = ContourBounds(*contour);
        s.DefinesGeometry = AutoBool([&](BOOL* v) { return shape->Get_DefineGeometry(v); });
        const TStyleLimits limits = LimitsOf(*shape);
        s.MinPoints = limits.MinPoints;
        s.MaxPoints = limits.MaxPoints;
    }
    return copy;
}

void TSpatialObjectsChecker::CheckObject(ITerrimMapObject& mapObject, const std::string& layerID) {
    const TObjectCopy object = ReadObject(mapObject);
    const auto run = [&](const TRefPtr<TCheckerErrorType>& type, const char* message, TTest test) {
        return RunTest(type, object, layerID, message, test);
    };
    using C = TSpatialObjectsChecker;
    // A positive NoShapes finding ends the object's checks, since the other tests have nothing to
    // look at. The later tests all run independently, each adding at most one error.
    if (run(DontExistShapes,
            "Пространственный объект \"%s\" не содержит ни одной формы или содержит только "
            "пустые формы",
            &C::NoShapes))
        return;
    run(ExistEmptyShapes, "Пространственный объект \"%s\" содержит пустые формы", &C::EmptyShape);
    run(ExistSmallShapes, "Пространственный объект \"%s\" содержит слишком маленькую форму",
        &C::SmallShape);
    run(ExistEqualPoints, "Пространственный объект \"%s\" содержит одинаковые точки, идущие подряд",
        &C::EqualPoints);
    run(SelfIntersectionShapes, "Пространственный объект \"%s\" содержит самопересекающиеся формы",
        &C::SelfIntersection);
    run(NotExistGeometryShapes,
        "Пространственный объект \"%s\" не содержит форм, определяющих геометрию",
        &C::NoGeometryShape);
    run(MinPointCount,
        "Пространственный объект \"%s\" содержит формы, количество точек которых меньше "
        "минимального",
        &C::TooFewPoints);
    run(MaxPointCount,
        "Пространственный объект \"%s\" содержит формы, количество точек которых больше "
        "максимального",
        &C::TooManyPoints);
    run(ShapeExistDifferentParts,
        "Пространственный объект \"%s\" содержит формы с разнородными сегментами(площадной, "
        "линейный, точечный)",
        &C::MixedParts);
    run(NearPoints, "Пространственный объект \"%s\" содержит формы с близко расположенными точками",
        &C::NearPointPair);
    run(NotInArea, "Пространственный объект \"%s\" лежит за границами территории",
        &C::OutsideTerritory);
}

bool TSpatialObjectsChecker::RunTest(const TRefPtr<TCheckerErrorType>& type,
                                     const TObjectCopy& object, const std::string& layerID,
                                     const char* message, TTest test) {
    // An unchecked type returns false, so switching off DontExistShapes lets the other tests run
    // even on an object without shapes.
    if (!type->Checked) return false;
    const std::optional<TFinding> finding = (this->*test)(object);
    if (!finding) return false;
    // The message's %s receives the object id. The shape index and place come from the finding.
    auto error = MakeRef<TSpatialObjectsCheckerError>(object.ID, FormatText(message, {object.ID}),
                                                      MapObjectCaption(object.ID), type,
                                                      finding->ShapeIndex);
    error->Place = finding->Place;
    AddError(error, layerID);
    return true;
}

// ---- The eleven tests ------------------------------------------------------------------------

std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::FirstShape(const TObjectCopy& object, const TShapeTest& test) {
    // Only the first matching shape is reported. Its place is that shape's bounds as read from the
    // host.
    for (std::size_t i = 0; i < object.Shapes.size(); ++i)
        if (test(object.Shapes[i]))
            return TFinding{static_cast<std::int32_t>(i), object.Shapes[i].Bounds};
    return std::nullopt;
}

std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::FirstPair(const TObjectCopy& object, const TPairTest& test) {
    for (std::size_t i = 0; i < object.Shapes.size(); ++i) {
        const TContour& c = object.Shapes[i].Contour;
        for (std::size_t p = 0; p < c.PartCount(); ++p) {
            const TContourPart& part = c.Parts(p);
            // Only neighbours in stored order are compared, so the last vertex of a closed part is
            // not paired with its first.
            for (std::size_t v = 0; v + 1 < part.Count(); ++v)
                if (test(part.Point(v), part.Point(v + 1))) {
                    TDRect place;
                    // The place spans both points of the pair.
                    place.AssignPoints(part.Point(v), part.Point(v + 1));
                    return TFinding{static_cast<std::int32_t>(i), place};
                }
        }
    }
    return std::nullopt;
}

std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::NoShapes(const TObjectCopy& object) const {
    // True both for an object with no shapes and for one whose shapes are all empty.
    for (const TShapeCopy& shape : object.Shapes)
        if (!IsEmptyContour(shape.Contour)) return std::nullopt;
    return TFinding{};
}

std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::EmptyShape(const TObjectCopy& object) const {
    std::optional<TFinding> found =
        FirstShape(object, [](const TShapeCopy& s) { return IsEmptyContour(s.Contour); });
    // An empty shape has no place of its own.
    if (found) found->Place = object.Bounds;
    return found;
}

std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::SmallShape(const TObjectCopy& object) const {
    return FirstShape(object, [](const TShapeCopy& s) {
        // A single part of one vertex is a point and is never judged too small. A shape without
        // bounds is also skipped. A segment from (0,0) to (1e-9,0) is tiny and is reported.
        const bool point = s.Contour.PartCount() == 1 && s.Contour.Parts(0).Count() == 1;
        return !point && s.Bounds && IsTiny(*s.Bounds);
    });
}

std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::EqualPoints(const TObjectCopy& object) const {
    // Exact equality, unlike the resolution-based EqualWithin used by the crossing tests.
    return FirstPair(object,
                     [](const TDPoint& a, const TDPoint& b) { return a.x == b.x && a.y == b.y; });
}

std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::SelfIntersection(const TObjectCopy& object) const {
    for (std::size_t i = 0; i < object.Shapes.size(); ++i) {
        const TShapeCopy& shape = object.Shapes[i];
        // Host bounds are checked here. FindSelfIntersection checks the local contour's bounds
        // again.
        if (!shape.Bounds || IsTiny(*shape.Bounds)) continue;
        if (const auto crossing = FindSelfIntersection(shape.Contour))
            return TFinding{static_cast<std::int32_t>(i), PointRect(*crossing)};
    }
    return std::nullopt;
}

std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::NoGeometryShape(const TObjectCopy& object) const {
    // An object with no shapes has none defining geometry either, but NoShapes normally stops the
    // checks for it first.
    if (std::ranges::any_of(object.Shapes, [](const TShapeCopy& s) { return s.DefinesGeometry; }))
        return std::nullopt;
    return TFinding{-1, object.Bounds};
}

std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::TooFewPoints(const TObjectCopy& object) const {
    return FirstShape(object, [](const TShapeCopy& s) {
        // A minimum below 2 means no limit. With a minimum of 3, a shape whose parts total 2
        // vertices is reported.
        return s.MinPoints >= 2 && VertexTotal(s.Contour) < static_cast<std::size_t>(s.MinPoints);
    });
}

std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::TooManyPoints(const TObjectCopy& object) const {
    return FirstShape(object, [](const TShapeCopy& s) {
        // A maximum below 1 means no limit.
        return s.MaxPoints >= 1 && VertexTotal(s.Contour) > static_cast<std::size_t>(s.MaxPoints);
    });
}

std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::MixedParts(const TObjectCopy& object) const {
    return FirstShape(object, [](const TShapeCopy& s) { return HasMixedParts(s.Contour); });
}

std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::NearPointPair(const TObjectCopy& object) const {
    return FirstPair(object, [this](const TDPoint& a, const TDPoint& b) {
        // Exact duplicates are left to EqualPoints. The nearness test is per axis: with tolerance
        // 0.01, (0,0) and (0.005,0.02) are not near because y differs by 0.02.
        const bool equal = a.x == b.x && a.y == b.y;
        return !equal && std::fabs(a.x - b.x) <= FTolerance && std::fabs(a.y - b.y) <= FTolerance;
    });
}

// Borders included, without tolerance.
std::optional<TSpatialObjectsChecker::TFinding>
TSpatialObjectsChecker::OutsideTerritory(const TObjectCopy& object) const {
    if (!FTerritory) return std::nullopt;
    const TDRect& area = *FTerritory;
    const TDRect& o = object.Bounds;
    // All four bound coordinates must lie inside. With an area of 0..100 in x, an object reaching
    // x2 = 100 is inside, while one reaching 100.001 is outside.
    const auto within = [](double v, double low, double high) { return low <= v && v <= high; };
    if (within(o.x1, area.x1, area.x2) && within(o.x2, area.x1, area.x2) &&
        within(o.y1, area.y1, area.y2) && within(o.y2, area.y1, area.y2))
        return std::nullopt;
    return TFinding{-1, o};
}

// ---- Recheck -----------------------------------------------------------------------------------

void TSpatialObjectsChecker::Recheck(TTerrimDb& scope, TTaskExecution& execution) {
    BeginRecheck(scope, execution);
    const TComPtr<ITerrimMapObjects> objects = MapObjects();
    std::vector<std::string> ids;
    // Collects each erroneous object once, and only if it still exists.
    for (const auto& error : Errors.All()) {
        if (std::ranges::find(ids, error->ObjectID) != ids.end()) continue;
        try {
            const char* id = error->ObjectID.c_str();
            if (AutoBool([&](BOOL* v) { return objects->IsObjectExists(id, v); }))
                ids.push_back(error->ObjectID);
        } catch (const std::exception&) {
            // An id the host cannot even look up is gone as far as a recheck goes.
        }
    }
    // Old errors are dropped before rechecking, so only fresh findings remain afterwards.
    Errors.Clear();
    const TComPtr<ITerrimDb> db = scope.GetActiveDb();
    {
        const TTaskStage stage(execution, "", static_cast<std::int32_t>(ids.size()));
        for (std::size_t i = 0; i < ids.size() && !execution.Terminated(); ++i) {
            const std::string text =
                FormatText("Проверка пространственного объекта \"%s\"", {ids[i]});
            std::string layerID;
            try {
                const auto object = AutoObject<ITerrimMapObject>(
                    [&](auto** v) { return objects->GetObject(ids[i].c_str(), v); });
                // Rechecked objects can come from different layers, so the layer and its territory
                // are looked up for each object before CheckObject uses FTerritory.
                layerID = AutoText([&](BSTR* v) { return object->Get_LayerID(v); });
                const auto layer = AutoObject<ITerrimLayer>(
                    [&](auto** v) { return db->LayerFromID(layerID.c_str(), v); });
                FTerritory = TerritoryOf(*layer);
                if (i == 0) {
                    execution.SetText(text);
                    execution.Idle();
                }
                CheckObject(*object, layerID);
            } catch (const std::exception& e) {
                AddExceptionError(e, ids[i], MapObjectCaption(ids[i]), layerID);
            }
            // The step is taken whether the object was checked or failed, so progress reaches the
            // object count.
            execution.Step(text);
        }
    }
    EndRecheck();
}

// ---- Showing an error
// ----------------------------------------------------------------------------

bool TSpatialObjectsChecker::ShowError(ITerrimApplication& application, TCheckerError& error) {
    try {
        const auto db =
            AutoObject<ITerrimDb>([&](auto** v) { return application.Get_ActiveDb(v); });
        const auto objects =
            AutoObject<ITerrimMapObjects>([&](auto** v) { return db->Get_MapObjects(v); });
        const char* id = error.ObjectID.c_str();
        const auto object =
            AutoObject<ITerrimMapObject>([&](auto** v) { return objects->GetObject(id, v); });
        const auto* spatial = dynamic_cast<const TSpatialObjectsCheckerError*>(&error);
        // -1 is used when the error is not a spatial one.
        const std::int32_t shapeIndex = spatial ? spatial->ShapeIndex : -1;
        const auto selection =
            AutoObject<ITerrimSelection>([&](auto** v) { return application.Get_Selection(v); });
        CheckEResult(selection->SelectAlone(id, shapeIndex));
        TDRect r = ObjectBounds(*object);
        const auto shapes =
            AutoObject<ITerrimShapes>([&](auto** v) { return object->Get_Shapes(v); });
        // Zooms to the shape's own bounds when the index is valid and the shape has bounds, and
        // otherwise to the whole object.
        if (shapeIndex != -1 && shapeIndex < AutoInt([&](auto* v) { return shapes->Get_Count(v); }))
            if (const auto bounds = ContourBounds(*ContourOf(*ShapeAt(*shapes, shapeIndex))))
                r = *bounds;
        const auto main =
            AutoObject<ITerrimMainWindow>([&](auto** v) { return application.Get_MainWindow(v); });
        const auto window =
            AutoObject<ITerrimMapWindow>([&](auto** v) { return main->Get_MapWindow(v); });
        const auto navigator =
            AutoObject<ITerrimNavigator>([&](auto** v) { return window->Get_Navigator(v); });
        CheckEResult(navigator->FitWorldBounds(r.x1, r.y1, r.x2, r.y2, kFitAlwaysScale));
    } catch (const std::exception&) {
        // Any failure, including one unrelated to the object's absence, is reported as the object
        // having been deleted.
        throw Exception(FormatText("Ошибка: Объект \"%s\" был удален", {error.ObjectID}));
    }
    return true;
}

// ---- Repairs
// -------------------------------------------------------------------------------------

namespace {

// Whether any semantic row of the object holds a value beyond its keys.
bool HasSemantics(ITerrimDb& db, ITerrimMapObject& object) {
    const auto data = AutoObject<ITerrimSemData>([&](auto** v) { return object.Get_SemData(v); });
    const std::string layerID = AutoText([&](BSTR* v) { return object.Get_LayerID(v); });
    const auto layer =
        AutoObject<ITerrimLayer>([&](auto** v) { return db.LayerFromID(layerID.c_str(), v); });
    const auto tables =
        AutoObject<ITerrimSemTables>([&](auto** v) { return layer->Get_SemTables(v); });
    const std::int32_t tableCount = AutoInt([&](auto* v) { return tables->Get_Count(v); });
    for (std::int32_t t = 0; t < tableCount; ++t) {
        const auto table =
            AutoObject<ITerrimSemTable>([&](auto** v) { return tables->Get_Item(t, v); });
        const std::string name = AutoText([&](BSTR* v) { return table->Get_Name(v); });
        const auto infos =
            AutoObject<ITerrimSemFieldInfos>([&](auto** v) { return table->Get_FieldInfos(v); });
        std::vector<std::string> fields;
        const std::int32_t fieldCount = AutoInt([&](auto* v) { return infos->Get_Count(v); });
        for (std::int32_t f = 0; f < fieldCount; ++f) {
            const auto info =
                AutoObject<ITerrimSemFieldInfo>([&](auto** v) { return infos->Get_Item(f, v); });
            std::string field = AutoText([&](BSTR* v) { return info->Get_Name(v); });
            // Key fields ID and SIMID are ignored, so a table holding only those never counts as
            // semantics.
            if (!SameText(field, "ID") && !SameText(field, "SIMID"))
                fields.push_back(std::move(field));
        }
        const std::int32_t records =
            AutoInt([&](auto* v) { return data->GetRecCount(name.c_str(), v); });
        for (std::int32_t r = 0; r < records; ++r)
            for (const std::string& field : fields) {
                TVariant value;
                CheckEResult(data->GetValue(name.c_str(), field.c_str(), r, value.Put()));
                // The first non-null value ends the search.
                if (!value.IsNull()) return true;
            }
    }
    return false;
}

} // namespace

bool TSpatialObjectsChecker::DeleteObject(TCheckerError& error, bool keepWithSemantics) {
    const TComPtr<ITerrimMapObjects> objects = MapObjects();
    const char* id = error.ObjectID.c_str();
    const auto object =
        AutoObject<ITerrimMapObject>([&](auto** v) { return objects->GetObject(id, v); });
    // Leaves the object in place and reports the repair as not done when it must be kept.
    if (keepWithSemantics && HasSemantics(*ScopeProvider->GetActiveDb(), *object)) return false;
    StoreAtomically(*objects, [&] { CheckEResult(objects->DeleteObject(id)); });
    return true;
}

bool TSpatialObjectsChecker::DeleteEmptyShapes(TCheckerError& error) {
    const TComPtr<ITerrimMapObjects> objects = MapObjects();
    const auto object = AutoObject<ITerrimMapObject>(
        [&](auto** v) { return objects->GetObject(error.ObjectID.c_str(), v); });
    const auto shapes = AutoObject<ITerrimShapes>([&](auto** v) { return object->Get_Shapes(v); });
    std::vector<std::int32_t> empty;
    // Indices are gathered from last to first, and deletion follows that order so the earlier
    // indices stay valid. With empty shapes at 1 and 3, deleting 3 first keeps index 1 correct,
    // whereas deleting 1 first would shift 3 to 2.
    for (std::int32_t i = AutoInt([&](auto* v) { return shapes->Get_Count(v); }) - 1; i >= 0; --i) {
        TContour local;
        CopyHostContour(*ContourOf(*ShapeAt(*shapes, i)), local);
        if (IsEmptyContour(local)) empty.push_back(i);
    }
    // Nothing to delete still counts as repaired.
    if (empty.empty()) return true;
    StoreAtomically(*objects, [&] {
        for (const std::int32_t i : empty)
            CheckEResult(shapes->Delete(i));
    });
    return true;
}

bool TSpatialObjectsChecker::RebuildContours(
    TCheckerError& error, const std::function<std::optional<TContour>(const TContour&)>& rebuild) {
    const TComPtr<ITerrimMapObjects> objects = MapObjects();
    const auto object = AutoObject<ITerrimMapObject>(
        [&](auto** v) { return objects->GetObject(error.ObjectID.c_str(), v); });
    const auto shapes = AutoObject<ITerrimShapes>([&](auto** v) { return object->Get_Shapes(v); });
    std::vector<std::pair<TComPtr<ITerrimContour>, TContour>> changes;
    for (std::int32_t i = AutoInt([&](auto* v) { return shapes->Get_Count(v); }) - 1; i >= 0; --i) {
        TComPtr<ITerrimContour> contour = ContourOf(*ShapeAt(*shapes, i));
        TContour local;
        CopyHostContour(*contour, local);
        if (std::optional<TContour> rebuilt = rebuild(local))
            changes.emplace_back(std::move(contour), std::move(*rebuilt));
    }
    if (changes.empty()) return true;
    StoreAtomically(*objects, [&] {
        for (const auto& [contour, local] : changes)
            WriteHostContour(local, *contour);
    });
    return true;
}

bool TSpatialObjectsChecker::DeleteDuplicatePoints(TCheckerError& error) {
    return RebuildContours(error, [](const TContour& contour) -> std::optional<TContour> {
        TContour result = contour;
        bool changed = false;
        for (std::size_t p = 0; p < result.PartCount(); ++p) {
            TContourPart& part = result.Parts(p);
            // The index does not advance after a deletion, so a run of equal points shrinks to
            // one. For example, (1,1),(1,1),(1,1),(2,2) becomes (1,1),(2,2).
            for (std::size_t v = 0; v + 1 < part.Count();) {
                const bool same = part.Point(v).x == part.Point(v + 1).x &&
                                  part.Point(v).y == part.Point(v + 1).y;
                if (!same) {
                    ++v;
                    continue;
                }
                part.Delete(v + 1);
                changed = true;
            }
        }
        if (!changed) return std::nullopt;
        return result;
    });
}

bool TSpatialObjectsChecker::SimplifySelfIntersections(TCheckerError& error) {
    return RebuildContours(error, [](const TContour& contour) -> std::optional<TContour> {
        // Contours without a crossing are left untouched.
        if (!FindSelfIntersection(contour)) return std::nullopt;
        TProgress silent;
        TContour result;
        TSpatialOperations(silent, kResolution).Simplify(contour, result);
        return result;
    });
}

bool TSpatialObjectsChecker::DeletePartsOfKind(TCheckerError& error, int kind) {
    return RebuildContours(error, [kind](const TContour& contour) -> std::optional<TContour> {
        // Only mixed contours change. Since they hold at least two kinds, removing one kind always
        // leaves at least one part.
        if (!HasMixedParts(contour)) return std::nullopt;
        TContour result;
        for (std::size_t p = 0; p < contour.PartCount(); ++p)
            if (KindOf(contour.Parts(p)) != kind) result.AddPartCopy(contour.Parts(p));
        return result;
    });
}
