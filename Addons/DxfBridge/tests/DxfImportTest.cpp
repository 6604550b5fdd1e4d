/*
 * Tests the DXF import session end to end against the host test fixture. Drawings written as
 * compact group text go into the fixture's folder, either alone or through a batch XML file. They
 * are scanned into a session that holds a model of layers, styles and attribute links, and are
 * then run to create maps, layers, tables, styles and objects in the host store. Every test keeps
 * the order Scan, then optional changes to links, settings or schemes, then Run. The helpers turn
 * a result's created list into text and keys so the tests can read tables, shapes and rows back.
 * Other tests cover saved schemes and their byte layout, progress stops and failures partway
 * through a run.
 */
#include "Addons/DxfBridge/DxfImport.h"
#include "Addons/DxfBridge/tests/DxfTestText.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "Host/Model/tests/MapObjectsForwarder.h"

#include <cmath>
#include <fstream>
#include <numbers>

namespace {

// Two layers: roads with a line, an arc and a text; wells as a block with an
// attribute whose default is a number and whose value is not.
const char* const kPlan =
    "0 SECTION|2 HEADER|9 $ACADVER|1 AC1021|0 ENDSEC|0 SECTION|2 TABLES|0 TABLE|2 LAYER|0 LAYER|2 "
    "Roads 2/East|62 3|6 CONTINUOUS|0 ENDTAB|"
    "0 ENDSEC|0 SECTION|2 BLOCKS|0 BLOCK|2 WELL|10 0|20 0|"
    "0 ATTDEF|2 id|1 0|3 Номер|70 1|10 0|20 0|40 1|0 CIRCLE|10 0|20 0|40 1|0 ENDBLK|0 ENDSEC|"
    "0 SECTION|2 ENTITIES|"
    "0 LINE|8 Roads 2/East|62 1|10 0|20 0|11 10|21 0|"
    "0 ARC|8 Roads 2/East|10 0|20 0|40 5|50 0|51 90|"
    "0 TEXT|8 Roads 2/East|10 1|20 1|40 2.5|1 Тверская|"
    "0 INSERT|8 Wells|2 WELL|10 100|20 100|66 1|0 ATTRIB|2 id|1 abc|70 1|10 100|20 100|"
    "0 SEQEND|0 ENDSEC|0 EOF";

// The same structure without the wells, with rivers.
const char* const kRivers =
    "0 SECTION|2 HEADER|9 $ACADVER|1 AC1021|0 ENDSEC|0 SECTION|2 TABLES|0 TABLE|2 LAYER|"
    "0 LAYER|2 Roads 2/East|62 3|6 CONTINUOUS|0 ENDTAB|0 ENDSEC|0 SECTION|2 ENTITIES|"
    "0 LINE|8 Roads 2/East|62 1|10 0|20 0|11 5|21 5|"
    "0 TEXT|8 Roads 2/East|10 1|20 1|40 2.5|1 Арбат|"
    "0 LINE|8 Rivers|10 0|20 0|11 1|21 1|0 ENDSEC|0 EOF";

// Progress that requests a stop during the object import phase once the done count reaches the
// given number. The request is checked only when a change is reported, so a run may store more
// objects than FAt before it stops.
class TStopAfter : public TProgress {
public:
    explicit TStopAfter(int64_t objects) : TProgress(std::chrono::milliseconds(0)), FAt(objects) {}

protected:
    void Changed() override {
        // Only a phase whose text begins with this prefix counts, so the done counts of earlier
        // phases, such as scanning or creating tables, never trigger the stop.
        if (Text().starts_with("Импорт объектов") && Done() >= FAt) RequestStop();
    }

private:
    // Done count at which the stop is requested; 250 in the stop test below.
    int64_t FAt;
};

// Fixture that writes drawings into FFolder, builds sessions on the fixture's manager and reads
// the resulting store back as plain text or keys.
class DxfImportRunTest : public HostTest {
protected:
    // As an initialised add-on, the import reads the host's messages.
    void SetUp() override {
        HostTest::SetUp();
        // Handed to the host before any session is made, so that messages raised while the import
        // runs are collected in FErrors.
        SetM2ErrorInfo(FErrors);
    }
    void TearDown() override {
        // Cleared before the base tear-down, so the error info this fixture set does not outlive
        // its test.
        SetM2ErrorInfo({});
        HostTest::TearDown();
    }
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = FFolder / name;
        // Binary mode keeps the "\n" line ends that Dxf produces exactly as written.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path WriteDxf(const std::string& name, const char* groups) {
        // Dxf expands "code value|code value" into alternating code and value lines, so kPlan
        // becomes an ordinary DXF text file.
        return Write(name, Dxf(groups));
    }
    // Each call builds a fresh host view of the fixture's manager. A test can replace a part of
    // it, such as Objects, before handing it to a session.
    TDxfImportHost Host() { return TDxfImportHost::FromManager(*FManager); }
    // The path may be a single drawing or a batch XML file, because ReadDxfBatch reads either one.
    // Any problem the scan lists becomes a non-fatal test failure, and the session is still
    // returned so the test can go on.
    std::unique_ptr<TDxfImportSession> Scanned(const std::filesystem::path& chosen) {
        auto session = std::make_unique<TDxfImportSession>(Host());
        TProgress progress;
        const std::vector<std::string> problems =
            session->Scan(ReadDxfBatch(chosen), false, progress);
        EXPECT_EQ(problems, std::vector<std::string>{});
        return session;
    }
    TGisStore& Store() { return FSession->Store(); }
    // Joins the created entries in order as "kind name; ". For example, a map and a layer give
    // "карта plan.dxf; слой Roads 2/East; ".
    static std::string Created(const TDxfImportResult& r) {
        std::string text;
        for (const TDxfCreated& c : r.Created)
            text += c.Kind + " " + c.Name + "; ";
        return text;
    }
    // Turns an ID string into its key, or 0 when the text does not parse as that kind.
    TKey Key(TIdKind kind, const std::string& id) { return ParseId(kind, id).value_or(0); }
    // Returns the first created entry with this kind and name. Only "слой" is parsed as a layer
    // ID; every other kind is parsed as a table ID, so only layers and tables can be looked up. A
    // missing entry fails the test and yields 0.
    TKey CreatedKey(const TDxfImportResult& r, const std::string& kind, const std::string& name) {
        for (const TDxfCreated& c : r.Created)
            if (c.Kind == kind && c.Name == name)
                return Key(kind == "слой" ? TIdKind::ikLayer : TIdKind::ikTable, c.ID);
        ADD_FAILURE() << "nothing created as " << kind << " " << name;
        return 0;
    }
    // The one row of the object in the table, as text.
    std::vector<std::string> Row(TKey table, TKey object) {
        const TSemRows rows = Store().ObjectRows(table, object);
        std::vector<std::string> cells;
        // Zero rows or more than one both give an empty vector, which never equals an expected
        // row.
        if (rows.Rows.size() != 1) return cells;
        // Strings are kept as they are, doubles go through std::to_string (12.5 becomes
        // "12.500000"), 64-bit integers become decimal text, and any other value becomes "NULL".
        for (const TSqlValue& v : rows.Rows[0])
            cells.push_back(std::holds_alternative<std::string>(v) ? std::get<std::string>(v)
                            : std::holds_alternative<double>(v)
                                ? std::to_string(std::get<double>(v))
                            : std::holds_alternative<std::int64_t>(v)
                                ? std::to_string(std::get<std::int64_t>(v))
                                : "NULL");
        return cells;
    }
};

