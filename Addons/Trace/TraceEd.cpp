/*
 * Implements the tracing engine declared in its header. Settings move between TTraceSettings and
 * the user profile through a reader that keeps the default for any missing or unparsable key and a
 * writer that stores every field as text. TGullyTrace keeps two records side by side: FElemList,
 * one element per accepted click, and FContourRes, the MoveTo, LineTo and ArcTo commands that
 * reach those points. Click appends to both, and DeleteLastPoint removes from both. The paint
 * helpers turn graph edges, commands and points into TPaintPart lists for the editor to draw.
 */
#include "Addons/Trace/TraceEd.h"

#include "Addons/Trace/ComplexAlg.h"
#include "Platform/ComVariant.h"
#include "Platform/Exceptions.h"
#include "TmLib/Parsers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// This is passed as the default to the profile, so an answer equal to it is read as a missing key.
constexpr const char* kMissing = "Error"; // what the profile answers for a missing key
constexpr const char* kPrefix = "Trace.";
constexpr std::int32_t kMaxTransparency = 10;
// Upper ends of the clamps applied to styles read from the profile; every lower end is 0.
constexpr std::int32_t kMaxPenStyle = kpsClear;
constexpr std::int32_t kMaxBrushStyle = kbsDiagCross;
// Below this a vertex scale is no scale: the size then follows the zoom.
constexpr double kLeastVertexScale = 2;

// ---- Settings -------------------------------------------------------------

class TSettingsReader {
public:
    explicit TSettingsReader(ITerrimUserProfile& profile) : FProfile(profile) {}

    // The value is left untouched when the text is empty or not an integer, so the caller's
    // default stays; a hand-edited transparency of 25 is stored as 10.
    void Int(const char* name, std::int32_t& value, std::int32_t low, std::int32_t high) {
        std::int32_t read = 0;
        if (TryStrToInt(Text(name), read)) value = std::clamp(read, low, high);
    }
    void Color(const char* name, std::int32_t& value) { Int(name, value, 0, 0xFFFFFF); }
    // No clamp here: any real that parses is taken, negative ones included.
    void Real(const char* name, double& value) {
        double read = 0;
        if (TryStrToRealAnySep(Text(name), read)) value = read;
    }
    // Each key is the prefix joined to a field name, except the width, whose name is given whole:
    // prefix Trace gives Trace.TracePenStyle once Text adds kPrefix, but the width is read from
    // Trace.TraceWidth.
    void Figure(const char* prefix, TTraceFigure& f, const char* widthName) {
        const std::string p = prefix;
        Int((p + "PenStyle").c_str(), f.PenStyle, 0, kMaxPenStyle);
        Color((p + "PenColor").c_str(), f.PenColor);
        Real(widthName, f.PenWidth);
        Real((p + "PenForZoomScale").c_str(), f.PenForZoomScale);
        Int((p + "BrushStyle").c_str(), f.BrushStyle, 0, kMaxBrushStyle);
        Color((p + "BackColor").c_str(), f.BrushBackColor);
        Color((p + "HatchColor").c_str(), f.BrushHatchColor);
        Int((p + "Transparency").c_str(), f.BrushTransparency, 0, kMaxTransparency);
    }

private:
    // A key whose stored text is exactly kMissing cannot be told apart from a missing key, so it
    // reads as empty and the default is kept.
    std::string Text(const char* name) {
        const std::string text = ProfileText(FProfile, kPrefix + std::string(name), kMissing);
        return text == kMissing ? std::string() : text;
    }

    ITerrimUserProfile& FProfile;
};

class TSettingsWriter {
public:
    explicit TSettingsWriter(ITerrimUserProfile& profile) : FProfile(profile) {}

