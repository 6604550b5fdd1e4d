/*
 * Drives the labels place verb over a freshly built demonstration database and checks the
 * baselines it stores. SetUp creates the database, Place overlays each test's options on a fixed
 * default set to build the command line, and Labels reopens the database to read back every shape
 * drawn in the label style, which ExpectBaseline then compares point by point. The fault suite
 * reuses this fixture with an SQLite fault hook installed for the whole suite and reset after each
 * test. That lets one chosen COMMIT fail, so the printed count can be compared with what was
 * actually stored.
 */
#include "Host/Cli/tests/CliTestFixture.h"
#include "Host/Cli/tests/SqliteFaults.h"

#include "Addons/LabelPlacer/LabelPlacement.h"
#include "Host/Cli/CliHost.h"

#include <optional>

namespace {

// The demonstration map: a 10 x 10 grid of 100 m parcels 20 m apart, the
// first (O1) with its south-west corner, its first vertex, at (0, 0).
class LabelCommandsTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        FDb = (FFolder / "demo.tgis").string();
        // Every test starts from the demo database, and asserting here stops the test before any
        // label command runs against a missing file.
        ASSERT_EQ(Run({"db", "demo", FDb}), 0) << FErr.str();
    }
    // Places the labels with these options in place of the usual ones, or
    // beside them.
    int Place(const std::vector<std::vector<std::string>>& options) {
        // The defaults give a 1:2000 scale, 2 mm and 3 mm indents and a 20 mm baseline. An option
        // whose first word matches a default replaces it in place; otherwise it is appended. So
        // {"--scale", "500"} overrides the scale, while {"--keep-existing"} is added as a one-word
        // flag.
        std::vector<std::vector<std::string>> all = {{"--layer", "Участки"},
                                                     {"--base-style", "Граница участка"},
                                                     {"--label-style", "Подпись участка"},
                                                     {"--scale", "2000"},
                                                     {"--indent-x", "2"},
                                                     {"--indent-y", "3"},
                                                     {"--length", "20"}};
        for (const std::vector<std::string>& option : options) {
            // Matching is on the option name alone, so each option passed must begin with its
            // name.
            const auto same = std::find_if(all.begin(), all.end(),
                                           [&](const auto& o) { return o[0] == option[0]; });
            if (same != all.end())
                *same = option;
            else
                all.push_back(option);
        }
        // Options follow the database path in the order of the default list, with any added
        // options after them.
        std::vector<std::string> args{"labels", "place", FDb};
        for (const std::vector<std::string>& option : all)
            args.insert(args.end(), option.begin(), option.end());
        return Run(args);
    }
    // The labels stored: the baseline of each labelled parcel, by object.
    std::map<std::string, std::vector<TM2ContourCommand>> Labels() const {
        // A new host over the database file sees only what the verb wrote, not any state held
        // during the run.
        const TCliHost host(TGisStore::Open(FDb));
        const TM2ID layer = FindLayer(host, "Участки");
        // Holds the ID of the style named as the label style among the layer's styles.
        TM2ID label{};
        for (const TLayerStyle& style : LayerStyles(host.Db, layer))
            if (style.Name == "Подпись участка") label = style.ID;
        std::map<std::string, std::vector<TM2ContourCommand>> labels;
        // Only shapes in the label style count. An object gets a map entry only once it has such a
        // shape, so the map's size is the number of labelled objects.
        for (const TM2ID& object : LayerObjects(host, layer, std::nullopt)) {
            const TM2ShapeList shapes = host.Objects.GetObjectShapeList(object);
            for (std::int32_t i = 0; i < shapes.Count(); ++i) {
                if (!SameID(shapes.StyleIDs(i), label)) continue;
                std::vector<TM2ContourCommand>& commands = labels[object.Get()];
                const TM2Contour contour = shapes.Contours(i);
                // All commands of all label contours of an object are joined, so a single
                // two-point baseline yields exactly two commands.
                for (std::int32_t c = 0; c < contour.Count(); ++c)
                    commands.push_back(contour.GetCommand(c));
            }
        }
        return labels;
    }
    // Checks a baseline of exactly two commands, its start and end, within 1e-9. A size mismatch
    // returns before either command is indexed.
    static void ExpectBaseline(const std::vector<TM2ContourCommand>& commands, double x1, double y1,
                               double x2, double y2) {
        constexpr double kTolerance = 1e-9;
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_NEAR(commands[0].Arguments.Point.X, x1, kTolerance);
        EXPECT_NEAR(commands[0].Arguments.Point.Y, y1, kTolerance);
        EXPECT_NEAR(commands[1].Arguments.Point.X, x2, kTolerance);
        EXPECT_NEAR(commands[1].Arguments.Point.Y, y2, kTolerance);
    }

    std::string FDb;
};