// With no changes after the scan, every link points to "new". The import therefore creates a map
// named after the file, one layer per DXF layer and one DXFTABLE_ table per layer. "Roads 2/East"
// gives DXFTABLE_Roads_2_East, with the space and the slash each turned into an underscore.
// Repeated style names get a suffix, as CONTINUOUS_1 shows.
TEST_F(DxfImportRunTest, TheDefaultMappingCreatesEverythingNamedAfterTheDrawing) {
    auto session = Scanned(WriteDxf("plan.dxf", kPlan));
    TProgress progress;
    const TDxfImportResult r = session->Run(progress);
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Errors, std::vector<std::string>{});
    EXPECT_EQ(Created(r), "карта plan.dxf; слой Roads 2/East; слой Wells; "
                          "таблица DXFTABLE_Roads_2_East; таблица DXFTABLE_Wells; "
                          "стиль STANDARD; стиль CONTINUOUS; стиль CONTINUOUS_1; "
                          "стиль CONTINUOUS; ");
    // Four entities in ENTITIES: the line, the arc and the text on Roads, and the one WELL insert
    // on Wells.
    EXPECT_EQ(r.Objects, 4);
    EXPECT_EQ(r.Failed, 0);

    const TKey roads = CreatedKey(r, "слой", "Roads 2/East");
    const TKey roadsTable = CreatedKey(r, "таблица", "DXFTABLE_Roads_2_East");
    const TKey wellsTable = CreatedKey(r, "таблица", "DXFTABLE_Wells");
    // The ATTRIB value "abc" takes part in the type, "id" is a key name.
    const TSemTableRecord wells = Store().Table(wellsTable);
    // Field 0 comes from the ATTDEF tag "id" and field 1 holds the inserted block's name.
    ASSERT_EQ(wells.Fields.size(), 2u);
    EXPECT_EQ(wells.Fields[0].Def.Name, "F_id");
    EXPECT_EQ(wells.Fields[0].Def.TypeText, "CHAR(4)");
    EXPECT_EQ(wells.Fields[1].Def.Name, "DXF_BLOCK_NAME");

    // Objects come back in file order, so index 1 is the arc and index 2 is the text.
    const std::vector<TKey> objects = Store().LayerObjects(roads);
    ASSERT_EQ(objects.size(), 3u);
    // The arc stays a true arc: a quarter circle.
    const TStoredShapes arc = Store().ObjectShapes(objects[1]);
    ASSERT_EQ(arc.size(), 1u);
    ASSERT_EQ(arc[0].Commands.size(), 2u);
    EXPECT_EQ(arc[0].Commands[1].Type, TStoredCommandType::scArcTo);
    // The arc has centre (0,0), radius 5 and runs from 0° to 90°, so it ends at (0,5). Its
    // convexity is tan(sweep/4) = tan(90°/4) = tan(π/8), about 0.4142.
    EXPECT_NEAR(arc[0].Commands[1].Convexity, std::tan(std::numbers::pi / 8), 1e-12);
    EXPECT_NEAR(arc[0].Commands[1].Y, 5, 1e-12);
    EXPECT_EQ(Row(roadsTable, objects[2]), std::vector<std::string>{"Тверская"});
    const TKey well = Store().LayerObjects(CreatedKey(r, "слой", "Wells")).at(0);
    // The cells follow the field order above: the ATTRIB value, then the block name.
    EXPECT_EQ(Row(wellsTable, well), (std::vector<std::string>{"abc", "WELL"}));
    // The text style shows its attribute at the sizes scale.
    EXPECT_EQ(Store().CheckIntegrity(), std::vector<std::string>{});
}

