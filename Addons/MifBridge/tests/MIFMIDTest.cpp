/*
 * Tests the MIF/MID reader. Constructing a TMIFMIDParser over a MIF stream, and optionally a MID
 * stream, reads the whole header into the caller's TMIFInfo. Each later ReadObject call then
 * yields the next object: its geometry data, its style clauses, and the MID row at the same
 * position, with a note on how well that row fit the columns. ReadObject returns false once the
 * DATA section is used up. Malformed input throws an exception whose message the tests compare
 * word for word. Other tests cover style sharing through TMIFPropsList and how CHARSET names map
 * to code pages.
 */
#include "Addons/MifBridge/MIFMID.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The TERRIM_TEST_FIXTURES environment variable names the fixture folder. When it is unset, the
// folder is the relative path "fixtures", resolved against the working directory the tests run in.
std::filesystem::path Fixture(const char* name) {
    const char* folder = std::getenv("TERRIM_TEST_FIXTURES");
    return std::filesystem::path(folder ? folder : "fixtures") / name;
}

// A header of two columns that ends at Data, so any text appended to it is read as object bodies.
// The object tests build their input this way.
constexpr const char* kHeader = "Version 300\nColumns 2\n  A Char(10)\n  B Integer\nData\n";

// Every object of a MIF text (with its MID text, if any), or the error message.
struct TParsed {
    // Holds the objects that were read in full before an exception, so a failing parse can still
    // show its earlier objects.
    std::vector<TMIFObject> Objects;
    std::string Error;
    // Filled by the parser's constructor before any object is read.
    TMIFInfo Header;
};

