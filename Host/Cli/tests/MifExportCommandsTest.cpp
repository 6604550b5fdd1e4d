// terrim mif export: pairs our import reads back, the scheme saved and run
// again, and usage errors before anything is written.

#include "Host/Cli/tests/CliTestFixture.h"
#include "Host/Store/ObjectCursor.h"

namespace {

namespace fs = std::filesystem;

class MifExportCommandsTest : public CliTest {
protected:
    // Each test gets a fresh demo database and an empty output folder. Written lists that folder's
    // file names sorted, so comparisons do not depend on directory order.
    void SetUp() override {
        CliTest::SetUp();
        FDemo = (FFolder / "demo.tgis").string();
        ASSERT_EQ(Run({"db", "demo", FDemo}), 0) << FErr.str();
        FOutDir = FFolder / "out";
        fs::create_directories(FOutDir);
    }
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(FOutDir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string FDemo;
    fs::path FOutDir;
};

// The demonstration parcels come back through the import with their extent:
// each as its region and, once labelled, its number's text.
TEST_F(MifExportCommandsTest, ParcelsComeBackThroughTheImport) {
    // Placing labels first is what doubles the objects the import finds below: 100 parcels are
    // exported, and 200 objects are read back.
    ASSERT_EQ(Run({"labels", "place", FDemo, "--layer", "Участки", "--base-style",
                   "Граница участка", "--label-style", "Подпись участка", "--scale", "2000",
                   "--indent-x", "2", "--indent-y", "2", "--length", "20"}),
              0)
        << FErr.str();
    ASSERT_EQ(Run({"mif", "export", FDemo, FOutDir.string(), "--layer", "Участки"}), 0)
        << FErr.str();
    // The file pair is named after the map and the layer, joined by a hyphen.
    ExpectOut({"Кадастровый план-Участки.mif: 100 objects as "});
    EXPECT_EQ(Written(), (std::vector<std::string>{"Кадастровый план-Участки.mid",
                                                   "Кадастровый план-Участки.mif"}));
    const std::string back = (FFolder / "back.tgis").string();
    ASSERT_EQ(Run({"db", "create", back}), 0);
    ASSERT_EQ(Run({"mif", "import", back, (FOutDir / "Кадастровый план-Участки.mif").string()}), 0)
        << FErr.str();
    const auto original = TGisStore::Open(FDemo);
    const auto imported = TGisStore::Open(back);
    const TKey layer = imported->Layers(imported->ProjectMaps().front()).front();
    EXPECT_EQ(imported->ObjectCount(layer), 200);
    // Each of the four extent coordinates of the original layer and the imported one must agree
    // within 0.2.
    const TBounds a = *original->LayerExtent(original->Layers(original->ProjectMaps().front())[0]);
    const TBounds b = *imported->LayerExtent(layer);
    for (const auto& [x, y] : {std::pair{a.X1, b.X1}, {a.Y1, b.Y1}, {a.X2, b.X2}, {a.Y2, b.Y2}})
        EXPECT_NEAR(x, y, 0.2);
}

// A scheme saved by one run names the same layers in the next.
TEST_F(MifExportCommandsTest, ASavedSchemeRunsAgain) {
    const std::string scheme = (FFolder / "scheme.xml").string();
    // The first run saves its settings as XML. The folder is then emptied, so the second run,
    // given only the scheme, must find the layer from it alone.
    ASSERT_EQ(Run({"mif", "export", FDemo, FOutDir.string(), "--layer", "Участки", "--approx",
                   "0.5", "--save-settings", scheme}),
              0)
        << FErr.str();
    fs::remove_all(FOutDir);
    fs::create_directories(FOutDir);
    ASSERT_EQ(Run({"mif", "export", FDemo, FOutDir.string(), "--settings", scheme}), 0)
        << FErr.str();
    EXPECT_EQ(Written().size(), 2u);
    std::ifstream in(scheme, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The --approx value must appear in the saved scheme as its arc-approximate-fault attribute.
    EXPECT_NE(text.find("arc-approximate-fault=\"0.5\""), std::string::npos) << text;
}

TEST_F(MifExportCommandsTest, BadChoicesEndBeforeAnythingIsWritten) {
    const struct {
        std::vector<std::string> Args;
        const char* Error;
    } cases[] = {
        {{"--layer", "Нет такого"}, "no layer \"Нет такого\""},
        {{"--selection", "4"}, "--selection"},
        {{"--approx", "0"}, "--approx"},
        {{"--map", "Нет"}, "no map \"Нет\""},
    };
    for (const auto& c : cases) {
        // Each bad option is appended after the database and folder. Status 2, the message and a
        // still-empty folder together show the run ended before writing.
        std::vector<std::string> args{"mif", "export", FDemo, FOutDir.string()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        EXPECT_EQ(Run(args), 2) << c.Error;
        EXPECT_NE(FErr.str().find(c.Error), std::string::npos) << FErr.str();
        EXPECT_TRUE(Written().empty());
    }
    // An output folder that does not exist is also a usage error.
    EXPECT_EQ(Run({"mif", "export", FDemo, (FFolder / "missing").string()}), 2);
}

} // namespace