// Each case scans the drawing again into a fresh session, but the store keeps what earlier runs
// made. The checks therefore go through the session's own links and through r.Created[3], which is
// this run's Roads table (map, two layers, then this table).
TEST_F(DxfImportRunTest, TextStylesShowTheirFieldAtTheSizesScale) {
    // A height of 2.5 at 1:500 is 14 points (14.17); at 1:1 it would be 7087,
    // beyond 100: then 10 points at the scale where 10 points are 2.5 metres.
    const std::tuple<double, int32_t, double> cases[] = {{500, 14, 500},
                                                         {1, 10, 2.5 / 10 * 72 / 0.0254}};
    for (const auto& [scale, size, zoomScale] : cases) {
        auto session = Scanned(WriteDxf("plan.dxf", kPlan));
        session->Settings.SizesScale = scale;
        TProgress progress;
        const TDxfImportResult r = session->Run(progress);
        ASSERT_EQ(r.Error, "");
        const TDxfLayerStyle& text =
            session->File().LayerRefs().Item(0).Styles(TDxfStyleKind::skText).Item(0);
        const TM2Style style = TM2GISDatabase(FDatabase).GetStyle(M2ID(StyleLinkOf(text).StyleID));
        const TM2PainterAttrs painter = style.GetPainterAttrs(0);
        EXPECT_EQ(painter.PainterType, kptText);
        EXPECT_EQ(painter.Text().Font.Size, size) << scale;
        EXPECT_NEAR(painter.Text().Font.ForZoomScale, zoomScale, 1e-9) << scale;
        // The painter's text is a field reference in braces, built from the created table's name
        // and the DXF_TEXT field.
        EXPECT_EQ(painter.Text().Text.Get(), "{" + r.Created[3].Name + ".DXF_TEXT}");
    }
}

// A patterned hatch draws its lines in its own colour over what lies beneath;
// a solid one stays a see-through fill.
TEST_F(DxfImportRunTest, HatchStylesKeepTheirPatternAndColour) {
    // One boundary path holding a 10 by 10 square, appended to each of the three hatches below, so
    // only the pattern name, the colour and the solid flag differ between them.
    const std::string square = "|91 1|92 2|72 0|73 1|93 4|10 0|20 0|10 10|20 0|10 10|20 10|10 0|"
                               "20 10|97 0|75 1|76 1|98 0";
    // On layer H: ANSI31 in colour 1, SOLID in colour 5 with flag 70 set to 1, and NET in colour
    // 3. The checks expect them to become a back-diagonal brush, a solid brush and a cross brush.
    const std::string groups = "0 SECTION|2 ENTITIES|0 HATCH|8 H|62 1|2 ANSI31|70 0" + square +
                               "|0 HATCH|8 H|62 5|2 SOLID|70 1" + square +
                               "|0 HATCH|8 H|62 3|2 NET|70 0" + square + "|0 ENDSEC|0 EOF";
    auto session = Scanned(WriteDxf("hatch.dxf", groups.c_str()));
    TProgress progress;
    ASSERT_EQ(session->Run(progress).Error, "");
    const TDxfLayerStyleList& hatches =
        session->File().LayerRefs().Item(0).Styles(TDxfStyleKind::skHatch);
    // One hatch style per distinct hatch, in file order, which is the order that k follows below.
    ASSERT_EQ(hatches.Count(), 3);
    // Colours as the host keeps them (0x00BBGGRR): ACI 1 red, 5 blue, 3 green.
    const std::tuple<TM2BrushStyle, int32_t, int32_t, BOOL> expected[] = {
        {kbsBDiagonal, 0xFFFFFF, 0x0000FF, 1},
        {kbsSolid, 0xFF0000, 0xFF0000, 5},
        {kbsCross, 0xFFFFFF, 0x00FF00, 1}};
    for (int k = 0; k < 3; ++k) {
        const TM2Brush brush = TM2GISDatabase(FDatabase)
                                   .GetStyle(M2ID(StyleLinkOf(hatches.Item(k)).StyleID))
                                   .GetPainterAttrs(0)
                                   .Simple()
                                   .Brush;
        // The tuple holds the brush style, the back colour, the hatch colour and the hollow-back
        // flag, in the same order as the expected entries.
        EXPECT_EQ(std::make_tuple(brush.Style, brush.BackColor, brush.HatchColor, brush.HollowBack),
                  expected[k])
            << hatches.Item(k).Name;
    }
}

