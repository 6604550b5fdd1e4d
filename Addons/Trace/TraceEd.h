#pragma once
// The tracing editor's engine: the trace a person clicks along the graph of
// zone boundaries, its undo, the contour it becomes, the zones added from
// map objects, the drawing parameters kept in the user profile, and the
// outlines painted over the map. No Qt and no windows: the map editor feeds
// it map points and paints what it answers.

#include "AddonLib/MObjEnum.h"
#include "Addons/Trace/TraceTGraph.h"
#include "Sdk/TerrimInterfaces.h"
#include "TmLib/Complex.h"

#include <functional>
#include <string>
#include <vector>

// ---- Drawing parameters -------------------------------------------------------------

// How a zone or the trace is drawn. Colours are Windows 0x00BBGGRR values,
// styles TM2PenStyle and TM2BrushStyle numbers, widths millimetres on the
// screen, and a scale the denominator at which the width holds (0: none).
struct TTraceFigure {
    std::int32_t PenStyle = kpsSolid;
    std::int32_t PenColor = 0;
    double PenWidth = 1;
    double PenForZoomScale = 0;
    std::int32_t BrushStyle = kbsSolid;
    std::int32_t BrushBackColor = 0xFFFFFF;
    std::int32_t BrushHatchColor = 0;
    // 0 opaque, 1 transparent, 2..10 translucent.
    std::int32_t BrushTransparency = 1;
};

struct TTraceSettings {
    TTraceFigure Zone{kpsSolid, 32768, 1, 0, kbsFDiagonal, 16777215, 32768, 1};
    TTraceFigure Trace{kpsSolid, 255, 1, 0, kbsBDiagonal, 16777215, 255, 1};
    double VertexSize = 0.002; // side of a vertex square
    double VertexSizeForZoomScale = 0;
    double VertexPenWidth = 0; // mm
    double VertexPenWidthForZoomScale = 0;
    std::int32_t VertexPenColor = 16711680;
    std::int32_t VertexBrushColor = 16777215;
};

// The profile keys are "Trace." followed by the setting's name; a key that is
// missing, or whose text is not a number, gives the default. The profile is
// editable by hand, so a transparency is taken into 0..10 and a style into
// its range.
TTraceSettings ReadTraceSettings(ITerrimUserProfile& profile);
void WriteTraceSettings(ITerrimUserProfile& profile, const TTraceSettings& settings);
// The text a real setting is stored as: the shortest that reads back exactly.
std::string TraceRealText(double value);

// The text under `key` in the user's profile; `deflt` when it is missing.
std::string ProfileText(ITerrimUserProfile& profile, const std::string& key,
                        const std::string& deflt);
void PutProfileText(ITerrimUserProfile& profile, const std::string& key, const std::string& text);

// ---- The trace ----------------------------------------------------------------------

// Whether a candidate point lies near enough to the click to be taken in its
// place (the editor measures it in pixels of the view).
using TSnapTest = std::function<bool(const TDPoint& candidate)>;

class TGullyTrace {
public:
    explicit TGullyTrace(TGConnectGraph& graph) : FGraph(&graph) {}

    // One click at map point m. The point taken is the graph vertex or earlier
    // trace point nearest to m when `nearEnough` accepts it, else m itself.
    // Along the zone (`along`) a vertex is joined to a previous vertex along
    // the shortest way on the graph, never back over the edge that reached
    // the previous point; anything else is joined by a straight line. A click
    // on the last point takes that point back. Raises "Нет точек" when the
    // graph has no points.
    void Click(const TDPoint& m, const TSnapTest& nearEnough, bool along);
    // Takes back the last point and the commands that reached it.
    void DeleteLastPoint();
    void DelAllPoints();

    int Count() const { return FElemList.Count(); }
    const TTMGullyElemList& Points() const { return FElemList; }
    // The traced commands: MoveTo the first point, then lines and arcs.
    const TContour& Commands() const { return FContourRes; }
    // The contour of the object to create, closed by a line when asked; the
    // trace itself never holds the close, so a failed creation leaves it
    // as it was.
    void BuildContour(TContour& result, bool close) const;

private:
    struct TCandidate {
        TDPoint Point;
        bool IsVertex = false; // of the graph, not an earlier trace point
    };
    TCandidate FindNearest(const TDPoint& m) const;
    void Join(const TTMGullyElem& from, TTMGullyElem& to, bool toIsVertex);
    void AddEdge(const TGConnectFull& edge);

    TGConnectGraph* FGraph; // the way search keeps its work in the graph
    TTMGullyElemList FElemList;
    TContour FContourRes;
};

// ---- Zones --------------------------------------------------------------------------

// Adds to the graph every geometry-defining contour of the objects: its buffer
// zone of |width| when width is not 0, else the contour itself.
class TTMContourEnumAdd : public TTMObjectShapeDefineGeometryEnum {
public:
    TTMContourEnumAdd(TM2IDsList ids, TM2CustomAddon* addOn, TGConnectGraph& graph, double width)
        : TTMObjectShapeDefineGeometryEnum(std::move(ids), addOn), FGraph(graph), FWidth(width) {}

protected:
    void DoWithOneContour(const TM2Contour& contour) override;

private:
    TGConnectGraph& FGraph;
    double FWidth;
};

// ---- What is painted ----------------------------------------------------------------

// A part as the host's automation contours hold it: each vertex carries the
// convexity of the edge that arrives at it.
struct TPaintVertex {
    double X = 0, Y = 0, Convexity = 0;
};
struct TPaintPart {
    std::vector<TPaintVertex> Vertices;
    bool Closed = false;
};

// The graph's edges in list order as closed parts: a part runs from an edge's
// start through the ends of the following edges until one comes back to it.
std::vector<TPaintPart> ZoneParts(const TGConnectGraph& graph);
// The traced commands as parts, each closed or open as `closed` says.
std::vector<TPaintPart> TraceParts(const TContour& commands, bool closed);
// The side of a vertex square in map units: the size divided by the zoom
// scale (pixels per map unit) when its scale is below 2, else the size times
// that scale.
double VertexSide(const TTraceSettings& settings, double zoomScale);
// A closed square of side `side` centred on each point.
std::vector<TPaintPart> VertexSquares(const std::vector<TDPoint>& points, double side);
