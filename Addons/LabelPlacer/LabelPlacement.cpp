/*
 * Implements the label placement: the constructor checks the settings and builds the projection
 * into the sheet frame, and Place walks the objects through PlaceLabel, writing through a batch
 * that commits every kLabelBatch objects. Counts gather per batch in a pending tally, which
 * CommitBatch folds into FCounts only once that batch's commit has returned. LayerStyles and
 * ScopeObjects serve the dialog: the first lists a layer's styles and whether each can draw text,
 * the second gathers the objects of the chosen scope.
 */
#include "Addons/LabelPlacer/LabelPlacement.h"

#include "TmLib/Progress.h"

#include <algorithm>
#include <numbers>

namespace {

// Converts the settings' millimetres to metres of the sheet: an indent of 1 mm becomes 0.001.
constexpr double kMillimetresPerMetre = 1000;

// For example, 90 degrees gives π/2.
double Radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// The first vertex of a base shape. An empty contour has no first command,
// and one that starts by closing has no point: both are refused alike.
TDPoint FirstVertex(const TM2Contour& contour) {
    TM2ContourCommand command{};
    // An empty contour, with no first command, raises the same message as one that starts by
    // closing.
    if (!contour.GetFirstCommand(command)) throw Exception(kCloseFirstText);
    switch (command.CommandType) {
    case kcmMoveTo:
    case kcmLineTo:
        return DPoint(command.Arguments.Point.X, command.Arguments.Point.Y);
    case kcmArcTo:
        // An arc keeps its end point in its own argument, not in Point.
        return DPoint(command.Arguments.Arc.Point.X, command.Arguments.Arc.Point.Y);
    default:
        throw Exception(kCloseFirstText);
    }
}

} // namespace

void TLabelCounts::Add(TLabelOutcome outcome) {
    switch (outcome) {
    case TLabelOutcome::loLabelled:
        ++Labelled;
        break;
    case TLabelOutcome::loRelabelled:
        ++Relabelled;
        break;
    case TLabelOutcome::loLeftAlone:
        ++LeftAlone;
        break;
    }
}

void TLabelCounts::Add(const TLabelCounts& other) {
    Labelled += other.Labelled;
    Relabelled += other.Relabelled;
    LeftAlone += other.LeftAlone;
}

// The indents are converted in the initializer list, before any check. The zero-scale check comes
// before the projection so that 1 / Scale is never a division by zero.
TLabelPlacement::TLabelPlacement(TM2MapObjects objects, const TLabelSettings& settings)
    : FObjects(std::move(objects)), FSettings(settings), FProjection(new TMatrixProjection),
      FHorIndent(settings.HorIndent / kMillimetresPerMetre),
      FVerIndent(settings.VerIndent / kMillimetresPerMetre),
      FLength(settings.Length / kMillimetresPerMetre) {
    if (IsNoID(settings.LabelStyle)) throw Exception(kNoLabelStyleText);
    if (settings.BaseStyles.empty()) throw Exception(kNoBaseStyleText);
    if (settings.Scale == 0) throw Exception(kZeroScaleText);
    TMatrixProjection& p = *FProjection;
    // The steps apply in this order: reset, scale by 1/N (1/500 for a scale of 500), an optional
    // mirror, then the turn by the first direction. Begin/EndUpdate bracket them as one change.
    p.BeginUpdate();
    p.Reset();
    p.Scale(1 / settings.Scale, 1 / settings.Scale);
    if (settings.Direction1 > settings.Direction2) p.Mirror(false, true);
    p.Rotate(Radians(settings.Direction1));
    p.EndUpdate();
}

void TLabelPlacement::Place(const std::vector<TM2ID>& objects, TProgress& progress) {
    // Counts start afresh on each call, so after a failure Counts reports only this run's
    // committed batches.
    FCounts = {};
    TLabelCounts pending;
    TObjectBatch batch(FObjects);
    progress.Start(kProgressText, std::int64_t(objects.size()));
    try {
        // The stop request is checked before each object, so the object in progress is always
        // finished. At i = 500 the first 500 objects are committed before object 500 is placed.
        for (std::size_t i = 0; i < objects.size() && !progress.StopRequested(); ++i) {
            if (i > 0 && i % kLabelBatch == 0) CommitBatch(batch, pending);
            pending.Add(PlaceLabel(objects[i], batch));
            progress.Step();
        }
        CommitBatch(batch, pending);
    } catch (const EObjectBatchLost&) {
        progress.Finish();
        throw;
    } catch (const std::exception&) {
        // The objects changed before the failure stay changed: their batch
        // is closed as it stands, and counted once it is stored.
        try {
            // A lost batch while saving the partial work is swallowed, so the original failure is
            // the one rethrown.
            CommitBatch(batch, pending);
        } catch (const EObjectBatchLost&) {
        }
        progress.Finish();
        throw;
    }
    progress.Finish();
}

