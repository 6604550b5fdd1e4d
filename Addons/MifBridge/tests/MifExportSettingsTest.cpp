/*
 * Tests how MIF export settings are saved to and loaded from an XML scheme file, and how ticks in
 * the export tree are kept as items with global ids. The fixture adds a second layer with its own
 * style to the base host data and writes every document to scheme.xml in the test folder.
 * LoadMifExportDocument takes a defaults document, and any attribute absent from the file keeps
 * its default value. Tree tests tick items, turn the ticks into items with GlobalTreeItems, save
 * and reload them, then apply them to a fresh tree with TickGlobalTreeItems.
 */
#include "Addons/MifBridge/MifExportSettings.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "Host/Store/GisStore.h"
#include "TmLib/Parsers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// The fixture's map with its layer "Участки" and style "Граница" (two
// painters), and a layer "Дома" whose style "Дом" has two painters.
class MifExportSettingsTest : public HostTest {
protected:
    // After the base setup, adds a "Дома" layer whose style has two painters, and gives the base
    // style FStyle two painters.
    void SetUp() override {
        HostTest::SetUp();
        FHost = TMifHost::FromManager(FManager);
        FHouses = AddLayer(FHost, FMap, "Дома");
        FHouse = AddStyle(FHost, FHouses, "Дом", 2);
        AddPainters(FHost, FStyle, 2);
        FPath = FFolder / "scheme.xml";
    }

    static TM2ID AddLayer(const TMifHost& host, const TM2ID& map, const char* name) {
        TM2LayerAttrs layer{};
        layer.MapID = map;
        layer.Name.Set(name);
        // The new layer's id is returned for use in building styles.
        return host.Db.AddLayer(layer);
    }
    static TM2ID AddStyle(const TMifHost& host, const TM2ID& layer, const char* name,
                          int painters) {
        TM2StyleAttrs style{};
        style.Name.Set(name);
        style.Flags = ksfDefineGeometry;
        // The style is added first, because painters are attached to the id it returns.
        const TM2ID id = host.Db.AddStyle(layer, style);
        AddPainters(host, id, painters);
        return id;
    }
    static void AddPainters(const TMifHost& host, const TM2ID& style, int count) {
        for (int i = 0; i < count; ++i) {
            TM2PainterAttrs painter{};
            painter.Name.Set("Метод " + std::to_string(i));
            painter.PainterType = kptSimple;
            // Each painter goes through the style looked up again by id.
            host.Db.GetStyle(style).AddPainter(painter);
        }
    }

