/*
 * Unit tests for the text parsing helpers: a buffered line reader that handles every line break
 * style across refills, converts lines to UTF-8 and can seek back to a line, a file reader with
 * line numbers and a choice of code page, string splitting and keyword matching, quoted value
 * reading, and number parsing with either decimal separator, checked against strtod.
 */
#include "TmLib/Parsers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

namespace {

// Reads all lines with ReadLine and checks that ReadLineView and ReadRawLineView, the raw bytes
// converted with ToUtf8 using the ANSI code page, give the same lines, and that the reader ends at
// Eof.
std::vector<std::string> ReadAll(const std::string& bytes, uint16_t bufferSize) {
    std::istringstream stream(bytes);
    TTextReader reader(stream, bufferSize);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line))
        lines.push_back(line);
    EXPECT_TRUE(reader.Eof());

    // The view reader sees the same lines.
    std::istringstream again(bytes);
    TTextReader viewer(again, bufferSize);
    std::vector<std::string> viewed;
    for (std::string_view view; viewer.ReadLineView(view);)
        viewed.emplace_back(view);
    EXPECT_EQ(viewed, lines) << "buffer " << bufferSize;

    // So does the raw one, in the file's bytes.
    std::istringstream raw(bytes);
    TTextReader rawViewer(raw, bufferSize);
    std::vector<std::string> rawViewed;
    for (std::string_view view; rawViewer.ReadRawLineView(view);)
        rawViewed.emplace_back(ToUtf8(view, kAnsiCodePage));
    EXPECT_EQ(rawViewed, lines) << "buffer " << bufferSize;
    return lines;
}

// Every break style, across buffers of every small size: a break split between
// two refills must still count once.
TEST(Parsers, LineBreaksAreCrLfCrLfOrLfCrWhereverTheBufferEnds) {
    // Each of \r\n, \r, \n and \n\r is one break, so "four\n\rfive" gives two lines, while \r\r
    // and \n\n are two breaks with an empty line between them.
    const std::string text = "one\r\ntwo\rthree\nfour\n\rfive\r\rsix\n\nseven";
    const std::vector<std::string> expected = {"one", "two", "three", "four", "five",
                                               "",    "six", "",      "seven"};
    // Sizes 1 to 12 put a two-character break across a refill somewhere in the text.
    for (uint16_t size = 1; size <= 12; ++size)
        EXPECT_EQ(ReadAll(text, size), expected) << "buffer " << size;
    // A final \r\n ends the last line and adds no empty line after it.
    EXPECT_EQ(ReadAll("last\r\n", 4), std::vector<std::string>{"last"});
    // Lines longer than a machine word, a letter beyond ASCII past the first.
    EXPECT_EQ(
        ReadAll("abcdefghij\rklmnopqrstuvwxyz0123\n\nabcdefghijkl\xe0\r\nx", 64),
        (std::vector<std::string>{"abcdefghij", "klmnopqrstuvwxyz0123", "", "abcdefghijklа", "x"}));
    EXPECT_TRUE(ReadAll("", 8).empty());
}

TEST(Parsers, LinesComeOutAsUtf8FromTheAnsiOrTheOemCodePage) {
    // The two lines are in different single-byte code pages and must both decode to the same UTF-8
    // text, the first under the default conversion and the second after SetOemConversion.
    std::istringstream stream("\xcf\xf0\xe8\xe2\xe5\xf2\n\x8f\xe0\xa8\xa2\xa5\xe2\n");
    TStringFile file(stream, 16);
    std::string line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "Привет");
    // After one line LineNumber reports 2, and after the read that finds the end it reports 3.
    EXPECT_EQ(file.LineNumber(), 2);
    file.SetOemConversion(true);
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "Привет");
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_EQ(file.LineNumber(), 3);
}

TEST(Parsers, PositionAndSeekReturnToALine) {
    std::istringstream stream("alpha\r\nbeta\r\ngamma\r\n");
    TTextReader reader(stream, 4);
    std::string line;
    reader.ReadLine(line);
    const int64_t beta = reader.Position();
    // "alpha\r\n" is 5 + 2 = 7 bytes, so Position gives the start of the next line even though the
    // 4-byte buffer has already read past it.
    EXPECT_EQ(beta, 7);
    reader.ReadLine(line);
    reader.ReadLine(line);
    reader.Seek(beta);
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "beta");
}

