// The tracing editor's engine without windows: the drawing parameters in the
// host's user profile, the trace and its contour, and the outlines painted.

#include "Addons/Trace/TraceEd.h"
#include "Host/Model/tests/HostTestFixture.h"

namespace {

// Gives each test the host application's user profile, fetched after the host fixture is set up,
// so settings can be written and read back through one interface.
class TraceSettingsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_EQ(FManager.Query<ITerrimApplication>()->Get_UserProfile(FProfile.Put()), S_OK);
    }
    // Stores raw text under a key, as a hand-edited profile would hold it.
    void Put(const char* key, const char* text) { PutProfileText(*FProfile, key, text); }

    TComPtr<ITerrimUserProfile> FProfile;
};

TEST_F(TraceSettingsTest, MissingKeysGiveTheDefaults) {
    // With no keys in the profile, every field read falls back to its default, including the pen,
    // brush and hatch colours.
    const TTraceSettings s = ReadTraceSettings(*FProfile);
    EXPECT_EQ(s.Zone.PenStyle, kpsSolid);
    EXPECT_EQ(s.Zone.PenColor, 32768);
    EXPECT_EQ(s.Zone.PenWidth, 1);
    EXPECT_EQ(s.Zone.BrushStyle, kbsFDiagonal);
    EXPECT_EQ(s.Zone.BrushBackColor, 16777215);
    EXPECT_EQ(s.Zone.BrushTransparency, 1);
    EXPECT_EQ(s.Trace.PenColor, 255);
    EXPECT_EQ(s.Trace.BrushStyle, kbsBDiagonal);
    EXPECT_EQ(s.Trace.BrushHatchColor, 255);
    EXPECT_EQ(s.VertexSize, 0.002);
    EXPECT_EQ(s.VertexPenColor, 16711680);
    EXPECT_EQ(s.VertexBrushColor, 16777215);
}

// Checks both the text stored under each key and the round trip back. Doubles are written without
// trailing zeros, and a colour is written as its decimal value: 0x123456 becomes 1193046.
TEST_F(TraceSettingsTest, WrittenSettingsReadBackUnderTheirKeys) {
    TTraceSettings s;
    s.Zone.PenWidth = 0.35;
    s.Zone.PenForZoomScale = 2000;
    s.Trace.PenColor = 0x123456;
    s.Trace.BrushTransparency = 0;
    s.VertexSize = 1.5;
    s.VertexSizeForZoomScale = 500;
    WriteTraceSettings(*FProfile, s);
    EXPECT_EQ(ProfileText(*FProfile, "Trace.BufferZoneWidth", ""), "0.35");
    EXPECT_EQ(ProfileText(*FProfile, "Trace.BufferZonePenForZoomScale", ""), "2000");
    EXPECT_EQ(ProfileText(*FProfile, "Trace.TracePenColor", ""), "1193046");
    EXPECT_EQ(ProfileText(*FProfile, "Trace.VertexTraceSizeForZoomScale", ""), "500");
    const TTraceSettings r = ReadTraceSettings(*FProfile);
    EXPECT_EQ(r.Zone.PenWidth, 0.35);
    EXPECT_EQ(r.Zone.PenForZoomScale, 2000);
    EXPECT_EQ(r.Trace.PenColor, 0x123456);
    EXPECT_EQ(r.Trace.BrushTransparency, 0);
    EXPECT_EQ(r.VertexSize, 1.5);
    EXPECT_EQ(r.VertexSizeForZoomScale, 500);
}

// The profile is edited by hand: what it holds is taken into range, or left
// for the default, never handed on to the painting as it stands.
TEST_F(TraceSettingsTest, HandEditedValuesAreTakenIntoRange) {
    Put("Trace.TraceTransparency", "300");
    Put("Trace.BufferZoneTransparency", "-4");
    Put("Trace.TracePenStyle", "99");
    Put("Trace.TracePenColor", "красный");
    Put("Trace.BufferZoneHatchColor", "-1");
    Put("Trace.VertexTraceSize", "0,5");
    Put("Trace.TraceWidth", " 2.25 ");
    // Traced: transparency 300 is cut to the top of the range, 10, and -4 is raised to 0. Pen
    // style 99 becomes the clear pen. A colour that is not a number keeps its default of 255, and
    // a negative hatch colour becomes 0. A decimal comma reads as a point, and surrounding spaces
    // are dropped.
    const TTraceSettings s = ReadTraceSettings(*FProfile);
    EXPECT_EQ(s.Trace.BrushTransparency, 10);
    EXPECT_EQ(s.Zone.BrushTransparency, 0);
    EXPECT_EQ(s.Trace.PenStyle, kpsClear);
    EXPECT_EQ(s.Trace.PenColor, 255);
    EXPECT_EQ(s.Zone.BrushHatchColor, 0);
    EXPECT_EQ(s.VertexSize, 0.5);
    EXPECT_EQ(s.Trace.PenWidth, 2.25);
}

