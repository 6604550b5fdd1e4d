// terrim dxf export: drawings our reader reads back, layer names as the
// dialog makes them, text heights that survive a round trip, extents of
// what was written, and no file left by a failure.

#include "Addons/DxfBridge/DxfExport.h"
#include "Host/Cli/tests/CliTestFixture.h"
#include "Host/Model/AddOnManager.h"
#include "Host/Store/ObjectCursor.h"
#include "Platform/CodePages.h"
#include "Sdk/M2Constants.h"

#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using T = TStoredCommandType;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return AnsiToUtf8(std::string((std::istreambuf_iterator<char>(in)), {}));
}

// The value lines after each occurrence of a group code line (" 40").
std::vector<std::string> Values(const std::string& dxf, const std::string& code) {
    std::vector<std::string> values;
    const std::string key = code + "\r\n";
    for (std::size_t at = dxf.find("\r\n" + key); at != std::string::npos;
         at = dxf.find("\r\n" + key, at + 1)) {
        const std::size_t start = at + 2 + key.size();
        values.push_back(dxf.substr(start, dxf.find("\r\n", start) - start));
    }
    return values;
}

TEST(DxfExportNames, LayerNamesAreFormattedAndSubstituted) {
    const struct {
        std::string Format, Map, Layer;
        int Limit;
        std::string Name;
    } cases[] = {
        {"%m-%l", "План", "Дороги", 31, "План-Дороги"},
        {"%l", "", "A  B", 31, "AB"},
        {"%l", "", "   ", 31, "_"},
        {"%l", "", "  ", 31, "_"},
        {"%%", "", "", 31, "_"},
        {"%M/%L%", "Карта", "Слой", 31, "Карта_Слой"},
        {"%l", "", "Очень длинное имя слоя", 5, "Очень"},
        {"%l", "", "Очень длинное имя слоя", 0, "Очень_длинное_имя_слоя"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DxfSubstituteName(DxfFormatLayerName(c.Format, c.Map, c.Layer),
                                    kDxfDefaultSubstitution, '_', c.Limit),
                  c.Name)
            << c.Format << " " << c.Layer;
}

class DxfExportTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        FDemo = (FFolder / "demo.tgis").string();
        ASSERT_EQ(Run({"db", "demo", FDemo}), 0) << FErr.str();
    }
    std::string FDemo;
};

// The demonstration parcels, written as blocks with their values and read
// back by our import: the same objects, places and values.
TEST_F(DxfExportTest, BlocksWithAttributesComeBackThroughTheImport) {
    const std::string dxf = (FFolder / "план.dxf").string();
    ASSERT_EQ(Run({"dxf", "export", FDemo, dxf, "--attributes", "--layer", "Участки"}), 0)
        << FErr.str();
    ExpectOut({"Exported 100 objects as 200 entities of 1 layers"});
    const std::string text = FileText(dxf);
    EXPECT_NE(text.find("Кадастровый_план-Участки"), std::string::npos);
    EXPECT_EQ(Values(text, " 0").back(), "EOF");

    const std::string back = (FFolder / "back.tgis").string();
    ASSERT_EQ(Run({"db", "create", back}), 0);
    ASSERT_EQ(Run({"dxf", "import", back, dxf}), 0) << FErr.str();
    const auto original = TGisStore::Open(FDemo);
    const auto imported = TGisStore::Open(back);
    const TKey layer = imported->Layers(imported->ProjectMaps().front()).front();
    EXPECT_EQ(imported->ObjectCount(layer), 100);
    const TBounds a = *original->LayerExtent(original->Layers(original->ProjectMaps().front())[0]);
    const TBounds b = *imported->LayerExtent(layer);
    for (const auto& [x, y] : {std::pair{a.X1, b.X1}, {a.Y1, b.Y1}, {a.X2, b.X2}, {a.Y2, b.Y2}})
        EXPECT_NEAR(x, y, 1e-3);
    const TKey table = imported->Tables(layer).front();
    const TSemRows rows = imported->ObjectRows(table, imported->LayerObjects(layer).front());
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_EQ(rows.Rows[0][1], TSqlValue(std::string("ООО «Рассвет»")));
}

