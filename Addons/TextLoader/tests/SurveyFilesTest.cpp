/*
 * Tests the survey file readers without any UI: the kind taken from the extension, each format
 * parsed into preview lines, fixed columns cut, code pages detected, and garbage input ending in a
 * message. Preview collects "line: text" for each point until the reader stops. A thrown Exception
 * becomes a final "! message" entry, so an error shows up as data and the test can compare it.
 */
#include "Addons/TextLoader/SurveyFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::filesystem::path Fixture(const char* name) {
    const char* folder = std::getenv("TERRIM_TEST_FIXTURES");
    return std::filesystem::path(folder ? folder : "fixtures") / name;
}

// Every point as its preview line; a reading error ends the list with
// "! message".
std::vector<std::string> Preview(TXYZNumberInput& input, TSurveyKind kind) {
    // p.Line is the source line of each point, so skipped lines show as gaps in the numbering.
    std::vector<std::string> lines;
    TSurveyPoint p;
    try {
        while (input.ReadNextPoint(p))
            lines.push_back(std::to_string(p.Line) + ": " + SurveyPreviewLine(p, kind));
    } catch (const Exception& e) {
        lines.push_back(std::string("! ") + e.what());
    }
    return lines;
}

// Reads from an in-memory string with code page 1251 chosen.
std::vector<std::string> Preview(TSurveyKind kind, const std::string& text) {
    const auto input =
        MakeSurveyInput(kind, std::make_unique<std::istringstream>(text), TCodePage::cp1251);
    return Preview(*input, kind);
}

// The kind comes from the file's extension, so only fixture names with a known extension are
// passed.
std::vector<std::string> PreviewFile(const char* name) {
    const TSurveyKind kind = *SurveyKindOf(name);
    const auto input = OpenSurveyFile(Fixture(name), kind, TCodePage::cp1251);
    return Preview(*input, kind);
}

using TLines = std::vector<std::string>;

TEST(SurveyFilesTest, KindsByExtensionInAnyCase) {
    EXPECT_EQ(SurveyKindOf("a/b.PtS"), TSurveyKind::skPts);
    EXPECT_EQ(SurveyKindOf("b.sdr"), TSurveyKind::skSdr);
    EXPECT_EQ(SurveyKindOf("b.Rpt"), TSurveyKind::skRpt);
    EXPECT_EQ(SurveyKindOf("b.txt"), std::nullopt);
}

TEST(SurveyFilesTest, PtsSplitsAtTheFirstCommasAndSkipsEmptyLines) {
    EXPECT_EQ(PreviewFile("survey.pts"),
              (TLines{"1: T1 100.500000 200.250000 репер", "3: 7 100.500000 200.000000 5,note",
                      "4: T3 10.000000 20.000000 "}));
    EXPECT_EQ(
        Preview(TSurveyKind::skPts, "A,1,2\r\nname only\r\nB,3,4\r\n"),
        (TLines{"1: A 1.000000 2.000000 ", "! Строка 2: \"\" не является вещественным числом"}));
}

TEST(SurveyFilesTest, SdrSkipsSevenLinesAndCutsFixedColumns) {
    EXPECT_EQ(PreviewFile("survey.sdr"), (TLines{"8: P1 1000.125000 2000.500000 150.750000",
                                                 "9: P2 1010.000000 2010.500000 151.000000"}));
    EXPECT_TRUE(Preview(TSurveyKind::skSdr, "1\n2\n3\n4\n5\n6\n7\n").empty());
}

TEST(SurveyFilesTest, SdrLinesThatDoNotFitTheColumnsEndTheReadingNamingTheLine) {
    const std::string header = "h\nh\nh\nh\nh\nh\nh\n";
    // The name prefix is 20 characters wide, so the numbers begin at position 21.
    const std::string name = "08KI        P1      ";
    struct TCase {
        std::string Line;
        std::string Error;
    };
    const TCase cases[] = {
        // Short: the z column is not reached.
        {name + "      1000          2000", "! Строка 8: \"\" не является вещественным числом"},
        // Wider numbers than the columns: never a silently cut value.
        {name + "    1000.12345          2000          3000",
         "! Строка 8: число в позициях 21-30 выходит за границы столбца"},
        {name + "      1000     12345.5678          3000",
         "! Строка 8: число в позициях 37-46 выходит за границы столбца"},
        // Another record kind.
        {"13NMNote: level loop closed", "! Строка 8: \" closed\" не является вещественным числом"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Preview(TSurveyKind::skSdr, header + c.Line + "\n"), TLines{c.Error}) << c.Line;
}

// A name in Cyrillic takes two bytes a letter in UTF-8 and one in 1251; the
// columns after it stay where they are either way.
TEST(SurveyFilesTest, SdrColumnsCountCharactersInAnyCodePage) {
    // The UTF-8 fixture is read as raw bytes; the cases re-encode it to 1251 and 866.
    std::ifstream file(Fixture("cyrillic-names-utf8.sdr"), std::ios::binary);
    const std::string utf8{std::istreambuf_iterator<char>(file), {}};
    const TLines points = {"8: ЮГ 1000.500000 2000.250000 150.750000",
                           "9: СЕВЕР-10 1010.000000 2010.500000 151.000000"};
    struct TCase {
        std::string Bytes;
        std::optional<TCodePage> Chosen;
        TCodePage Read;
    };
    // Without a chosen code page, the reader must tell UTF-8 from 1251 by the bytes; the 866 case
    // passes its code page explicitly and expects it kept.
    const TCase cases[] = {
        {utf8, std::nullopt, TCodePage::cpUtf8},
        {FromUtf8(utf8, TCodePage::cp1251), std::nullopt, TCodePage::cp1251},
        {FromUtf8(utf8, TCodePage::cp866), TCodePage::cp866, TCodePage::cp866},
    };
    for (const TCase& c : cases) {
        const auto input = MakeSurveyInput(TSurveyKind::skSdr,
                                           std::make_unique<std::istringstream>(c.Bytes), c.Chosen);
        EXPECT_EQ(int(input->CodePage()), int(c.Read));
        EXPECT_EQ(Preview(*input, TSurveyKind::skSdr), points) << int(c.Read);
    }
}

// Each name joins the station and the side shot, as in A1B2.
TEST(SurveyFilesTest, RptBuildsNamesFromStationAndSideShot) {
    EXPECT_EQ(PreviewFile("survey.rpt"), (TLines{"3: A1B2 10.500000 20.500000 30.500000",
                                                 "7: D3 40.000000 50.000000 60.000000"}));
}

// 4096 bytes of arbitrary values. A reader may give no points at all, but if it gives any lines,
// the last must be an error naming a line, which shows the failure was thrown as an Exception and
// caught by Preview.
TEST(SurveyFilesTest, BinaryBytesEndInAMessageNotACrash) {
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += char((i * 7919) % 256);
    for (TSurveyKind kind : {TSurveyKind::skPts, TSurveyKind::skSdr, TSurveyKind::skRpt}) {
        const TLines lines = Preview(kind, bytes);
        if (!lines.empty()) {
            EXPECT_EQ(lines.back().rfind("! Строка ", 0), 0u) << lines.back();
        }
    }
}

} // namespace
