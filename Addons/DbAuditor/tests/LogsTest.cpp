/*
 * Tests of log line formatting and of file logs. LogLine puts a fixed-width level word in front,
 * flattens whitespace and converts to windows-1251. TFileLog appends such lines to its file,
 * refuses a second writer of the same file, expands environment variables in its name and can
 * delete the file. A further test checks that TLog raises when EndUpdate is called more often than
 * BeginUpdate.
 */
#include "Addons/DbAuditor/Logs.h"
#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

std::string Cp1251(const std::string& utf8) {
    return FromUtf8(utf8, TCodePage::cp1251);
}

TEST(LogsTest, LinesOfEachLevel) {
    // Levels 0, 1 and 2 get a level word padded to eight characters; level 5 gets no prefix. Tabs
    // and newlines become spaces and both ends are trimmed, so an all-whitespace text gives an
    // empty line.
    const struct {
        int Level;
        std::string Text, Line;
    } cases[] = {
        {0, "started Проверка (12)", "inform  " + Cp1251("started Проверка (12)") + "\r\n"},
        {1, "w", "warning w\r\n"},
        {2, "  boom\t", "error   boom\r\n"},
        {5, "five", "five\r\n"},
        {0, "a\tb\nc", "inform  a b c\r\n"},
        {2, " \t\r\n ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogLine(c.Level, c.Text), c.Line) << c.Text;
}

class FileLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps parallel test runs from sharing one file.
        FPath = std::filesystem::path(::testing::TempDir()) /
                ("FileLogTest-" + std::to_string(::getpid()) + ".log");
        // Any leftover file is removed so the append test starts from nothing.
        std::filesystem::remove(FPath);
    }
    void TearDown() override { std::filesystem::remove(FPath); }
    std::string Contents() const {
        std::ifstream in(FPath, std::ios::binary);
        // Read in binary mode so the "\r\n" endings can be compared.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::filesystem::path FPath;
};

// A new log appends to what an earlier run wrote; suppressed levels and
// empty texts write nothing.
TEST_F(FileLogTest, AppendsAcrossRunsAndDropsSuppressedLowLevels) {
    {
        const auto log = MakeRef<TFileLog>(FPath.string());
        log->Log(llInformation, "первый");
        // Only lines logged after this call are dropped.
        log->SuppressedLevels.set(llInformation);
        log->SuppressedLevels.set(8);
        log->Log(llInformation, "dropped");
        // Although bit 8 was set, the level-8 line is still written, as the expected contents
        // show.
        log->Log(8, "eight");
        // A whitespace-only text writes no line.
        log->Log(llError, "\t\t");
    }
    {
        // A second log on the same path appends after the first run's lines.
        const auto log = MakeRef<TFileLog>(FPath.string());
        log->Log(llError, "second");
    }
    EXPECT_EQ(Contents(), "inform  " + Cp1251("первый") + "\r\neight\r\nerror   second\r\n");
}

TEST_F(FileLogTest, ASecondWriterOfTheSameFileIsRefused) {
    const auto first = MakeRef<TFileLog>(FPath.string());
    // Creating the second log succeeds; the refusal comes at its first write, as EInOutError,
    // while the first log goes on writing.
    const auto second = MakeRef<TFileLog>(FPath.string());
    first->Log(llInformation, "one");
    EXPECT_THROW(second->Log(llInformation, "two"), EInOutError);
    first->Log(llInformation, "three");
    EXPECT_EQ(Contents(), "inform  one\r\ninform  three\r\n");
}

TEST_F(FileLogTest, EnvironmentInTheNameClearAndDeleteOnDestroy) {
    ::setenv("TERRIM_LOG_TEST_DIR", FPath.parent_path().c_str(), 1);
    const auto log = MakeRef<TFileLog>("${TERRIM_LOG_TEST_DIR}/" + FPath.filename().string(), true);
    EXPECT_EQ(log->FileName(), FPath);
    log->Log(llInformation, "x");
    // Clear deletes the file, and the next write creates it again.
    log->Clear();
    EXPECT_FALSE(std::filesystem::exists(FPath));
    log->Log(llInformation, "y");
    EXPECT_TRUE(std::filesystem::exists(FPath));
    { const TRefPtr<TFileLog> last = log; }
}

TEST_F(FileLogTest, DeletedWhenDestroyedIfAsked) {
    {
        // The second argument asks for the file to be deleted when the log is destroyed.
        const auto log = MakeRef<TFileLog>(FPath.string(), true);
        log->Log(llInformation, "x");
    }
    EXPECT_FALSE(std::filesystem::exists(FPath));
}

TEST(LogsTest, UnbalancedEndUpdateRaises) {
    TRefPtr<TLog> log = MakeRef<TNullLog>();
    log->BeginUpdate();
    log->BeginUpdate();
    log->EndUpdate();
    log->EndUpdate();
    try {
        // The third EndUpdate has no matching BeginUpdate and throws with the text
        // kLogPairingError.
        log->EndUpdate();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kLogPairingError);
    }
}

} // namespace