// A text of 10 points at 1:500 is 1.76 m high in the drawing, and the import
// at sizes scale 500 makes it 10 points at 1:500 again.
TEST_F(DxfExportTest, TextHeightsSurviveARoundTrip) {
    const std::string db = (FFolder / "text.tgis").string();
    {
        const auto store = TGisStore::Create(db);
        const TKey map = store->AddMap({store->Areas().front(), "План", kmtVect, 0, 0});
        store->AddProjectMap(map);
        const TKey layer = store->AddLayer({map, "Подписи", 0, 0});
        const TKey style = store->AddStyle(layer, {.Name = "Подпись"});
        TM2PainterAttrs text{};
        text.PainterType = kptText;
        text.Text().Text.Set("Дом");
        text.Text().Font.Name.Set("Arial");
        text.Text().Font.Size = 10;
        text.Text().Font.ForZoomScale = 500;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&text);
        store->AddPainter(style, -1, {bytes, bytes + sizeof text});
        store->AddObject(layer, {{style, {{T::scMoveTo, 10, 20, 0}, {T::scLineTo, 30, 20, 0}}}});
    }
    const std::string dxf = (FFolder / "text.dxf").string();
    ASSERT_EQ(Run({"dxf", "export", db, dxf, "--entities", "--decimal-comma"}), 0) << FErr.str();
    const std::string text = FileText(dxf);
    // After the header's line-type scale of 1, the text's height.
    EXPECT_EQ(Values(text, " 40").back(), "1,7638888888888888");
    EXPECT_NE(text.find("\r\nДом\r\n"), std::string::npos);

    const std::string back = (FFolder / "back.tgis").string();
    ASSERT_EQ(Run({"db", "create", back}), 0);
    ASSERT_EQ(Run({"dxf", "import", back, dxf, "--sizes-scale", "500"}), 0) << FErr.str();
    const auto imported = TGisStore::Open(back);
    const TKey layer = imported->Layers(imported->ProjectMaps().front()).front();
    bool found = false;
    for (const TKey style : imported->Styles(layer))
        for (int i = 0; i < imported->PainterCount(style); ++i) {
            TM2PainterAttrs p{};
            const std::vector<std::uint8_t> record = imported->Painter(style, i);
            std::memcpy(&p, record.data(), sizeof p);
            if (p.PainterType != kptText) continue;
            found = true;
            EXPECT_EQ(std::int32_t{p.Text().Font.Size}, 10);
            EXPECT_EQ(double{p.Text().Font.ForZoomScale}, 500.0); // packed: read as a value
        }
    EXPECT_TRUE(found);
}

// The header's extents are those of the runs written: an object half in the
// view gives its inner part only; nothing written keeps the territory, never
// an infinite box.
TEST_F(DxfExportTest, ExtentsAreThoseOfWhatWasWritten) {
    const std::string dxf = (FFolder / "part.dxf").string();
    ASSERT_EQ(Run({"dxf", "export", FDemo, dxf, "--entities", "--bounds", "0", "0", "50", "50"}),
              0)
        << FErr.str();
    std::string text = FileText(dxf);
    // The first parcel (0, 0) - (100, 100 and its arc) is the only one met.
    EXPECT_EQ(Values(text, " 10")[0].substr(0, 1), "0");
    EXPECT_EQ(Values(text, " 10")[1].substr(0, 3), "100");

    ASSERT_EQ(Run({"dxf", "export", FDemo, dxf, "--bounds", "-500", "-500", "-400", "-400"}), 0);
    ExpectOut({"Exported 0 objects"});
    text = FileText(dxf);
    EXPECT_EQ(text.find("INF"), std::string::npos);
    EXPECT_EQ(Values(text, " 10")[0].substr(0, 3), "-20") << "the territory's corner";
}

// A stopped export leaves neither the drawing nor a temporary file, and an
// earlier drawing under the name stays as it was.
TEST_F(DxfExportTest, AStoppedExportLeavesTheEarlierFile) {
    const fs::path dxf = FFolder / "old.dxf";
    std::ofstream(dxf) << "earlier";
    const auto manager = CreateAddOnManager(std::make_shared<THostSession>(TGisStore::Open(FDemo)));
    TDxfExportOptions options;
    options.Path = dxf;
    options.Layers = {M2ID("L1")};
    options.View = {0, 0, 2000, 2000};
    class TStopAtOnce final : public TProgress {
    public:
        TStopAtOnce() : TProgress(std::chrono::milliseconds(0)) {}

    protected:
        void Changed() override { RequestStop(); }
    } progress;
    EXPECT_THROW(RunDxfExport(TDxfExportHost::FromManager(*manager), options, progress), Exception);
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(FFolder))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const std::string& f) { return f.ends_with(".tmp"); }),
              0);
    EXPECT_EQ(FileText(dxf), "earlier");
}

} // namespace
