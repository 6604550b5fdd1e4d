/*
 * Shows the session's map in a widget. A background drawer renders the map, and each paint lays
 * the selection, the add-ons' editors, the rubber band, the measurement and the scale bar over it.
 * Mouse, wheel and key events go first to the active editor (the last in the session view's editor
 * list) when its options ask for them; otherwise they work the current tool: pan, band or click
 * selection, identify, zoom rectangle or measuring. Every change of view passes through SetView,
 * which may remember the old view for GoBack/GoForward, marks the drawing stale, repaints and
 * notifies the active editor. Editors draw only inside WithSurface, and a failed editor call is
 * reported by Check as a queued failed signal.
 */
#include "Host/App/MapCanvas.h"

#include "Host/App/HostMessages.h"
#include "Host/App/MapDrawer.h"
#include "Host/App/MapRenderer.h"
#include "Host/Store/ObjectCursor.h"
#include "Host/Store/ShapeMeasures.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// The view refuses to zoom beyond these map units per pixel.
constexpr double kMinUnitsPerPixel = 1e-6;
// Only ShowAt (and so SetScale) and ZoomAbout clamp to these limits; fitting to a box, resizing
// and stepping through the history take whatever units per pixel the view gives.
constexpr double kMaxUnitsPerPixel = 1e9;

// The selection fill is translucent so the map under a selected area stays readable; the outline
// is drawn opaque over it.
const QColor kSelectionFill(255, 200, 0, 90);
const QColor kMeasureColour(200, 0, 120);
const QColor kSelectionLine(230, 120, 0);
constexpr double kSelectionLineWidth = 3;

TPoint DevicePoint(QPoint p) {
    return {p.x(), p.y()};
}

// Any button other than right or middle, including extra side buttons, reaches the editors as the
// left button.
TM2MouseButton ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::RightButton:
        return kmbRight;
    case Qt::MiddleButton:
        return kmbMiddle;
    default:
        return kmbLeft;
    }
}

// Keyboard modifiers and held buttons go into one mask, as the editors receive it; key events pass
// Qt::NoButton, so only the modifiers appear. Example: Ctrl with the left button held gives
// kssCtrl | kssLeft.
TM2ShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TM2ShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= kssShift;
    if (modifiers & Qt::AltModifier) shift |= kssAlt;
    if (modifiers & Qt::ControlModifier) shift |= kssCtrl;
    if (buttons & Qt::LeftButton) shift |= kssLeft;
    if (buttons & Qt::RightButton) shift |= kssRight;
    if (buttons & Qt::MiddleButton) shift |= kssMiddle;
    return shift;
}

// The Windows virtual-key number of a Qt key; 0 for a key without one.
std::uint16_t VirtualKey(int key) {
    // Qt's codes for digits and Latin letters equal their upper-case ASCII codes, which are also
    // their virtual-key numbers, so they pass through unchanged.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return static_cast<std::uint16_t>(key);
    // Function keys are counted from kvkF1: Key_F5 gives kvkF1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<std::uint16_t>(kvkF1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return kvkBack;
    case Qt::Key_Tab: return kvkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kvkReturn;
    case Qt::Key_Shift: return kvkShift;
    case Qt::Key_Control: return kvkControl;
    // Windows names the Alt key the menu key.
    case Qt::Key_Alt: return kvkMenu;
    case Qt::Key_Escape: return kvkEscape;
    case Qt::Key_Space: return kvkSpace;
    case Qt::Key_PageUp: return kvkPrior;
    case Qt::Key_PageDown: return kvkNext;
    case Qt::Key_End: return kvkEnd;
    case Qt::Key_Home: return kvkHome;
    case Qt::Key_Left: return kvkLeft;
    case Qt::Key_Up: return kvkUp;
    case Qt::Key_Right: return kvkRight;
    case Qt::Key_Down: return kvkDown;
    case Qt::Key_Insert: return kvkInsert;
    case Qt::Key_Delete: return kvkDelete;
    default: return 0;
    }
}

