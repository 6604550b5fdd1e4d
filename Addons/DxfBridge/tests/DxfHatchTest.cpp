#include "Addons/DxfBridge/ACAD13.h"
#include "Addons/DxfBridge/tests/DxfTestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <numbers>
#include <sstream>

namespace {

constexpr double kPi = std::numbers::pi;

std::string Num(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string Point(int32_t base, const TDPoint& p) {
    return "|" + std::to_string(base + 10) + " " + Num(p.x) + "|" + std::to_string(base + 20) +
           " " + Num(p.y);
}

std::string Line(const TDPoint& from, const TDPoint& to) {
    return "|72 1" + Point(0, from) + Point(1, to);
}

// A circular (ratio 0) or elliptic edge with its angles in degrees as a
// drawing stores them.
std::string Arc(const TDPoint& center, double radius, double ratio, double start, double end,
                bool counterClockwise) {
    const std::string shape = ratio == 0 ? "|72 2" + Point(0, center) + "|40 " + Num(radius)
                                         : "|72 3" + Point(0, center) +
                                               Point(1, TDPoint(radius, 0)) + "|40 " + Num(ratio);
    return shape + "|50 " + Num(start) + "|51 " + Num(end) + "|73 " +
           (counterClockwise ? "1" : "0");
}

std::string FitSpline(std::initializer_list<TDPoint> fit) {
    std::string text = "|72 4|94 3|73 0|74 0|95 0|96 0|97 " + std::to_string(fit.size());
    for (const TDPoint& p : fit)
        text += Point(1, p);
    return text;
}

std::string EdgePath(std::initializer_list<std::string> edges) {
    std::string text = "|92 0|93 " + std::to_string(edges.size());
    for (const std::string& e : edges)
        text += e;
    return text + "|97 0";
}

// A polyline path of vertices with their bulges.
std::string PolylinePath(std::initializer_list<std::pair<TDPoint, double>> vertices) {
    std::string text = "|92 2|72 1|73 1|93 " + std::to_string(vertices.size());
    for (const auto& [p, bulge] : vertices)
        text += Point(0, p) + "|42 " + Num(bulge);
    return text + "|97 0";
}

std::string Hatch(std::initializer_list<std::string> paths, const std::string& extrusion = "") {
    std::string text =
        "0 HATCH|8 0|2 SOLID|70 1" + extrusion + "|91 " + std::to_string(paths.size());
    for (const std::string& p : paths)
        text += p;
    return text + "|75 1|76 1|98 0";
}

class TShapes : public TDxfImportClient {
public:
    void ObjectRead(TDxfReader&, TDxfImportObject& object) override {
        for (const TDxfImportShape& shape : object.Shapes) {
            auto& commands = Shapes.emplace_back();
            for (int i = 0; i < shape.Contour->GetCommandCount(); ++i)
                commands.push_back(shape.Contour->GetCom(i));
        }
    }
    std::vector<std::vector<TContourCommand>> Shapes;
};

// The one shape a drawing of one HATCH imports to, curves within 1e-9.
std::vector<TContourCommand> ImportHatch(const std::string& hatch) {
    std::istringstream stream(Dxf("0 SECTION|2 ENTITIES|" + hatch + "|0 ENDSEC|0 EOF"));
    TDxfReader reader(stream, 4096);
    TDxfFile file;
    file.Read(reader);
    reader.SeekGroup(file.EntitiesPosition());
    TShapes client;
    file.Import(reader, 0, client, "ENDSEC", nullptr, 1e-9);
    EXPECT_EQ(client.Shapes.size(), 1u);
    return client.Shapes.empty() ? std::vector<TContourCommand>{} : client.Shapes[0];
}

// The signed area of each part in order, positive when it runs clockwise.
std::vector<double> PartAreas(const std::vector<TContourCommand>& commands) {
    std::vector<double> areas;
    TContour part;
    for (size_t i = 0; i <= commands.size(); ++i) {
        if (i == commands.size() || commands[i].CommandType == ctMoveTo) {
            if (part.GetCommandCount() > 0) areas.push_back(part.GetSimpleSquare());
            part.Clear();
        }
        if (i < commands.size()) part.AddCommand(commands[i]);
    }
    return areas;
}

int StraightCommands(const std::vector<TContourCommand>& commands) {
    int count = 0;
    for (const TContourCommand& c : commands)
        count += c.CommandType == ctLineTo || c.CommandType == ctCloseByLine;
    return count;
}

// Edge paths whose edges come in any order and either way round are chained
// by their ends into rings without a bridging line; a path of several loops
// gives several rings; a ring inside another is a hole. Outer rings run
// clockwise (positive area) and come before their holes, which run the other
// way, also under a mirroring OCS. Straight commands are counted to show
// that no bridge was added (-1: curves drawn straight, not counted).
TEST(DxfHatch, EdgePathsAreChainedIntoRingsAndHoles) {
    const TDPoint a(0, 0), b(10, 0), c(0, 10);
    struct TCase {
        const char* Name;
        std::string Hatch;
        std::vector<double> Areas;
        int Straight;
    };
    const std::string triangle = EdgePath({Line(c, a), Line(c, b), Line(a, b)});
    const TCase cases[] = {
        {"triangle out of order", Hatch({triangle}), {50}, 3},
        {"triangle under a mirroring OCS", Hatch({triangle}, "|210 0|220 0|230 -1"), {50}, 3},
        {"two squares in one path",
         Hatch({EdgePath({Line({0, 0}, {1, 0}), Line({3, 0}, {5, 0}), Line({5, 2}, {5, 0}),
                          Line({1, 0}, {1, 1}), Line({0, 1}, {1, 1}), Line({5, 2}, {3, 2}),
                          Line({0, 1}, {0, 0}), Line({3, 2}, {3, 0})})}),
         {1, 4},
         8},
        {"a square and its hole in one path",
         Hatch({EdgePath({Line({3, 3}, {6, 3}), Line({6, 3}, {6, 6}), Line({6, 6}, {3, 6}),
                          Line({3, 6}, {3, 3}), Line({0, 0}, {10, 0}), Line({0, 10}, {10, 10}),
                          Line({10, 0}, {10, 10}), Line({0, 10}, {0, 0})})}),
         {100, -9},
         8},
        {"a round hole listed before its square",
         Hatch({PolylinePath({{{4, 5}, 1}, {{6, 5}, 1}}),
                PolylinePath({{{0, 0}, 0}, {{10, 0}, 0}, {{10, 10}, 0}, {{0, 10}, 0}})}),
         {100, -kPi},
         4},
        {"a clockwise elliptic edge listed against the ring",
         Hatch({EdgePath({Line({0, 0}, {10, 0}), Line({10, 0}, {10, 4}),
                          Arc({5, 4}, 5, 0.4, 180, 360, false), Line({0, 4}, {0, 0})})}),
         {40 + 5 * kPi},
         3},
        {"a clockwise circular edge listed against the ring",
         Hatch({EdgePath({Line({0, 0}, {10, 0}), Line({10, 0}, {10, 4}),
                          Arc({5, 4}, 5, 0, 180, 360, false), Line({0, 4}, {0, 0})})}),
         {40 + 12.5 * kPi},
         3},
        {"a spline listed against the ring",
         Hatch({EdgePath(
             {Line({0, 0}, {4, 0}), FitSpline({{0, 4}, {2, 2}, {4, 0}}), Line({0, 4}, {0, 0})})}),
         {8},
         -1},
        // Gaps wider than the tolerance are still bridged to the nearest end.
        {"a square with gaps at its corners",
         Hatch({EdgePath({Line({0, 0}, {9.99, 0}), Line({10, 10}, {0.01, 10}),
                          Line({10, 0}, {10, 9.99}), Line({0, 10}, {0, 0.01})})}),
         {100},
         8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TContourCommand> commands = ImportHatch(c.Hatch);
        const std::vector<double> areas = PartAreas(commands);
        EXPECT_EQ(areas.size(), c.Areas.size());
        for (size_t i = 0; i < std::min(areas.size(), c.Areas.size()); ++i)
            EXPECT_NEAR(areas[i], c.Areas[i], 1e-6) << i;
        if (c.Straight >= 0) {
            EXPECT_EQ(StraightCommands(commands), c.Straight);
        }
    }
}

} // namespace