    static TMifExportTree Read(const TMifHost& host) {
        TProgress progress;
        return TMifExportTree::Read(host, progress);
    }
    std::string Bytes() {
        std::ifstream in(FPath, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void Write(const std::string& text) { std::ofstream(FPath, std::ios::binary) << text; }
    // Returns the exception text. A document that loads without error returns "no error", so the
    // comparison fails and shows that result.
    std::string LoadError(const std::string& text) {
        Write(text);
        try {
            LoadMifExportDocument(FPath, {});
        } catch (const Exception& e) {
            return e.what();
        }
        return "no error";
    }
    TMifExportDocument Load(const std::string& text, const TMifExportDocument& defaults = {}) {
        Write(text);
        return LoadMifExportDocument(FPath, defaults);
    }

    static std::vector<std::string> Keys(const std::vector<TMifTreeItem>& items) {
        std::vector<std::string> keys;
        for (const TMifTreeItem& item : items)
            keys.push_back(item.Key);
        return keys;
    }

    TMifHost FHost;
    TM2ID FHouses{}, FHouse{};
    std::filesystem::path FPath;
};

// The root element and signature the loader requires. Any other element name or signature value is
// rejected as not an export scheme.
const std::string kRoot = "<root signature=\"veltra mifmid export schema\">";

TEST_F(MifExportSettingsTest, EveryStoredChoiceComesBackAndTheSubstitutionsAreNotStored) {
    TMifExportDocument saved;
    saved.Selection = TMifSelection::msNearSelected;
    saved.OnlyEnclosed = false;
    saved.HasSource = true;
    // The captions hold "&" and quotes, which must survive XML escaping on the round trip.
    saved.Items = {{"{space}12", 1, "Участки & \"дома\""}, {"{space}7.1", 3, "Метод 1"}};
    TMifWriterSettings& w = saved.Writer;
    w.FileNameFormat = "/data/Ω-экспорт/%m-%l";
    w.FileNameLimit = 12;
    w.OverwritePrompt = false;
    w.FieldNameLimit = 8;
    w.UseFieldCaptions = true;
    w.DateFormat = "dd.mm.yyyy";
    w.ResolveRefFields = false;
    w.RefFieldSize = 40;
    w.ExportStyleNames = true;
    w.ArcTolerance = 0.35;
    w.OnlyFirstPainter = true;
    w.ExportTexts = false;
    w.SuppressWarnings = false;
    w.FileSubstitution = "x";
    w.FieldSubstituteWith = "-";
    saved.SkipEmptyLayers = false;
    saved.Transform = "<T(100 200)R(1.5708)>";
    SaveMifExportDocument(FPath, saved);

    const TMifExportDocument loaded = LoadMifExportDocument(FPath, {});
    EXPECT_TRUE(loaded.HasSource);
    EXPECT_EQ(loaded.Selection, TMifSelection::msNearSelected);
    EXPECT_EQ(loaded.OnlyEnclosed, false);
    ASSERT_EQ(loaded.Items.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.Items[i].Key, saved.Items[i].Key);
        EXPECT_EQ(loaded.Items[i].Level, saved.Items[i].Level);
        EXPECT_EQ(loaded.Items[i].Caption, saved.Items[i].Caption);
    }
    const TMifWriterSettings& r = loaded.Writer;
    EXPECT_EQ(r.FileNameFormat, w.FileNameFormat) << "Ω is not in 1251";
    EXPECT_EQ(r.FileNameLimit, 12);
    EXPECT_FALSE(r.OverwritePrompt);
    EXPECT_EQ(r.FieldNameLimit, 8);
    EXPECT_TRUE(r.UseFieldCaptions);
    EXPECT_EQ(r.DateFormat, "dd.mm.yyyy");
    EXPECT_FALSE(r.ResolveRefFields);
    EXPECT_EQ(r.RefFieldSize, 40);
    EXPECT_TRUE(r.ExportStyleNames);
    EXPECT_EQ(r.ArcTolerance, 0.35);
    EXPECT_TRUE(r.OnlyFirstPainter);
    EXPECT_FALSE(r.ExportTexts);
    EXPECT_FALSE(r.SuppressWarnings);
    EXPECT_FALSE(loaded.SkipEmptyLayers);
    // The substitution settings are not saved, so the loaded document has kMifFileSubstitution and
    // "_" instead of the changed values.
    EXPECT_EQ(r.FileSubstitution, kMifFileSubstitution);
    EXPECT_EQ(r.FieldSubstituteWith, "_");
    EXPECT_EQ(loaded.Transform, saved.Transform);

    const std::string bytes = Bytes();
    // The file is declared as windows-1251. A character outside that code page, such as Ω, is
    // written as the numeric reference &#937;.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 0), 0u) << bytes;
    for (const char* part : {"<source selection-method=\"3\" only-enclosed=\"0\">", "level=\"3\"",
                             "file-name-length-limit=\"12\"", "arc-approximate-fault=\"0.35\"",
                             "dont-create-empty-file=\"0\"", "use-field-caption=\"1\"",
                             "&#937;-\xFD\xEA\xF1\xEF\xEE\xF0\xF2"})
        EXPECT_NE(bytes.find(part), std::string::npos) << part << " in " << bytes;
    EXPECT_EQ(bytes.find("file-substitution"), std::string::npos);
}

TEST_F(MifExportSettingsTest, EmptyValuesAreWrittenAsNullWhichLoadsAsAbsent) {
    TMifExportDocument saved;
    saved.Writer.DateFormat = "";
    saved.Transform = "";
    SaveMifExportDocument(FPath, saved);
    const std::string bytes = Bytes();
    // An empty value is written as {{null}} rather than as an empty attribute.
    EXPECT_NE(bytes.find("date-format=\"{{null}}\""), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("<transform params=\"{{null}}\""), std::string::npos) << bytes;

    TMifExportDocument defaults;
    defaults.Writer.DateFormat = "yy-mm";
    defaults.Transform = "<T(1 1)>";
    const TMifExportDocument loaded = LoadMifExportDocument(FPath, defaults);
    // A {{null}} attribute loads as absent, so the default "yy-mm" is kept.
    EXPECT_EQ(loaded.Writer.DateFormat, "yy-mm");
    // A null transform chain loads as an empty string, which differs from the std::nullopt given
    // when the transform element is missing.
    EXPECT_EQ(loaded.Transform, "") << "an empty chain clears it";
    EXPECT_EQ(Load(kRoot + "</root>", defaults).Transform, std::nullopt);
    // A document without a source element leaves HasSource false.
    EXPECT_FALSE(Load(kRoot + "</root>", defaults).HasSource);
}

TEST_F(MifExportSettingsTest, ValuesReadInEveryFormTheyMayBeWrittenIn) {
    struct TCase {
        std::string Params;
        bool Prompt;
        double Tolerance;
        int Limit;
    };
    // Booleans are accepted in any case and as 0. Reals accept a decimal comma and an exponent.
    // {{null}} keeps the default (prompt true, tolerance 0.2, limit 31), and a negative limit is
    // stored as written.
    const TCase cases[] = {
        {"file-overwrite-prompt=\"TRUE\"", true, 0.2, 31},
        {"file-overwrite-prompt=\"False\"", false, 0.2, 31},
        {"file-overwrite-prompt=\"0\" arc-approximate-fault=\"0,5\"", false, 0.5, 31},
        {"file-overwrite-prompt=\"{{null}}\" field-name-length-limit=\"-3\"", true, 0.2, -3},
        {"arc-approximate-fault=\"1e-3\" field-name-length-limit=\"{{null}}\"", true, 0.001, 31},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Params);
        const TMifExportDocument d = Load(kRoot + "<params " + c.Params + "/></root>");
        EXPECT_EQ(d.Writer.OverwritePrompt, c.Prompt);
        EXPECT_DOUBLE_EQ(d.Writer.ArcTolerance, c.Tolerance);
        EXPECT_EQ(d.Writer.FieldNameLimit, c.Limit);
        EXPECT_EQ(d.Writer.DateFormat, "yyyymmdd") << "absent: kept";
    }
    const TMifExportDocument bare = Load(kRoot + "<source/></root>");
    EXPECT_EQ(bare.Selection, TMifSelection::msAll);
    EXPECT_EQ(bare.OnlyEnclosed, true);
}

