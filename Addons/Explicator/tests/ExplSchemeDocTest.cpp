/*
 * Tests the XML scheme document. A scheme written for a database is stored in windows-1251 with
 * CRLF, and each item names its layer or style by the database's global id plus its map, layer and
 * style names. Such a document reads back to the same item texts. Reading a document from another
 * database drops each item whose id the database lacks, with one message each, passes over unknown
 * elements and accepts a comma buffer. Malformed text or a wrong root raises an exception whose
 * message starts with a fixed prefix. The fixture builds on HostTest and assembles its scheme in
 * SetUp from the host's layer and style.
 */
#include "Addons/Explicator/ExplSchemeDoc.h"

#include "Addons/Explicator/ExplAutomation.h"
#include "Addons/Explicator/ExplFiles.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "Platform/CodePages.h"

#include <fstream>
#include <sstream>

namespace {

// A scheme of the fixture's parcels layer: the whole layer, and its style
// with a buffer zone, in the first scheme layer; an empty second one.
class ExplSchemeDocTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Ids in every write and read below are resolved against this active database.
        FDb = ActiveDb(*FManager.Query<ITerrimApplication>());
        // kNoID as the style makes this item stand for the whole layer, written as a layer
        // element; the next item names a style and carries a 2.5 buffer.
        FWhole = SchemeItemText({"Кадастр", "Участки", "", FLayer, kNoID, 0});
        FStyled =
            WithRadius(SchemeItemText({"Кадастр", "Участки", "Граница", FLayer, FStyle, 0}), 2.5);
        // The first caption mixes a character outside windows-1251 with one inside it; the second
        // scheme layer is empty to show empty groups survive.
        FScheme.Layers = {{"Земли ≈ №1", {FWhole, FStyled}}, {"Пусто", {}}};
    }

    // Builds the id attributes the writer should emit, from the database's global id for a local
    // id.
    std::string Global(const TM2ID& id) {
        const TGlobalID global = GlobalIDOf(*FDb, id.Get());
        return "id-space=\"" + global.Space + "\" id-number=\"" + std::to_string(global.Number) +
               "\"";
    }

    TComPtr<ITerrimDb> FDb;
    std::string FWhole, FStyled;
    TExplScheme FScheme;
};

TEST_F(ExplSchemeDocTest, ASchemeRoundTripsThroughItsDocumentInWindows1251) {
    const std::filesystem::path file = FFolder / "land.exm";
    WriteSchemeDocument(FScheme, *FDb, file);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_TRUE(bytes.str().starts_with(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<scheme>\r\n"))
        << bytes.str();
    // "≈" has no place in windows-1251 and is kept as a reference; "№" has one.
    EXPECT_NE(bytes.str().find(Utf8ToAnsi("caption=\"Земли ") + "&#8776; \xB9"
                                                                "1\""),
              std::string::npos);
    // Converting back to UTF-8 lets the checks below match the Cyrillic names as written.
    const std::string text = AnsiToUtf8(bytes.str());
    EXPECT_NE(
        text.find("<layer " + Global(FLayer) + " map-name=\"Кадастр\" layer-name=\"Участки\" />"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("<style " + Global(FStyle) +
                        " map-name=\"Кадастр\" layer-name=\"Участки\" style-name=\"Граница\" "
                        "buffer=\"2.5\" />"),
              std::string::npos)
        << text;

    // The global ids resolve through the same database, so nothing is lost and both items return
    // as their exact texts.
    const TSchemeDocument read = ReadSchemeDocument(file, *FDb);
    EXPECT_TRUE(read.Lost.empty());
    ASSERT_EQ(read.Scheme.Layers.size(), 2u);
    EXPECT_EQ(read.Scheme.Layers[0].Caption, "Земли ≈ №1");
    EXPECT_EQ(read.Scheme.Layers[0].Items, (std::vector<std::string>{FWhole, FStyled}));
    EXPECT_TRUE(read.Scheme.Layers[1].Items.empty());
}

TEST_F(ExplSchemeDocTest, ANameThatCannotBeReadIsWrittenAsXxx) {
    TExplScheme scheme;
    // The text holds ids but none of the bracketed map and layer names, so both are written as
    // "xxx".
    scheme.Layers = {{"Слой", {"без меток {" + std::string(FLayer.Get()) + "}{} "}}};
    const std::string text = SchemeDocumentText(scheme, *FDb);
    EXPECT_NE(text.find("map-name=\"xxx\" layer-name=\"xxx\""), std::string::npos) << text;
}

// A document of another database: each layer and style it does not hold
// costs its item and one message; the rest of the scheme stays, and
// elements of other names are passed over.
TEST_F(ExplSchemeDocTest, LayersAndStylesTheDatabaseLacksAreLeftOutWithAMessageEach) {
    // The "{0000}" ids are not in this database, and the last layer's number is no number. Only
    // the fixture's layer survives, and its buffer " 1,5 " (blanks and a comma) reads as 1.5. The
    // note and comment elements are skipped.
    const std::string text =
        "<?xml version=\"1.0\"?><scheme><note/><group caption=\"Лес\">"
        "<layer id-space=\"{0000}\" id-number=\"7\" map-name=\"М\" layer-name=\"Чужой\"/>"
        "<comment/>"
        "<style id-space=\"{0000}\" id-number=\"9\" map-name=\"М\" layer-name=\"Л\" "
        "style-name=\"Ель\"/>"
        "<layer " +
        Global(FLayer) +
        " map-name=\"Кадастр\" layer-name=\"Участки\" buffer=\" 1,5 \"/>"
        "<layer id-space=\"x\" id-number=\"не число\" layer-name=\"Кривой\"/>"
        "</group><group caption=\"Пусто\"><style id-space=\"{0000}\" id-number=\"1\" "
        "style-name=\"Нет\"/>"
        "</group></scheme>";
    const TSchemeDocument read = ParseSchemeDocument(text, *FDb);
    // Messages follow document order, one per lost item, each quoting its layer or style name.
    EXPECT_EQ(read.Lost, (std::vector<std::string>{
                             "Не найден слой \"Чужой\". Часть информации будет потеряна.",
                             "Не найден стиль \"Ель\". Часть информации будет потеряна.",
                             "Не найден слой \"Кривой\". Часть информации будет потеряна.",
                             "Не найден стиль \"Нет\". Часть информации будет потеряна."}));
    // Both groups remain, even the one that lost its only item.
    ASSERT_EQ(read.Scheme.Layers.size(), 2u);
    EXPECT_EQ(read.Scheme.Layers[0].Items, std::vector<std::string>{WithRadius(FWhole, 1.5)});
    EXPECT_TRUE(read.Scheme.Layers[1].Items.empty());
}

TEST_F(ExplSchemeDocTest, ATextThatIsNoSchemeFails) {
    // An unclosed element, an empty text and a wrong root each fail. Every message starts with the
    // prefix and must also say more than the prefix alone.
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"<scheme><group>", "Ошибка: "},
        {"", "Ошибка: "},
        {"<?xml version=\"1.0\"?><schema/>",
         "Ошибка: ожидается элемент \"scheme\", а получен \"schema\""},
    };
    for (const auto& c : cases) {
        try {
            ParseSchemeDocument(c.Text, *FDb);
            // Reached only when parsing did not throw.
            ADD_FAILURE() << c.Text;
        } catch (const Exception& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.Message)) << e.what();
            EXPECT_GT(std::string(e.what()).size(), std::string("Ошибка: ").size()) << c.Text;
        }
    }
}

} // namespace
