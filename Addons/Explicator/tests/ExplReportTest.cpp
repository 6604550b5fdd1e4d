/*
 * Tests the results report. Rows added to TExplReport are written as one line each, tab-separated,
 * CRLF-terminated and in the ANSI code page, and they read back unchanged. Adding rows sets
 * Changed, and reading a file leaves it clear. Other tests check that tabs and line breaks inside
 * values become blanks, that ParseResultsText drops an empty last piece, and that an unwritable
 * path raises EInOutError. The fixture's file name carries the process id, and the file is removed
 * after each test.
 */
#include "Addons/Explicator/ExplReport.h"

#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

class ExplReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFile = std::filesystem::path(::testing::TempDir()) /
                ("ExplReportTest-" + std::to_string(::getpid()) + ".exr");
    }
    void TearDown() override { std::filesystem::remove(FFile); }
    std::string Bytes() {
        std::ifstream in(FFile, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::filesystem::path FFile;
};

TEST_F(ExplReportTest, AResultsFileReadsBackToTheSameRows) {
    TExplReport report;
    // Rows differ in length (one has nine values), and one is empty except for its last value, so
    // reading must keep empty middle fields.
    const std::vector<TReportRow> rows = {
        {"№ 50:01:01 [Участки]", "10000.0", "1", "0", "", "", "0:00:00", "O1"},
        {"    Лес", "4200.0", "3", "1", "Сбой", "6", "0:00:01", "O1", "O7;O9"},
        {"", "", "", "", "", "", "", "O1"},
        {"Абсолютная ошибка", "-200.00", "", "", "", "", "", "O1"},
    };
    for (const TReportRow& row : rows)
        report.AddReportRow(row);
    EXPECT_TRUE(report.Changed());
    report.WriteResultsFile(FFile);
    // In the ANSI page each character here is one byte. The caption takes 20, and the 36 bytes end
    // on the first digit of the time field.
    EXPECT_EQ(Bytes().substr(0, 36), Utf8ToAnsi("№ 50:01:01 [Участки]\t10000.0\t1\t0\t\t\t0"));
    // The first LF comes right after a CR, so lines end with CRLF.
    EXPECT_EQ(Bytes().find('\n'), Bytes().find("\r\n") + 1);

    TExplReport read;
    read.ReadResultsFile(FFile);
    EXPECT_EQ(read.Rows(), rows);
    EXPECT_FALSE(read.Changed());
}

// A TAB or a line break inside a value (a host message, a label from
// semantic data) would split or shift the row: it is written as a blank.
TEST_F(ExplReportTest, TabsAndLineBreaksInsideValuesAreWrittenAsBlanks) {
    TExplReport report;
    // The tab in the first value becomes one blank. The CRLF in the message becomes two blanks,
    // and the lone LF and lone CR one each.
    report.AddReportRow({"№ 12\t34", "1.0", "1", "1", "строка\r\nещё\nи\rещё", "", "0:00:00", "O2"});
    report.WriteResultsFile(FFile);
    TExplReport read;
    read.ReadResultsFile(FFile);
    ASSERT_EQ(read.Rows().size(), 1u);
    EXPECT_EQ(read.Rows()[0], (TReportRow{"№ 12 34", "1.0", "1", "1", "строка  ещё и ещё", "",
                                          "0:00:00", "O2"}));
}

TEST(ExplReportTextTest, ATrailingEmptyPieceIsDropped) {
    // The first line "a\tb\t" loses its empty last piece, while the second line keeps its two
    // leading empty pieces.
    EXPECT_EQ(ParseResultsText("a\tb\t\r\n\t\tc\r\n"),
              (std::vector<TReportRow>{{"a", "b"}, {"", "", "c"}}));
}

TEST_F(ExplReportTest, AResultsFileThatCannotBeWrittenIsAnError) {
    TExplReport report;
    report.AddReportRow({"x"});
    // The folder does not exist, so the file cannot be created.
    EXPECT_THROW(report.WriteResultsFile(FFile / "no-such-folder" / "r.exr"), EInOutError);
}

} // namespace