// Header errors throw from the constructor and object errors throw from ReadObject. The single
// catch therefore puts both kinds into Error, which stays empty only when the whole text parsed.
TParsed Parse(const std::string& mif, const std::string* mid = nullptr) {
    TParsed result;
    // The MID stream is built even when mid is null, so its address stays valid for the parser's
    // whole lifetime. It is only handed over when mid is given.
    std::istringstream mifStream(mif), midStream(mid ? *mid : "");
    try {
        TMIFMIDParser parser(mifStream, mid ? &midStream : nullptr, false, nullptr, result.Header);
        TMIFObject object;
        // Reads until ReadObject reports the end. The same TMIFObject is reused after each move,
        // so ReadObject has to set every member it reports.
        while (parser.ReadObject(object))
            result.Objects.push_back(std::move(object));
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    return result;
}

// Returns only the message. An empty string means the text parsed without an exception.
std::string ErrorOf(const std::string& mif) {
    return Parse(mif).Error;
}

TEST(MIFMID, TheFixtureReadsEveryObjectAndClause) {
    TMIFInfo header;
    // This constructor takes file paths, with the MID path last, after the header and the name
    // hook.
    TMIFMIDParser parser(Fixture("all_objects.mif"), false, nullptr, header,
                         Fixture("all_objects.mid"));
    EXPECT_EQ(header.Version, "300");
    EXPECT_EQ(header.Charset, "WindowsCyrillic");
    EXPECT_EQ(header.Delimiter, ",");
    EXPECT_EQ(header.Unique, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(header.Index, std::vector<int32_t>{1});
    EXPECT_EQ(header.CoordSys, "NonEarth Units \"m\" Bounds (0, 0) (1000, 1000)");
    EXPECT_EQ(header.Transform, (std::array<double, 4>{1, 1, 0.5, 0}));
    EXPECT_TRUE(header.HasTransform); // every x below is 0.5 more than in the file
    ASSERT_EQ(header.Columns.size(), 7u);
    EXPECT_EQ(header.Columns[0].Width, 20);
    EXPECT_EQ(header.Columns[3].Type, mctDecimal);
    EXPECT_EQ(header.Columns[3].Width, 12);
    EXPECT_EQ(header.Columns[3].Decimals, 2);
    EXPECT_EQ(header.Columns[6].Type, mctLogical);

    std::vector<TMIFObject> objects;
    for (TMIFObject object; parser.ReadObject(object);)
        objects.push_back(std::move(object));
    const std::vector<TMIFObjectType> types = {
        motNone, motPoint, motPoint, motPoint,     motLine,    motPline,  motPline, motPline,
        motArc,  motArc,   motRect,  motRoundRect, motEllipse, motRegion, motText,  motText};
    ASSERT_EQ(objects.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(objects[i].ObjectType, types[i]) << i;
    // The counter names the next line to be read, one past the last line consumed.
    EXPECT_EQ(parser.MifLineNumber(), 84); // 83 lines read

    EXPECT_FALSE(objects[0].Data->HasExtent);
    // The file's "11,5" is read as 11.5, and the transform's 0.5 x shift brings it to 12.
    EXPECT_EQ(objects[2].DataAs<TMifObjectPointData>().Point.x, 12); // 11,5: decimal comma
    EXPECT_EQ(objects[1].Props.Symbol->Variant, 0);
    EXPECT_EQ(objects[2].Props.Symbol->Variant, 2);
    EXPECT_EQ(objects[2].Props.Symbol->FileName, "pin.bmp");
    EXPECT_EQ(objects[3].Props.Symbol->Variant, 1);
    EXPECT_EQ(objects[3].Props.Symbol->FontName, "MapInfo Symbols");
    EXPECT_EQ(objects[3].Props.Symbol->Rotation, 45);

    const auto& pline = objects[5].DataAs<TMifObjectPolylineData>();
    EXPECT_TRUE(pline.Smooth);
    EXPECT_EQ(pline.Sections.at(0).size(), 3u);
    EXPECT_EQ(objects[5].Props.Pen, (TMIFPen{2, 2, 255}));
    EXPECT_EQ(objects[6].DataAs<TMifObjectPolylineData>().Sections.at(0).size(), 2u);
    const auto& multiple = objects[7].DataAs<TMifObjectPolylineData>();
    ASSERT_EQ(multiple.Sections.size(), 2u);
    EXPECT_EQ(multiple.Sections[1].size(), 3u);
    // The x bounds 10.5 and 50.5 include the transform's 0.5 shift. The extent spans both sections
    // of the multiple polyline.
    EXPECT_TRUE(DRectIsEqual(multiple.Extent, DRect(10.5, 10, 50.5, 40)));

    EXPECT_EQ(objects[8].DataAs<TMifObjectArcData>().EndAngle, 90);
    EXPECT_EQ(objects[9].DataAs<TMifObjectArcData>().StartAngle, 90);
    EXPECT_FALSE(objects[10].Props.Brush->HasBackColor);
    EXPECT_EQ(objects[11].DataAs<TMifObjectRoundRectData>().Rounding, 3);
    EXPECT_TRUE(objects[11].Props.Brush->HasBackColor);
    EXPECT_EQ(objects[11].Props.Brush->BackColor, 255);
    const auto& region = objects[13].DataAs<TMifObjectRegionData>();
    ASSERT_EQ(region.Sections.size(), 2u);
    EXPECT_TRUE(region.HasCenter);
    // The region's CENTER clause is shifted by the same 0.5 in x as its points.
    EXPECT_EQ(region.Center.x, 5.5);

    const auto& text = objects[14].DataAs<TMifObjectTextData>();
    EXPECT_EQ(text.Text, "Дом \"Север\"");
    EXPECT_TRUE(DRectIsEqual(text.Extent, DRect(100.5, 200, 140.5, 210))); // the label line is out
    EXPECT_TRUE(text.HasAngle);
    EXPECT_EQ(text.Angle, 30);
    EXPECT_TRUE(text.HasLabelLine);
    EXPECT_EQ(text.LabelLinePoint.x, 90.5);
    const TMIFPropSet& textProps = objects[14].Props;
    EXPECT_EQ(textProps.Font->Name, "Arial");
    EXPECT_TRUE(textProps.Font->HasBackColor);
    EXPECT_EQ(textProps.Spacing, mspOneAndHalf);
    EXPECT_EQ(textProps.Justify, mjCenter);
    EXPECT_EQ(textProps.LabelLine, mllArrow);
    EXPECT_EQ(objects[15].DataAs<TMifObjectTextData>().Text, "Подпись");
    EXPECT_FALSE(objects[15].Props.Font->HasBackColor);
    EXPECT_EQ(objects[15].Props.Justify, mjLeft);

    // MID: quoted values with doubled quotes, "\n", an empty line, and rows
    // missing at the end of the file.
    using TRow = std::vector<std::string>;
    // MID values stay as text, exactly as written, so the decimal column keeps "1234.50" and the
    // logical column keeps "T".
    EXPECT_EQ(objects[0].Values, (TRow{"Север", "1", "2", "1234.50", "0.25", "20240131", "T"}));
    EXPECT_EQ(objects[1].Values, (TRow{"Дом \"А\"", "2", "3", "0", "1", "", "F"}));
    // The MID escape "\n" becomes a carriage return. A row with fewer values than columns is
    // padded with empty strings up to all seven.
    EXPECT_EQ(objects[2].Values, (TRow{"Строка 1\rСтрока 2", "3", "", "", "", "", ""}));
    // TRow(7) is seven empty strings: an empty MID line gives every column an empty value.
    EXPECT_EQ(objects[3].Values, TRow(7));
    EXPECT_EQ(objects[4].Values[1], "5");
    EXPECT_EQ(objects[15].Values, TRow(7));
    EXPECT_EQ(parser.MidLineNumber(), 8); // all 7 lines read
    // The MID file has seven lines, so the eighth object's row is missing. Every object from then
    // on, including the last, gets mrfMissing and MidLine 8, the line after the last one read.
    const std::vector<TMIDRowFit> fits = {mrfFits,  mrfFits,  mrfShort, mrfShort,
                                          mrfShort, mrfShort, mrfFits,  mrfMissing};
    for (size_t i = 0; i < fits.size(); ++i) {
        EXPECT_EQ(objects[i].RowFit, fits[i]) << i;
        EXPECT_EQ(objects[i].MidLine, int(i) + 1) << i;
    }
    EXPECT_EQ(objects[15].RowFit, mrfMissing);
    EXPECT_EQ(objects[15].MidLine, 8);
}

// Each malformed header throws from the constructor, and the message must match exactly.
TEST(MIFMID, HeaderErrors) {
    struct TCase {
        std::string Mif;
        std::string Message;
    };
    // VERSION must come before any other tag, though blank lines before it are skipped. "Columns
    // 0" followed by end of text fails for lack of DATA. A too-large column count is rejected from
    // the number alone, before any column lines are read. Type names and bad integers appear
    // upper-cased in the messages.
    const TCase cases[] = {
        {"", "Не найден тэг VERSION"},
        {"Columns 1\nVersion 300\nData\n", "Не найден тэг VERSION"},
        {"Version 300\nColumns 0\n", "Не найдена секция DATA"},
        {"Version 300\nColumns 3\n A Char(1)\n", "Не найдена секция DATA"},
        {"Version 300\nDelimiter ;\nData\n", "Неправильный тэг DELIMITER"},
        {"Version 300\nCharset \"\nData\n", "Неправильный тэг CHARSET"},
        {"Version 300\nTransform 1,2,3\nData\n", "Неправильный тэг TRANSFORM"},
        {"Version 300\nTransform 0,2,3,4\nData\n", "Неправильный тэг TRANSFORM: множитель равен 0"},
        {"Version 300\nTransform 1,0.0,3,4\nData\n",
         "Неправильный тэг TRANSFORM: множитель равен 0"},
        {"Version 300\nColumns 1\n Sum Decimal(10,2) x\nData\n",
         "Ошибка при описании табличного поля \"Sum\". Лишние данные"},
        {"Version 300\nColumns 1\n N Integer(4)\nData\n",
         "Ошибка при описании табличного поля \"N\". Лишние данные"},
        {"Version 300\nColumns 1\n Name Text(10)\nData\n",
         "Ошибка при описании табличного поля \"Name\". Неизвестный тип \"TEXT\""},
        {"Version 300\nColumns 1\n Name Char(x)\nData\n", "\"X\" не является целым числом"},
        {"Version 300\nColumns 99999999\n", "Слишком много табличных полей: 99999999"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorOf(c.Mif), c.Message) << c.Mif;

    // Unknown tags are skipped, a quoted delimiter may be any text, DATABASE
    // counts as DATA (a prefix match), and the hook renames columns.
    TMIFInfo header;
    // Blank lines are skipped both before VERSION and inside the column list; here one sits
    // between "id" and "Name". The unknown tag Frobnicate is passed over.
    std::istringstream mif(
        "\n  VERSION 450\nFrobnicate 1\nDelimiter \";\"\nColumns 2\n id Char(5)\n"
        "\n Name Smallint\nDATABASE\n");
    // The hook receives each column name and returns the name to store. Its name test matches "id"
    // against "ID" regardless of case, so the first column is stored as "_ID".
    TMIFMIDParser parser(
        mif, nullptr, false,
        [](const std::string& name) { return SameText(name, "ID") ? "_ID" : name; }, header);
    EXPECT_EQ(header.Delimiter, ";");
    EXPECT_EQ(header.Columns.at(0).Name, "_ID");
    EXPECT_EQ(header.Columns.at(1).Type, mctSmallInt);
    TMIFObject object;
    // Nothing follows DATABASE, so the first ReadObject returns false at once.
    EXPECT_FALSE(parser.ReadObject(object));
    // Without a Delimiter tag, the delimiter is a TAB.
    EXPECT_EQ(Parse("Version 300\nData\n").Header.Delimiter, "\t");
}

TEST(MIFMID, ColumnNameAndTypeAreSeparatedByAnyRunOfBlanksAndTabs) {
    // Column lines may start with tabs or blanks, and any mixed run of blanks and tabs, such as "
    // \t ", separates name from type.
    const TParsed parsed = Parse("Version 300\nColumns 3\n\tName\tChar(20)\n"
                                 "\tSum \t Decimal(10,2)\n  Code\t\tInteger\nData\n");
    ASSERT_EQ(parsed.Error, "");
    const TMIFColumnInfoList& columns = parsed.Header.Columns;
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].Name, "Name");
    EXPECT_EQ(columns[0].Type, mctChar);
    EXPECT_EQ(columns[0].Width, 20);
    EXPECT_EQ(columns[1].Name, "Sum");
    EXPECT_EQ(columns[1].Decimals, 2);
    EXPECT_EQ(columns[2].Name, "Code");
    EXPECT_EQ(columns[2].Type, mctInteger);
}

// Every body is appended to kHeader, so the header is valid and each failure comes from reading
// objects.
TEST(MIFMID, ObjectErrors) {
    struct TCase {
        std::string Body;
        std::string Message;
    };
    // A clause that does not belong to the object kind is rejected as an unknown property, for
    // example Pen after a Point or a Multipoint. Inside a collection, only REGION, PLINE and
    // MULTIPOINT parts are accepted, and a nested Collection is refused. When a count runs past
    // the lines that follow, parsing stops at the next keyword or at end of text.
    const TCase cases[] = {
        {"Pen (1,2,3)\n", "Ожидается объект: неизвестное ключевое слово \"Pen\""},
        {"Curve(3)\n 0 0\n", "Ожидается объект: неизвестное ключевое слово \"Curve\""},
        {"Point 1 2\n Pen (1,2,0)\n", "Неизвестное свойство объекта \"Pen (1,2,0)\""},
        {"Line 1 2 3 4\n Pen (1,2)\n", "Неправильный тэг PEN"},
        {"Line 1 2 3 4\n Pen 1,2,3\n", "Строка не имеет соответсвующей кавычки"},
        {"Rect 1 2 3 4\n Brush (1)\n", "Неправильный тэг BRUSH"},
        {"Point 1 2\n Symbol (1,2,3,4,5)\n", "Неправильный тэг SYMBOL"},
        {"Text \"a\"\n 1 2 3 4\n Font (\"A\",1,2)\n", "Неправильный тэг FONT"},
        {"Text \"a\"\n 1 2 3 4\n Spacing 3.0\n", "Неправильное значение свойства SPACING: 3.0"},
        {"Text \"a\"\n 1 2 3 4\n Justify Top\n", "Неправильное значение свойства JUSTIFY: Top"},
        {"Text \"a\"\n 1 2 3 4\n Label Line Dotted 1 2\n",
         "Неправильное значение свойства LABEL LINE: Dotted 1 2"},
        {"Text ab\n 1 2 3 4\n", "Строка не имеет соответсвующей кавычки"},
        {"Point 1 x\n", "Ошибка при считывании вещественного числа"},
        {"Pline\nabc\n1 2\n", "Ошибка при считывании числа"},
        {"Pline\n", "Ошибка при считывании числа"},
        {"Region -1\n", "Ошибка при считывании числа"},
        // Counts beyond the lines that follow: the object ends early.
        {"Region 1\n 1000000000\n 0 0\n 1 1\nPoint 1 2\n", "Неожиданный конец описания объекта"},
        {"Pline Multiple 2\n 1\n 0 0\n", "Неожиданный конец описания объекта"},
        {"Pline 3\n 0 0\n 1 1\n", "Неожиданный конец описания объекта"},
        {"Arc 0 0 1 1\n", "Неожиданный конец описания объекта"},
        {"Text\n", "Неожиданный конец описания объекта"},
        {"Multipoint 3\n 0 0\n 1 1\n", "Неожиданный конец описания объекта"},
        {"Multipoint 1\n 0 0\n Pen (1,2,0)\n", "Неизвестное свойство объекта \"Pen (1,2,0)\""},
        {"Collection 2\n Pline 2\n 0 0\n 1 1\n", "Неожиданный конец описания объекта"},
        {"Collection 1000000000\n Multipoint 1\n 0 0\nPoint 1 2\n",
         "Ожидается часть коллекции (REGION, PLINE или MULTIPOINT): \"Point 1 2\""},
        {"Collection 1\n Collection 0\n",
         "Ожидается часть коллекции (REGION, PLINE или MULTIPOINT): \"Collection 0\""},
        {"Collection 1\n 0 0\n", "Ожидается часть коллекции: \"0 0\""},
        {"Collection 0\n Pen (1,2,0)\n", "Неизвестное свойство объекта \"Pen (1,2,0)\""},
        {"Collection 1\n Region 1\n 2\n 0 0\n 1 1\n Symbol (1,2,3)\n",
         "Неизвестное свойство объекта \"Symbol (1,2,3)\""},
    };
    // The const char* kHeader and the std::string body join through std::string's operator+.
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorOf(kHeader + c.Body), c.Message) << c.Body;
}

// Each row is read against three Char columns, with the delimiter given in quotes in the header.
TEST(MIFMID, MidRowsSplitQuoteKeepEmptyValuesAndTellWhetherTheyFit) {
    struct TCase {
        std::string Delimiter;
        std::string Row;
        std::vector<std::string> Values;
        TMIDRowFit Fit;
    };
    // In the second case the blanks around the unquoted x are dropped while those inside the
    // quotes are kept. Only two values are present, so the third is empty and the fit is mrfShort.
    // A trailing delimiter counts as a fourth, empty value, which makes "1,2,\"3\"," mrfLong. A
    // lone newline is an empty first line, mrfShort, while an empty MID text has no line at all,
    // mrfMissing.
    const TCase cases[] = {
        {",", "1,\"a \"\"b\"\" c\",2", {"1", "a \"b\" c", "2"}, mrfFits},
        {",", "  x  ,  \"  y  \"  ", {"x", "  y  ", ""}, mrfShort},
        // Each doubled quote stands for one, and only once.
        {",", "\"q\"\"\"\"r\",\"\"\"\"\"\",\"\"", {"q\"\"r", "\"\"", ""}, mrfFits},
        {",", "1,2,3,4,5", {"1", "2", "3"}, mrfLong},
        {",", "1,2,\"3\",", {"1", "2", "3"}, mrfLong},
        {",", ",,", {"", "", ""}, mrfFits},
        {",", "\n", {"", "", ""}, mrfShort}, // an empty line
        {",", "", {"", "", ""}, mrfMissing}, // no line at all
        {",", "a\\nb", {"a\rb", "", ""}, mrfShort},
        // Empty values between TABs stay in their columns.
        {"\t", "a\t\tc", {"a", "", "c"}, mrfFits},
        {"\t", "\t\"q\"\tz", {"", "q", "z"}, mrfFits},
        {"\t", "a\tb\tc\t", {"a", "b", "c"}, mrfLong},
        // A TAB delimiter spelt as backslash and t.
        {"\\t", "a\t\tc", {"a", "", "c"}, mrfFits},
        {";;", "1;;2;;3", {"1", "2", "3"}, mrfFits},
    };
    for (const TCase& c : cases) {
        // Because the delimiter is quoted, it may be any text: "\\t" stands for a TAB, and ";;" is
        // two characters.
        const std::string mif = "Version 300\nDelimiter \"" + c.Delimiter +
                                "\"\nColumns 3\n a Char(9)\n b Char(9)\n c Char(9)\nData\nNone\n";
        const TParsed parsed = Parse(mif, &c.Row);
        ASSERT_EQ(parsed.Error, "") << c.Row;
        ASSERT_EQ(parsed.Objects.size(), 1u);
        EXPECT_EQ(parsed.Objects[0].Values, c.Values) << c.Row;
        EXPECT_EQ(parsed.Objects[0].RowFit, c.Fit) << c.Row;
        EXPECT_EQ(parsed.Objects[0].MidLine, 1);
    }
    // After the closing quote of "a", the next character is a blank rather than the delimiter, and
    // the parser throws.
    const std::string bad = "\"a\" b";
    EXPECT_EQ(
        Parse("Version 300\nDelimiter \",\"\nColumns 1\n a Char(9)\nData\nNone\n", &bad).Error,
        "Не найден разделитель значений.");
}

TEST(MIFMID, PolylineCountsAndTextPlacesAllRead) {
    // In order: a Pline with its count inline; a PLINE with its count on the next line; a multiple
    // Pline with a point count for each section; Text with the string on the keyword's line; Text
    // with the string on the next line; and Text with the \n escape and doubled quotes.
    const TParsed parsed =
        Parse(std::string(kHeader) + "Pline 2\n0 0\n1 1\nPLINE\n  2\n0 0\n1,5 1\n"
                                     "Pline Multiple 2\n 1\n0 0\n 1\n5 5 7 7\n"
                                     "Text \"x\"\n 0 0 1 1\nText\n \"y\"\n 0 0 2 2\n"
                                     "Text \"one\\ntwo \"\"3\"\"\"\n 0 0 1 1\n");
    ASSERT_EQ(parsed.Error, "");
    ASSERT_EQ(parsed.Objects.size(), 6u);
    // The decimal comma in "1,5" reads as 1.5.
    EXPECT_EQ(parsed.Objects[1].DataAs<TMifObjectPolylineData>().Sections[0][1].x, 1.5);
    // Further numbers on a point line are ignored.
    EXPECT_TRUE(DRectIsEqual(parsed.Objects[2].Data->Extent, DRect(0, 0, 5, 5)));
    // The text string may sit on the line after the Text keyword.
    EXPECT_EQ(parsed.Objects[4].DataAs<TMifObjectTextData>().Text, "y");
    // "\n" is a line break as in MID values.
    EXPECT_EQ(parsed.Objects[5].DataAs<TMifObjectTextData>().Text, "one\rtwo \"3\"");
}

// Tabbed column lines, Delimiter "\t" spelt with a backslash, doubled quotes,
// "\n" in a text object, and MID rows short, long and missing, as other
// writers leave them.
TEST(MIFMID, FilesOfOtherWritersRead) {
    TMIFInfo header;
    TMIFMIDParser parser(Fixture("other_writers.mif"), false, nullptr, header,
                         Fixture("other_writers.mid"));
    // The fixture's Delimiter is spelt with a backslash, yet it reads as a TAB character.
    EXPECT_EQ(header.Delimiter, "\t");
    ASSERT_EQ(header.Columns.size(), 3u);
    EXPECT_EQ(header.Columns[1].Name, "Note");
    EXPECT_EQ(header.Columns[1].Width, 40);
    EXPECT_EQ(header.Columns[2].Type, mctInteger);
    std::vector<TMIFObject> objects;
    for (TMIFObject object; parser.ReadObject(object);)
        objects.push_back(std::move(object));
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0].DataAs<TMifObjectTextData>().Text, "first\rsecond \"2\"");
    using TRow = std::vector<std::string>;
    EXPECT_EQ(objects[0].Values, (TRow{"q\"\"r", "line\rbreak", "1"}));
    EXPECT_EQ(objects[1].Values, (TRow{"short", "only", ""}));
    EXPECT_EQ(objects[2].Values, (TRow{"a", "b", "3"}));
    EXPECT_EQ(objects[3].Values, TRow(3));
    const TMIDRowFit fits[] = {mrfFits, mrfShort, mrfLong, mrfMissing};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(objects[i].RowFit, fits[i]) << i;
        // The fourth object's row is mrfMissing and still reports the line number after the last
        // MID line.
        EXPECT_EQ(objects[i].MidLine, int(i) + 1) << i; // the missing row: the line after the last
    }
}

