/*
 * Tests TShapeFile and its helpers on files the shapelib-based fixtures write, patching single
 * values to damage the header, the index or one record. Write puts the shapes and a one-column
 * table with a row per shape into the test folder. ReadAll calls NextRecord until it returns
 * false. Text renders the contour commands of RecordCommands as "M", "L" and "C" tokens, so each
 * case compares one string. The cases cover header and index checks, conversion of every shape
 * type, Z and M types, length disagreements, bad counts, read errors, field typing and naming, and
 * code pages.
 */
#include "Addons/ShapeLoader/ShapeFile.h"
#include "Addons/ShapeLoader/tests/ShapeFixtures.h"

#include <gtest/gtest.h>
#include <shapefil.h>

#include <fstream>
#include <sstream>

namespace {

using C = TM2ContourCommand;

// Offsets in a file shapelib wrote: the first record's header and content.
constexpr std::size_t kFirstLength = 104, kNumParts = 144, kNumPoints = 148, kParts = 152;

// Point i lies at (i, 10i), so ten points give XMax 9 and YMax 90.
std::vector<TShapeSpec> Points(int count) {
    std::vector<TShapeSpec> shapes;
    for (int i = 0; i < count; ++i)
        shapes.push_back({SHPT_POINT, {{{double(i), double(10 * i)}}}});
    return shapes;
}

std::filesystem::path Write(int type, const std::vector<TShapeSpec>& shapes) {
    const std::filesystem::path shp = TestFolder() / "test.shp";
    WriteShapes(shp, type, shapes);
    // One row "x" per shape, so the table and the shapes agree on the record count.
    std::vector<std::vector<std::string>> rows(shapes.size(), {"x"});
    WriteTable(shp, {{"NAME", 'C', 10, 0}}, rows);
    return shp;
}

std::vector<TShapeRecord> ReadAll(const std::filesystem::path& shp) {
    TShapeFile file(shp);
    std::vector<TShapeRecord> records;
    TShapeRecord r;
    // The same record object is reused for each call and copied into the vector.
    while (file.NextRecord(r))
        records.push_back(r);
    return records;
}

std::string Text(const std::vector<C>& commands) {
    std::ostringstream out;
    for (const C& c : commands) {
        switch (c.CommandType) {
        case kcmMoveTo:
            out << "M" << c.Arguments.Point.X << "," << c.Arguments.Point.Y << " ";
            break;
        case kcmLineTo:
            out << "L" << c.Arguments.Point.X << "," << c.Arguments.Point.Y << " ";
            break;
        case kcmCloseByLine:
            out << "C ";
            break;
        // Any other command prints "?", so an unexpected command type shows up in the failure
        // text.
        default:
            out << "? ";
        }
    }
    return out.str();
}

TAffineMatrix Identity() {
    TAffineMatrix m;
    m.Identity();
    return m;
}

TEST(ShapeFile, ReadsHeaderAndCountsRecordsFromTheIndex) {
    const std::filesystem::path shp = Write(SHPT_POINT, Points(10));
    TShapeFile file(shp);
    EXPECT_EQ(file.RecordCount(), 10);
    EXPECT_EQ(file.Header().ShapeType, 1);
    EXPECT_EQ(file.Header().XMax, 9);
    EXPECT_EQ(file.Header().YMax, 90);
    // Each point record is 28 bytes: an 8-byte record header and 20 bytes of content.
    EXPECT_EQ(file.FileSize(), 100u + 10 * 28);
    EXPECT_EQ(ReadAll(shp).size(), 10u);
}

TEST(ShapeFile, RefusesTheFileCodeWrittenLittleEndian) {
    const std::filesystem::path shp = Write(SHPT_POINT, Points(1));
    // The right code written in the wrong byte order is refused with the same message as an
    // unknown code.
    PatchLittleEndian(shp, 0, kShapeFileCode);
    try {
        TShapeFile file(shp);
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Неизвестный код файла");
    }
}

// An index with no record, or whose last offset lies outside the main file,
// gives no count instead of reading header bytes as one.
TEST(ShapeFile, DamagedIndexGivesNoRecordCount) {
    const std::filesystem::path shp = Write(SHPT_POINT, Points(3));
    std::filesystem::path shx = shp;
    shx.replace_extension(".shx");
    const std::vector<std::uint8_t> index = ReadBytes(shx);
    // The index's last 8 bytes are the last record's offset and length. An offset of 100000 words
    // lies outside the file.
    PatchBigEndian(shx, index.size() - 8, 100000);
    EXPECT_EQ(TShapeFile(shp).RecordCount(), 0);
    // Keeping only the 100-byte header leaves an index with no record.
    WriteBytes(shx, {index.begin(), index.begin() + 100});
    EXPECT_EQ(TShapeFile(shp).RecordCount(), 0);
    // The records are read all the same.
    EXPECT_EQ(ReadAll(shp).size(), 3u);
}

TEST(ShapeFile, ConvertsEachShapeTypeToOneContour) {
    struct TCase {
        const char* Name;
        TShapeSpec Shape;
        const char* Commands;
    };
    const TCase cases[] = {
        {"point", {SHPT_POINT, {{{1, 2}}}}, "M1,2 "},
        {"multipoint", {SHPT_MULTIPOINT, {{{1, 2}, {3, 4}, {5, 6}}}}, "M1,2 M3,4 M5,6 "},
        {"polyline of two parts",
         {SHPT_ARC, {{{0, 0}, {1, 0}, {1, 1}}, {{5, 5}, {6, 6}}}},
         "M0,0 L1,0 L1,1 M5,5 L6,6 "},
        {"closed ring of 5 points",
         {SHPT_POLYGON, {{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}}},
         "M0,0 L0,4 L4,4 L4,0 C "},
        {"polygon with a hole",
         {SHPT_POLYGON,
          {{{0, 0}, {0, 9}, {9, 9}, {9, 0}, {0, 0}}, {{3, 3}, {6, 3}, {6, 6}, {3, 3}}}},
         "M0,0 L0,9 L9,9 L9,0 C M3,3 L6,3 L6,6 C "},
        // The ring does not repeat its first point: its last point stays.
        {"open ring", {SHPT_POLYGON, {{{0, 0}, {0, 4}, {4, 4}}}}, "M0,0 L0,4 L4,4 C "},
        {"part of one point", {SHPT_ARC, {{{7, 8}}}}, "M7,8 "},
    };
    for (const TCase& c : cases) {
        const std::vector<TShapeRecord> records = ReadAll(Write(c.Shape.Type, {c.Shape}));
        ASSERT_EQ(records.size(), 1u) << c.Name;
        EXPECT_TRUE(records[0].Readable()) << c.Name << ": " << records[0].Message;
        EXPECT_EQ(Text(RecordCommands(records[0], Identity())), c.Commands) << c.Name;
    }
}

TEST(ShapeFile, MapsEveryPointByTheMatrix) {
    const std::vector<TShapeRecord> records =
        ReadAll(Write(SHPT_ARC, {{SHPT_ARC, {{{1, 2}, {3, 4}}}}}));
    TAffineMatrix m = Identity();
    // Every point is shifted by (100, 200), so (1, 2) becomes (101, 202).
    m.Translate(100, 200);
    EXPECT_EQ(Text(RecordCommands(records.at(0), m)), "M101,202 L103,204 ");
}

// A null shape is said to be one; a type we do not read (MultiPatch) is named.
TEST(ShapeFile, NullShapeIsReportedAndTheNextRecordRead) {
    const std::filesystem::path shp = Write(SHPT_POINT, {{SHPT_POINT, {{{1, 1}}}},
                                                         {SHPT_NULL, {}},
                                                         {SHPT_POINT, {{{2, 2}}}},
                                                         {SHPT_POINT, {{{3, 3}}}}});
    // Past the header, the 28-byte point record, the 12-byte null record and the third record's
    // 8-byte header lies the third record's shape type. It is overwritten with the MultiPatch
    // value.
    PatchLittleEndian(shp, kShapeHeaderSize + 28 + 12 + 8, SHPT_MULTIPATCH);
    const std::vector<TShapeRecord> records = ReadAll(shp);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].Message, "Объект №2 длиной 0байт - пустая запись");
    EXPECT_EQ(records[2].Message, "Объект №3 длиной 16байт - не опознан тип(31)");
    EXPECT_TRUE(records[3].Readable());
    // Record numbers count the null and unreadable records, so the fourth record is numbered 4.
    EXPECT_EQ(records[3].Number, 4);
}

