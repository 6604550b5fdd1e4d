/*
 * Implements the map-view tracing editor. Host objects are fetched through small helpers that
 * raise when the host returns an error or no object. Clicks are turned into map points and handed
 * to the trace with a pixel snap test. Each repaint builds host contours from paint parts and
 * draws zones, trace and vertex squares with pens and brushes read from the user profile. Public
 * actions check that the editor is still attached, because Detach clears the owner and graph
 * pointers that the rest of the code dereferences.
 */
#include "Addons/Trace/GullyEditor.h"

#include "AddonLib/ObjectBatch.h"
#include "Platform/Exceptions.h"

namespace {

// A pen's scale as the surface takes it: the reciprocal of the denominator.
double PenScale(double denominator) {
    // A zero denominator gives a scale of 0 instead of dividing by zero; a denominator of 500
    // gives 0.002.
    return denominator == 0 ? 0 : 1 / denominator;
}

// An object the host hands out through an out-parameter; a failure or a
// missing object raises.
template <class T, class F>
TComPtr<T> Take(F&& get) {
    TComPtr<T> object;
    // The lambda fills the out-parameter slot. CheckEResult raises on a failing result, and a
    // success that still leaves the pointer empty raises as well, so callers never receive a null
    // object.
    CheckEResult(get(object.Put()));
    if (!object) throw Exception("Нет объекта приложения");
    return object;
}

} // namespace

TComPtr<ITerrimApplication> TerrimOf(const TM2CustomAddon& addOn) {
    // The application is reached by querying the add-on manager's automation object for the
    // application interface; a failed query leaves the pointer empty, and that raises.
    TComPtr<ITerrimApplication> terrim =
        TComPtr<IM2AddOnManager>(&addOn.AddonManager().Ole()).Query<ITerrimApplication>();
    if (!terrim) throw Exception("Нет объекта приложения");
    return terrim;
}

TComPtr<ITerrimMapWindow> MapWindowOf(ITerrimApplication& terrim) {
    const auto main =
        Take<ITerrimMainWindow>([&](ITerrimMainWindow** p) { return terrim.Get_MainWindow(p); });
    return Take<ITerrimMapWindow>([&](ITerrimMapWindow** p) { return main->Get_MapWindow(p); });
}

TComPtr<ITerrimUserProfile> UserProfileOf(ITerrimApplication& terrim) {
    return Take<ITerrimUserProfile>(
        [&](ITerrimUserProfile** p) { return terrim.Get_UserProfile(p); });
}

TGullyEditor::TGullyEditor(const TM2CustomAddon& addOn, TGConnectGraph& graph,
                           TGullyEditorOwner& owner)
    : FAddOn(addOn), FGraph(&graph), FOwner(&owner), FTrace(graph) {}

TGullyEditor::~TGullyEditor() {
    // The owner is told only while attached: after Detach the pad has gone and must not be called.
    if (FOwner) FOwner->EditorDestroyed();
}

void TGullyEditor::Detach() {
    // Once FOwner is null, Attached is false and every action returns before touching the graph;
    // FDisabled makes GetEditorOptions answer 0.
    FDisabled = true;
    FOwner = nullptr;
    FGraph = nullptr;
}

std::int32_t TGullyEditor::GetEditorOptions() {
    return FDisabled ? 0 : kEnabledOptions;
}

void TGullyEditor::SetDisabled(bool disabled) {
    // A detached editor leaves its state as it is. Otherwise the view is invalidated so that
    // Paint, which checks FDisabled, redraws or drops the overlay.
    if (!Attached()) return;
    FDisabled = disabled;
    FAddOn.MapView().Invalidate();
}

void TGullyEditor::SetCloseCreatingContour(bool close) {
    FCloseCreatingContour = close;
    if (Attached()) FAddOn.MapView().Invalidate();
}

void TGullyEditor::SetNewObjectStyle(const TM2ID& style, const TM2ID& layer) {
    FIdNewStyle = style;
    FIdNewLayer = layer;
}

void TGullyEditor::Changed() {
    // FOwner is dereferenced unchecked, so every caller tests Attached (or FOwner through it)
    // first.
    FAddOn.MapView().Invalidate();
    FOwner->TraceChanged();
}

void TGullyEditor::MouseDown(std::int32_t button, std::int32_t, TPoint mouse) {
    if (button != kmbLeft || FDisabled || !Attached()) return;
    // With no graph points there is nothing to trace along, but the owner is still notified so
    // that the pad refreshes its commands.
    if (FGraph->ptList.Count() == 0) {
        FOwner->TraceChanged();
        return;
    }
    const TM2MapView& view = FAddOn.MapView();
    view.StopHandler();
    const TM2Point m = view.PointFromDevice(mouse);
    // The snap test measures in device pixels, not map units, so its reach stays the same at any
    // zoom. A candidate 5 px right and 6 px down gives 25 + 36 = 61 ≤ 64 and is taken; 6 and 6
    // gives 72 and is not.
    const auto nearEnough = [&](const TDPoint& candidate) {
        const TPoint at = view.PointToDevice(M2Point(candidate.x, candidate.y));
        const double dx = double(at.X) - mouse.X, dy = double(at.Y) - mouse.Y;
        return dx * dx + dy * dy <= kSnapPixels * kSnapPixels;
    };
    FTrace.Click(TDPoint(m.X, m.Y), nearEnough, FBoolTrace);
    Changed();
}

