#include "Addons/Trace/ComplexAlg.h"

#include "Addons/Trace/SpatialIndexes.h"
#include "Addons/Trace/UnionArrangement.h"
#include "Platform/Exceptions.h"
#include "TmLib/GeomCmd.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <unordered_map>

namespace {

// Unions within 0.1 mm: a zone is drawn for a person to trace along, and
// pieces of one zone meet at exactly computed points.
constexpr double kUnionEpsilon = 0.0001;
// A band thinner than this on either side is no area.
constexpr double kMinBandSide = 1e-8;

bool HasArea(const TContour& contour) {
    TDRect bounds;
    return contour.GetBounds(bounds) && bounds.DX() > kMinBandSide && bounds.DY() > kMinBandSide;
}

// The point at `distance` from the centre in the direction of `towards`.
TDPoint AtDistance(const TDPoint& center, const TDPoint& towards, double distance) {
    const TDPoint d = DPointSub(towards, center);
    const double length = DPointModul(d);
    return DPointAdd(center, DPointMult(d, distance / length));
}

} // namespace

TTBufferZoneEnum::TTBufferZoneEnum(const TContour& complex, double zoneSize)
    : FComplex(complex), FZoneSize(zoneSize) {}

std::unique_ptr<TContour> TTBufferZoneEnum::CreateOnePointContour(const TDPoint& p,
                                                                  double direction) const {
    TCoordSys frame;
    frame.InitAngle(p, direction);
    const double z = FZoneSize;
    const double a = z / std::numbers::sqrt2;
    const TDPoint start = frame.ToGlobal(DPoint(a, a));
    const TDPoint side = frame.ToGlobal(DPoint(z, 0));
    const TDPoint end = frame.ToGlobal(DPoint(a, -a));
    const TDPoint back = frame.ToGlobal(DPoint(-z, 0));
    auto disc = std::make_unique<TContour>();
    disc->AddMoveTo(start);
    double c = 0;
    if (GetConvexity(start, side, end, c))
        disc->AddArcTo(end, c);
    else
        disc->AddLineTo(end);
    if (GetConvexity(end, back, start, c))
        disc->AddCloseByArc(c);
    else
        disc->AddCloseByLine();
    return disc;
}

double TTBufferZoneEnum::GetDirectionAngle(const TEdge& edge) {
    if (edge.IsLine()) return GetAngle(edge.P1, edge.P2);
    double delta = 0;
    TDPoint center;
    if (!GetCenter2(edge.P1, edge.P2, edge.C, delta, center))
        throw Exception("GetConnectDirectionAngle: GetCenter2 failed");
    const double angle = GetAngle(center, edge.P1);
    return angle == 0 ? angle - std::numbers::pi / 2 : angle + std::numbers::pi / 2;
}

std::unique_ptr<TContour> TTBufferZoneEnum::CreateContour(const TEdge& edge) const {
    const double z = FZoneSize;
    auto band = std::make_unique<TContour>();
    if (edge.IsLine()) {
        TCoordSys frame;
        frame.InitPoints(edge.P1, edge.P2);
        const double length = DPointModul(DPointSub(edge.P2, edge.P1));
        band->AddMoveTo(frame.ToGlobal(DPoint(0, z)));
        band->AddLineTo(frame.ToGlobal(DPoint(0, -z)));
        band->AddLineTo(frame.ToGlobal(DPoint(length, -z)));
        band->AddLineTo(frame.ToGlobal(DPoint(length, z)));
        band->AddCloseByLine();
        return band;
    }
    double delta = 0;
    TDPoint center;
    if (!GetCenter2(edge.P1, edge.P2, edge.C, delta, center))
        throw Exception("GetConnectDirectionAngle: GetCenter2 failed");
    const double r = DPointModul(DPointSub(edge.P1, center));
    const TDPoint outer1 = AtDistance(center, edge.P1, r + z);
    const TDPoint outer2 = AtDistance(center, edge.P2, r + z);
    if (std::fabs(r - z) < kMinZone) {
        // The inner side shrinks to the centre: a sector.
        band->AddMoveTo(center);
        band->AddLineTo(outer1);
        band->AddArcTo(outer2, edge.C);
        band->AddCloseByLine();
    } else if (r > z) {
        band->AddMoveTo(AtDistance(center, edge.P1, r - z));
        band->AddLineTo(outer1);
        band->AddArcTo(outer2, edge.C);
        band->AddLineTo(AtDistance(center, edge.P2, r - z));
        band->AddCloseByArc(-edge.C);
    } else {
        band->AddMoveTo(edge.P1);
        band->AddLineTo(outer1);
        band->AddArcTo(outer2, edge.C);
        band->AddLineTo(edge.P2);
        band->AddCloseByLine();
    }
    return band;
}