// The Z and M types give the contour of their 2-D type from X and Y, with or
// without the M values the record may carry; a null shape among them is one.
TEST(ShapeFile, ZAndMTypesAreReadByTheirXAndY) {
    struct TCase {
        int Type;
        std::vector<std::vector<TDPoint>> Parts;
        const char* Commands;
    };
    const std::vector<std::vector<TDPoint>> line = {{{0, 0}, {1, 0}, {1, 1}}, {{5, 5}, {6, 6}}};
    const std::vector<std::vector<TDPoint>> ring = {{{0, 0}, {0, 4}, {4, 4}, {0, 0}}};
    const std::vector<std::vector<TDPoint>> points = {{{1, 2}, {3, 4}}};
    const TCase cases[] = {
        {SHPT_POINTZ, {{{1, 2}}}, "M1,2 "},
        {SHPT_POINTM, {{{1, 2}}}, "M1,2 "},
        {SHPT_ARCZ, line, "M0,0 L1,0 L1,1 M5,5 L6,6 "},
        {SHPT_ARCM, line, "M0,0 L1,0 L1,1 M5,5 L6,6 "},
        {SHPT_POLYGONZ, ring, "M0,0 L0,4 L4,4 C "},
        {SHPT_POLYGONM, ring, "M0,0 L0,4 L4,4 C "},
        {SHPT_MULTIPOINTZ, points, "M1,2 M3,4 "},
        {SHPT_MULTIPOINTM, points, "M1,2 M3,4 "},
    };
    for (const TCase& c : cases)
        for (const bool withM : {false, true}) {
            const std::string name = std::to_string(c.Type) + (withM ? " with M" : "");
            const std::filesystem::path shp = TestFolder() / "zm.shp";
            // Each type is written with a null record between two copies, once without and once
            // with M values.
            WriteShapes(shp, c.Type, {{c.Type, c.Parts}, {SHPT_NULL, {}}, {c.Type, c.Parts}},
                        withM);
            WriteTable(shp, {{"NAME", 'C', 10, 0}}, {{"a"}, {"b"}, {"c"}});
            const std::vector<TShapeRecord> records = ReadAll(shp);
            ASSERT_EQ(records.size(), 3u) << name;
            EXPECT_EQ(records[1].Message, "Объект №2 длиной 0байт - пустая запись") << name;
            for (const std::size_t i : {0u, 2u}) {
                EXPECT_TRUE(records[i].Readable()) << name << ": " << records[i].Message;
                EXPECT_EQ(Text(RecordCommands(records[i], Identity())), c.Commands) << name;
            }
        }
    // Only the Z and M types count; MultiPatch, which also carries Z, is not counted.
    EXPECT_TRUE(CarriesZOrM(SHPT_POLYGONZ));
    EXPECT_FALSE(CarriesZOrM(SHPT_POLYGON));
    EXPECT_FALSE(CarriesZOrM(SHPT_MULTIPATCH));
}