// A multipoint is one object of several points; a collection one object of a
// region, a polyline and a multipoint, each with its clauses.
TEST(MIFMID, MultipointAndCollectionReadAsOneObjectEach) {
    TMIFInfo header;
    TMIFMIDParser parser(Fixture("multipoint_collection.mif"), false, nullptr, header,
                         Fixture("multipoint_collection.mid"));
    std::vector<TMIFObject> objects;
    for (TMIFObject object; parser.ReadObject(object);)
        objects.push_back(std::move(object));
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0].ObjectType, motMultipoint);
    EXPECT_EQ(objects[3].ObjectType, motPoint);
    EXPECT_EQ(objects[3].Values, (std::vector<std::string>{"pt", "0"}));

    const auto& multipoint = objects[0].DataAs<TMifObjectMultipointData>();
    ASSERT_EQ(multipoint.Points.size(), 3u);
    EXPECT_EQ(multipoint.Points[2].y, 19);
    EXPECT_TRUE(DRectIsEqual(multipoint.Extent, DRect(10, 19, 12, 21)));
    ASSERT_TRUE(objects[0].Props.Symbol);
    EXPECT_EQ(objects[0].Props.Symbol->Shape, 35);
    EXPECT_EQ(objects[0].Values, (std::vector<std::string>{"wells", "3"}));

    ASSERT_EQ(objects[1].ObjectType, motCollection);
    // A collection's own Props stay default-constructed. Pen, Brush and Symbol clauses are stored
    // on the parts that precede them.
    EXPECT_EQ(objects[1].Props, TMIFPropSet()) << "the clauses belong to the parts";
    const auto& collection = objects[1].DataAs<TMifObjectCollectionData>();
    ASSERT_EQ(collection.Parts.size(), 3u);
    EXPECT_EQ(collection.Parts[0].ObjectType, motRegion);
    EXPECT_EQ(collection.Parts[1].ObjectType, motPline);
    EXPECT_EQ(collection.Parts[2].ObjectType, motMultipoint);
    // Parts hold their data behind the base type, so the test casts to the concrete data type.
    const auto& region = dynamic_cast<const TMifObjectRegionData&>(*collection.Parts[0].Data);
    ASSERT_EQ(region.Sections.size(), 1u);
    EXPECT_EQ(region.Sections[0].size(), 4u);
    EXPECT_TRUE(region.HasCenter);
    EXPECT_EQ(collection.Parts[0].Props.Pen, (TMIFPen{1, 2, 0}));
    EXPECT_EQ(collection.Parts[0].Props.Brush, (TMIFBrush{2, 16777215, true, 0}));
    const auto& pline = dynamic_cast<const TMifObjectPolylineData&>(*collection.Parts[1].Data);
    EXPECT_EQ(pline.Sections.at(0).at(1).x, 30);
    EXPECT_EQ(collection.Parts[1].Props.Pen, (TMIFPen{2, 2, 255}));
    ASSERT_TRUE(collection.Parts[2].Props.Symbol);
    EXPECT_EQ(collection.Parts[2].Props.Symbol->Shape, 34);
    // The collection's extent is the union of its three parts' extents.
    EXPECT_TRUE(DRectIsEqual(collection.Extent, DRect(0, 0, 41, 42)));
    EXPECT_EQ(objects[1].Values, (std::vector<std::string>{"site", "3"}));

    const auto& single = objects[2].DataAs<TMifObjectCollectionData>();
    ASSERT_EQ(single.Parts.size(), 1u);
    const auto& multiple = dynamic_cast<const TMifObjectPolylineData&>(*single.Parts[0].Data);
    EXPECT_EQ(multiple.Sections.size(), 2u);
    EXPECT_TRUE(multiple.Smooth);
    // The counter again names the next MID line, after the four lines used by the four objects.
    EXPECT_EQ(parser.MidLineNumber(), 5);
}

