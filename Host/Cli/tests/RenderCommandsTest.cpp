/*
 * Checks the render verb on the demo database. It writes a PNG, by default 1024 by 768 and fitted
 * to the active map, or at the size, bounds, map and resolution asked. A failure exits non-zero
 * and leaves no file in the folder. Leftovers lists every file whose name does not start with the
 * database's name.
 */
#include "Host/Cli/tests/CliTestFixture.h"

#include <QImage>

namespace {

namespace fs = std::filesystem;

class RenderTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        FDatabase = (FFolder / "demo.tgis").string();
        FImage = (FFolder / "map.png").string();
        ASSERT_EQ(Run({"db", "demo", FDatabase}), 0) << FErr.str();
    }
    // Every file of the folder that is not the database.
    std::vector<std::string> Leftovers() {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(FFolder))
            if (!e.path().filename().string().starts_with("demo.tgis"))
                names.push_back(e.path().filename().string());
        return names;
    }

    std::string FDatabase, FImage;
};

TEST_F(RenderTest, DrawsTheActiveMapFittedOrTheBoundsAsked) {
    ASSERT_EQ(Run({"render", FDatabase, FImage}), 0) << FErr.str();
    ExpectOut({"Drew 300 objects"});
    QImage image(QString::fromStdString(FImage));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1024, 768));
    EXPECT_EQ(image.pixelColor(512, 384), QColor(Qt::white))
        << "the centre of the demonstration map is a street crossing";

    // The first parcel, (0, 0) - (100, 100), alone on a small image.
    ASSERT_EQ(Run({"render", FDatabase, FImage, "--size", "100x100", "--bounds", "-10", "-10",
                   "110", "110", "--map", "Кадастровый план", "--dpi", "120"}),
              0)
        << FErr.str();
    // Only three objects fall within the first parcel's bounds.
    ExpectOut({"Drew 3 objects"});
    image.load(QString::fromStdString(FImage));
    EXPECT_EQ(image.size(), QSize(100, 100));
    // Its west edge: x 0 is pixel (0 + 10) / 1.2.
    EXPECT_LT(image.pixelColor(8, 50).lightness(), 200);
    EXPECT_EQ(image.pixelColor(2, 50), QColor(Qt::white)) << "the street beside it";
}

TEST_F(RenderTest, FailuresLeaveNoFileBehind) {
    struct TCase {
        std::vector<std::string> Options;
        int Status;
        const char* Message;
    };
    // A path under folders that do not exist, so the image cannot be written.
    const std::string nowhere = (FFolder / "no" / "such" / "folder.png").string();
    const TCase cases[] = {
        {{"--map", "Нет такой"}, 1, "no map \"Нет такой\""},
        {{"--size", "0x100"}, 1, "1 to 16384"},
        {{"--size", "16385x10"}, 1, "1 to 16384"},
        {{"--size", "wide"}, 1, "WxH"},
        {{"--bounds", "0", "0", "0", "10"}, 1, "no area"},
        {{"--bounds", "0", "0", "10"}, 2, "four numbers"},
        {{"--colour", "red"}, 2, "unknown option --colour"},
    };
    // Bad option values exit 1, and malformed or unknown options exit 2. In each case the message
    // must name the problem.
    for (const TCase& c : cases) {
        std::vector<std::string> args{"render", FDatabase, FImage};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        EXPECT_EQ(Run(args), c.Status) << c.Message;
        EXPECT_NE(FErr.str().find(c.Message), std::string::npos) << FErr.str();
    }
    EXPECT_EQ(Run({"render", (FFolder / "missing.tgis").string(), FImage}), 2);
    EXPECT_EQ(Run({"render", FDatabase, nowhere}), 2);
    EXPECT_NE(FErr.str().find("cannot write"), std::string::npos) << FErr.str();
    EXPECT_EQ(Run({"render", FDatabase}), 2);
    // No failed run may leave an image or a partial file behind.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

} // namespace