    void Int(const std::string& name, std::int32_t value) { Put(name, std::to_string(value)); }
    void Real(const std::string& name, double value) { Put(name, TraceRealText(value)); }
    // Mirrors TSettingsReader::Figure key by key, so what is written here reads back into the same
    // fields; colours are stored as decimal integers.
    void Figure(const std::string& p, const TTraceFigure& f, const std::string& widthName) {
        Int(p + "PenStyle", f.PenStyle);
        Int(p + "PenColor", f.PenColor);
        Real(widthName, f.PenWidth);
        Real(p + "PenForZoomScale", f.PenForZoomScale);
        Int(p + "BrushStyle", f.BrushStyle);
        Int(p + "BackColor", f.BrushBackColor);
        Int(p + "HatchColor", f.BrushHatchColor);
        Int(p + "Transparency", f.BrushTransparency);
    }

private:
    void Put(const std::string& name, const std::string& text) {
        PutProfileText(FProfile, kPrefix + name, text);
    }

    ITerrimUserProfile& FProfile;
};

// ---- Painting ---------------------------------------------------------------

TPaintVertex VertexOf(const TDPoint& p, double convexity) {
    return {p.x, p.y, convexity};
}

// Lines carry convexity 0, so only arcs bend when painted.
double ConvexityOf(const TGConnectFull& edge) {
    return edge.ConnectType == gctArc ? edge.Arc.Convexity : 0;
}

} // namespace

TTraceSettings ReadTraceSettings(ITerrimUserProfile& profile) {
    TTraceSettings s;
    TSettingsReader r(profile);
    // The reader works over a default-constructed TTraceSettings, so each key that is not read
    // keeps the struct's default.
    r.Figure("BufferZone", s.Zone, "BufferZoneWidth");
    r.Figure("Trace", s.Trace, "TraceWidth");
    r.Real("VertexTraceSize", s.VertexSize);
    r.Real("VertexTraceSizeForZoomScale", s.VertexSizeForZoomScale);
    r.Real("VertexTraceWidth", s.VertexPenWidth);
    r.Real("VertexTracePenWidthForZoomScale", s.VertexPenWidthForZoomScale);
    r.Color("VertexTracePenColor", s.VertexPenColor);
    r.Color("VertexTraceBackColor", s.VertexBrushColor);
    return s;
}

void WriteTraceSettings(ITerrimUserProfile& profile, const TTraceSettings& s) {
    TSettingsWriter w(profile);
    w.Figure("BufferZone", s.Zone, "BufferZoneWidth");
    w.Figure("Trace", s.Trace, "TraceWidth");
    w.Real("VertexTraceSize", s.VertexSize);
    w.Real("VertexTraceSizeForZoomScale", s.VertexSizeForZoomScale);
    w.Real("VertexTraceWidth", s.VertexPenWidth);
    w.Real("VertexTracePenWidthForZoomScale", s.VertexPenWidthForZoomScale);
    w.Int("VertexTracePenColor", s.VertexPenColor);
    w.Int("VertexTraceBackColor", s.VertexBrushColor);
}

// std::to_chars with no format gives the shortest text that reads back to the same double, using
// '.' whatever the locale; 32 characters hold any double in that form.
std::string TraceRealText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string ProfileText(ITerrimUserProfile& profile, const std::string& key,
                        const std::string& deflt) {
    TBStr text;
    CheckEResult(profile.Get(kprUser, 0, key.c_str(), deflt.c_str(), text.Put()));
    return text.Str();
}

void PutProfileText(ITerrimUserProfile& profile, const std::string& key, const std::string& text) {
    CheckEResult(profile.Put(kprUser, 0, key.c_str(), text.c_str()));
}

// ---- The trace --------------------------------------------------------------------

TGullyTrace::TCandidate TGullyTrace::FindNearest(const TDPoint& m) const {
    // Squared distances are enough, since only their order matters. Graph vertices are scanned
    // first, and an earlier trace point replaces the best only when strictly nearer, so on a tie
    // the vertex wins and IsVertex stays true.
    const TTDPointList& points = FGraph->ptList;
    if (points.Count() == 0) throw Exception("Нет точек");
    const auto distance2 = [&](const TDPoint& p) {
        return (p.x - m.x) * (p.x - m.x) + (p.y - m.y) * (p.y - m.y);
    };
    TCandidate best{points[0], true};
    double bestDistance = distance2(best.Point);
    for (int i = 1; i < points.Count(); ++i)
        if (const double d = distance2(points[i]); d < bestDistance) {
            best.Point = points[i];
            bestDistance = d;
        }
    for (int i = 0; i < FElemList.Count(); ++i)
        if (const double d = distance2(FElemList[i].Point); d < bestDistance) {
            best = {FElemList[i].Point, false};
            bestDistance = d;
        }
    return best;
}