// After one run, each target list begins with the "new" entry. It is followed by the host's
// existing items, including those the run just made.
TEST_F(DxfImportRunTest, TheTargetListsOfferNewOnesFirstThenWhatTheHostHas) {
    auto session = Scanned(WriteDxf("plan.dxf", kPlan));
    TProgress progress;
    ASSERT_EQ(session->Run(progress).Error, "");
    const TLayerLink& roads = LayerLinkOf(session->File().LayerRefs().Item(0));
    // The "new" entry is shown by its name alone; every other entry is shown as its name followed
    // by its ID, so the IDs can be compared.
    const auto names = [](const TM2SysObjectList& list) {
        std::vector<std::string> texts;
        for (const TM2SysObject& o : list)
            texts.push_back(o.ID == kDxfNewID ? o.Name : o.Name + " " + o.ID);
        return texts;
    };
    const TDxfImportHost host = Host();
    const std::vector<std::string> maps = names(DxfTargetMaps(host));
    ASSERT_EQ(maps.size(), 3u); // the fixture's map and the new one
    EXPECT_EQ(maps[0], "< в новую карту >");
    EXPECT_EQ(maps[2], "plan.dxf " + roads.MapID);
    EXPECT_EQ(names(DxfTargetLayers(host, roads.MapID)),
              (std::vector<std::string>{
                  "< в новый слой >", "Roads 2/East " + roads.LayerID,
                  "Wells " + LayerLinkOf(session->File().LayerRefs().Item(1)).LayerID}));
    // Lists the styles the host can offer for the Roads layer after the run.
    EXPECT_EQ(DxfTargetStyles(host, roads.LayerID).size(), 4u);
    const TM2SysObjectList tables = DxfTargetTables(host, roads.LayerID);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[1].Name, "DXFTABLE_Roads_2_East");
    // A layer list asked for a map that does not exist yet, and a table list asked with an empty
    // layer ID, hold only their "new" entry.
    EXPECT_EQ(DxfTargetLayers(host, kDxfNewID).size(), 1u);
    EXPECT_EQ(DxfTargetTables(host, "").size(), 1u);
}

// Importing the same file twice into one store makes names clash, so the second run's Roads table
// gets the _1 suffix instead of reusing the first table.
TEST_F(DxfImportRunTest, ASecondImportGetsTablesOfItsOwn) {
    const std::filesystem::path plan = WriteDxf("plan.dxf", kPlan);
    TProgress progress;
    ASSERT_EQ(Scanned(plan)->Run(progress).Error, "");
    const TDxfImportResult again = Scanned(plan)->Run(progress);
    ASSERT_EQ(again.Error, "");
    EXPECT_NE(Created(again).find("таблица DXFTABLE_Roads_2_East_1;"), std::string::npos);
}

// SetLayerTarget moves a layer onto an existing layer ID. Its styles are then re-pointed to "new"
// and its attributes to a new field. Pointing an attribute at an existing table makes the user
// choose one of that table's fields. MarkAllDxfLinks(false) clears the map, style and table IDs
// but keeps the field names. A run with nothing marked creates nothing, and marking everything
// again restores "new" for layers and tables.
TEST_F(DxfImportRunTest, MarkingAllAndRetargetingSetEveryLinkBelow) {
    auto session = Scanned(WriteDxf("plan.dxf", kPlan));
    TDxfLayerRef& roads = session->File().LayerRefs().Item(0);
    TAttrLink& text = AttrLinkOf(roads.AttrDef(0));
    SetLayerTarget(roads, "L1");
    EXPECT_EQ(StyleLinkOf(roads.Styles(TDxfStyleKind::skLine).Item(0)).StyleID, kDxfNewID);
    EXPECT_EQ(text.FieldName, kDxfNewField);
    text.SetTarget("T1");
    EXPECT_EQ(text.FieldName, kDxfChooseField);
    MarkAllDxfLinks(session->File(), false);
    EXPECT_EQ(LayerLinkOf(roads).MapID, "");
    EXPECT_EQ(StyleLinkOf(roads.Styles(TDxfStyleKind::skText).Item(0)).StyleID, "");
    EXPECT_EQ(text.TableID, "");
    EXPECT_EQ(text.FieldName, kDxfChooseField); // field names stay
    TProgress progress;
    const TDxfImportResult none = session->Run(progress);
    EXPECT_EQ(none.Objects, 0);
    EXPECT_EQ(none.Created.size(), 0u);
    MarkAllDxfLinks(session->File(), true);
    EXPECT_EQ(LayerLinkOf(roads).LayerID, kDxfNewID);
    EXPECT_EQ(text.TableID, kDxfNewID);
}

// Everything is unmarked first. Only Roads is then pointed at a new map and a new layer, so Wells
// and its block insert stay out of the run.
TEST_F(DxfImportRunTest, UntickedLayersAndStylesLeaveTheirEntitiesOut) {
    auto session = Scanned(WriteDxf("plan.dxf", kPlan));
    MarkAllDxfLinks(session->File(), false);
    TDxfLayerRef& roads = session->File().LayerRefs().Item(0);
    LayerLinkOf(roads).MapID = kDxfNewID;
    SetLayerTarget(roads, kDxfNewID);
    // The arc's style: its only shape goes, and so does its object.
    StyleLinkOf(roads.Styles(TDxfStyleKind::skLine).Item(1)).StyleID = "";
    TProgress progress;
    const TDxfImportResult r = session->Run(progress);
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Objects, 2); // the line and the text; no wells
    EXPECT_EQ(Created(r).find("Wells"), std::string::npos);
}

