#pragma once
// The map view of the desktop window. The map is drawn in the background
// (TMapDrawer) and each repaint lays on the newest image the selection and
// what the view's editors paint, so an editor's overlay or a change of
// selection repaints without drawing the map again. While a new view is
// being drawn, the last whole drawing is shown moved and scaled to it, with
// the new drawing's stages over it as they come.
//
// The view state is the session's (TViewState::Shown): every zoom, pan, fit
// and resize changes it, so the add-ons' IM2MapView answers what is on the
// screen. The canvas is the session's TViewWindow while it lives.
//
// Mouse: the wheel zooms about the cursor, the middle button pans, and the
// left button works the tool: selection (a click: the topmost object under
// the cursor; Shift+click toggles; a rubber band: the objects inside it),
// zoom to the rectangle dragged, pan (for a mouse without a middle button),
// identify (the object clicked is selected and reported), or measure (each
// click adds a point, a double or right click ends the line; planar, map
// units). Esc ends a measurement, else clears the selection. The active
// editor (the newest) gets the mouse and the keys first, as its options say
// (keoMouse, keoKeyboard, ...); after an editor's click that called
// StopHandler the view does nothing of its own with that click.

#include "AddonLib/Graphics/GdiStyles.h"
#include "Host/Model/HostSession.h"
#include "Sdk/TerrimInterfaces.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class THostMessages;
class TMapDrawer;
class QPainter;

class TMapCanvas : public QWidget, public TViewWindow {
    Q_OBJECT
public:
    enum class TTool { tlSelect, tlZoomRect, tlPan, tlIdentify, tlMeasureLength, tlMeasureArea };
    // The scale bar is about this long, in pixels, and lies this far from
    // the view's bottom-left corner.
    static constexpr int kScaleBarPixels = 120;
    static constexpr int kScaleBarMargin = 12;

    // A click selects an object inside an area, or within this many pixels
    // of a line or a point.
    static constexpr double kHitPixels = 4;
    // A press that moves less than this many pixels is a click.
    static constexpr int kClickPixels = 3;
    // One wheel notch zooms by this factor.
    static constexpr double kWheelZoom = 1.25;

    TMapCanvas(std::shared_ptr<THostSession> session, THostMessages& messages,
               QWidget* parent = nullptr);
    ~TMapCanvas() override;

    TTool Tool() const { return FTool; }
    void SetTool(TTool tool);

    // Shows every object of the project's maps (the territory when there
    // are none), and keeps doing so when the view is resized until it is
    // zoomed or panned.
    void FitAll();
    // Fits the view to the layer's objects; false when it has none.
    bool ZoomToLayer(TKey layer);
    // Fits the view to the box (map units).
    void ZoomTo(const TBounds& box);
    // Centres the view on a map point at a number of map units per pixel.
    void ShowAt(TPlanePoint centre, double unitsPerPixel);
    // Shows the map at 1 : denominator about the view's centre.
    void SetScale(double denominator);
    // The views shown before and after this one, as a browser keeps pages;
    // false when there is none.
    bool GoBack();
    bool GoForward();
    // Zooms in (factor above 1) or out about a device point.
    void ZoomAbout(double factor, QPointF device);
    void ZoomToDevice(const QRect& rect);

    // Releases every editor (which destroys them): before the database closes.
    void ReleaseEditors();

    // Runs the event loop until the map of the view now shown is drawn whole;
    // false if it is not within `timeoutMs` (tests, and anything that reads
    // the pixels of the view).
    bool WaitForDrawing(int timeoutMs = 30000);

    // The topmost object of the visible layers under a device point, and the
    // objects of the visible layers lying wholly inside a device rectangle.
    std::optional<TKey> ObjectAt(QPoint device);
    std::vector<TKey> ObjectsInside(const QRect& device);