void TGullyTrace::Click(const TDPoint& m, const TSnapTest& nearEnough, bool along) {
    const TCandidate candidate = FindNearest(m);
    // When nearEnough rejects the candidate, the raw click point is used instead; it can never
    // count as a vertex.
    const bool snapped = nearEnough(candidate.Point);
    TTMGullyElem p{snapped ? candidate.Point : m, -1, -1};
    if (FElemList.Count() == 0) {
        FContourRes.AddMoveTo(p.Point);
    } else {
        const TTMGullyElem q = FElemList[FElemList.Count() - 1];
        // Clicking the last point again undoes it instead of adding a zero-length step.
        if (p.Point.IsEqual(q.Point)) {
            DeleteLastPoint();
            return;
        }
        // The graph way is tried only along the zone and only when the click snapped to a graph
        // vertex; every other case makes Join draw a straight line.
        Join(q, p, along && snapped && candidate.IsVertex);
    }
    FElemList.Add(p);
}

// The start must be a graph vertex too: an earlier point that did not snap gives from -1 and so a
// straight line. On success each edge of the way becomes a command, and p records the way's final
// edge, which the next click will exclude.
void TGullyTrace::Join(const TTMGullyElem& q, TTMGullyElem& p, bool pIsVertex) {
    const int from = FGraph->ptList.IndexOf(q.Point);
    const int to = pIsVertex ? FGraph->ptList.IndexOf(p.Point) : -1;
    int lastEdge = -1;
    // A fresh element's LastEdge of -1 excludes nothing, since no edge index is negative; a failed
    // search also falls back to a line.
    if (from < 0 || to < 0 || !FGraph->GetSmallestWay(from, to, lastEdge, q.LastEdge)) {
        FContourRes.AddLineTo(p.Point);
        return;
    }
    // Way reads the aEdge and aDirect entries that GetSmallestWay has just left in the graph, so
    // it must follow that call with the same from and to.
    const std::vector<TGConnectFull> way = FGraph->Way(from, to);
    for (const TGConnectFull& edge : way)
        AddEdge(edge);
    p.LastEdge = lastEdge;
    // Which of several edges between the two points the way took.
    if (way.size() == 1 && FGraph->GetNumEdgesIndex(from, to) > 1) p.Edge = lastEdge;
}

void TGullyTrace::AddEdge(const TGConnectFull& edge) {
    if (edge.ConnectType == gctArc)
        FContourRes.AddArcTo(edge.Pt2, edge.Arc.Convexity);
    else
        FContourRes.AddLineTo(edge.Pt2);
}

// Commands are removed from the end until the last one left ends at the previous trace point, so a
// way of several edges is undone in one step. With a single point the only command is its MoveTo,
// so everything is cleared.
void TGullyTrace::DeleteLastPoint() {
    const int count = FElemList.Count();
    if (count == 0) return;
    if (count == 1) {
        FContourRes.Clear();
    } else {
        const TDPoint previous = FElemList[count - 2].Point;
        const auto lastPoint = [&] {
            const int n = FContourRes.GetCommandCount();
            // Only MoveTo, LineTo and ArcTo carry a point; a command of any other type stops the
            // removal with an exception.
            const TContourCommand c = n > 0 ? FContourRes.GetCom(n - 1) : TContourCommand{};
            if (c.CommandType != ctMoveTo && c.CommandType != ctLineTo && c.CommandType != ctArcTo)
                throw Exception("GetPointInCommand: there is no Point");
            return c.Point;
        };
        do
            FContourRes.DeleteCommand(FContourRes.GetCommandCount() - 1);
        while (!lastPoint().IsEqual(previous));
    }
    FElemList.Delete(count - 1);
}