void TLabelPlacement::CommitBatch(TObjectBatch& batch, TLabelCounts& pending) {
    // Pending is emptied before the commit: if Commit throws, the held counts are dropped rather
    // than counted, and no later commit counts them twice.
    TLabelCounts held = std::exchange(pending, {});
    batch.Commit();
    FCounts.Add(held);
}

TLabelOutcome TLabelPlacement::PlaceLabel(const TM2ID& object, TObjectBatch& batch) {
    // The shapes are walked in index order. Each base shape replaces the base point, so the last
    // base shape before the label is the one used.
    const TM2ShapeList shapes = FObjects.GetObjectShapeList(object);
    bool baseSeen = false;
    TDPoint base;
    for (std::int32_t i = 0, count = shapes.Count(); i < count; ++i) {
        const TM2ID style = shapes.StyleIDs(i);
        if (IsBaseStyle(style)) {
            base = FirstVertex(shapes.Contours(i));
            baseSeen = true;
        } else if (baseSeen && SameID(style, FSettings.LabelStyle)) {
            // With existing labels kept, the object is counted as left alone and not modified.
            if (!FSettings.ReplaceExisting) return TLabelOutcome::loLeftAlone;
            const TM2Contour label = shapes.Contours(i);
            BuildBaseline(label, base);
            // Deleting and reinserting at i keeps the label at its old position among the shapes.
            shapes.Delete(i);
            shapes.Insert(i, label, FSettings.LabelStyle);
            batch.Modify(object, shapes);
            return TLabelOutcome::loRelabelled;
        }
    }
    if (!baseSeen) return TLabelOutcome::loLeftAlone;
    // Reached only when no label shape followed a base shape; the new label is appended after
    // every existing shape.
    const TM2Contour label = FObjects.CreateContour();
    BuildBaseline(label, base);
    shapes.Add(label, FSettings.LabelStyle);
    batch.Modify(object, shapes);
    return TLabelOutcome::loLabelled;
}

// Example: with a scale of 500, direction 0 and 1 mm for each of h, v and L, P = B/500. The start
// P + (0.001, 0.001) maps back to B + (0.5, 0.5) and the end to B + (1.0, 0.5).
std::pair<TDPoint, TDPoint> TLabelPlacement::Baseline(const TDPoint& base) const {
    const TDPoint p = FProjection->Forward(base);
    const TDPoint start = DPoint(p.x + FHorIndent, p.y + FVerIndent);
    const TDPoint end = DPoint(start.x + FLength, start.y);
    return {FProjection->Backward(start), FProjection->Backward(end)};
}

bool TLabelPlacement::IsBaseStyle(const TM2ID& style) const {
    return std::any_of(FSettings.BaseStyles.begin(), FSettings.BaseStyles.end(),
                       [&](const TM2ID& base) { return SameID(base, style); });
}

// Clearing first lets an existing label contour be reused: its old commands are replaced by the
// two-point line.
void TLabelPlacement::BuildBaseline(const TM2Contour& contour, const TDPoint& base) const {
    const auto [start, end] = Baseline(base);
    contour.Clear();
    contour.AddCommand(TM2ContourCommand::MoveTo({start.x, start.y}));
    contour.AddCommand(TM2ContourCommand::LineTo({end.x, end.y}));
}

std::vector<TLayerStyle> LayerStyles(const TM2GISDatabase& db, const TM2ID& layer) {
    std::vector<TLayerStyle> styles;
    for (const TM2ID& id : db.GetStyleList(layer).ToVector()) {
        const TM2Style style = db.GetStyle(id);
        TLayerStyle& item = styles.emplace_back(TLayerStyle{id, style.GetAttrs().Name.Get()});
        // The painters are scanned only until the first text painter is found.
        for (std::int32_t p = 0, count = style.PainterCount(); p < count && !item.HasTextPainter;
             ++p)
            item.HasTextPainter = style.GetPainterAttrs(p).PainterType == kptText;
    }
    return styles;
}

std::vector<TM2ID> ScopeObjects(const TLabelHost& host, TObjectScope scope) {
    TM2IDsList list;
    // The selection is taken as it is. The other scopes search only the active layer, within
    // either the view's visible rectangle or the bounds of the project's area.
    if (scope == TObjectScope::osSelected) {
        list = host.View.GetSelectedObjectList();
    } else {
        const TM2Rect rect = scope == TObjectScope::osVisible
                                 ? host.View.ZoomRect()
                                 : host.Db.GetAreaAttrs(host.Project.GetAttrs().AreaID).Bounds;
        list = host.Objects.FindIntersectedObjects(host.Project.ActiveLayer(), rect, false);
    }
    // An empty list is as good as none: there is nothing to label either way.
    if (!list.Assigned() || list.Count() == 0) throw Exception(kNoObjectsText);
    return list.ToVector();
}