// Back and forth between places in and out of the buffer, as a drawing goes
// to its blocks and back: every Seek reads the line that is there.
TEST(Parsers, SeeksToAndFroReadTheLinesThere) {
    const std::string text = "zero\none\r\ntwo\nthree\rfour\nfive\nsix\nseven\n";
    for (uint16_t size = 1; size <= 16; ++size) {
        std::istringstream stream(text);
        TTextReader reader(stream, size);
        std::vector<std::pair<int64_t, std::string>> lines;
        // The position is recorded before every read, including the last one that fails, whose
        // extra entry is then popped.
        for (std::string line; (lines.emplace_back(reader.Position(), ""), reader.ReadLine(line));)
            lines.back().second = line;
        lines.pop_back();
        // The indices jump backwards and forwards, both inside the current buffer and outside it.
        for (const size_t i : {6u, 1u, 6u, 7u, 0u, 3u, 1u, 2u, 7u}) {
            reader.Seek(lines[i].first);
            std::string line;
            ASSERT_TRUE(reader.ReadLine(line));
            EXPECT_EQ(line, lines[i].second) << "buffer " << size << ", line " << i;
            EXPECT_TRUE(reader.ReadLine(line) || i == 7);
            EXPECT_EQ(line, i == 7 ? "" : lines[i + 1].second) << "buffer " << size;
        }
    }
}

TEST(Parsers, ALineWithoutEndIsRefusedNotSwallowed) {
    // Input longer than kMaxLineLength with no break must throw EParserError rather than grow a
    // single line without bound, even with a large buffer.
    std::istringstream stream(std::string(kMaxLineLength + 10, 'x'));
    TTextReader reader(stream, 36864);
    std::string line;
    EXPECT_THROW(reader.ReadLine(line), EParserError);
}

TEST(Parsers, MissingFileNamesThePath) {
    try {
        TStringFile file("/nonexistent/dir/a.mif", 64);
        FAIL();
    } catch (const EInOutError& e) {
        // The error text must contain the path that failed to open.
        EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/a.mif"), std::string::npos);
    }
}

TEST(Parsers, Splitting) {
    std::string head, tail;
    // Splits at the first separator and trims both parts, so the second space is lost.
    SplitFirst("name  Char(20) ", " ", head, tail);
    EXPECT_EQ(head, "name");
    EXPECT_EQ(tail, "Char(20)");
    // Without a separator it returns false, puts the whole trimmed text in head and empties tail.
    EXPECT_FALSE(SplitFirst(" alone ", ",", head, tail));
    EXPECT_EQ(head, "alone");
    EXPECT_EQ(tail, "");
    // A TAB separator survives the trim when asked to, so an empty value stays.
    EXPECT_TRUE(SplitFirst("a\t\tb", "\t", head, tail, "\t"));
    EXPECT_EQ(tail, "\tb");
    // A separator at the end: a last, empty value follows it.
    EXPECT_TRUE(SplitFirst("a,", ",", head, tail));
    EXPECT_EQ(tail, "");

    std::vector<std::string> list;
    // Items are trimmed and empty ones between separators are kept; an empty input gives one empty
    // item, not none.
    SplitAll(" 1, ,3 ", ",", list);
    EXPECT_EQ(list, (std::vector<std::string>{"1", "", "3"}));
    SplitAll("", ",", list);
    EXPECT_EQ(list, std::vector<std::string>{""});
}

TEST(Parsers, KeywordsArePrefixesWithoutRegardToCase) {
    std::string_view rest;
    // Leading spaces are skipped, the case is ignored, and the rest after the keyword comes back
    // trimmed.
    ASSERT_TRUE(MatchKeyword("  pline Multiple 2 ", "PLINE", rest));
    EXPECT_EQ(rest, "Multiple 2");
    EXPECT_TRUE(MatchKeyword("DATABASE", "DATA"));
    EXPECT_FALSE(MatchKeyword("DAT", "DATA"));
    // Non-ASCII text never matches an ASCII keyword.
    EXPECT_FALSE(MatchKeyword("Регион", "REGION"));
}