TEST_F(MifExportSettingsTest, DocumentsThatCannotBeReadSayWhy) {
    // The file path is part of the message for a wrong root element or signature.
    const std::string notScheme = "Файл \"" + FPath.string() + "\" не является схемой экспорта";
    std::string realError;
    try {
        // The expected real-number message takes its second line from the converter itself, so the
        // case follows whatever wording that converter uses.
        StrToRealAnySep("0.2m");
    } catch (const EConvertError& e) {
        realError = e.what();
    }
    const struct {
        std::string Document, Message;
    } cases[] = {
        {"<scheme signature=\"veltra mifmid export schema\"/>", notScheme},
        {"<root signature=\"veltra mifmid import schema\"/>", notScheme},
        {kRoot + "<source only-enclosed=\"yes\"/></root>",
         "Невозможно сконвертировать XStr-строку \"yes\" в логическое значение."},
        {kRoot + "<params file-name-length-limit=\"12a\"/></root>",
         "Невозможно сконвертировать XStr-строку \"12a\" в целое значение.\r\n"
         "Ошибка: \"12a\" не является целым числом"},
        {kRoot + "<params arc-approximate-fault=\"0.2m\"/></root>",
         "Невозможно сконвертировать XStr-строку \"0.2m\" в вещественное значение.\r\nОшибка: " +
             realError},
        {kRoot + "<source><tree-item level=\"1\" caption=\"Слой\"/></source></root>",
         "Не найден атрибут \"id\" у элемента \"tree-item\""},
        {kRoot + "<source><tree-item id=\"{{null}}\"/></source></root>",
         "Не найден атрибут \"id\" у элемента \"tree-item\""},
    };
    // Confirms the conversion did throw, so the real-number case compares against a real message.
    ASSERT_NE(realError, "");
    for (const auto& c : cases)
        EXPECT_EQ(LoadError(c.Document), c.Message) << c.Document;
}

TEST(MifGlobalIdText, IsTheSpaceInBracesFollowedByTheNumber) {
    // The id space text is followed directly by the number.
    EXPECT_EQ(GlobalIdText("{4F-A}", 12), "{4F-A}12");
    EXPECT_EQ(ParseGlobalIdText("{4F-A}12"), std::make_pair(std::string("{4F-A}"), 12));
    // Parsing needs an opening brace, a closing brace and a number made of digits only. Any other
    // form throws a message that contains the text.
    for (const std::string text : {"12", "4F-A}12", "{4F-A12", "{4F-A}", "{4F-A}1x"}) {
        try {
            ParseGlobalIdText(text);
            ADD_FAILURE() << text;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Неправильный формат глобального идентификатора: " + text);
        }
    }
}

