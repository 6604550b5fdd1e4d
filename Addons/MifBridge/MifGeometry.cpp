/*
 * Converts a parsed MIF object's geometry into the host's contour commands, passing every point
 * through the affine matrix as it is added. ConvertGeometry chooses a converter by object type and
 * casts the data to that type's structure. Arcs and ellipses become polylines of approxCount
 * segments per full turn; rounded rectangles keep true arcs as ArcTo with a convexity; a text
 * becomes the baseline of its first line. TextHeight and RoundedHeight give a text's line height
 * after the matrix and round it to three significant digits.
 */
#include "Addons/MifBridge/MifGeometry.h"

#include "Platform/Quoting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTurn = 2 * std::numbers::pi;
// Text heights that agree in this many significant digits share a style: the
// size then differs from the box by half a unit of the last digit at most.
constexpr int kTextHeightDigits = 3;

class TCommands {
public:
    // Only a reference to the matrix is kept, so the matrix must outlive the object; here both
    // live within ConvertGeometry.
    TCommands(const TAffineMatrix& matrix) : FMatrix(matrix) {}

    TDPoint Map(const TDPoint& p) const { return FMatrix.TransformPoint(p); }
    void MoveTo(const TDPoint& p) { Add(TM2ContourCommand::MoveTo(Point(p))); }
    void LineTo(const TDPoint& p) { Add(TM2ContourCommand::LineTo(Point(p))); }
    void ArcTo(const TDPoint& p, double convexity) {
        Add(TM2ContourCommand::ArcTo(Point(p), convexity));
    }
    void Close() { Add(TM2ContourCommand::CloseByLine()); }

    std::vector<TM2ContourCommand> Commands;

private:
    TM2Point Point(const TDPoint& p) const {
        const TDPoint q = Map(p);
        return {q.x, q.y};
    }
    void Add(const TM2ContourCommand& command) { Commands.push_back(command); }

    const TAffineMatrix& FMatrix;
};

struct TEllipse {
    TDPoint Center;
    double Rx = 0;
    double Ry = 0;

    // The box corners may come in either order, because the radii are half the absolute spans.
    explicit TEllipse(const TMifObjectTwoPointData& box)
        : Center((box.P1.x + box.P2.x) / 2, (box.P1.y + box.P2.y) / 2),
          Rx(std::abs(box.P2.x - box.P1.x) / 2), Ry(std::abs(box.P2.y - box.P1.y) / 2) {}
    TDPoint At(double t) const {
        return {Center.x + Rx * std::cos(t), Center.y + Ry * std::sin(t)};
    }
};

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// The angles come from the file: the start is brought into one turn and the
// sweep into (0, 2π], so the steps always advance and end.
void ConvertArc(const TMifObjectArcData& arc, TCommands& out, int n) {
    if (!std::isfinite(arc.StartAngle) || !std::isfinite(arc.EndAngle))
        throw Exception("Недопустимый угол дуги");
    const TEllipse e(arc);
    // Example: start 350° and end 10° give a sweep of -340°, then 20° after adding a turn. 0° and
    // 360° give 0 from fmod, but since the angles differ the sweep becomes a full turn. Equal
    // angles keep a sweep of 0, which yields a single-point line.
    const double start = std::fmod(Radians(arc.StartAngle), kTurn);
    double sweep = std::fmod(Radians(arc.EndAngle) - Radians(arc.StartAngle), kTurn);
    if (sweep < 0) sweep += kTurn;
    if (sweep == 0 && arc.EndAngle != arc.StartAngle) sweep = kTurn;
    const double end = start + sweep;
    // Intermediate points fall at whole steps of a full turn divided by n; the final LineTo lands
    // exactly on the end angle, so the last segment may be shorter than a step.
    const double step = kTurn / n;
    out.MoveTo(e.At(start));
    for (double t = start + step; t < end; t += step)
        out.LineTo(e.At(t));
    out.LineTo(e.At(end));
}