// A scheme saved after the first run records the targets it resolved. Applying it to another
// drawing maps the layers that match by name onto those targets, and leaves unknown layers as
// "new".
TEST_F(DxfImportRunTest, ASavedSchemeMapsADrawingOfTheSameStructure) {
    auto first = Scanned(WriteDxf("plan.dxf", kPlan));
    TProgress progress;
    ASSERT_EQ(first->Run(progress).Error, "");
    first->SaveScheme("Кварталы");
    const TDxfSchemeList stored = TDxfSchemeList::Load(TM2GISDatabase(FDatabase));
    ASSERT_EQ(stored.Items.size(), 1u);
    EXPECT_EQ(stored.Items[0].Name, "Кварталы");

    auto second = Scanned(WriteDxf("rivers.dxf", kRivers));
    // The scheme was saved as "Кварталы", so the lower-case name here shows that lookup ignores
    // letter case.
    second->ApplyScheme("кварталы");
    const TLayerLink& roads = LayerLinkOf(second->File().LayerRefs().Item(0));
    EXPECT_EQ(roads.LayerID, LayerLinkOf(first->File().LayerRefs().Item(0)).LayerID);
    EXPECT_EQ(LayerLinkOf(second->File().LayerRefs().Item(1)).LayerID, kDxfNewID);
    const TDxfImportResult r = second->Run(progress);
    ASSERT_EQ(r.Error, "");
    // Only the rivers are new: their map, layer, style.
    EXPECT_EQ(Created(r), "карта rivers.dxf; слой Rivers; стиль CONTINUOUS; ");
    // Three objects: the Roads line and text go into the first run's layer and table, and the
    // river line goes into the new layer.
    EXPECT_EQ(r.Objects, 3);
    EXPECT_EQ(Store().CheckIntegrity(), std::vector<std::string>{});
}