// The records the index and the file hold are read, whatever the header's
// file length says, and the user is told when it disagrees.
TEST(ShapeFile, HeaderFileLengthYieldsToTheIndexAndTheFile) {
    struct TCase {
        const char* Name;
        std::int32_t Words; // the header's file length
        bool Warns;
    };
    // Five points make a 240-byte file, 120 words. "Says none" gives 50 words, the header alone,
    // and "ten records" gives more than the file holds.
    const TCase cases[] = {
        {"agrees", (100 + 5 * 28) / 2, false},
        {"says one record", (100 + 28) / 2, true},
        {"says none", 50, true},
        {"says ten records", (100 + 10 * 28) / 2, true},
    };
    for (const TCase& c : cases) {
        const std::filesystem::path shp = Write(SHPT_POINT, Points(5));
        PatchBigEndian(shp, 24, c.Words);
        const std::vector<TShapeRecord> records = ReadAll(shp);
        ASSERT_EQ(records.size(), 5u) << c.Name;
        EXPECT_EQ(records.back().Number, 5) << c.Name;
        // The warning shows the header's length in bytes, twice its words, and the 240 bytes the
        // records are read to.
        const std::string warning = "Длина файла в заголовке (" + std::to_string(2 * c.Words) +
                                    " байт) расходится с индексом и файлом: записи читаются до "
                                    "240 байт";
        EXPECT_EQ(TShapeFile(shp).HeaderWarning(), c.Warns ? warning : "") << c.Name;
    }
}

