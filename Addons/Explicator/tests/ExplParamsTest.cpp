/*
 * Tests the explicator parameters: the rounding-pattern helpers, defaults when nothing is stored,
 * a round trip of every field through the machine branch, lenient reading of stored strings, and
 * taking over parameters when they cannot be stored. Each test gets its own home folder under the
 * temp dir, named by process id and test name, and wiped before and after. The registry is rooted
 * at that folder, so no test sees values from another. WriteValue plants raw strings in the same
 * key ReadExplParams reads, so a test can store values the writer never would.
 */
#include "Addons/Explicator/ExplParams.h"

#include "Platform/Registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

class ExplParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and test name keep folders apart across parallel processes and across tests in
        // one run; remove_all first clears leftovers of an earlier run that had the same pid.
        FHome = std::filesystem::path(::testing::TempDir()) /
                ("ExplParamsTest-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(FHome);
        std::filesystem::create_directories(FHome);
    }
    void TearDown() override { std::filesystem::remove_all(FHome); }

    void WriteValue(const char* name, const char* value) {
        TRegistry registry(HKEY_LOCAL_MACHINE, FHome);
        // Passing true lets OpenKey create the key, which does not exist yet on a test's first
        // write.
        registry.OpenKey(kExplParamsKey, true);
        registry.WriteString(name, value);
    }

    std::filesystem::path FHome;
};

TEST_F(ExplParamsTest, PatternsGiveTheirDecimalsAndTolerance) {
    const struct {
        const char* Pattern;
        int Decimals;
        double Tolerance;
        const char* Text; // of 1234.5625, exact in binary
    } cases[] = {
        {"0", 0, 0.1, "1235"},
        {"0.0", 1, 0.01, "1234.6"},
        {"0.00", 2, 0.001, "1234.56"},
        // Fourteen decimals: 16 characters, kept whole.
        {"0.00000000000000", 14, 1e-15, "1234.56250000000000"},
    };
    // A pattern is "0" plus an optional point and 1 to 14 zeros; the tolerance is a tenth of the
    // last kept digit. For "0.00" that is 2 decimals and 0.001, and 1234.5625 rounds to 1234.56.
    for (const auto& c : cases) {
        EXPECT_TRUE(IsRoundingPattern(c.Pattern)) << c.Pattern;
        EXPECT_EQ(PatternDecimals(c.Pattern), c.Decimals) << c.Pattern;
        EXPECT_DOUBLE_EQ(PatternTolerance(c.Pattern), c.Tolerance) << c.Pattern;
        EXPECT_EQ(RoundText(1234.5625, c.Pattern), c.Text) << c.Pattern;
    }
    // The list runs from "0" to fourteen decimals, 15 patterns; the last is "0." plus 14 zeros, 16
    // characters.
    EXPECT_EQ(RoundingPatterns().size(), 15u);
    EXPECT_EQ(RoundingPatterns().back().size(), 16u);
    // Rejected: empty, a point with no digits, a comma separator, '#' placeholders, and fifteen
    // decimals, one past the longest pattern.
    for (const char* bad : {"", "0.", "0,00", "#.##", "0.000000000000000"})
        EXPECT_FALSE(IsRoundingPattern(bad)) << bad;
}

TEST_F(ExplParamsTest, AbsentKeyGivesTheDefaults) {
    // With no key written, every field comes back equal to a default-constructed TExplParams.
    EXPECT_EQ(ReadExplParams(FHome), TExplParams{});
}

TEST_F(ExplParamsTest, EveryParameterRoundTripsThroughTheMachineBranch) {
    // The Cyrillic table name and field template check that non-ASCII text survives the round
    // trip.
    TExplParams chosen;
    chosen.IncludeZeroSquare = true;
    chosen.IncludeTotalSquare = false;
    chosen.IncludeErrorSquare = false;
    chosen.IncludeBorderSquare = false;
    chosen.IncludeObjectSeparator = false;
    chosen.SquarePrecision = "0";
    chosen.AbsErrorPrecision = "0.00000000000000";
    chosen.RelErrorPrecision = "0.0000";
    chosen.UseCadastreNo = false;
    chosen.CadastreNoTableName = "Участки";
    chosen.CadastreNoFields = "кв. {Квартал}, уч. {Номер}";
    WriteExplParams(chosen, FHome);
    EXPECT_EQ(ReadExplParams(FHome), chosen);
    // Reading the raw strings pins the stored format: booleans as "1" or "0", patterns stored as
    // written.
    TRegistry registry(HKEY_LOCAL_MACHINE, FHome);
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\VELTRA\\EXPLICATOR", false));
    EXPECT_EQ(registry.ReadString("IncludeZeroSquare"), "1");
    EXPECT_EQ(registry.ReadString("IncludeTotalSquare"), "0");
    EXPECT_EQ(registry.ReadString("AbsErrorPrecision"), "0.00000000000000");
}

TEST_F(ExplParamsTest, AnyNonZeroIntegerIsTrueAndAStrangePatternIsTheDefault) {
    // "7" is non-zero and reads as true. "0.##" is no rounding pattern, so SquarePrecision falls
    // back to "0.0". "0.000" is valid and is kept.
    WriteValue("IncludeZeroSquare", "7");
    WriteValue("IncludeTotalSquare", "0");
    WriteValue("SquarePrecision", "0.##");
    WriteValue("RelErrorPrecision", "0.000");
    const TExplParams read = ReadExplParams(FHome);
    EXPECT_TRUE(read.IncludeZeroSquare);
    EXPECT_FALSE(read.IncludeTotalSquare);
    EXPECT_EQ(read.SquarePrecision, "0.0");
    EXPECT_EQ(read.RelErrorPrecision, "0.000");
}

// Without the rights to write the machine branch the chosen parameters still
// hold for the session, and the failure is told.
TEST_F(ExplParamsTest, ParametersThatCannotBeWrittenAreStillTakenOver) {
    // A plain file stands where the home folder should be, so writing under it fails.
    const std::filesystem::path notAFolder = FHome / "file";
    std::ofstream(notAFolder) << "x";
    TExplParams held, chosen;
    chosen.SquarePrecision = "0.000";
    // held takes the chosen values even though storing fails; the returned text reports the
    // failure.
    const std::optional<std::string> failure = TakeOverExplParams(held, chosen, notAFolder);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("не сохранены"), std::string::npos) << *failure;
    EXPECT_EQ(held, chosen);

    TExplParams stored;
    // With a writable home no message is returned, and the values reach storage.
    EXPECT_FALSE(TakeOverExplParams(stored, chosen, FHome).has_value());
    EXPECT_EQ(ReadExplParams(FHome), chosen);
}

} // namespace