TEST_F(DxfImportRunTest, AnOldSchemeWithShortTextKeysIsRead) {
    auto session = Scanned(WriteDxf("rivers.dxf", kRivers));
    TDxfBytes bytes;
    // Appends the value's in-memory bytes, so the blob uses the machine's byte order and the exact
    // size of the type passed.
    const auto put = [&](const auto& value) {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
    };
    // A string is written as a 32-bit length followed by its raw bytes, with no terminator.
    const auto putString = [&](const std::string& s) {
        put(int32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    };
    put(int16_t(284));
    put(int32_t(1));
    putString("RIVERS"); // any case
    putString("");       // not imported
    put(int32_t(1));     // a text style: 13-byte key
    putString("STANDARD");
    put(int32_t(7));
    put(2.5);
    put(uint8_t(0));
    putString("");
    for (int i = 0; i < 3; ++i)
        put(int32_t(0));
    put(int32_t(0)); // attributes
    bytes.push_back('<');
    bytes.push_back('T');
    for (char c : std::string("(1 2)>"))
        bytes.push_back(uint8_t(c));
    put(3.0);
    TDxfSchemeList list;
    list.Put("Старая", bytes);
    list.Store(TM2GISDatabase(FDatabase));
    // A fresh session on the same file, so ApplyScheme reads the scheme stored in the database
    // rather than anything still held in memory.
    auto reloaded = Scanned(FFolder / "rivers.dxf");
    reloaded->ApplyScheme("Старая");
    // The entry "RIVERS" matches layer 1, Rivers, despite the case, and its empty target leaves
    // that layer unimported. Roads is not named in the scheme, so it stays "new".
    EXPECT_EQ(LayerLinkOf(reloaded->File().LayerRefs().Item(1)).LayerID, "");
    EXPECT_EQ(LayerLinkOf(reloaded->File().LayerRefs().Item(1)).MapID, "");
    EXPECT_EQ(LayerLinkOf(reloaded->File().LayerRefs().Item(0)).LayerID, kDxfNewID);
    // The chain text and the sizes scale written last in the blob are read into the session's
    // settings.
    EXPECT_EQ(reloaded->Settings.Chain, "<T(1 2)>");
    EXPECT_EQ(reloaded->Settings.SizesScale, 3);
}

// Saves the scheme of a scanned drawing and encodes it in a one-item list. It then checks that
// every truncation, bad length field or oversized list is refused with an exception rather than
// read partly.
TEST_F(DxfImportRunTest, DamagedSchemesAreRefusedAtEveryCut) {
    auto session = Scanned(WriteDxf("plan.dxf", kPlan));
    const TDxfBytes scheme = SaveScheme(session->File(), session->Settings);
    TDxfSchemeList list;
    list.Put("a", scheme);
    const TDxfBytes blob = list.Encode();
    TDxfImportHost host = Host();
    // A target lookup that reports that nothing exists, so loading does not depend on the host's
    // contents.
    struct TNone : TDxfSchemeTargets {
        std::optional<std::string> LayerMap(const std::string&) override { return std::nullopt; }
        bool StyleExists(const std::string&) override { return false; }
        bool TableHasField(const std::string&, const std::string&) override { return false; }
    } none;
    // Every prefix from empty to one byte short of the whole must throw. The complete scheme
    // itself is never tried here.
    for (size_t n = 0; n < scheme.size(); ++n) {
        const TDxfBytes cut(scheme.begin(), scheme.begin() + ptrdiff_t(n));
        EXPECT_THROW(LoadScheme(cut, session->File(), none), EInOutError) << n;
    }
    for (size_t n = 0; n < blob.size(); ++n) {
        const TDxfBytes cut(blob.begin(), blob.begin() + ptrdiff_t(n));
        EXPECT_THROW(TDxfSchemeList::Decode(cut), EInOutError) << n;
    }
    // A length that claims more than there is, or less than nothing.
    for (const int32_t length : {-1, 0x7FFFFFFF}) {
        TDxfBytes bad = scheme;
        // Overwrites the four bytes right after the leading 16-bit value, which is where the
        // hand-built scheme above puts its first 32-bit field.
        std::memcpy(bad.data() + 2, &length, sizeof length);
        EXPECT_THROW(LoadScheme(bad, session->File(), none), EInOutError) << length;
    }
    TDxfSchemeList many;
    // One scheme more than the limit allows; Encode must refuse it instead of writing it.
    many.Items.assign(kDxfMaxSchemes + 1, TDxfScheme{"s", {1}});
    EXPECT_THROW(many.Encode(), Exception);
}

// A batch names its drawings relative to the batch file's folder and can carry a transform or an
// ignore flag for each file. Missing files and unknown profiles are reported as problems by the
// scan, not by the run.
TEST_F(DxfImportRunTest, ABatchPlacesEachFileAndReportsWhatIsMissing) {
    WriteDxf("plan.dxf", kPlan);
    WriteDxf("rivers.dxf", kRivers);
    const std::filesystem::path batch = Write(
        "batch.xml",
        "<import-dxf>"
        "<file source=\"rivers.dxf\"><transform><translate x=\"100\"/><shear/></transform></file>"
        "<file source=\"plan.dxf\" ignore-import=\"1\"/>"
        "</import-dxf>");
    const std::filesystem::path broken =
        Write("broken.xml", "<import-dxf><file source=\"none.dxf\"/>"
                            "<file source=\"plan.dxf\" profile=\"Нет такой\"/></import-dxf>");
    TDxfImportSession probe(Host());
    TProgress progress;
    // One message per bad entry, in batch order, each with the full path formed from the batch's
    // folder.
    EXPECT_EQ(
        probe.Scan(ReadDxfBatch(broken), false, progress),
        (std::vector<std::string>{"Не найден файл \"" + (FFolder / "none.dxf").string() + "\"",
                                  "Не найден профиль \"Нет такой\" для файла \"" +
                                      (FFolder / "plan.dxf").string() + "\""}));

    auto session = Scanned(batch);
    // The ignored file contributes its layers to the model.
    EXPECT_EQ(session->File().LayerRefs().Count(), 3);
    const TDxfImportResult r = session->Run(progress);
    ASSERT_EQ(r.Error, "");
    // The rivers drawing only; the ignored one's layers are made, empty.
    EXPECT_EQ(r.Objects, 3);
    EXPECT_EQ(Store().LayerObjects(CreatedKey(r, "слой", "Wells")).size(), 0u);
    // Translated by 100 and, with no shear factors, not sheared.
    const TKey rivers = CreatedKey(r, "слой", "Rivers");
    const TStoredShapes line = Store().ObjectShapes(Store().LayerObjects(rivers).at(0));
    // The river line's end point (1,1) translated by x = 100 gives (101,1). The empty shear leaves
    // y at 1.
    EXPECT_EQ(line[0].Commands[1].X, 101);
    EXPECT_EQ(line[0].Commands[1].Y, 1);
}

// Attribute tags that differ only in characters a field name cannot hold are all cleaned to A_B
// and then made distinct with _1 and _2. A blank tag becomes FIELD. The block-name field always
// comes last.
TEST_F(DxfImportRunTest, GeneratedFieldNamesAreUniqueAndNeverEmpty) {
    const std::filesystem::path path = WriteDxf(
        "names.dxf", "0 SECTION|2 BLOCKS|0 BLOCK|2 B|10 0|20 0|"
                     "0 ATTDEF|2 A B|1 x|70 1|0 ATTDEF|2 A.B|1 x|70 1|0 ATTDEF|2 A_B|1 x|70 1|"
                     "0 ATTDEF|2  |1 x|70 1|0 LINE|10 0|20 0|11 1|21 1|0 ENDBLK|0 ENDSEC|"
                     "0 SECTION|2 ENTITIES|0 INSERT|8 L|2 B|10 0|20 0|0 ENDSEC|0 EOF");
    auto session = Scanned(path);
    TProgress progress;
    const TDxfImportResult r = session->Run(progress);
    ASSERT_EQ(r.Error, "");
    std::vector<std::string> names;
    for (const TSemFieldRecord& f : Store().Table(CreatedKey(r, "таблица", "DXFTABLE_L")).Fields)
        names.push_back(f.Def.Name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"A_B", "A_B_1", "A_B_2", "FIELD", "DXF_BLOCK_NAME"}));
}

// A layer name holding a quote, parentheses and SQL text. The layer keeps the name unchanged,
// while the table name has each space, quote, parenthesis and semicolon replaced by an underscore
// and keeps the hyphens. The stored row and the integrity check show that the name reached the
// store only as a name.
TEST_F(DxfImportRunTest, NamesMadeToBreakOutOfTheirQuotesStayNames) {
    const std::filesystem::path path =
        WriteDxf("hostile.dxf", "0 SECTION|2 ENTITIES|"
                                "0 TEXT|8 x\" (a INT); DROP TABLE terrim_objects; --|10 0|20 0|"
                                "40 1|1 tx|0 ENDSEC|0 EOF");
    auto session = Scanned(path);
    TProgress progress;
    const TDxfImportResult r = session->Run(progress);
    ASSERT_EQ(r.Error, "");
    const TKey table =
        CreatedKey(r, "таблица", "DXFTABLE_x___a_INT___DROP_TABLE_terrim_objects__--");
    const TKey layer = CreatedKey(r, "слой", "x\" (a INT); DROP TABLE terrim_objects; --");
    ASSERT_EQ(Store().LayerObjects(layer).size(), 1u);
    EXPECT_EQ(Row(table, Store().LayerObjects(layer)[0]), std::vector<std::string>{"tx"});
    EXPECT_EQ(Store().CheckIntegrity(), std::vector<std::string>{});
}