// Maps an editor pen's copy mode to a Qt raster operation; any other mode, kpmCopy included,
// paints normally.
QPainter::CompositionMode CompositionOf(std::int32_t copyMode) {
    switch (copyMode) {
    case kpmNot: return QPainter::RasterOp_NotDestination;
    case kpmXor: return QPainter::RasterOp_SourceXorDestination;
    case kpmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// Whether the device point lies on the shape: inside a closed part, or
// within `pixels` of an outline or a vertex.
bool Hits(const TShapeGeometry& g, QPointF point, double pixels) {
    // A closed part's interior counts whatever the tolerance.
    if (g.Fill.contains(point)) return true;
    // The stroke is 2 * pixels wide, so it reaches `pixels` on each side of the outline: with 3
    // pixels, a click 2.5 pixels from a line hits.
    QPainterPathStroker stroker;
    stroker.setWidth(2 * pixels);
    if (stroker.createStroke(g.Outline).contains(point)) return true;
    // The vertex test catches lone points, whose outline may have no length to stroke.
    for (const std::vector<QPointF>& part : g.Parts)
        for (const QPointF& vertex : part)
            if (std::hypot(vertex.x() - point.x(), vertex.y() - point.y()) <= pixels) return true;
    return false;
}

// The points clicked and, while the line goes on, the cursor.
std::vector<TPlanePoint> MeasuredPoints(const std::vector<TPlanePoint>& points,
                                        const std::optional<TPlanePoint>& cursor) {
    std::vector<TPlanePoint> all = points;
    // The cursor is set only while the line is still being drawn; EndMeasurement resets it, so an
    // ended line stops at its last click.
    if (cursor) all.push_back(*cursor);
    return all;
}

// The longest length of 1, 2 or 5 times a power of ten not above `limit`.
double RoundLength(double limit) {
    // Example: a limit of 730 gives a power of 100; 5 * 100 = 500 fits, so 500. A limit of 180
    // rejects 500 and 200 and returns 100.
    const double power = std::pow(10, std::floor(std::log10(limit)));
    for (const double step : {5.0, 2.0})
        if (step * power <= limit) return step * power;
    return power;
}

// Exact comparison: any change in centre, scale, size or resolution counts as another view, which
// redraws the cached selection and makes DrawingCurrent false.
bool SameView(const TMapViewState& a, const TMapViewState& b) {
    return a.Centre().X == b.Centre().X && a.Centre().Y == b.Centre().Y &&
           a.UnitsPerPixel() == b.UnitsPerPixel() && a.Width() == b.Width() &&
           a.Height() == b.Height() && a.Dpi() == b.Dpi();
}

} // namespace

TMapCanvas::TMapCanvas(std::shared_ptr<THostSession> session, THostMessages& messages,
                       QWidget* parent)
    : QWidget(parent), FSession(std::move(session)), FMessages(messages) {
    // Strong focus lets keys reach the editors and the arrow-key panning. Mouse tracking reports
    // moves with no button held for the coordinates and the editors. The opaque attribute is sound
    // because paintEvent covers the whole widget.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(64, 64);
    setAttribute(Qt::WA_OpaquePaintEvent);
    FPen = {kpsSolid, 0, 0, 0};
    FBrush = {kbsClear, 0, 0, 0};
    FTimer.setInterval(kEditorTimerMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
    // The session points at this canvas until the destructor clears it. EditorsChanged then
    // activates any editor already in the list and starts its timer.
    Session().Window = this;
    EditorsChanged();
}

TMapCanvas::~TMapCanvas() {
    // The editors are released before the session forgets the window, so a callback from an
    // editor's destructor still finds it.
    ReleaseEditors();
    Session().Window = nullptr;
}

// The moved-from list is cleared explicitly, since a moved-from vector's contents are unspecified.
// FActive is dropped before any editor is released, and the editors are released one at a time
// from the last (the active one) backwards.
void TMapCanvas::ReleaseEditors() {
    // Released outside the view's list: an editor's destructor may call back.
    std::vector<TComPtr<IM2Editor>> editors = std::move(Session().View().Editors);
    Session().View().Editors.clear();
    FActive = nullptr;
    FTimer.stop();
    while (!editors.empty())
        editors.pop_back();
}

// A change of tool always discards the measurement; the zoom-rectangle and measuring tools fall to
// the cross cursor.
void TMapCanvas::SetTool(TTool tool) {
    FTool = tool;
    ClearMeasurement();
    switch (tool) {
    case TTool::tlSelect:
        setCursor(Qt::ArrowCursor);
        break;
    case TTool::tlPan:
        setCursor(Qt::OpenHandCursor);
        break;
    case TTool::tlIdentify:
        setCursor(Qt::WhatsThisCursor);
        break;
    default:
        setCursor(Qt::CrossCursor);
        break;
    }
}

// Layers come in the order of the project's maps and then each map's layers, which ObjectAt treats
// as drawing order. Hidden layers, and layers whose visible scale range excludes the current scale
// denominator, are left out.
std::vector<TKey> TMapCanvas::VisibleLayers() {
    std::vector<TKey> layers;
    const double scale = View().ScaleDenominator();
    for (const TKey map : Session().Store().ProjectMaps())
        for (const TKey layer : Session().Store().Layers(map)) {
            if (Session().HiddenLayers.contains(layer)) continue;
            const TLayerRecord record = Session().Store().Layer(layer);
            if (InScaleRange(record.VisibleMin, record.VisibleMax, scale)) layers.push_back(layer);
        }
    return layers;
}

void TMapCanvas::FitAll() {
    // SetView clears FKeepFitted, so it is set again afterwards; resizeEvent then refits until
    // some other change of view.
    Fit();
    FKeepFitted = true;
}

// The box is the union of every layer's extent. Without one it is the project's territory, but
// only when that has positive width and height; without either, the view is only resized. The size
// is kept at 1x1 or more, so a widget not yet laid out still gives a usable view.
void TMapCanvas::Fit(TRemember remember) {
    TGisStore& store = Session().Store();
    std::optional<TBounds> all;
    for (const TKey map : store.ProjectMaps())
        for (const TKey layer : store.Layers(map))
            if (const std::optional<TBounds> box = store.LayerExtent(layer)) all = Union(all, *box);
    if (!all) {
        const TProjectRecord project = store.Project();
        const TBounds territory = store.Area(project.AreaKey).Bounds;
        if (territory.X2 > territory.X1 && territory.Y2 > territory.Y1) all = territory;
    }
    TMapViewState view = View();
    view.Resize(std::max(1, width()), std::max(1, height()));
    if (all) view.FitTo(*all);
    SetView(view, remember);
}

// A layer without an extent leaves the view unchanged and returns false.
bool TMapCanvas::ZoomToLayer(TKey layer) {
    const std::optional<TBounds> extent = Session().Store().LayerExtent(layer);
    if (extent) ZoomTo(*extent);
    return extent.has_value();
}

void TMapCanvas::ShowAt(TPlanePoint centre, double unitsPerPixel) {
    const TMapViewState& now = View();
    // The current widget size and resolution are kept; only the centre and the clamped units per
    // pixel come from the caller.
    SetView(TMapViewState(centre, std::clamp(unitsPerPixel, kMinUnitsPerPixel, kMaxUnitsPerPixel),
                          std::max(1, width()), std::max(1, height()), now.Dpi()));
}

void TMapCanvas::ZoomTo(const TBounds& box) {
    TMapViewState view = View();
    view.FitTo(box);
    SetView(view);
}

// The map point under `device` stays under it. Example: centre X 100, cursor at map X 140, factor
// 2 gives ratio 0.5 and a new centre at 140 + (100 - 140) * 0.5 = 120. A factor above 1 zooms in.
void TMapCanvas::ZoomAbout(double factor, QPointF device) {
    const TMapViewState& now = View();
    const double units =
        std::clamp(now.UnitsPerPixel() / factor, kMinUnitsPerPixel, kMaxUnitsPerPixel);
    const TPlanePoint fixed = now.FromDevice({device.x(), device.y()});
    const double ratio = units / now.UnitsPerPixel();
    const TPlanePoint centre{fixed.X + (now.Centre().X - fixed.X) * ratio,
                             fixed.Y + (now.Centre().Y - fixed.Y) * ratio};
    SetView(TMapViewState(centre, units, now.Width(), now.Height(), now.Dpi()));
}

void TMapCanvas::ZoomToDevice(const QRect& rect) {
    const TPlanePoint a = View().FromDevice({double(rect.left()), double(rect.top())});
    // QRect's right and bottom are inclusive, so 1 is added to reach the far edge of the last
    // pixel.
    const TPlanePoint b = View().FromDevice({double(rect.right() + 1), double(rect.bottom() + 1)});
    TMapViewState view = View();
    // Min and max are needed because device Y grows downwards while map Y grows upwards, as the
    // panning code shows.
    view.FitTo({std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)}, 0);
    SetView(view);
}

// Views remembered for GoBack; the oldest go first.
constexpr std::size_t kViewHistory = 50;

// The first view ever shown is not pushed, since there is nothing before it to go back to. Each
// remembered view drops the forward list, and past 50 entries the oldest is erased.
void TMapCanvas::Remember() {
    if (FShownOnce) {
        FBack.push_back(View());
        if (FBack.size() > kViewHistory) FBack.erase(FBack.begin());
        FForward.clear();
    }
    FShownOnce = true;
}

// Shows the last view of `from` and keeps this one in `to`.
bool TMapCanvas::StepHistory(std::vector<TMapViewState>& from, std::vector<TMapViewState>& to) {
    if (from.empty()) return false;
    to.push_back(View());
    TMapViewState view = from.back();
    from.pop_back();
    view.Resize(std::max(1, width()), std::max(1, height()));
    SetView(view, TRemember::rmNo);
    return true;
}

bool TMapCanvas::GoBack() {
    return StepHistory(FBack, FForward);
}

bool TMapCanvas::GoForward() {
    return StepHistory(FForward, FBack);
}

// Units per pixel scale linearly with the denominator. Example: 2 units per pixel at 1:10000 gives
// 1 unit per pixel for 1:5000.
void TMapCanvas::SetScale(double denominator) {
    const TMapViewState& now = View();
    ShowAt(now.Centre(), now.UnitsPerPixel() * denominator / now.ScaleDenominator());
}

// The arrow keys move the view by a quarter of its width or height.
void TMapCanvas::PanByQuarter(int right, int up) {
    const TMapViewState& now = View();
    const double units = now.UnitsPerPixel();
    SetView(TMapViewState({now.Centre().X + right * now.Width() * units / 4,
                           now.Centre().Y + up * now.Height() * units / 4},
                          units, now.Width(), now.Height(), now.Dpi()));
}

void TMapCanvas::SetView(const TMapViewState& view, TRemember remember) {
    if (remember == TRemember::rmYes) Remember();
    // Every view change ends a kept fit; FitAll and resizeEvent set it again after calling here.
    FKeepFitted = false;
    View() = view;
    FDrawingStale = true;
    update();
    emit viewChanged();
    // The active editor is told whatever options it has.
    Notify(ActiveEditor(0), kenViewChanged);
}

// ---- Drawing ------------------------------------------------------------------------

void TMapCanvas::Repaint(bool mapChanged) {
    // A changed map also drops the cached selection image, since selected objects may have moved;
    // the base drawing restarts at the next paint.
    if (mapChanged) {
        FDrawingStale = true;
        FSelectionDrawing = QImage();
    }
    update();
}

void TMapCanvas::StartDrawing() {
    // The flag is cleared before any work, so a failure below does not start the drawing again on
    // every paint.
    FDrawingStale = false;
    TGisStore& store = Session().Store();
    // An index left for later is built by this connection: the drawer's only reads.
    try {
        store.BuildIndexes();
    } catch (const std::exception&) {
        // The drawing says what is wrong with the store.
    }
    // A single drawer is made on first use, with the store's path, and reused for every later
    // drawing.
    if (!FDrawer) {
        FDrawer = std::make_unique<TMapDrawer>(store.Path());
        connect(FDrawer.get(), &TMapDrawer::drawn, this, &TMapCanvas::Drawn);
    }
    FDrawer->Start({View(), Session().HiddenLayers});
}

void TMapCanvas::Drawn(std::uint64_t number, const QImage& image, const TMapViewState& view,
                       bool finished) {
    // Results of any request older than the newest are dropped, so a slow earlier drawing cannot
    // overwrite a newer one.
    if (number != FDrawer->Newest()) return;
    FDrawn = TDrawnMap{image, view, number};
    FDrawnWhole = finished;
    // Only a finished drawing becomes the backdrop that lies under later partial stages.
    if (finished) FBackdrop = FDrawn;
    update();
}

bool TMapCanvas::DrawingCurrent() const {
    // Current means not stale, finished, from the newest request, and made for exactly the view
    // now shown.
    return !FDrawingStale && FDrawn && FDrawnWhole && FDrawn->Number == FDrawer->Newest() &&
           SameView(FDrawn->View, View());
}

// Runs nested event loops until the drawing is current or the time runs out; each loop ends at the
// next drawn signal or at the time left. With a timeout of 0, drawing is started but no loop runs.
// Returns whether the drawing is current.
bool TMapCanvas::WaitForDrawing(int timeoutMs) {
    if (FDrawingStale) StartDrawing();
    QElapsedTimer clock;
    clock.start();
    while (!DrawingCurrent() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        connect(FDrawer.get(), &TMapDrawer::drawn, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::max<qint64>(0, timeoutMs - clock.elapsed()), &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
    return DrawingCurrent();
}

// Lays a drawing made for another view where its map lies in this one.
void TMapCanvas::DrawMoved(QPainter& painter, const TDrawnMap& drawn) {
    // Example: a drawing made at 2 units per pixel and shown at 1 is scaled by 2. Its corner goes
    // where the old view's device origin falls in the new view.
    const double scale = drawn.View.UnitsPerPixel() / View().UnitsPerPixel();
    const TPlanePoint corner = View().ToDevice(drawn.View.FromDevice({0, 0}));
    painter.drawImage(QRectF(corner.X, corner.Y, drawn.Image.width() * scale,
                             drawn.Image.height() * scale),
                      drawn.Image);
}

// The selection is drawn once for a view and kept until it, the view or the
// map changes: a repaint for the cursor or an editor does not read it again.
void TMapCanvas::DrawSelection(QPainter& painter) {
    const std::uint64_t version = Session().SelectionVersion();
    // The image is remade when none exists, the selection version moved, the view differs or the
    // widget was resized.
    if (FSelectionDrawing.isNull() || FSelectionVersion != version ||
        !SameView(FSelectionView, View()) || FSelectionDrawing.size() != size()) {
        FSelectionDrawing = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        FSelectionDrawing.fill(Qt::transparent);
        QPainter selection(&FSelectionDrawing);
        DrawSelectedObjects(selection);
        FSelectionVersion = version;
        FSelectionView = View();
    }
    painter.drawImage(0, 0, FSelectionDrawing);
}

void TMapCanvas::DrawSelectedObjects(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    // A selected object that no longer exists is skipped, not unselected.
    for (const TKey object : Session().View().Selection) {
        // An object of a hidden layer stays selected, unseen.
        if (!Session().Store().ObjectExists(object) ||
            Session().HiddenLayers.contains(Session().Store().ObjectLayer(object)))
            continue;
        for (const TStoredShape& shape : Session().Store().ObjectShapes(object)) {
            const TShapeGeometry g = ShapeGeometry(View(), shape);
            painter.fillPath(g.Fill, kSelectionFill);
            painter.strokePath(g.Outline, QPen(kSelectionLine, kSelectionLineWidth));
            // A single-vertex part has neither fill nor outline, so it is marked with a 6x6 square
            // around its point.
            for (const std::vector<QPointF>& part : g.Parts)
                if (part.size() == 1)
                    painter.fillRect(QRectF(part[0] - QPointF(3, 3), QSizeF(6, 6)),
                                     kSelectionLine);
        }
    }
}

// The editors' pen, brush and copy mode are reset on each call, so settings left from an earlier
// paint never carry over. FSurface is set only while `paint` runs, which is what lets PaintShape
// draw.
template <class F>
void TMapCanvas::WithSurface(QPainter& painter, F&& paint) {
    FSurface = &painter;
    FPen = {kpsSolid, 0, 0, 0};
    FCopyMode = kpmCopy;
    FBrush = {kbsClear, 0, 0, 0};
    paint();
    FSurface = nullptr;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TMapCanvas::paintEvent(QPaintEvent*) {
    // Composes everything into an off-screen frame, then copies it to the widget once. The order
    // of the steps below is their stacking order.
    if (FDrawingStale) StartDrawing();
    QImage frame(size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    {
        QPainter painter(&frame);
        // A stage lies over the last whole drawing until it is whole itself.
        if (FBackdrop && !FDrawnWhole) DrawMoved(painter, *FBackdrop);
        if (FDrawn) DrawMoved(painter, *FDrawn);
        DrawSelection(painter);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // A copy of the list, so the loop runs over a fixed set even if a call changes the
        // session's list.
        const std::vector<TComPtr<IM2Editor>> editors = Session().View().Editors;
        WithSurface(painter, [&] {
            for (const TComPtr<IM2Editor>& editor : editors)
                Check(editor->i_Paint());
        });
        if (!FDragging.isNull()) painter.drawImage(0, 0, FDragging);
        if (!FBand.isNull()) {
            painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
            painter.setBrush(QColor(0, 120, 215, 40));
            painter.drawRect(FBand);
        }
        DrawMeasurement(painter);
        DrawScaleBar(painter);
    }
    QPainter(this).drawImage(0, 0, frame);
}

void TMapCanvas::resizeEvent(QResizeEvent*) {
    // A kept fit is refitted without remembering, and the flag is set again after the SetView
    // inside Fit clears it.
    if (FKeepFitted) {
        Fit(TRemember::rmNo);
        FKeepFitted = true;
        return;
    }
    // Otherwise the present view is resized to the widget and nothing is remembered.
    TMapViewState view = View();
    view.Resize(std::max(1, width()), std::max(1, height()));
    SetView(view, TRemember::rmNo);
}

// These settings last until the next WithSurface resets them.
void TMapCanvas::SetPen(const TM2Pen& pen, std::int32_t copyMode) {
    FPen = pen;
    FCopyMode = copyMode;
}

void TMapCanvas::SetBrush(const TM2Brush& brush) {
    FBrush = brush;
}

void TMapCanvas::PaintShape(const TStoredShape& shape) {
    // Outside WithSurface there is no surface, so the shape is silently not drawn.
    if (!FSurface) return;
    const TShapeGeometry g = ShapeGeometry(View(), shape);
    FSurface->setCompositionMode(CompositionOf(FCopyMode));
    const TDeviceMetrics metrics{View().PixelsPerMillimetre(), View().ScaleDenominator()};
    PaintGdiPath(*FSurface, g.Fill, g.Outline, FPen, FBrush, metrics, true);
    FSurface->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---- Editors ------------------------------------------------------------------------

IM2Editor* TMapCanvas::ActiveEditor(std::int32_t option) {
    const std::vector<TComPtr<IM2Editor>>& editors = Session().View().Editors;
    if (editors.empty()) return nullptr;
    IM2Editor* editor = editors.back().Get();
    if (option == 0) return editor;
    std::int32_t options = 0;
    if (FAILED(editor->i_GetEditorOptions(&options))) return nullptr;
    return (options & option) ? editor : nullptr;
}

// The session's error text and source are read now, at the time of the failure, and captured by
// value for the queued signal.
void TMapCanvas::Check(HRESULT result) {
    if (SUCCEEDED(result)) return;
    const QString message = QString::fromStdString(Session().ErrorMessage());
    const QString source = QString::fromStdString(Session().ErrorSource());
    // Shown after the event that failed: a message box must not open inside
    // a paint.
    QMetaObject::invokeMethod(
        this, [this, message, source] { emit failed(message, source); }, Qt::QueuedConnection);
}

void TMapCanvas::Notify(IM2Editor* editor, std::int32_t what) {
    if (editor) Check(editor->i_Notification(what));
}

// The previous editor is told it is deactivated only if it is still in the list; one already
// removed gets no notice. Notify ignores null, so an empty list activates nothing.
void TMapCanvas::EditorsChanged() {
    IM2Editor* active = ActiveEditor(0);
    if (active != FActive) {
        const std::vector<TComPtr<IM2Editor>>& editors = Session().View().Editors;
        const bool stillThere =
            std::any_of(editors.begin(), editors.end(),
                        [&](const TComPtr<IM2Editor>& e) { return e.Get() == FActive; });
        if (FActive && stillThere) Notify(FActive, kenDeactivate);
        FActive = active;
        Notify(FActive, kenActivate);
    }
    FDragging = QImage();
    // The timer runs whenever some editor is active; Tick asks whether that editor wants timer
    // calls.
    if (FActive)
        FTimer.start();
    else
        FTimer.stop();
    update();
}

void TMapCanvas::Tick() {
    if (IM2Editor* editor = ActiveEditor(keoTimer)) Check(editor->i_Timer());
}

// A failure to read the options leaves them 0: no dragging.
void TMapCanvas::EditorMove(IM2Editor* editor, QMouseEvent* event) {
    const TPoint mouse = DevicePoint(event->position().toPoint());
    std::int32_t options = 0;
    editor->i_GetEditorOptions(&options);
    const bool dragging = options & keoDragging;
    // The old drag image is hidden and dropped before the move, then redrawn into a fresh
    // transparent image, but only if the editor is still active after the move.
    if (dragging) {
        Check(editor->i_HideDragging());
        FDragging = QImage();
    }
    Check(editor->i_MouseMove(ShiftOf(event->modifiers(), event->buttons()), mouse));
    if (dragging && ActiveEditor(0) == editor) {
        FDragging = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        FDragging.fill(Qt::transparent);
        QPainter painter(&FDragging);
        WithSurface(painter, [&] { Check(editor->i_ShowDragging(mouse)); });
    }
    update();
}

void TMapCanvas::EditorContextMenu(IM2Editor* editor, QPoint device, QPoint global) {
    TComPtr<IM2ContextMacroAttrsList> list;
    // A missing or failed list is reported as a generic failure.
    if (FAILED(editor->i_GetContextMacroList(list.Put(), DevicePoint(device))) || !list)
        return Check(E_FAIL);
    std::int32_t count = 0;
    Check(list->i_GetCount(&count));
    QMenu menu(this);
    for (std::int32_t i = 0; i < count; ++i) {
        TM2ContextMacroAttrs item{};
        if (FAILED(list->i_GetItem(i, &item))) return Check(E_FAIL);
        const QString text = QString::fromStdString(item.Path.Get().empty() ? item.Name.Get()
                                                                            : item.Path.Get());
        // An item with command 0 and the text "-" becomes a separator; the path is shown when
        // there is one, else the name.
        if (item.Command == 0 && text == "-") {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(text);
        // Only state 0 enables an item; the command travels in the action's data.
        action->setEnabled(item.State == 0);
        action->setData(item.Command);
    }
    if (menu.isEmpty()) return;
    QAction* chosen = FMessages.PopUp(menu, global);
    // The pop-up runs its own event loop, so the macro runs only if the same editor is still
    // active; the map is then repainted as changed.
    if (chosen && ActiveEditor(0) == editor) {
        Check(editor->i_ExecuteMacro(chosen->data().toInt(), 0));
        Repaint(true);
    }
}

// ---- Mouse and keys -------------------------------------------------------------------

void TMapCanvas::mousePressEvent(QMouseEvent* event) {
    setFocus();
    const QPoint at = event->position().toPoint();
    // The middle button always pans, before any editor sees the press.
    if (event->button() == Qt::MiddleButton) return StartPan(at);
    FEditorTookPress = false;
    if (IM2Editor* editor = ActiveEditor(keoMouse)) {
        // The flag is reset before the call and read after it: an editor that sets it takes the
        // press, and the tool ignores it.
        Session().View().HandlerStopped = false;
        Check(editor->i_MouseDown(ButtonOf(event->button()),
                                  ShiftOf(event->modifiers(), event->buttons()), DevicePoint(at)));
        FEditorTookPress = Session().View().HandlerStopped;
        update();
    }
    if (event->button() != Qt::LeftButton || FEditorTookPress) return;
    if (FTool == TTool::tlPan) return StartPan(at);
    // The press point is kept for a click or a band, finished on release.
    FLeftPress = at;
}

void TMapCanvas::StartPan(QPoint at) {
    FPanFrom = at;
    // The view at the press is remembered once here; the moves that follow use rmNo.
    FPanView = View();
    Remember();
    if (FTool == TTool::tlPan) setCursor(Qt::ClosedHandCursor);
}

void TMapCanvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit cursorLeft();
}

void TMapCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const TPlanePoint map = View().FromDevice({double(at.x()), double(at.y())});
    emit cursorMoved(map.X, map.Y);
    // The pan is computed from the view at the press, not added up move by move. Example: dragging
    // 10 pixels right at 2 units per pixel moves the centre 20 units left. The return skips
    // editors, measuring and the band while panning.
    if (FPanFrom) {
        const QPoint moved = at - *FPanFrom;
        const double units = FPanView.UnitsPerPixel();
        SetView(TMapViewState({FPanView.Centre().X - moved.x() * units,
                               FPanView.Centre().Y + moved.y() * units},
                              units, FPanView.Width(), FPanView.Height(), FPanView.Dpi()),
                TRemember::rmNo);
        return;
    }
    if (IM2Editor* editor = ActiveEditor(keoMouse)) EditorMove(editor, event);
    if (Measuring() && !FMeasureEnded) {
        FMeasureCursor = map;
        emit measured(MeasureText());
        update();
    }
    const bool bands = FTool == TTool::tlSelect || FTool == TTool::tlZoomRect;
    // A band appears only after the cursor has moved kClickPixels or more (Manhattan distance)
    // from the press; anything shorter stays a click.
    if (bands && FLeftPress && (at - *FLeftPress).manhattanLength() >= kClickPixels) {
        FBand = QRect(*FLeftPress, at).normalized();
        update();
    }
}

void TMapCanvas::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A pan ends only on the button that started it: middle, or left with the pan tool.
    if (FPanFrom && (event->button() == Qt::MiddleButton ||
                     (event->button() == Qt::LeftButton && FTool == TTool::tlPan))) {
        FPanFrom.reset();
        if (FTool == TTool::tlPan) setCursor(Qt::OpenHandCursor);
        return;
    }
    if (IM2Editor* editor = ActiveEditor(keoMouse)) {
        Check(editor->i_MouseUp(ButtonOf(event->button()),
                                ShiftOf(event->modifiers(), event->buttons()), DevicePoint(at)));
        if (event->button() == Qt::RightButton)
            EditorContextMenu(editor, at, event->globalPosition().toPoint());
        update();
    } else if (event->button() == Qt::RightButton && Measuring()) {
        EndMeasurement();
    }
    if (event->button() == Qt::LeftButton && FLeftPress) FinishLeftDrag(event);
}

void TMapCanvas::FinishLeftDrag(QMouseEvent* event) {
    // The press and band are cleared first, so every return below leaves no drag state.
    const QRect band = FBand;
    const QPoint press = *FLeftPress;
    FLeftPress.reset();
    FBand = QRect();
    update();
    const bool toggle = event->modifiers() & Qt::ShiftModifier;
    if (band.isNull()) {
        switch (FTool) {
        case TTool::tlSelect:
            return ClickSelect(press, toggle);
        case TTool::tlIdentify:
            // Identify also makes the hit object the only selection, and reports its key, or 0 on
            // a miss.
            ClickSelect(press, false);
            return emit objectIdentified(ObjectAt(press).value_or(0));
        case TTool::tlMeasureLength:
        case TTool::tlMeasureArea:
            return AddMeasurePoint(press);
        default:
            return;
        }
    }
    if (FTool == TTool::tlZoomRect) {
        ZoomToDevice(band);
        return;
    }
    // Shift adds the objects in the band to the selection; without it, everything outside the band
    // is unselected first. The selection is copied because Unselect changes it.
    const std::vector<TKey> inside = ObjectsInside(band);
    if (!toggle) {
        const std::unordered_set<TKey> keep(inside.begin(), inside.end());
        for (const TKey other : std::vector<TKey>(Session().View().Selection))
            if (!keep.contains(other)) Session().Unselect(other);
    }
    for (const TKey object : inside)
        Session().Select(object);
}

// Shift-click on empty space does nothing; a plain click leaves only the hit selected, and a miss
// clears the selection.
void TMapCanvas::ClickSelect(QPoint device, bool toggle) {
    const std::optional<TKey> hit = ObjectAt(device);
    if (toggle) {
        if (!hit) return;
        if (Session().IsSelected(*hit))
            Session().Unselect(*hit);
        else
            Session().Select(*hit);
        return;
    }
    for (const TKey other : std::vector<TKey>(Session().View().Selection))
        if (other != hit) Session().Unselect(other);
    if (hit) Session().Select(*hit);
}

void TMapCanvas::wheelEvent(QWheelEvent* event) {
    // A standard wheel notch is 120; high-resolution wheels give fractions. Two notches zoom by
    // the square of kWheelZoom; a purely horizontal scroll does nothing.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    ZoomAbout(std::pow(kWheelZoom, notches), event->position());
}

void TMapCanvas::keyPressEvent(QKeyEvent* event) {
    // With a keyboard editor active, every key goes to it and none to the view; Escape also
    // cancels the editor.
    if (IM2Editor* editor = ActiveEditor(keoKeyboard)) {
        if (const std::uint16_t key = VirtualKey(event->key()))
            Check(editor->i_KeyDown(key, ShiftOf(event->modifiers(), Qt::NoButton)));
        if (event->key() == Qt::Key_Escape) Check(editor->i_Cancel());
        update();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left: return PanByQuarter(-1, 0);
    case Qt::Key_Right: return PanByQuarter(1, 0);
    case Qt::Key_Up: return PanByQuarter(0, 1);
    case Qt::Key_Down: return PanByQuarter(0, -1);
    // Escape first clears a measurement; with no measurement it falls through to clear the press,
    // the band and the whole selection.
    case Qt::Key_Escape:
        if (!FMeasure.empty()) return ClearMeasurement();
        break;
    default: return QWidget::keyPressEvent(event);
    }
    FLeftPress.reset();
    FBand = QRect();
    Session().UnselectAll();
    update();
}

void TMapCanvas::keyReleaseEvent(QKeyEvent* event) {
    if (IM2Editor* editor = ActiveEditor(keoKeyboard)) {
        if (const std::uint16_t key = VirtualKey(event->key()))
            Check(editor->i_KeyUp(key, ShiftOf(event->modifiers(), Qt::NoButton)));
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// ---- Hit testing ------------------------------------------------------------------------

std::optional<TKey> TMapCanvas::ObjectAt(QPoint device) {
    // The pixel's centre is used, and the search box reaches kHitPixels in map units around it.
    const QPointF point(device.x() + 0.5, device.y() + 0.5);
    const double tolerance = kHitPixels * View().UnitsPerPixel();
    const TPlanePoint map = View().FromDevice({point.x(), point.y()});
    const TBounds around{map.X - tolerance, map.Y - tolerance, map.X + tolerance,
                         map.Y + tolerance};
    std::vector<TKey> layers = VisibleLayers();
    // The last layer drawn lies on top, and in it the last object.
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        std::vector<TKey> found = Session().Store().FindObjects(*layer, around, false);
        for (auto object = found.rbegin(); object != found.rend(); ++object)
            for (const TStoredShape& shape : Session().Store().ObjectShapes(*object))
                if (Hits(ShapeGeometry(View(), shape), point, kHitPixels)) return *object;
    }
    return std::nullopt;
}

std::vector<TKey> TMapCanvas::ObjectsInside(const QRect& device) {
    // As in ZoomToDevice, 1 is added to the inclusive right and bottom edges, and min/max absorb
    // the flipped Y axis.
    const TPlanePoint a = View().FromDevice({double(device.left()), double(device.top())});
    const TPlanePoint b =
        View().FromDevice({double(device.right() + 1), double(device.bottom() + 1)});
    const TBounds box{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X),
                      std::max(a.Y, b.Y)};
    std::vector<TKey> inside;
    for (const TKey layer : VisibleLayers())
        for (const TKey object : Session().Store().FindObjects(layer, box, true))
            inside.push_back(object);
    return inside;
}

// ---- Measuring ----------------------------------------------------------------------

bool TMapCanvas::Measuring() const {
    return FTool == TTool::tlMeasureLength || FTool == TTool::tlMeasureArea;
}

void TMapCanvas::AddMeasurePoint(QPoint device) {
    // A click after an ended measurement starts a new one.
    if (FMeasureEnded) ClearMeasurement();
    FMeasure.push_back(View().FromDevice({device.x() + 0.5, device.y() + 0.5}));
    emit measured(MeasureText());
    update();
}

void TMapCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt's default handler passes a double click on as a press; returning first keeps the second
    // click from adding a point, so the line ends at the first click.
    if (Measuring() && event->button() == Qt::LeftButton && !ActiveEditor(keoMouse))
        return EndMeasurement();
    QWidget::mouseDoubleClickEvent(event);
}

void TMapCanvas::EndMeasurement() {
    FMeasureEnded = true;
    FMeasureCursor.reset();
    emit measured(MeasureText());
    update();
}

void TMapCanvas::ClearMeasurement() {
    FMeasure.clear();
    FMeasureCursor.reset();
    FMeasureEnded = false;
    emit measured({});
    update();
}

// The points become one polyline shape; for area the shape is closed by a line. The area's
// absolute value is used because its sign follows the direction the points were clicked. Russian
// number formatting with two decimals gives, e.g., 1234,50.
QString TMapCanvas::MeasureText() const {
    const std::vector<TPlanePoint> points = MeasuredPoints(FMeasure, FMeasureCursor);
    if (points.empty()) return {};
    TStoredShape shape{0, {}};
    for (const TPlanePoint& p : points)
        shape.Commands.push_back(
            {shape.Commands.empty() ? TStoredCommandType::scMoveTo : TStoredCommandType::scLineTo,
             p.X, p.Y, 0});
    const QLocale russian(QLocale::Russian);
    const auto number = [&](double value) { return russian.toString(value, 'f', 2); };
    if (FTool == TTool::tlMeasureLength)
        return tr("Длина %1 м").arg(number(MeasureShapes({shape}).Length));
    shape.Commands.push_back({TStoredCommandType::scCloseByLine, 0, 0, 0});
    const TShapeMeasures measures = MeasureShapes({shape});
    return tr("Площадь %1 м², периметр %2 м")
        .arg(number(std::abs(measures.Area)), number(measures.Perimeter));
}

void TMapCanvas::DrawMeasurement(QPainter& painter) {
    const std::vector<TPlanePoint> points = MeasuredPoints(FMeasure, FMeasureCursor);
    if (points.empty()) return;
    QPolygonF line;
    for (const TPlanePoint& p : points) {
        const TPlanePoint d = View().ToDevice(p);
        line << QPointF(d.X, d.Y);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kMeasureColour, 2));
    // In area mode the polygon is closed and lightly filled; in length mode the line stays open.
    if (FTool == TTool::tlMeasureArea) {
        painter.setBrush(
            QColor(kMeasureColour.red(), kMeasureColour.green(), kMeasureColour.blue(), 50));
        painter.drawPolygon(line);
    } else {
        painter.drawPolyline(line);
    }
    painter.setBrush(kMeasureColour);
    for (const QPointF& vertex : line)
        painter.drawEllipse(vertex, 3, 3);
    const QString text = MeasureText();
    const QRectF box = painter.fontMetrics().boundingRect(text).adjusted(-4, -2, 4, 2);
    // The label sits 10 pixels right of and above the last point, on a translucent white box sized
    // from the font metrics.
    const QPointF at = line.back() + QPointF(10, -10);
    painter.fillRect(box.translated(at), QColor(255, 255, 255, 220));
    painter.setPen(Qt::black);
    painter.drawText(at, text);
}

// ---- Scale bar ----------------------------------------------------------------------

void TMapCanvas::DrawScaleBar(QPainter& painter) {
    // The bar is the longest round length that fits in kScaleBarPixels, measured in map units and
    // labelled as metres. For example, a limit of 730 units gives a 500 m bar; 1000 and over are
    // shown in kilometres.
    const double metres = RoundLength(kScaleBarPixels * View().UnitsPerPixel());
    const double pixels = metres / View().UnitsPerPixel();
    const QLocale russian(QLocale::Russian);
    const QString text = metres >= 1000 ? tr("%1 км").arg(russian.toString(metres / 1000))
                                        : tr("%1 м").arg(russian.toString(metres));
    const QPointF left(kScaleBarMargin, height() - kScaleBarMargin);
    const QPointF right = left + QPointF(pixels, 0);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double textWidth = painter.fontMetrics().horizontalAdvance(text);
    // The backing box reaches 22 pixels above the bar to take the label, and stretches right by
    // the text's width.
    painter.fillRect(QRectF(left - QPointF(4, 22), right + QPointF(4 + textWidth, 4)),
                     QColor(255, 255, 255, 190));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(left, right);
    painter.drawLine(left, left - QPointF(0, 6));
    painter.drawLine(right, right - QPointF(0, 6));
    painter.drawText(left + QPointF(0, -8), text);
}