void ConvertEllipse(const TMifObjectEllipseData& box, TCommands& out, int n) {
    const TEllipse e(box);
    const double step = kTurn / n;
    // The outline starts at angle 0, the end of the horizontal radius, and Close returns to that
    // point.
    out.MoveTo(e.At(0));
    for (double t = step; t < kTurn; t += step)
        out.LineTo(e.At(t));
    out.Close();
}

void ConvertRect(const TMifObjectTwoPointData& r, TCommands& out) {
    out.MoveTo(r.P1);
    out.LineTo({r.P2.x, r.P1.y});
    out.LineTo(r.P2);
    out.LineTo({r.P1.x, r.P2.y});
    out.Close();
}

void ConvertRoundRect(const TMifObjectRoundRectData& rr, TCommands& out) {
    const double x1 = rr.P1.x, y1 = rr.P1.y, x2 = rr.P2.x, y2 = rr.P2.y;
    // The corner radius is half the smallest of width, height and rounding: a 10 by 6 box with
    // rounding 4 gives r = 2.
    const double r = std::min({x2 - x1, y2 - y1, rr.Rounding}) / 2;
    // The point at 45° on the first corner's arc sits r(1 − 1/√2) in from both sides. It serves
    // only to find, after mapping, which way that arc bends.
    const double inset = r - r / std::numbers::sqrt2;
    double c = 0;
    const bool computed = GetConvexity(out.Map({x1, y1 + r}), out.Map({x1 + inset, y1 + inset}),
                                       out.Map({x1 + r, y1}), c);
    // The sign GetConvexity reports for the first mapped corner is used for all four arcs, so a
    // mirroring matrix flips them together; when it cannot compute one, +0.5 is used.
    const double k = !computed || c > 0 ? 0.5 : -0.5;
    out.MoveTo({x1, y1 + r});
    out.ArcTo({x1 + r, y1}, k);
    out.LineTo({x2 - r, y1});
    out.ArcTo({x2, y1 + r}, k);
    out.LineTo({x2, y2 - r});
    out.ArcTo({x2 - r, y2}, k);
    out.LineTo({x1 + r, y2});
    out.ArcTo({x1, y2 - r}, k);
    out.Close();
}

void ConvertRegion(const TMifObjectRegionData& region, TCommands& out) {
    for (const TMIFSection& polygon : region.Sections) {
        if (polygon.empty()) continue;
        // Empty polygons are skipped, but a polygon with a single point raises.
        if (polygon.size() == 1) throw Exception("В полигоне только одна точка");
        out.MoveTo(polygon.front());
        for (std::size_t i = 1; i + 1 < polygon.size(); ++i)
            out.LineTo(polygon[i]);
        // A closing point that repeats the first is dropped, since Close joins back to the start
        // anyway.
        if (!polygon.back().IsEqual(polygon.front())) out.LineTo(polygon.back());
        out.Close();
    }
}

void ConvertPline(const TMifObjectPolylineData& pline, TCommands& out) {
    for (const TMIFSection& section : pline.Sections) {
        if (section.empty()) continue;
        out.MoveTo(section.front());
        for (std::size_t i = 1; i < section.size(); ++i)
            out.LineTo(section[i]);
    }
}

// Rotates the vector by angle a in radians, counter-clockwise in the usual axis orientation.
TDPoint Rotated(const TDPoint& v, double a) {
    return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)};
}

// A point of the text's box, (dx, dy) from its corner (x1, y2), turned about
// that corner by the text's angle.
TDPoint TextBoxPoint(const TMifObjectTextData& text, double dx, double dy) {
    // The angle is in degrees; a text without one is not rotated.
    const double a = text.HasAngle ? Radians(text.Angle) : 0;
    return DPointAdd({text.P1.x, text.P2.y}, Rotated({dx, dy}, a));
}

// The lines of a text: the parser gives its line breaks as CR, LF or CR LF.
int TextLineCount(const std::string& text) {
    // CR LF counts as one break, and a lone CR or LF as one each: "a\r\nb\rc" has 3 lines.
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    return lines;
}