// Counts and part indices that disagree with the content or each other make
// the record unreadable; the record after it is read from where its length
// says it starts.
TEST(ShapeFile, BadCountsAndPartIndicesRefuseTheRecordOnly) {
    struct TCase {
        const char* Name;
        std::size_t Offset;
        std::int32_t Value;
        const char* Message;
    };
    // kParts + 4 is the second part's start index. kParts is the first part's start index, which
    // must be 0. The counts are set past the content, to the largest int, and to a negative value.
    const TCase cases[] = {
        {"part index beyond the points", kParts + 4, 7, "неверные номера точек частей"},
        {"first part not at 0", kParts, 1, "неверные номера точек частей"},
        {"points beyond the content", kNumPoints, 1000, "неверное число частей или точек"},
        {"huge part count", kNumParts, 0x7FFFFFFF, "неверное число частей или точек"},
        {"negative point count", kNumPoints, -1, "неверное число частей или точек"},
    };
    for (const TCase& c : cases) {
        const std::filesystem::path shp =
            Write(SHPT_ARC, {{SHPT_ARC, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}}},
                             {SHPT_ARC, {{{5, 5}, {6, 6}}}}});
        // Only the first record is damaged; its length field is left intact.
        PatchLittleEndian(shp, c.Offset, c.Value);
        const std::vector<TShapeRecord> records = ReadAll(shp);
        ASSERT_EQ(records.size(), 2u) << c.Name;
        EXPECT_NE(records[0].Message.find(c.Message), std::string::npos)
            << c.Name << ": " << records[0].Message;
        EXPECT_TRUE(records[1].Readable()) << c.Name;
        // The second record is read from where the first record's length puts it, so the damage
        // stays in the first record.
        EXPECT_EQ(Text(RecordCommands(records[1], Identity())), "M5,5 L6,6 ") << c.Name;
    }
}

TEST(ShapeFile, ContentLengthZeroOrCutRecordIsAReadError) {
    const std::filesystem::path shp = Write(SHPT_POINT, Points(2));
    // A content length of 0 stops the whole read with an exception rather than refusing one
    // record.
    PatchBigEndian(shp, kFirstLength, 0);
    EXPECT_THROW(ReadAll(shp), EInOutError);
    const std::filesystem::path cut = Write(SHPT_POINT, Points(2));
    std::vector<std::uint8_t> bytes = ReadBytes(cut);
    // Dropping the last 5 bytes cuts the second record, so the first record still reads and the
    // second throws.
    bytes.resize(bytes.size() - 5);
    WriteBytes(cut, bytes);
    TShapeFile file(cut);
    TShapeRecord r;
    ASSERT_TRUE(file.NextRecord(r));
    EXPECT_THROW(file.NextRecord(r), EInOutError);
}