// A square with an arc for its last side, and a lone triangle.
void AddRings(TGConnectGraph& graph) {
    TContour square;
    square.AddMoveTo({0, 0});
    square.AddLineTo({0, 10});
    square.AddLineTo({10, 10});
    square.AddLineTo({10, 0});
    // The arc closes the square back at its start with convexity 0.25, so the ring has four
    // vertices, not five.
    square.AddArcTo({0, 0}, 0.25);
    graph.AddComplex(square);
    TContour triangle;
    triangle.AddMoveTo({20, 0});
    triangle.AddLineTo({25, 5});
    triangle.AddLineTo({30, 0});
    // Closed by a close-by-line command instead of a fourth point at (20, 0).
    triangle.AddCloseByLine();
    graph.AddComplex(triangle);
}

TEST(TraceEdTest, ZonePartsFollowTheEdgesRingByRing) {
    TGConnectGraph graph;
    AddRings(graph);
    // One paint part per ring, in the order the rings were added to the graph.
    const std::vector<TPaintPart> parts = ZoneParts(graph);
    ASSERT_EQ(parts.size(), 2u);
    ASSERT_EQ(parts[0].Vertices.size(), 4u);
    EXPECT_TRUE(parts[0].Closed);
    // The closing arc belongs to the first vertex, which it arrives at.
    EXPECT_EQ(parts[0].Vertices[0].Convexity, 0.25);
    EXPECT_EQ(parts[0].Vertices[2].X, 10);
    EXPECT_EQ(parts[0].Vertices[2].Y, 10);
    EXPECT_EQ(parts[1].Vertices.size(), 3u);
    EXPECT_EQ(parts[1].Vertices[0].X, 20);
}

TEST(TraceEdTest, TheObjectIsClosedOnACopyAndTheTraceKeepsNoClose) {
    TGConnectGraph graph;
    AddRings(graph);
    TGullyTrace trace(graph);
    const TSnapTest always = [](const TDPoint&) { return true; };
    // The snap test accepts every point, so the click near (0, 0) starts the trace at that corner
    // of the square.
    trace.Click({0.1, 0.1}, always, true);
    trace.Click({10, 10}, always, true);
    EXPECT_EQ(trace.Commands().GetCommandCount(), 3); // by (0, 10): the arc is longer
    TContour closed;
    // Asking for a closed contour adds the close-by-line command to the output copy only; the
    // trace's own command list is left at three.
    trace.BuildContour(closed, true);
    EXPECT_EQ(closed.GetCommandCount(), 4);
    EXPECT_EQ(closed.GetCom(3).CommandType, ctCloseByLine);
    EXPECT_EQ(trace.Commands().GetCommandCount(), 3);
    // Removing the last clicked point also drops the way that led to it, leaving only the starting
    // command.
    trace.DeleteLastPoint();
    EXPECT_EQ(trace.Commands().GetCommandCount(), 1);
}

TEST(TraceEdTest, AnEmptyGraphHasNoPoints) {
    TGConnectGraph graph;
    TGullyTrace trace(graph);
    // With no vertices in the graph to snap to, a click throws instead of starting a trace.
    EXPECT_THROW(trace.Click(
                     {0, 0}, [](const TDPoint&) { return true; }, true),
                 Exception);
}

TEST(TraceEdTest, VertexSquaresRunFromTheLowerLeftCornerUpFirst) {
    // A square of side 2 centred on (10, 20), so each corner lies one unit off in each direction.
    const std::vector<TPaintPart> squares = VertexSquares({{10, 20}}, 2);
    ASSERT_EQ(squares.size(), 1u);
    const std::vector<std::pair<double, double>> corners = {{9, 19}, {9, 21}, {11, 21}, {11, 19}};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        EXPECT_EQ(squares[0].Vertices[i].X, corners[i].first);
        EXPECT_EQ(squares[0].Vertices[i].Y, corners[i].second);
    }
    EXPECT_TRUE(squares[0].Closed);
}

TEST(TraceEdTest, TheVertexSideFollowsTheZoomBelowAScaleOfTwo) {
    struct TCase {
        double size, scale, zoom, side;
    };
    // Traced: below a scale of 2 the side is size divided by zoom (0.002 / 4 = 0.0005, 0.002 / 0.5
    // = 0.004). From a scale of 2 up, the side is size times scale and the zoom is ignored (0.002
    // × 2 = 0.004, 0.002 × 1000 = 2).
    for (const TCase& c : {TCase{0.002, 0, 4, 0.0005}, TCase{0.002, 1.9, 0.5, 0.004},
                           TCase{0.002, 2, 4, 0.004}, TCase{0.002, 1000, 4, 2}}) {
        TTraceSettings s;
        s.VertexSize = c.size;
        s.VertexSizeForZoomScale = c.scale;
        EXPECT_DOUBLE_EQ(VertexSide(s, c.zoom), c.side) << c.scale << " " << c.zoom;
    }
}

} // namespace