// TRANSFORM a, b, c, d puts a point (x, y) of the file at (x·a + c, y·b + d).
TEST(MIFMID, TransformMovesEveryCoordinate) {
    TMIFInfo header;
    TMIFMIDParser parser(Fixture("transform.mif"), false, nullptr, header);
    EXPECT_TRUE(header.HasTransform);
    std::vector<TMIFObject> objects;
    for (TMIFObject object; parser.ReadObject(object);)
        objects.push_back(std::move(object));
    ASSERT_EQ(objects.size(), 6u);
    // A point's extent is degenerate: both of its corners are the point.
    const TDRect extents[] = {DRect(0, 5, 0, 5),     DRect(10, 20, 12, 23), DRect(10, 20, 12, 23),
                              DRect(10, 20, 14, 23), DRect(0, 5, 20, 35),   DRect(10, 20, 18, 32)};
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_TRUE(DRectIsEqual(objects[i].Data->Extent, extents[i])) << i;
    // The region's CENTER is moved by the transform like its vertices.
    const TDPoint center = objects[2].DataAs<TMifObjectRegionData>().Center;
    EXPECT_EQ(center.x, 11);
    EXPECT_EQ(center.y, 21.5);
    const TDPoint label = objects[3].DataAs<TMifObjectTextData>().LabelLinePoint;
    EXPECT_EQ(label.x, 0);
    EXPECT_EQ(label.y, 20);
    EXPECT_EQ(objects[5].DataAs<TMifObjectArcData>().EndAngle, 90);
    // A header without a TRANSFORM tag leaves HasTransform false.
    EXPECT_FALSE(Parse(kHeader).Header.HasTransform);
}

