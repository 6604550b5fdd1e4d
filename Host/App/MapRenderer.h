#pragma once
// Draws the maps of a host session as a view state says: each map's visible
// layers in layer order, each object by the painters of its shapes' styles in
// painter order (simple pen-and-brush painters, text painters, symbol
// painters). Arcs are true circular arcs; parts inside parts are holes
// (odd-even fill). An object whose style has no painter is outlined with a
// thin black pen, so nothing imported is invisible.
//
// A layer or painter whose visible scale range (VisibleMin..VisibleMax, in
// either order; both 0 for every scale) leaves out the view's scale denominator
// draws nothing; so does a layer hidden in the project view.
//
// A text stands on the first point of its own shape and runs along the
// shape's first edge when it has one (the two-point baseline of a label or
// of an imported text), level otherwise. A text with line breaks (LF, CR or CR LF: the DXF import stores MTEXT's
// breaks as LF, the MIF import a text's "\n" as CR) is drawn line under line
// at the font's line spacing, its first line where a one-line text would be.
//
// Only objects whose bounds meet the view are read, one at a time: the memory
// a drawing takes does not grow with the size of the map.

#include "AddonLib/Graphics/GdiStyles.h"
#include "Host/Model/HostSession.h"

#include <QImage>
#include <QPainterPath>

#include <functional>
#include <map>
#include <vector>

class QPainter;

// A painter record made ready for one drawing: its font resolved at the
// view's scale (text painters; nothing when the text would be too small),
// with the font's descent and the distance between its lines in pixels.
struct TPreparedPainter {
    TM2PainterAttrs Attrs{};
    std::optional<QFont> Font;
    double FontDescent = 0;
    double FontLineSpacing = 0;
};

class TMapRenderer {
public:
    explicit TMapRenderer(THostSession& session) : FSession(session) {}

    // Draws the maps, in the given order, on a painter whose device is the
    // view's device. Raises the store's exceptions.
    void Draw(QPainter& painter, const TMapViewState& view, const std::vector<TKey>& maps);
    // A new image of the view's size: white, with the maps drawn.
    QImage Render(const TMapViewState& view, const std::vector<TKey>& maps);

    // Objects read from the store by the last drawing.
    std::int64_t ObjectsRead() const { return FObjectsRead; }

    // Asked after each object: a drawing stops, unfinished, when it answers
    // false (a background drawing that a newer view made stale).
    void SetKeepGoing(std::function<bool()> keepGoing) { FKeepGoing = std::move(keepGoing); }
    // False when the last drawing stopped before its end.
    bool Finished() const { return FFinished; }

private:
    const std::vector<TPreparedPainter>& PaintersOf(TKey style);
    bool DrawLayer(QPainter& painter, TKey layer);
    void DrawObject(QPainter& painter, TKey object, const TStoredShapes& shapes);
    void DrawText(QPainter& painter, const TPreparedPainter& text, TKey object,
                  const TStoredShape& shape);

    THostSession& FSession;
    TMapViewState FView;
    TDeviceMetrics FMetrics;
    std::map<TKey, std::vector<TPreparedPainter>> FPainters; // by style, for one drawing
    std::int64_t FObjectsRead = 0;
    std::function<bool()> FKeepGoing;
    bool FFinished = true;
};

// The device geometry of one shape as the renderer draws it: the closed parts
// to fill, every part to outline (odd-even fill; arcs as arcs), and the
// vertices of each part.
struct TShapeGeometry {
    QPainterPath Fill;
    QPainterPath Outline;
    std::vector<std::vector<QPointF>> Parts;
    std::vector<bool> Closed;
};
TShapeGeometry ShapeGeometry(const TMapViewState& view, const TStoredShape& shape);

// True when the scale denominator lies in the range (either order; both 0
// for every scale).
bool InScaleRange(double visibleMin, double visibleMax, double scaleDenominator);

// The painter records of a style in painter order, as the renderer reads them
// (the legend samples them too): a record of the wrong size is damaged and
// left out, and a style that is not there has none.
std::vector<TM2PainterAttrs> StylePainters(TGisStore& store, TKey style);