// How far below the box's top the first line stands: the box holds every
// line, one under another, so each is its share of the box's height.
double FirstLineDown(const TMifObjectTextData& text) {
    // Measured from y2 toward y1. With P1.y = 10, P2.y = 40 and 3 lines, this gives −10, putting
    // the first baseline at y 30 before rotation.
    return (text.P1.y - text.P2.y) / TextLineCount(text.Text);
}

// The baseline of the first line: the host draws the further lines below it.
void ConvertText(const TMifObjectTextData& text, TCommands& out) {
    const double down = FirstLineDown(text);
    out.MoveTo(TextBoxPoint(text, 0, down));
    // The baseline spans the box's width from its left edge and is turned with the text.
    out.LineTo(TextBoxPoint(text, text.P2.x - text.P1.x, down));
}

} // namespace

int ParseApproxCount(const std::string& text) {
    int32_t n = 0;
    if (!TryStrToInt(TrimBlanks(text), n) || n < 1 || n > kMaxApproxCount)
        throw Exception("Число отрезков аппроксимации должно быть целым от 1 до " +
                        std::to_string(kMaxApproxCount) + ": " + QuotedText(text));
    return n;
}

std::vector<TM2ContourCommand> ConvertGeometry(TMIFObjectType type, const TMifObjectData& data,
                                               const TAffineMatrix& matrix, int approxCount) {
    // An out-of-range count is passed to ParseApproxCount only so that it raises its message.
    if (approxCount < 1 || approxCount > kMaxApproxCount)
        ParseApproxCount(std::to_string(approxCount));
    TCommands out(matrix);
    switch (type) {
    case motPoint:
        // A point is a single MoveTo; a multipoint gives one MoveTo per point.
        out.MoveTo(dynamic_cast<const TMifObjectPointData&>(data).Point);
        break;
    case motLine: {
        const auto& line = dynamic_cast<const TMifObjectLineData&>(data);
        out.MoveTo(line.P1);
        out.LineTo(line.P2);
        break;
    }
    case motPline:
        ConvertPline(dynamic_cast<const TMifObjectPolylineData&>(data), out);
        break;
    case motArc:
        ConvertArc(dynamic_cast<const TMifObjectArcData&>(data), out, approxCount);
        break;
    case motRect:
        ConvertRect(dynamic_cast<const TMifObjectTwoPointData&>(data), out);
        break;
    case motRoundRect:
        ConvertRoundRect(dynamic_cast<const TMifObjectRoundRectData&>(data), out);
        break;
    case motEllipse:
        ConvertEllipse(dynamic_cast<const TMifObjectEllipseData&>(data), out, approxCount);
        break;
    case motRegion:
        ConvertRegion(dynamic_cast<const TMifObjectRegionData&>(data), out);
        break;
    case motText:
        ConvertText(dynamic_cast<const TMifObjectTextData&>(data), out);
        break;
    case motMultipoint:
        for (const TDPoint& p : dynamic_cast<const TMifObjectMultipointData&>(data).Points)
            out.MoveTo(p);
        break;
    case motNone:
    case motCollection:
        // Neither type has geometry of its own, and both raise.
        throw Exception("'None' object is not supported");
    }
    return std::move(out.Commands);
}

// The distance between the mapped box corner and the mapped start of the first baseline: one
// line's height after the matrix's scaling.
double TextHeight(const TMifObjectTextData& text, const TAffineMatrix& matrix) {
    const TDPoint top = matrix.TransformPoint(TextBoxPoint(text, 0, 0));
    return top.DistanceFrom(matrix.TransformPoint(TextBoxPoint(text, 0, FirstLineDown(text))));
}

double RoundedHeight(double height) {
    // Zero, negative, NaN and infinite heights all give 0.
    if (!(height > 0) || !std::isfinite(height)) return 0;
    // The unit is the place of the third significant digit: 1234.5 has unit 10 and rounds to 1230,
    // and 0.04567 has unit 0.0001 and rounds to 0.0457.
    const double unit = std::pow(10.0, std::floor(std::log10(height)) - (kTextHeightDigits - 1));
    return std::round(height / unit) * unit;
}