void TGullyEditor::DeleteLastPoint() {
    if (!Attached()) return;
    FTrace.DeleteLastPoint();
    Changed();
}

void TGullyEditor::DelAllPoints() {
    if (!Attached()) return;
    FTrace.DelAllPoints();
    Changed();
}

TM2ShapeList TGullyEditor::ObjectShapes() const {
    // The trace becomes a contour, closed when FCloseCreatingContour is set, and each command is
    // converted to a host command in order. The shape list holds that single contour with the new
    // style.
    TContour contour;
    FTrace.BuildContour(contour, FCloseCreatingContour);
    const TM2Contour host = FAddOn.MapObjects().CreateContour();
    for (int i = 0; i < contour.GetCommandCount(); ++i)
        host.AddCommand(ConvertToTM2ContourCommand(contour.GetCom(i)));
    const TM2ShapeList shapes = FAddOn.MapObjects().CreateShapeList();
    shapes.Add(host, FIdNewStyle);
    return shapes;
}

void TGullyEditor::CreateObject() {
    if (!Attached()) return;
    // An empty style id is refused before any batch is opened, so nothing is written.
    if (FIdNewStyle.Get().empty()) throw Exception("Для создания объекта необходимо выбрать стиль");
    TObjectBatch batch(FAddOn.MapObjects());
    batch.Add(FIdNewLayer, ObjectShapes());
    batch.Commit();
    // The trace is emptied only after Commit returns; if Add or Commit raises, this line is never
    // reached.
    DelAllPoints();
}

// ---- Painting ---------------------------------------------------------------------------

std::vector<TDPoint> TGullyEditor::Vertices() const {
    std::vector<TDPoint> points;
    // Graph points come first and trace points after, so the vertex squares mark both.
    for (int i = 0; i < FGraph->ptList.Count(); ++i)
        points.push_back(FGraph->ptList[i]);
    for (int i = 0; i < FTrace.Count(); ++i)
        points.push_back(FTrace.Points()[i].Point);
    return points;
}

void TGullyEditor::PaintParts(ITerrimApplication& terrim, ITerrimPaintSurface& surface,
                              const std::vector<TPaintPart>& parts) {
    const auto contour =
        Take<ITerrimContour>([&](ITerrimContour** p) { return terrim.CreateContour(p); });
    for (const TPaintPart& part : parts) {
        const auto host = Take<ITerrimContourPart>(
            [&](ITerrimContourPart** p) { return contour->Insert(-1, p); });
        for (const TPaintVertex& v : part.Vertices)
            CheckEResult(host->InsertVertex(-1, v.X, v.Y, v.Convexity));
        CheckEResult(host->Set_Closed(part.Closed ? -1 : 0));
    }
    CheckEResult(surface.PaintContour(contour.Get()));
}

void TGullyEditor::PaintFigure(ITerrimApplication& terrim, ITerrimPaintSurface& surface,
                               const std::vector<TPaintPart>& parts, const TTraceFigure& f) {
    // Pen and brush are set before the parts, so every part of the figure uses the figure's
    // settings.
    CheckEResult(
        surface.SetPen(f.PenStyle, f.PenWidth, PenScale(f.PenForZoomScale), f.PenColor, kpmCopy));
    CheckEResult(
        surface.SetBrush(f.BrushStyle, f.BrushBackColor, f.BrushHatchColor, f.BrushTransparency));
    PaintParts(terrim, surface, parts);
}

void TGullyEditor::Paint() {
    if (FDisabled || !Attached()) return;
    const TComPtr<ITerrimApplication> terrim = TerrimOf(FAddOn);
    // The settings are read from the profile on every paint, so a changed profile shows at the
    // next repaint.
    const TTraceSettings s = ReadTraceSettings(*UserProfileOf(*terrim));
    const TComPtr<ITerrimMapWindow> window = MapWindowOf(*terrim);
    const auto surface =
        Take<ITerrimPaintSurface>([&](ITerrimPaintSurface** p) { return window->Get_Surface(p); });
    const auto projection =
        Take<ITerrimProjection>([&](ITerrimProjection** p) { return window->Get_Projection(p); });
    double zoomScale = 0;
    // The zoom scale feeds VertexSide, which sizes the vertex squares for the current view.
    CheckEResult(projection->Get_ZoomScale(&zoomScale));

    // Outlines of zones that are only a line or two say nothing: they are left out.
    if (FGraph->cbList.Count() > 2) PaintFigure(*terrim, *surface, ZoneParts(*FGraph), s.Zone);
    if (FTrace.Commands().GetCommandCount() > 0)
        PaintFigure(*terrim, *surface, TraceParts(FTrace.Commands(), FCloseCreatingContour),
                    s.Trace);
    // Vertices are painted last, over the zones and the trace, with a solid brush whose back and
    // hatch colours are the same.
    CheckEResult(surface->SetPen(kpsSolid, s.VertexPenWidth, PenScale(s.VertexPenWidthForZoomScale),
                                 s.VertexPenColor, kpmCopy));
    CheckEResult(surface->SetBrush(kbsSolid, s.VertexBrushColor, s.VertexBrushColor, 0));
    PaintParts(*terrim, *surface, VertexSquares(Vertices(), VertexSide(s, zoomScale)));
}