void TGullyTrace::DelAllPoints() {
    FElemList.Clear();
    FContourRes.Clear();
}

void TGullyTrace::BuildContour(TContour& result, bool close) const {
    result.Assign(&FContourRes);
    if (close) result.AddCloseByLine();
}

// ---- Zones ----------------------------------------------------------------------------

void TTMContourEnumAdd::DoWithOneContour(const TM2Contour& contour) {
    TContour source;
    ConvertFromIM2ContourToTContour(&contour.Ole(), source);
    // Width 0 adds the contour's own edges. Otherwise the buffer zone of the absolute width is
    // built and its edges are added, so a negative width acts like a positive one.
    if (FWidth == 0) {
        FGraph.AddComplex(source);
        return;
    }
    TContour zone;
    Complex_BufferZone(source, zone, std::fabs(FWidth));
    FGraph.AddComplex(zone);
}

// ---- What is painted -------------------------------------------------------------------

std::vector<TPaintPart> ZoneParts(const TGConnectGraph& graph) {
    // Walks cbList in order. A part opens at an edge's start, each edge's end is appended with
    // that edge's convexity, and the part closes when an end equals its first vertex. The closing
    // edge's convexity is then moved to the first vertex, because each vertex carries the
    // convexity of the edge arriving at it. For example, edges A→B, B→C, C→A give one part A, B,
    // C, with A holding the convexity of C→A.
    std::vector<TPaintPart> parts;
    bool open = false;
    for (int i = 0; i < graph.cbList.Count(); ++i) {
        const TGConnectFull edge = graph.MakeGConnectFull(graph.cbList[i]);
        if (!open) {
            parts.push_back({{VertexOf(edge.Pt1, 0)}, true});
            open = true;
        }
        TPaintPart& part = parts.back();
        const TPaintVertex& first = part.Vertices.front();
        if (edge.Pt2.x == first.X && edge.Pt2.y == first.Y) {
            part.Vertices.front().Convexity = ConvexityOf(edge);
            open = false;
        } else {
            part.Vertices.push_back(VertexOf(edge.Pt2, ConvexityOf(edge)));
        }
    }
    return parts;
}

// Each MoveTo starts a new part; lines and arcs extend the latest part, with an arc's convexity on
// its end vertex. Commands before any MoveTo, and commands of other types, are dropped.
std::vector<TPaintPart> TraceParts(const TContour& commands, bool closed) {
    std::vector<TPaintPart> parts;
    for (int i = 0; i < commands.GetCommandCount(); ++i) {
        const TContourCommand c = commands.GetCom(i);
        switch (c.CommandType) {
        case ctMoveTo:
            parts.push_back({{VertexOf(c.Point, 0)}, closed});
            break;
        case ctLineTo:
        case ctArcTo:
            if (!parts.empty())
                parts.back().Vertices.push_back(
                    VertexOf(c.Point, c.CommandType == ctArcTo ? c.Convexity : 0));
            break;
        default:
            break;
        }
    }
    return parts;
}

// For example, size 0.002 with scale 0 and zoom 500 gives 0.002/500 = 0.000004 map units, while a
// scale of 1000 gives 2. A zoom of 0 or below gives a side of 0 when the size follows the zoom.
double VertexSide(const TTraceSettings& settings, double zoomScale) {
    if (settings.VertexSizeForZoomScale < kLeastVertexScale)
        return zoomScale > 0 ? settings.VertexSize / zoomScale : 0;
    return settings.VertexSizeForZoomScale * settings.VertexSize;
}

// One closed part per point, with straight sides (convexity 0) running from the corner at minus
// half the side in both x and y.
std::vector<TPaintPart> VertexSquares(const std::vector<TDPoint>& points, double side) {
    std::vector<TPaintPart> parts;
    parts.reserve(points.size());
    const double h = side / 2;
    for (const TDPoint& p : points)
        parts.push_back({{{p.x - h, p.y - h, 0},
                          {p.x - h, p.y + h, 0},
                          {p.x + h, p.y + h, 0},
                          {p.x + h, p.y - h, 0}},
                         true});
    return parts;
}