// Each layer gets one text field, whose type is chosen from the values it receives. D holds two
// date formats, N holds a comma decimal and a whole number, and B holds a yes and a no word.
TEST_F(DxfImportRunTest, ValuesAreStoredAsTheirFieldsTypes) {
    // FLOAT is tried before INTEGER: "7" of a field left with both is 7.0.
    // Dates are OLE dates, which SQLite keeps as integers when whole.
    const std::filesystem::path path =
        WriteDxf("typed.dxf",
                 "0 SECTION|2 HEADER|9 $ACADVER|1 AC1021|0 ENDSEC|0 SECTION|2 ENTITIES|"
                 "0 TEXT|8 D|10 0|20 0|40 1|1 31.03.2024|0 TEXT|8 D|10 0|20 0|40 1|1 2024-01-01|"
                 "0 TEXT|8 N|10 0|20 0|40 1|1 12,5|0 TEXT|8 N|10 0|20 0|40 1|1 7|"
                 "0 TEXT|8 B|10 0|20 0|40 1|1 да|0 TEXT|8 B|10 0|20 0|40 1|1 нет|"
                 "0 ENDSEC|0 EOF");
    auto session = Scanned(path);
    TProgress progress;
    const TDxfImportResult r = session->Run(progress);
    ASSERT_EQ(r.Error, "");
    ASSERT_EQ(r.Errors, std::vector<std::string>{});
    const std::tuple<const char*, const char*, std::vector<TSqlValue>> cases[] = {
        {"D", "DATE", {int64_t(45382), int64_t(45292)}},
        {"N", "FLOAT", {12.5, 7.0}},
        {"B", "BOOLEAN", {int64_t(1), int64_t(0)}}};
    for (const auto& [layer, type, values] : cases) {
        const TKey table = CreatedKey(r, "таблица", std::string("DXFTABLE_") + layer);
        EXPECT_EQ(Store().Table(table).Fields.at(0).Def.TypeText, type);
        const std::vector<TKey> objects = Store().LayerObjects(CreatedKey(r, "слой", layer));
        ASSERT_EQ(objects.size(), values.size());
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(Store().ObjectRows(table, objects[i]).Rows.at(0).at(0), values[i])
                << layer << i;
    }
}

// Linking an attribute to a new field in an existing table is rejected while the run is checked.
// The result carries one error naming the DXF layer and the attribute, and nothing is created.
TEST_F(DxfImportRunTest, ANewFieldInAnExistingTableIsRefusedBeforeTheRun) {
    auto session = Scanned(WriteDxf("plan.dxf", kPlan));
    TAttrLink& link = AttrLinkOf(session->File().LayerRefs().Item(0).AttrDef(0));
    link.TableID = "T1";
    link.FieldName = kDxfNewField;
    TProgress progress;
    const TDxfImportResult r = session->Run(progress);
    EXPECT_EQ(r.Error, kDxfNewFieldInTable);
    EXPECT_EQ(r.Errors, (std::vector<std::string>{std::string(kDxfNewFieldInTable) +
                                                  ": слой DXF Roads 2/East, атрибут DXF_TEXT"}));
    EXPECT_EQ(r.Created.size(), 0u);
}

// The host's map objects, refusing every object that has a shape of one
// style, and counting the rows handed over.
class TRefusingObjects : public TMapObjectsForwarder {
public:
    // Wraps the host's map objects. Every call not overridden here goes straight to the wrapped
    // object.
    TRefusingObjects(TComPtr<IM2MapObjects> inner, std::string refused)
        : TMapObjectsForwarder(std::move(inner)), FRefused(std::move(refused)) {}
    // Counts every object-data call made through the wrapper, whether or not the wrapped call
    // succeeds.
    int RowsSet = 0;

    // A single shape in the refused style is enough to fail the whole object with a host error. No
    // ID is written, and the wrapped object never sees the call.
    HRESULT i_AddObject(const TM2ID& layer, IM2ShapeList* shapes, TM2ID* id) override {
        std::int32_t count = 0;
        shapes->i_GetCount(&count);
        for (std::int32_t i = 0; i < count; ++i) {
            TM2ID style{};
            shapes->i_GetStyleID(i, &style);
            if (FRefused == style.Get()) return RaiseM2Exception("объект отвергнут", "тест");
        }
        return TMapObjectsForwarder::i_AddObject(layer, shapes, id);
    }
    // Rows are counted before forwarding, so a row the import offers for an object is counted even
    // if storing it fails.
    HRESULT i_SetObjectData(const TM2ID& id, BOOL replace, const TM2ObjectData& data) override {
        ++RowsSet;
        return TMapObjectsForwarder::i_SetObjectData(id, replace, data);
    }

private:
    std::string FRefused;
};