TEST_F(MifExportSettingsTest, AWhollyTickedLayerIsOneItemAndLoadingTicksItsSubtreeAgain) {
    TMifExportTree tree = Read(FHost);
    // Ticking the whole layer FLayer, plus painter 1 of the second layer's style, gives a layer
    // item at level 1 and a painter item at level 3.
    tree.Tick(FLayer.Get(), true);
    tree.Tick(FHouse.Get() + ".1", true);
    TMifExportDocument saved;
    saved.HasSource = true;
    saved.Items = GlobalTreeItems(FHost, tree);
    ASSERT_EQ(saved.Items.size(), 2u);
    EXPECT_EQ(saved.Items[0].Level, 1);
    EXPECT_EQ(saved.Items[0].Caption, "Участки");
    EXPECT_EQ(saved.Items[1].Level, 3);
    const auto [space, number] = ParseGlobalIdText(saved.Items[0].Key);
    // Both keys begin with the same id space, that of this database.
    EXPECT_EQ(saved.Items[1].Key.substr(0, space.size()), space) << "one id space";
    EXPECT_EQ(saved.Items[1].Key.substr(saved.Items[1].Key.size() - 2), ".1");
    SaveMifExportDocument(FPath, saved);

    TMifExportTree loaded = Read(FHost);
    loaded.TickAll(true); // loading starts from nothing ticked
    // TickGlobalTreeItems clears every tick before applying the items, so the first TickAll has no
    // effect on the result.
    TickGlobalTreeItems(FHost, LoadMifExportDocument(FPath, {}).Items, loaded);
    EXPECT_EQ(loaded.State(FLayer.Get()), TMifTick::mtTicked);
    // The layer's item ticks its whole subtree again, including painter 1 of FStyle.
    EXPECT_EQ(loaded.State(FStyle.Get() + ".1"), TMifTick::mtTicked);
    // Only one of the style's two painters is ticked, so the style is only partly ticked.
    EXPECT_EQ(loaded.State(FHouse.Get()), TMifTick::mtPartly);
    EXPECT_EQ(Keys(loaded.TickedItems()), Keys(tree.TickedItems()));
}

TEST_F(MifExportSettingsTest, ADocumentOfAnotherDatabaseTicksNothingAndSaysNothing) {
    TMifExportTree tree = Read(FHost);
    tree.TickAll(true);
    const std::vector<TMifTreeItem> items = GlobalTreeItems(FHost, tree);

    // Another database with the same map, layer and style ids of its own.
    const auto session = std::make_shared<THostSession>(TGisStore::Create(FFolder / "other.tgis"));
    const TComPtr<IM2AddOnManager> manager = CreateAddOnManager(session);
    const TMifHost other = TMifHost::FromManager(manager);
    TM2MapAttrs map{};
    map.AreaID = other.Project.GetAttrs().AreaID;
    map.Name.Set("Кадастр");
    map.MapType = kmtVect;
    const TM2ID otherMap = other.Db.AddMap(map);
    other.Project.AddMap(otherMap);
    const TM2ID otherLayer = AddLayer(other, otherMap, "Участки");
    AddStyle(other, otherLayer, "Граница", 2);
    TMifExportTree otherTree = Read(other);
    ASSERT_EQ(otherTree.Maps().size(), 1u);

    // And in its own id space, a number it never gave out.
    const std::vector<TMifTreeItem> own = GlobalTreeItems(other, [&] {
        TMifExportTree t = Read(other);
        t.TickAll(true);
        return t;
    }());
    ASSERT_EQ(own.size(), 1u);
    const auto [space, number] = ParseGlobalIdText(own[0].Key);
    ASSERT_NE(space, ParseGlobalIdText(items[0].Key).first);
    std::vector<TMifTreeItem> foreign = items;
    // Adds to the first database's items a key in the other database's own space, with a number
    // 1000 past that real one.
    foreign.push_back({GlobalIdText(space, number + 1000), 0, "?"});

    otherTree.TickAll(true);
    // Items from the other id space, and the unknown number, are skipped without an exception, and
    // the ticks cleared by loading stay cleared.
    EXPECT_NO_THROW(TickGlobalTreeItems(other, foreign, otherTree));
    EXPECT_TRUE(otherTree.TickedItems().empty());
}

} // namespace