TEST(ShapeFile, FieldsTakeHostTypesAndSafeNames) {
    const std::filesystem::path shp = TestFolder() / "fields.shp";
    WriteShapes(shp, SHPT_POINT, Points(1));
    WriteTable(shp,
               {{"NAME", 'C', 20, 0},
                {"COUNT", 'N', 9, 0},
                {"BIG", 'N', 12, 0},
                {"AREA", 'N', 12, 3},
                {"RATIO", 'F', 10, 4},
                {"WHEN", 'D', 8, 0},
                {"OK", 'L', 1, 0},
                {"id", 'N', 5, 0},
                {"Q\"X", 'C', 5, 0},
                {"NOTE", 'M', 10, 0}},
               {{"Name", "42", "12345678901", "1.5", "0.25", "20240131", "T", "7", "q", ""}});
    TShapeFile file(shp);
    // The mapping by type: N without decimals and up to 9 digits is INTEGER, wider or with
    // decimals it is FLOAT. F is FLOAT, D is DATE, L is BOOLEAN, C is CHAR of its width, and M
    // gets no host type.
    const char* types[] = {"CHAR(20)", "INTEGER", "FLOAT",   "FLOAT",   "FLOAT",
                           "DATE",     "BOOLEAN", "INTEGER", "CHAR(5)", ""};
    ASSERT_EQ(file.FieldCount(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(file.Fields()[std::size_t(i)].HostType, types[i]) << i;
    // "id" takes an underscore and the quote becomes one, as HostFieldName does below.
    EXPECT_EQ(file.Fields()[7].HostName, "id_");
    EXPECT_EQ(file.Fields()[8].HostName, "Q_X");
    std::string text;
    EXPECT_EQ(file.Value(0, 1, text).lVal, 42);
    EXPECT_DOUBLE_EQ(file.Value(0, 2, text).dblVal, 12345678901.0);
    EXPECT_DOUBLE_EQ(file.Value(0, 3, text).dblVal, 1.5);
    const TM2Variant date = file.Value(0, 5, text);
    EXPECT_EQ(date.vt, VT_DATE);
    EXPECT_EQ(date.dateVal, 45322); // 2024-01-31
    // A true logical comes back as -1.
    EXPECT_EQ(file.Value(0, 6, text).boolVal, -1);
    // Row 1 does not exist in a one-row table, so the value is null rather than an exception.
    EXPECT_EQ(file.Value(1, 0, text).vt, VT_NULL); // no such row
}

TEST(ShapeFile, HostFieldNamesAndDates) {
    // Names ending in "id" in any case take a trailing underscore; "IDX" does not end so and is
    // kept.
    EXPECT_EQ(HostFieldName("ID"), "ID_");
    EXPECT_EQ(HostFieldName("Id"), "Id_");
    EXPECT_EQ(HostFieldName("simid"), "simid_");
    EXPECT_EQ(HostFieldName("IDX"), "IDX");
    // The quote and the control byte are each replaced by "_".
    EXPECT_EQ(HostFieldName("A\"B\x01"), "A_B_");
    // Day 0 is 1899-12-30, so 2000-01-01 is day 36526. An impossible date or a blank field gives
    // no value.
    EXPECT_EQ(OleDateOf("18991230"), 0.0);
    EXPECT_EQ(OleDateOf("20000101"), 36526.0);
    EXPECT_EQ(OleDateOf("20230230"), std::nullopt);
    EXPECT_EQ(OleDateOf("        "), std::nullopt);
}

// The table's text in the code page the .cpg names, else the language driver
// byte, else 1251; the override wins over both.
TEST(ShapeFile, TextIsReadInTheCodePageTheFilesName) {
    struct TCase {
        const char* Name;
        std::string CodePage; // what the table is written with
        TCodePage Bytes;      // the bytes the text is written in
        std::optional<TCodePage> Override;
        TCodePageSource Source;
    };
    // Each case writes the name and the text in the bytes of its code page. Both must come back as
    // the same UTF-8 through the source the reader picks. In the override case the table names
    // 1251 but the bytes are 866.
    const TCase cases[] = {
        {"cpg 1251", "1251", TCodePage::cp1251, std::nullopt, TCodePageSource::csCpgFile},
        {"cpg UTF-8", "UTF-8", TCodePage::cpUtf8, std::nullopt, TCodePageSource::csCpgFile},
        {"cpg CP866", "CP866", TCodePage::cp866, std::nullopt, TCodePageSource::csCpgFile},
        {"driver 0xC9", "LDID/201", TCodePage::cp1251, std::nullopt,
         TCodePageSource::csLanguageDriver},
        {"driver 0x26", "LDID/38", TCodePage::cp866, std::nullopt,
         TCodePageSource::csLanguageDriver},
        {"nothing", "", TCodePage::cp1251, std::nullopt, TCodePageSource::csDefault},
        {"override", "1251", TCodePage::cp866, TCodePage::cp866, TCodePageSource::csOverride},
    };
    for (const TCase& c : cases) {
        const std::filesystem::path shp = TestFolder() / "text.shp";
        WriteShapes(shp, SHPT_POINT, Points(1));
        WriteTable(shp, {{FromUtf8("ИМЯ", c.Bytes), 'C', 30, 0}},
                   {{FromUtf8("Улица Ленина", c.Bytes)}}, c.CodePage);
        TShapeFile file(shp, c.Override);
        EXPECT_EQ(file.Encoding().Source, c.Source) << c.Name;
        EXPECT_EQ(file.Fields().at(0).Name, "ИМЯ") << c.Name;
        std::string text;
        EXPECT_STREQ(file.Value(0, 0, text).strVal, "Улица Ленина") << c.Name;
    }
    // Names are matched loosely ("windows-1251", "utf8"); a code page the reader does not know
    // gives no value.
    EXPECT_EQ(CodePageFromName("windows-1251"), TCodePage::cp1251);
    EXPECT_EQ(CodePageFromName("utf8"), TCodePage::cpUtf8);
    EXPECT_EQ(CodePageFromName("ISO-8859-5"), std::nullopt);
}

} // namespace