TEST(MIFMID, StylesAreSharedByGeometryKindAndEqualProperties) {
    // Rect and Region carry equal brushes, and Line and Arc equal pens. The Ellipse's brush adds
    // background color 7, and the Point has no clauses.
    const TParsed parsed = Parse(std::string(kHeader) +
                                 "Rect 0 0 1 1\n Brush (2,255)\n"
                                 "Region 0\n Brush (2,255)\n" // same kind, same brush
                                 "Line 0 0 1 1\n Pen (1,2,0)\n"
                                 "Arc 0 0 1 1 0 90\n Pen (1,2,0)\n" // PLINE and ARC are both linear
                                 "Ellipse 0 0 1 1\n Brush (2,255,7)\n"
                                 "Point 0 0\n");
    ASSERT_EQ(parsed.Error, "");
    TMIFPropsList list;
    std::vector<int> styles;
    for (const TMIFObject& object : parsed.Objects)
        styles.push_back(list.FindOrAdd(object));
    EXPECT_EQ(styles, (std::vector<int>{0, 0, 1, 1, 2, 3}));

    // A background color neither brush has does not tell them apart.
    EXPECT_EQ((TMIFBrush{1, 2, false, 3}), (TMIFBrush{1, 2, false, 4}));
    EXPECT_NE((TMIFBrush{1, 2, true, 3}), (TMIFBrush{1, 2, true, 4}));
    // Symbols compare only on the fields of their variant, so a FontName on a variant-0 symbol is
    // ignored. Changing Variant makes the two differ.
    TMIFSymbol a, b;
    a.Variant = b.Variant = 0;
    a.FontName = "unused";
    EXPECT_EQ(a, b);
    b.Variant = 1;
    EXPECT_NE(a, b);
}