    // TViewWindow
    void Repaint(bool mapChanged) override;
    void EditorsChanged() override;
    void SetPen(const TM2Pen& pen, std::int32_t copyMode) override;
    void SetBrush(const TM2Brush& brush) override;
    void PaintShape(const TStoredShape& shape) override;

signals:
    void cursorMoved(double x, double y);
    // The cursor left the map: no map point is under it any more.
    void cursorLeft();
    void viewChanged();
    // A call to an editor failed; the host's error info at that moment.
    void failed(const QString& message, const QString& source);
    // The identify tool was clicked on an object (0: on none).
    void objectIdentified(TKey object);
    // The measurement so far, in words ("Длина 12,5 м"); empty when it is cleared.
    void measured(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    THostSession& Session() const { return *FSession; }
    TMapViewState& View() const { return FSession->View().Shown; }
    std::vector<TKey> VisibleLayers();
    // A view the person moved to is remembered for GoBack; one that only
    // follows the window's size, or each step of a drag, is not.
    enum class TRemember { rmYes, rmNo };
    void SetView(const TMapViewState& view, TRemember remember = TRemember::rmYes);
    void Remember();
    bool StepHistory(std::vector<TMapViewState>& from, std::vector<TMapViewState>& to);
    void PanByQuarter(int right, int up);
    void Fit(TRemember remember = TRemember::rmYes);
    // A drawing of the map and the view it was made for.
    struct TDrawnMap {
        QImage Image;
        TMapViewState View;
        std::uint64_t Number = 0; // of the drawing
    };
    void StartDrawing();
    void Drawn(std::uint64_t number, const QImage& image, const TMapViewState& view, bool finished);
    void DrawMoved(QPainter& painter, const TDrawnMap& drawn);
    bool DrawingCurrent() const;
    void DrawSelection(QPainter& painter);
    void DrawSelectedObjects(QPainter& painter);
    // Runs `paint` with the paint surface drawing on `painter`.
    template <class F>
    void WithSurface(QPainter& painter, F&& paint);
    IM2Editor* ActiveEditor(std::int32_t option);
    void Check(HRESULT result);
    void EditorMove(IM2Editor* editor, QMouseEvent* event);
    void EditorContextMenu(IM2Editor* editor, QPoint device, QPoint global);
    void FinishLeftDrag(QMouseEvent* event);
    void ClickSelect(QPoint device, bool toggle);
    void StartPan(QPoint at);
    bool Measuring() const;
    void AddMeasurePoint(QPoint device);
    void EndMeasurement();
    void ClearMeasurement();
    QString MeasureText() const;
    void DrawMeasurement(QPainter& painter);
    void DrawScaleBar(QPainter& painter);
    void Notify(IM2Editor* editor, std::int32_t what);
    void Tick();

    std::shared_ptr<THostSession> FSession;
    THostMessages& FMessages;
    TTool FTool = TTool::tlSelect;
    std::unique_ptr<TMapDrawer> FDrawer;
    bool FDrawingStale = true;
    std::optional<TDrawnMap> FDrawn; // the newest drawing's newest stage
    bool FDrawnWhole = false;
    std::optional<TDrawnMap> FBackdrop; // the last whole drawing
    QImage FSelectionDrawing;           // transparent but for the selection
    TMapViewState FSelectionView;
    std::uint64_t FSelectionVersion = 0;
    bool FKeepFitted = false;
    QImage FDragging; // what the active editor drew in i_ShowDragging
    QTimer FTimer;
    IM2Editor* FActive = nullptr; // compared only; the view's list holds it

    // Mouse gestures in progress.
    std::optional<QPoint> FLeftPress;
    bool FEditorTookPress = false;
    QRect FBand;
    std::optional<QPoint> FPanFrom;
    TMapViewState FPanView;
    std::vector<TPlanePoint> FMeasure;         // the points clicked, in map units
    std::optional<TPlanePoint> FMeasureCursor; // where the next point would go
    bool FMeasureEnded = false;
    std::vector<TMapViewState> FBack, FForward;
    bool FShownOnce = false; // the first view has nothing before it

    // The paint surface while editors paint.
    QPainter* FSurface = nullptr;
    TM2Pen FPen{};
    std::int32_t FCopyMode = 0;
    TM2Brush FBrush{};
};