TEST(Parsers, EnclosingAndQuotedValues) {
    EXPECT_EQ(StripEnclosing(" (1,2,3) ", '(', ')'), "1,2,3");
    // Returns the message of the EParserError that call throws, or "no error" if it throws none.
    const auto message = [](auto call) {
        try {
            call();
        } catch (const EParserError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // A lone opening bracket and a missing closing bracket are reported with different messages.
    EXPECT_EQ(message([] { StripEnclosing("(", '(', ')'); }), "Строка не заключена в кавычки");
    EXPECT_EQ(message([] { StripEnclosing("(1,2", '(', ')'); }),
              "Строка не имеет соответсвующей кавычки");
    // DeflateString trims the text and removes one pair of surrounding quotes.
    EXPECT_EQ(DeflateString(" \"ab\" "), "ab");
    // Each doubled quote becomes one: the run of four becomes two, and the trailing run of three
    // becomes one from the pair plus the leftover one.
    EXPECT_EQ(CollapseDoubled("a\"\"\"\"b\"\"\"", '"'), "a\"\"b\"\"");

    std::string value, tail;
    EXPECT_TRUE(ReadQuotedValue(" \"x\"\"y\" , 2", ",", value, tail));
    // The value keeps its outer quotes while the doubled quote inside collapses, and the tail is
    // trimmed.
    EXPECT_EQ(value, "\"x\"y\"");
    EXPECT_EQ(tail, "2");
    // With no separator after the value the call returns false with an empty tail, while a
    // trailing separator returns true with an empty tail.
    EXPECT_FALSE(ReadQuotedValue("\"last\"", ",", value, tail));
    EXPECT_EQ(tail, "");
    EXPECT_TRUE(ReadQuotedValue("\"last\" ,", ",", value, tail));
    EXPECT_EQ(tail, "");
    std::string v, t;
    // A value must start with a quote, end with a closing quote, and be followed by a separator or
    // the end of the text.
    EXPECT_EQ(message([&] { ReadQuotedValue("x\"", ",", v, t); }),
              "Неправильный формат строки. Не найдены открывающие кавычки.");
    EXPECT_EQ(message([&] { ReadQuotedValue("\"open", ",", v, t); }),
              "Неправильный формат строки. Не найдены закрывающие кавычки.");
    EXPECT_EQ(message([&] { ReadQuotedValue("\"a\" b", ",", v, t); }),
              "Не найден разделитель значений.");
}

TEST(Parsers, RealsTakeEitherSeparator) {
    struct TCase {
        const char* Text;
        bool Good;
        double Value;
    };
    // Either '.' or ',' is the decimal separator, but not both and not twice; infinities, NaN,
    // overflow, empty text, trailing characters and repeated signs are refused.
    const TCase cases[] = {
        {"1.5", true, 1.5},
        {" 1,5 ", true, 1.5},
        {"-2e3", true, -2000},
        {"+.25", true, 0.25},
        {"7.", true, 7},
        {"1,5,3", false, 0},
        {"1,234.5", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"1e999", false, 0},
        {"", false, 0},
        {"12a", false, 0},
        {"+-1", false, 0},
        {"-", false, 0},
        {".5", true, 0.5},
        {"-0,125", true, -0.125},
        {"1234567890123456789", true, 1234567890123456789.0}, // past the shortcut's digits
    };
    for (const TCase& c : cases) {
        double value = 0;
        EXPECT_EQ(TryStrToRealAnySep(c.Text, value), c.Good) << c.Text;
        if (c.Good) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
    EXPECT_THROW(StrToRealAnySep("x"), EConvertError);

    // Plain decimals take a shortcut; strtod is the oracle for it.
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        char text[64];
        const int decimals = int(rng() % 12);
        // rng() % 2e12 - 1e12 lies in [-1e12, 1e12), and dividing by 997 gives fractional values,
        // printed with 0 to 11 decimals.
        const double x = double(int64_t(rng() % 2000000000000) - 1000000000000) / 997;
        std::snprintf(text, sizeof text, "%.*f", decimals, x);
        double value = 0;
        ASSERT_TRUE(TryStrToRealAnySep(text, value)) << text;
        // Exact equality: the fast path must round exactly as strtod does.
        EXPECT_EQ(value, std::strtod(text, nullptr)) << text;
        std::string_view rest;
        EXPECT_EQ(ReadReal(text, rest), value) << text; // the scanner's own shortcut
    }
    EXPECT_EQ(StrToInt(" -12 "), -12);
    EXPECT_EQ(StrToInt("+7"), 7);
    // 2147483648 is one more than the largest 32-bit int, and "1.0" is not an integer.
    EXPECT_THROW(StrToInt("2147483648"), EConvertError);
    EXPECT_THROW(StrToInt("1.0"), EConvertError);
}

TEST(Parsers, ScannerReadsNumbersAndLeavesTheRest) {
    std::string_view rest;
    // Both separators and an exponent are accepted; spaces before rest are skipped and its
    // trailing space is kept.
    const TDPoint p = ReadPoint("  12,5 -3.25e1 tail ", rest);
    EXPECT_EQ(p.x, 12.5);
    EXPECT_EQ(p.y, -32.5);
    EXPECT_EQ(rest, "tail ");
    EXPECT_EQ(ReadInteger("42 7", rest), 42);
    EXPECT_EQ(rest, "7");
    try {
        // ReadInteger accepts no sign, so "-1" throws.
        ReadInteger("-1", rest); // no sign in a count
        FAIL();
    } catch (const EParserError& e) {
        EXPECT_STREQ(e.what(), "Ошибка при считывании числа");
    }
    try {
        ReadReal("x", rest);
        FAIL();
    } catch (const EParserError& e) {
        EXPECT_STREQ(e.what(), "Ошибка при считывании вещественного числа");
    }
}

} // namespace