TEST_F(DxfImportRunTest, RefusedObjectsGetNoRowAndTheOthersStay) {
    // The text style is the first the run makes: the next key after the
    // fixture's style.
    TDxfImportHost host = Host();
    const std::string textStyle =
        FormatId(TIdKind::ikStyle, Key(TIdKind::ikStyle, FStyle.Get()) + 1);
    // The wrapper sits around the fixture's FObjects, and only this test's host copy uses it.
    const auto refusing = MakeComObject<TRefusingObjects>(FObjects, textStyle);
    host.Objects = TM2MapObjects(TComPtr<IM2MapObjects>(refusing.Get()));
    TDxfImportSession session(host);
    TProgress progress;
    ASSERT_EQ(session.Scan(ReadDxfBatch(WriteDxf("plan.dxf", kPlan)), false, progress),
              std::vector<std::string>{});
    const TDxfImportResult r = session.Run(progress);
    ASSERT_EQ(r.Error, "");
    const TDxfLayerStyle& text =
        session.File().LayerRefs().Item(0).Styles(TDxfStyleKind::skText).Item(0);
    // Confirms that the guessed key really is the text style, so the refusal hit the intended
    // object.
    ASSERT_EQ(StyleLinkOf(text).StyleID, textStyle);
    // The line, the arc and the well are stored; the text is counted in Failed instead.
    EXPECT_EQ(r.Objects, 3);
    EXPECT_EQ(r.Failed, 1);
    // The text's row is not offered for an object that is not there; the
    // well's is.
    EXPECT_EQ(refusing->RowsSet, 1);
    ASSERT_EQ(r.Errors.size(), 1u);
    EXPECT_NE(r.Errors[0].find("объект отвергнут"), std::string::npos) << r.Errors[0];
}

// 700 texts, with a stop requested once 250 are done. The run must report Stopped without an
// Error, and every object it kept must have its matching row.
TEST_F(DxfImportRunTest, AStopKeepsEveryStoredObjectWithItsRow) {
    std::string groups = "0 SECTION|2 ENTITIES|";
    for (int i = 0; i < 700; ++i)
        groups += "0 TEXT|8 T|10 " + std::to_string(i) + "|20 0|40 1|1 t" + std::to_string(i) + "|";
    groups += "0 ENDSEC|0 EOF";
    auto session = Scanned(WriteDxf("texts.dxf", groups.c_str()));
    TStopAfter progress(250);
    const TDxfImportResult r = session->Run(progress);
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(r.Error, "");
    const std::vector<TKey> objects = Store().LayerObjects(CreatedKey(r, "слой", "T"));
    // Some objects may be stored after the request, so the count is bounded, not exact.
    EXPECT_GE(objects.size(), 250u);
    EXPECT_LT(objects.size(), 700u);
    EXPECT_EQ(int64_t(objects.size()), r.Objects);
    const TKey table = CreatedKey(r, "таблица", "DXFTABLE_T");
    for (size_t i = 0; i < objects.size(); ++i)
        ASSERT_EQ(Row(table, objects[i]), std::vector<std::string>{"t" + std::to_string(i)}) << i;
    EXPECT_EQ(Store().CheckIntegrity(), std::vector<std::string>{});
}

// The self-insert becomes one listed error while the run goes on. The second file is rewritten
// after the scan with a non-numeric x coordinate, so reading it fails during the run. The result
// then keeps the first file's errors and objects and puts the failing path in Error.
TEST_F(DxfImportRunTest, AFailureEndingTheRunKeepsTheErrorsAndObjectsBeforeIt) {
    // The first drawing inserts a block into itself (a listed error); the
    // second turns bad between the scan and the run.
    WriteDxf("self.dxf", "0 SECTION|2 BLOCKS|0 BLOCK|2 SELF|10 0|20 0|0 INSERT|2 SELF|10 0|20 0|"
                         "0 LINE|10 0|20 0|11 1|21 1|0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|"
                         "0 INSERT|8 S|2 SELF|10 0|20 0|0 ENDSEC|0 EOF");
    const std::filesystem::path later = WriteDxf("later.dxf", kRivers);
    const std::filesystem::path batch =
        Write("two.xml", "<import-dxf><file source=\"self.dxf\"/><file source=\"later.dxf\"/>"
                         "</import-dxf>");
    auto session = Scanned(batch);
    WriteDxf("later.dxf",
             "0 SECTION|2 ENTITIES|0 LINE|8 Rivers|10 x|20 0|11 1|21 1|0 ENDSEC|0 EOF");
    TProgress progress;
    const TDxfImportResult r = session->Run(progress);
    EXPECT_NE(r.Error.find(later.string()), std::string::npos) << r.Error;
    ASSERT_EQ(r.Errors.size(), 1u);
    EXPECT_NE(r.Errors[0].find("SELF"), std::string::npos) << r.Errors[0];
    // The one insert on layer S is stored despite the self-reference error.
    EXPECT_EQ(r.Objects, 1);
    EXPECT_EQ(Store().LayerObjects(CreatedKey(r, "слой", "S")).size(), 1u);
    EXPECT_EQ(Store().CheckIntegrity(), std::vector<std::string>{});
}

// A scale of zero, a negative scale and NaN each stop the run before anything is created. That is
// why the same session can be reused for each value.
TEST_F(DxfImportRunTest, ASizesScaleOfZeroOrBelowIsRefused) {
    auto session = Scanned(WriteDxf("plan.dxf", kPlan));
    for (const double scale : {0.0, -2.0, std::nan("")}) {
        session->Settings.SizesScale = scale;
        TProgress progress;
        const TDxfImportResult r = session->Run(progress);
        EXPECT_EQ(r.Error, kDxfBadSizesScale) << scale;
        EXPECT_EQ(r.Created.size(), 0u);
    }
}

} // namespace
