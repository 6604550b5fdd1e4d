/*
 * Tests the text reading layer. SplitFields cuts lines into trimmed fields, and DelimiterOf turns
 * the delimiter choices into one delimiter. TTextTable names columns from a captions row or by
 * number, looks them up and lists each column's distinct values. ReadTextLines decodes bytes in a
 * chosen or detected code page and refuses over-long lines.
 */
#include "Addons/TextLoader/TextSource.h"

#include "TmLib/Parsers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using TStrings = std::vector<std::string>;

TEST(TextSourceTest, FieldsAreCutAtEveryDelimiterAndTrimmed) {
    struct TCase {
        const char* Line;
        const char* Delimiter;
        TStrings Fields;
    };
    // Empty fields are kept, including a trailing one after a final delimiter. Quotes do not
    // protect a delimiter, repeated blanks are not merged, and a multibyte delimiter such as №
    // splits correctly.
    const TCase cases[] = {
        {"1;;3", ";", {"1", "", "3"}},           {"no delimiter", ";", {"no delimiter"}},
        {" a \t b\t", "\t", {"a", "b", ""}},     {"p1  20", " ", {"p1", "", "20"}},
        {"\"a;b\";c", ";", {"\"a", "b\"", "c"}}, {"", ";", {""}},
        {"x№y№z", "№", {"x", "y", "z"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitFields(c.Line, c.Delimiter), c.Fields) << c.Line;
}

TEST(TextSourceTest, DelimiterOfTheChoices) {
    // The tab flag wins over the typed text. Otherwise the first character is used, "№;" gives the
    // whole multibyte "№", and empty text falls back to a blank.
    EXPECT_EQ(DelimiterOf(true, ";"), "\t");
    EXPECT_EQ(DelimiterOf(false, ";,"), ";");
    EXPECT_EQ(DelimiterOf(false, ""), " ");
    EXPECT_EQ(DelimiterOf(false, "№;"), "№");
}

TEST(TextSourceTest, ColumnsAreNamedByTheCaptionsRowOrByNumber) {
    const TStrings lines = {"N;;Y", "1;2;3;4"};
    const TTextTable captions(lines, ";", true);
    // An empty caption is named by its index ("Поле 1"). A column beyond the captions row, taken
    // from a longer data line, is named the same way ("Поле 3").
    EXPECT_EQ(captions.ColumnNames(), (TStrings{"N", "Поле 1", "Y", "Поле 3"}));
    EXPECT_EQ(captions.FirstDataLine(), 1);
    const TTextTable numbered({"1;2", "3;4"}, ";", false);
    EXPECT_EQ(numbered.ColumnNames(), (TStrings{"Поле 0", "Поле 1"}));
    EXPECT_EQ(numbered.FirstDataLine(), 0);
}

TEST(TextSourceTest, EqualNamesFindTheFirstColumnInAnyCase) {
    TTextTable table({"x;X;y"}, ";", true);
    // Lookup ignores case and returns the first match, so "X" finds column 0, named "x", not
    // column 1.
    EXPECT_EQ(table.FindColumn("X"), 0);
    EXPECT_EQ(table.FindColumn("z"), -1);
    table.SetColumnName(1, "");
    table.SetColumnName(1, "Z");
    EXPECT_EQ(table.FindColumn("z"), 1);
}

TEST(TextSourceTest, DistinctValuesSortWithoutCaseButStayDistinct) {
    // "K" is the captions row, and the remaining values b, A, B, b and the Cyrillic а give four
    // distinct values. Sorting ignores case, so the order of b and B is left open, while the
    // Cyrillic а sorts after the Latin letters.
    const TTextTable table({"K", "b", "A", "B", "b", "а"}, ";", true);
    const TStrings values = table.DistinctValues(0);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], "A");
    EXPECT_TRUE((values[1] == "b" && values[2] == "B") || (values[1] == "B" && values[2] == "b"));
    EXPECT_EQ(values[3], "а");
}

TEST(TextSourceTest, LinesAreReadInTheCodePageOrAsMarkedUtf8) {
    std::istringstream ansi(FromUtf8("Номер;X\r\n1;2\r\n", TCodePage::cp1251));
    EXPECT_EQ(ReadTextLines(ansi, TCodePage::cp1251).Lines, (TStrings{"Номер;X", "1;2"}));
    // A UTF-8 byte-order mark overrides the chosen cp1251 and is dropped from the first line.
    std::istringstream marked("\xEF\xBB\xBFНомер\n2\n");
    EXPECT_EQ(ReadTextLines(marked, TCodePage::cp1251).Lines, (TStrings{"Номер", "2"}));
}

TEST(TextSourceTest, AFileNamingNoCodePageIsReadAsItsBytesTell) {
    const std::string ansi = FromUtf8("репер;1", TCodePage::cp1251);
    // The first non-ASCII line well past the reader's first buffer.
    std::string late;
    TStrings lateLines;
    for (int i = 0; i < 6000; ++i) {
        late += "P;1;2\r\n";
        lateLines.push_back("P;1;2");
    }
    late += "репер;1\r\n";
    lateLines.push_back("репер;1");
    struct TCase {
        std::string Bytes;
        std::optional<TCodePage> Chosen;
        TStrings Lines;
        TCodePage Read;
    };
    // With no code page chosen, valid UTF-8 reads as UTF-8, while cp1251 bytes and pure ASCII read
    // as cp1251. A UTF-8 line followed by a cp1251 line makes the whole file cp1251, which garbles
    // the first line. A chosen cp1251 is used even on UTF-8 bytes. In the last case, 6000
    // seven-byte lines (42000 bytes) come before the first non-ASCII line.
    const TCase cases[] = {
        {"репер;1\r\n", std::nullopt, {"репер;1"}, TCodePage::cpUtf8},
        {ansi + "\r\n", std::nullopt, {"репер;1"}, TCodePage::cp1251},
        {"P;1\r\n", std::nullopt, {"P;1"}, TCodePage::cp1251},
        {"\xEF\xBB\xBFрепер\r\n", std::nullopt, {"репер"}, TCodePage::cpUtf8},
        {"репер\r\n" + ansi + "\r\n", std::nullopt, {"СЂРµРїРµСЂ", "репер;1"}, TCodePage::cp1251},
        {"репер;1\r\n", TCodePage::cp1251, {"СЂРµРїРµСЂ;1"}, TCodePage::cp1251},
        {late, std::nullopt, lateLines, TCodePage::cpUtf8},
    };
    for (const TCase& c : cases) {
        std::istringstream stream(c.Bytes);
        const TTextLines text = ReadTextLines(stream, c.Chosen);
        EXPECT_EQ(text.Lines, c.Lines) << c.Bytes.substr(0, 40);
        EXPECT_EQ(CodePageName(text.CodePage), CodePageName(c.Read)) << c.Bytes.substr(0, 40);
    }
}

TEST(TextSourceTest, AFileOfOneEndlessLineIsRefusedNamingTheLine) {
    // The limit holds both with a chosen code page and with detection. The message must start with
    // "строка 2: ", checked as a prefix by rfind at position 0.
    for (const std::optional<TCodePage> chosen : {std::optional(TCodePage::cp1251), {}}) {
        std::istringstream endless("ok\n" + std::string(kMaxLineLength + 10, '7'));
        try {
            ReadTextLines(endless, chosen);
            FAIL() << "read";
        } catch (const EParserError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("строка 2: ", 0), 0u) << e.what();
        }
    }
}

} // namespace
