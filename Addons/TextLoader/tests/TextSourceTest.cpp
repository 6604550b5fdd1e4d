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
    EXPECT_EQ(DelimiterOf(true, ";"), "\t");
    EXPECT_EQ(DelimiterOf(false, ";,"), ";");
    EXPECT_EQ(DelimiterOf(false, ""), " ");
    EXPECT_EQ(DelimiterOf(false, "№;"), "№");
}

TEST(TextSourceTest, ColumnsAreNamedByTheCaptionsRowOrByNumber) {
    const TStrings lines = {"N;;Y", "1;2;3;4"};
    const TTextTable captions(lines, ";", true);
    EXPECT_EQ(captions.ColumnNames(), (TStrings{"N", "Поле 1", "Y", "Поле 3"}));
    EXPECT_EQ(captions.FirstDataLine(), 1);
    const TTextTable numbered({"1;2", "3;4"}, ";", false);
    EXPECT_EQ(numbered.ColumnNames(), (TStrings{"Поле 0", "Поле 1"}));
    EXPECT_EQ(numbered.FirstDataLine(), 0);
}

TEST(TextSourceTest, EqualNamesFindTheFirstColumnInAnyCase) {
    TTextTable table({"x;X;y"}, ";", true);
    EXPECT_EQ(table.FindColumn("X"), 0);
    EXPECT_EQ(table.FindColumn("z"), -1);
    table.SetColumnName(1, "");
    table.SetColumnName(1, "Z");
    EXPECT_EQ(table.FindColumn("z"), 1);
}

TEST(TextSourceTest, DistinctValuesSortWithoutCaseButStayDistinct) {
    const TTextTable table({"K", "b", "A", "B", "b", "а"}, ";", true);
    const TStrings values = table.DistinctValues(0);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], "A");
    EXPECT_TRUE((values[1] == "b" && values[2] == "B") || (values[1] == "B" && values[2] == "b"));
    EXPECT_EQ(values[3], "а");
}

TEST(TextSourceTest, LinesAreReadInTheCodePageOrAsMarkedUtf8) {
    std::istringstream ansi(FromUtf8("Номер;X\r\n1;2\r\n", TCodePage::cp1251));
    EXPECT_EQ(ReadTextLines(ansi, TCodePage::cp1251), (TStrings{"Номер;X", "1;2"}));
    std::istringstream marked("\xEF\xBB\xBFНомер\n2\n");
    EXPECT_EQ(ReadTextLines(marked, TCodePage::cp1251), (TStrings{"Номер", "2"}));
}

TEST(TextSourceTest, AFileOfOneEndlessLineIsRefusedNamingTheLine) {
    std::istringstream endless("ok\n" + std::string(kMaxLineLength + 10, '7'));
    try {
        ReadTextLines(endless, TCodePage::cp1251);
        FAIL() << "read";
    } catch (const EParserError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("строка 2: ", 0), 0u) << e.what();
    }
}

} // namespace