std::vector<std::unique_ptr<TContour>> TTBufferZoneEnum::Pieces() const {
    std::vector<std::unique_ptr<TContour>> pieces;
    TContourEdgeEnum edges;
    edges.Init(&FComplex);
    while (edges.Next()) {
        const TEdge& edge = edges.Edge;
        const double direction = GetDirectionAngle(edge);
        if (edges.IsFirstPartEdge()) pieces.push_back(CreateOnePointContour(edge.P1, direction));
        if (!(edges.IsLastPartEdge() && edges.IsClosingEdge()))
            pieces.push_back(CreateOnePointContour(edge.P2, direction));
        std::unique_ptr<TContour> band = CreateContour(edge);
        if (HasArea(*band)) pieces.push_back(std::move(band));
    }
    return pieces;
}

namespace {

// The union of a sector's contours and its children's unions in one
// arrangement. Where points snapped within the epsilon leave a boundary the
// arrangement cannot close (a sliver of edges folded onto each other), the
// union graph takes the sector one contour after another: slower, and
// never stuck on a sliver.
void UniteSector(const std::vector<const TContour*>& own,
                 const std::vector<const TContour*>& children, double epsilon,
                 TContour& united) {
    try {
        TUnionArrangement(epsilon).Unite(own, children, united);
        return;
    } catch (const Exception&) {
    }
    TGUnionGraphBig fold(gboOR, epsilon, true);
    for (const auto* list : {&own, &children})
        for (const TContour* contour : *list)
            fold.AddContour(*contour);
    united.Assign(&fold.Result());
}

} // namespace

void UniteAll(const std::vector<const TContour*>& contours, double epsilon, TContour& result) {
    result.Clear();
    TDRect bounds;
    bool any = false;
    for (const TContour* contour : contours) {
        TDRect box;
        if (!contour->GetBounds(box)) continue;
        if (any)
            DRectUnionWith(bounds, box);
        else
            bounds = box;
        any = true;
    }
    if (!any) return;
    TQuadroTree tree(1, bounds);
    for (const TContour* contour : contours) {
        TDRect box;
        if (contour->GetBounds(box)) tree.AddItem(const_cast<TContour*>(contour), box);
    }
    std::vector<std::unique_ptr<TContour>> unions;
    // The unions each sector's children hand up.
    std::unordered_map<const TQuadroSector*, std::vector<const TContour*>> handedUp;
    // Children before their parent: each sector unites its own contours with
    // the unions its children handed up, so that the crossings inside a
    // union are resolved once, among few edges, and only its boundary goes
    // up; the root's union is the whole.
    std::function<void(TQuadroSector&, TQuadroSector*)> unite = [&](TQuadroSector& sector,
                                                                    TQuadroSector* parent) {
        if (sector.HasChilds())
            for (const auto& child : sector.FChilds)
                unite(*child, &sector);
        std::vector<const TContour*> own;
        for (int i = 0; i < sector.FItems.Count(); ++i)
            own.push_back(static_cast<const TContour*>(sector.FItems.GetItem(i).Object()));
        const std::vector<const TContour*>& children = handedUp[&sector];
        if (own.empty() && children.empty()) return;
        auto united = std::make_unique<TContour>();
        if (own.empty() && children.size() == 1)
            united->Assign(children.front());
        else
            UniteSector(own, children, epsilon, *united);
        if (!parent) {
            result.Assign(united.get());
            return;
        }
        handedUp[parent].push_back(united.get());
        unions.push_back(std::move(united));
    };
    unite(tree.Root(), nullptr);
}

void TTBufferZoneEnum::Build(TContour& result) {
    const std::vector<std::unique_ptr<TContour>> pieces = Pieces();
    std::vector<const TContour*> all;
    for (const auto& piece : pieces)
        all.push_back(piece.get());
    TContourList parts;
    SplitComplexToShapes1(FComplex, parts);
    for (const auto& part : parts)
        if (IsContourClosed(*part)) all.push_back(part.get());
    TContour zone;
    UniteAll(all, kUnionEpsilon, zone);
    result.Assign(&zone);
}

void Complex_BufferZone(const TContour& contour, TContour& result, double zoneSize) {
    TTBufferZoneEnum zone(contour, zoneSize);
    zone.Build(result);
}