TEST(MIFMID, DosCodePageOnRequest) {
    // The text is in DOS code page bytes. No CHARSET tag is given, so it decodes correctly only
    // because the DOS switch is on.
    std::istringstream mif("Version 300\nData\nText \"\x8f\xe0\xa8\xa2\xa5\xe2\"\n 0 0 1 1\n");
    TMIFInfo header;
    // The third argument asks for DOS code page reading. With no MID stream, MidLineNumber stays
    // 0.
    TMIFMIDParser parser(mif, nullptr, true, nullptr, header);
    TMIFObject object;
    ASSERT_TRUE(parser.ReadObject(object));
    EXPECT_EQ(object.DataAs<TMifObjectTextData>().Text, "Привет");
    EXPECT_EQ(parser.MidLineNumber(), 0);
}

} // namespace

namespace {

// The same names and values written in code page 1251 and in UTF-8 read the
// same, each file following its CHARSET.
TEST(MIFMIDCharset, EachFileIsReadInTheCodePageItsCharsetNames) {
    // Both fixture pairs hold the same names and values, one in code page 1251 and one in UTF-8.
    // Each must decode to the same UTF-8 strings.
    for (const char* name : {"charset_cyrillic", "charset_utf8"}) {
        SCOPED_TRACE(name);
        TMIFInfo header;
        TMIFMIDParser parser(Fixture((std::string(name) + ".mif").c_str()), false, nullptr, header,
                             Fixture((std::string(name) + ".mid").c_str()));
        ASSERT_EQ(header.Columns.size(), 2u);
        EXPECT_EQ(header.Columns[0].Name, "Название");
        EXPECT_EQ(header.Columns[1].Name, "Владелец");
        std::vector<TMIFObject> objects;
        for (TMIFObject object; parser.ReadObject(object);)
            objects.push_back(std::move(object));
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_EQ(objects[0].Values, (std::vector<std::string>{"Участок Ёж", "ООО «Рассвет»"}));
        EXPECT_EQ(objects[1].DataAs<TMifObjectTextData>().Text, "Ёлкино №5");
    }
}

// Charset names match regardless of case, as "windowslatin1" shows. Neutral and unknown names give
// no code page.
TEST(MIFMIDCharset, NamesMapToCodePagesAndTheDosSwitchWins) {
    const std::pair<const char*, std::optional<TCodePage>> cases[] = {
        {"WindowsCyrillic", TCodePage::cp1251},
        {"windowslatin1", TCodePage::cp1252},
        {"WindowsLatin2", TCodePage::cp1250},
        {"CodePage866", TCodePage::cp866},
        {"UTF-8", TCodePage::cpUtf8},
        {"Neutral", std::nullopt},
        {"Klingon", std::nullopt},
    };
    for (const auto& [charset, page] : cases)
        EXPECT_EQ(CodePageOfCharset(charset), page) << charset;

    TMIFInfo header;
    // The DOS switch overrides the file's CHARSET WindowsCyrillic, so the 1251 bytes are read as
    // code page 866 and the column name no longer matches.
    TMIFMIDParser parser(Fixture("charset_cyrillic.mif"), true, nullptr, header,
                         Fixture("charset_cyrillic.mid"));
    EXPECT_EQ(EncodingDescription(header), "--oem: code page 866");
    EXPECT_NE(header.Columns[0].Name, "Название") << "read as DOS text, as the user asked";
}

// Returns the raw bytes of the file with no newline translation. A file that cannot be opened
// gives an empty string.
std::string FixtureBytes(const char* name) {
    std::ifstream file(Fixture(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The fixture's CHARSET line replaced by another, or dropped for an empty one.
std::string WithCharset(const char* fixture, const std::string& charset) {
    std::string mif = FixtureBytes(fixture);
    // Relies on the fixture having a Charset line. to points one past that line's newline, so the
    // replacement covers the whole line.
    const std::size_t from = mif.find("Charset"), to = mif.find('\n', from) + 1;
    return mif.replace(from, to - from, charset.empty() ? "" : "Charset \"" + charset + "\"\n");
}

// A pair that names no code page, "Neutral" or no CHARSET at all, is read as
// the bytes of both files tell; one that names a code page is read in it.
TEST(MIFMIDCharset, APairNamingNoCodePageIsReadAsItsBytesTell) {
    const std::string utf8Mid = FixtureBytes("charset_utf8.mid");
    const std::string told = " (by the files' bytes)";
    struct TCase {
        std::string Mif, Mid;
        std::string Value;
        std::string Encoding;
    };
    const TCase cases[] = {
        {WithCharset("charset_utf8.mif", "Neutral"), utf8Mid, "Участок Ёж",
         "CHARSET \"Neutral\": UTF-8" + told},
        {WithCharset("charset_utf8.mif", ""), utf8Mid, "Участок Ёж", "no CHARSET: UTF-8" + told},
        {WithCharset("charset_cyrillic.mif", "Neutral"), FixtureBytes("charset_cyrillic.mid"),
         "Участок Ёж", "CHARSET \"Neutral\": code page 1251" + told},
        // Only the MID file goes beyond ASCII.
        {"Version 300\nCharset \"Neutral\"\nColumns 1\n  N Char(20)\nData\nPoint 1 2\n",
         "\"Участок Ёж\"\n", "Участок Ёж", "CHARSET \"Neutral\": UTF-8" + told},
        {WithCharset("charset_utf8.mif", "WindowsCyrillic"), utf8Mid,
         ToUtf8("Участок Ёж", TCodePage::cp1251), "CHARSET \"WindowsCyrillic\": code page 1251"},
    };
    for (const TCase& c : cases) {
        std::istringstream mif(c.Mif), mid(c.Mid);
        TMIFInfo header;
        TMIFMIDParser parser(mif, &mid, false, nullptr, header);
        TMIFObject object;
        ASSERT_TRUE(parser.ReadObject(object)) << c.Mif;
        EXPECT_EQ(object.Values.at(0), c.Value) << c.Mif;
        EXPECT_EQ(EncodingDescription(header), c.Encoding);
    }
}

} // namespace
