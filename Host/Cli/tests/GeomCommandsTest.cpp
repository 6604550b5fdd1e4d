/*
 * Runs the CLI's geom verbs (union, intersection, difference, xor, buffer) on objects added to the
 * demonstration database, then reopens the store to check what was written. SetUp adds two
 * overlapping squares and a segment to layer 1 in style 1 and records the object count. Each test
 * compares the printed area with a closed form and the object count with that baseline. Exit 0
 * stores one object, 1 reports an empty result, and 2 refuses the arguments.
 */
#include "Host/Cli/tests/CliTestFixture.h"

#include "Host/Store/GisStore.h"

#include <cmath>
#include <numbers>
#include <regex>

namespace {

using C = TStoredCommandType;

// Traces the outline counter-clockwise with y pointing up. scCloseByLine carries zero coordinates
// and returns to the start point.
std::vector<TStoredCommand> Square(double x, double y, double side) {
    return {{C::scMoveTo, x, y, 0},
            {C::scLineTo, x + side, y, 0},
            {C::scLineTo, x + side, y + side, 0},
            {C::scLineTo, x, y + side, 0},
            {C::scCloseByLine, 0, 0, 0}};
}

// Two 10 x 10 squares overlapping in a 5 x 10 strip, and a segment of 10, in
// the demonstration's parcels layer (L1, style S1).
class GeomCommandsTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        FDb = (FFolder / "demo.tgis").string();
        ASSERT_EQ(Run({"db", "demo", FDb}), 0) << FErr.str();
        auto store = TGisStore::Open(FDb);
        const auto add = [&](std::vector<TStoredCommand> commands) {
            // The store key is formatted as a printed O-form ID, so tests pass it to --objects the
            // way a user would.
            return FormatId(TIdKind::ikObject, store->AddObject(1, {{1, std::move(commands)}}));
        };
        // Placing the shapes at x = 2000 keeps them apart from the demonstration objects; the
        // empty intersection with O1 in the second test depends on this.
        FLeft = add(Square(2000, 0, 10));
        FRight = add(Square(2005, 0, 10));
        FSegment = add({{C::scMoveTo, 2000, 50, 0}, {C::scLineTo, 2010, 50, 0}});
        // The baseline is taken after the three additions, so each stored result raises the count
        // by exactly one.
        FObjects = ObjectCount();
    }
    // A new store is opened on each call so the count reflects what the command committed.
    std::size_t ObjectCount() { return TGisStore::Open(FDb)->LayerObjects(1).size(); }
    double PrintedArea() {
        std::smatch m;
        const std::string out = FOut.str();
        // Returns −1 when no area is printed, which fails any EXPECT_NEAR against a positive area.
        if (!std::regex_search(out, m, std::regex("area ([0-9.]+)"))) return -1;
        return std::stod(m[1]);
    }
    TStoredShapes StoredShapesOf(const std::string& printedID) {
        return TGisStore::Open(FDb)->ObjectShapes(*ParseId(TIdKind::ikObject, printedID));
    }

    std::string FDb, FLeft, FRight, FSegment;
    std::size_t FObjects = 0;
};

// Each operation's area, by closed forms, and the new object it stores.
TEST_F(GeomCommandsTest, EachOperationStoresItsResultWithItsArea) {
    const std::string both = FLeft + "," + FRight;
    // Worked: the squares overlap in a 5 × 10 strip. Union is 100 + 100 − 50 = 150, intersection
    // 50, difference 100 − 50 = 50 and xor 150 − 50 = 100. A buffer of width 1 adds a band 1 wide
    // on each side plus a unit circle's worth of rounding: 10·2 + π for the segment and 100 + 4·10
    // + π for the square.
    const struct {
        std::vector<std::string> Args;
        double Area;
    } cases[] = {
        {{"geom", "union", FDb, "--objects", both}, 150},
        {{"geom", "intersection", FDb, "--objects", both}, 50},
        {{"geom", "difference", FDb, "--objects", both}, 50},
        {{"geom", "xor", FDb, "--objects", both}, 100},
        {{"geom", "buffer", FDb, "--objects", FSegment, "--width", "1"}, 20 + std::numbers::pi},
        {{"geom", "buffer", FDb, "--objects", FLeft, "--width", "1"}, 140 + std::numbers::pi},
    };
    std::size_t stored = FObjects;
    for (const auto& c : cases) {
        ASSERT_EQ(Run(c.Args), 0) << c.Args[1] << "\n" << FErr.str();
        EXPECT_NEAR(PrintedArea(), c.Area, 1e-5) << c.Args[1] << "\n" << FOut.str();
        std::smatch m;
        const std::string out = FOut.str();
        ASSERT_TRUE(std::regex_search(out, m, std::regex("stored as object (O[0-9]+) in style S1")))
            << out;
        EXPECT_EQ(ObjectCount(), ++stored);
        const TStoredShapes shapes = StoredShapesOf(m[1]);
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0].StyleKey, 1);
        // Only the buffers round ends and corners, so only their stored commands must contain
        // scArcTo or scCloseByArc; the set operations on squares stay straight.
        const bool arcs = std::any_of(shapes[0].Commands.begin(), shapes[0].Commands.end(),
                                      [](const TStoredCommand& c) {
                                          return c.Type == C::scArcTo || c.Type == C::scCloseByArc;
                                      });
        EXPECT_EQ(arcs, c.Args[1] == "buffer") << c.Args[1];
    }
}

// --dry-run stores nothing; an empty result stores nothing and says so;
// mistakes in the arguments cannot start.
TEST_F(GeomCommandsTest, DryRunsEmptyResultsAndMistakesStoreNothing) {
    // --dry-run still computes and prints the result, but the object count checked at the end
    // shows nothing was added.
    EXPECT_EQ(Run({"geom", "union", FDb, "--objects", FLeft, FRight, "--dry-run"}), 0);
    EXPECT_NE(FOut.str().find("not stored (--dry-run)"), std::string::npos) << FOut.str();
    // Exit 1 is reserved for a valid request whose result is empty, distinct from the 2 for
    // argument mistakes.
    EXPECT_EQ(Run({"geom", "intersection", FDb, "--objects", FLeft, "O1"}), 1);
    EXPECT_NE(FErr.str().find("the result is empty"), std::string::npos) << FErr.str();
    // Each set fails validation: a missing object, a layer ID where an object is expected, no
    // objects, a buffer without width, a zero width, a width that is not a number, and an unknown
    // style.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"geom", "union", FDb, "--objects", "O999999"},
             {"geom", "union", FDb, "--objects", "L1"},
             {"geom", "union", FDb},
             {"geom", "buffer", FDb, "--objects", FLeft},
             {"geom", "buffer", FDb, "--objects", FLeft, "--width", "0"},
             {"geom", "buffer", FDb, "--objects", FLeft, "--width", "wide"},
             {"geom", "union", FDb, "--objects", FLeft, "--style", "Нет такого"},
         })
        EXPECT_EQ(Run(args), 2) << args.back() << "\n" << FErr.str();
    EXPECT_EQ(ObjectCount(), FObjects);
}

} // namespace