TEST_F(LabelCommandsTest, LabelsEveryParcelThenRebuildsOrKeepsTheLabels) {
    // With no overrides, every one of the 100 parcels gets a new label.
    ASSERT_EQ(Place({}), 0) << FErr.str();
    ExpectOut({"100 objects labelled, 0 relabelled, 0 left alone"});
    EXPECT_EQ(FErr.str(), "");
    std::map<std::string, std::vector<TM2ContourCommand>> labels = Labels();
    ASSERT_EQ(labels.size(), 100u);
    // 2 mm, 3 mm and 20 mm at 1:2000: 4 m, 6 m and 40 m.
    ExpectBaseline(labels["O1"], 4, 6, 44, 6);
    // O2 starts 120 m east of O1 (a 100 m parcel plus a 20 m gap), so its baseline is O1's shifted
    // by 120 in x.
    ExpectBaseline(labels["O2"], 124, 6, 164, 6);

    // With --keep-existing, every already labelled parcel is left alone and its stored baseline is
    // unchanged.
    ASSERT_EQ(Place({{"--keep-existing"}}), 0) << FErr.str();
    ExpectOut({"0 objects labelled, 0 relabelled, 100 left alone"});
    ExpectBaseline(Labels()["O1"], 4, 6, 44, 6);

    // The two parcels of the south-west corner only, turned a quarter and
    // mirrored: (2, 3) mm become (−6, −4) m.
    ASSERT_EQ(Place({{"--bounds", "-10", "-10", "150", "50"}, {"--directions", "90", "0"}}), 0)
        << FErr.str();
    // The bounds (-10, -10) - (150, 50) reach only O1 and O2. Parcels outside them are not counted
    // even as left alone.
    ExpectOut({"0 objects labelled, 2 relabelled, 0 left alone"});
    labels = Labels();
    // The baseline now runs south from the turned indent, its 40 m length going from y -4 to y
    // -44.
    ExpectBaseline(labels["O1"], -6, -4, -6, -44);
    ExpectBaseline(labels["O2"], 114, -4, 114, -44);
    // O3 lies outside the bounds and keeps its first label at x 240 + 4.
    ExpectBaseline(labels["O3"], 244, 6, 284, 6);
}

TEST_F(LabelCommandsTest, ABadChoiceIsRefusedBeforeAnythingIsWritten) {
    const struct {
        std::vector<std::string> Option;
        const char* Says;
    } cases[] = {
        {{"--scale", "0"}, "Масштаб размеров не может быть равен 0"},
        {{"--label-style", "Граница участка"}, "has no text painter"},
        {{"--base-style", "Лес"}, "no style \"Лес\" in layer \"Участки\""},
        {{"--layer", "Дороги"}, "no layer \"Дороги\""},
        {{"--bounds", "5000", "5000", "6000", "6000"}, "no object of layer"},
        {{"--length", "x"}, "not a number"},
    };
    // Each bad option replaces one default or is added. It must fail with status 2, put an error
    // naming the problem on standard error, and print nothing to standard output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        EXPECT_EQ(Place({c.Option}), 2);
        EXPECT_NE(FErr.str().find(c.Says), std::string::npos) << FErr.str();
        EXPECT_EQ(FOut.str(), "");
    }
    // Naming only the layer is refused for lack of a base style.
    EXPECT_EQ(Run({"labels", "place", FDb, "--layer", "Участки"}), 2);
    EXPECT_NE(FErr.str().find("needs --base-style"), std::string::npos) << FErr.str();
    // None of the refused runs stored a label.
    EXPECT_TRUE(Labels().empty());
    // Help exits 0 and prints the usage line of place.
    EXPECT_EQ(Run({"labels", "--help"}), 0);
    ExpectOut({"terrim labels place DB --layer NAME|ID"});
}

// Installs the SQLite fault hook once for the suite. TearDown disarms it before the base teardown,
// so a fault set by one test cannot reach the next.
class LabelFaultsTest : public LabelCommandsTest {
protected:
    static void SetUpTestSuite() { SqliteFaults::Install(); }
    static void TearDownTestSuite() { SqliteFaults::Uninstall(); }
    void TearDown() override {
        SqliteFaults::Reset(0, 0);
        LabelCommandsTest::TearDown();
    }
};

// Each COMMIT of the run fails in turn: whatever the outcome, the count
// printed is the count of labels stored.
TEST_F(LabelFaultsTest, AFailedCommitIsNotCountedAsLabelled) {
    // Keeps an unlabelled copy of the demo database so each faulted run starts from the same
    // state.
    const std::string demo = FFolder / "blank.tgis";
    std::filesystem::copy_file(FDb, demo);
    // A fault-free run comes first, to learn how many COMMITs one placement makes.
    SqliteFaults::Reset(0, 0);
    ASSERT_EQ(Place({}), 0) << FErr.str();
    const int commits = SqliteFaults::GCommits;
    int failedRuns = 0;
    // Each pass arms the fault at one commit number, from 1 up to that count.
    for (int failing = 1; failing <= commits; ++failing) {
        SCOPED_TRACE("commit " + std::to_string(failing));
        // The WAL and shared-memory files are removed too, so the fresh copy is not opened
        // together with what the previous run left.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(FDb + suffix);
        std::filesystem::copy_file(demo, FDb);
        SqliteFaults::Reset(failing, 0);
        const int status = Place({});
        // Disarming before the read-back keeps the verification queries from being faulted.
        SqliteFaults::Reset(0, 0);
        const std::string out = FOut.str();
        const std::size_t at = out.find(" objects labelled");
        ASSERT_NE(at, std::string::npos) << out << FErr.str();
        // The number printed before " objects labelled" must equal the number of objects that
        // actually carry a label afterwards.
        EXPECT_EQ(std::stoul(out.substr(0, at)), Labels().size()) << out;
        // A run that failed must report that the batch of 100 objects was not saved.
        if (status != 0) {
            ++failedRuns;
            EXPECT_NE(FErr.str().find("пакет из 100 объектов не сохранён"), std::string::npos)
                << FErr.str();
        }
    }
    // At least one armed commit must have made the run fail; otherwise the loop checked nothing.
    EXPECT_GE(failedRuns, 1);
}

} // namespace
