/*
 * Checks that every verb in kVerbs responds to the same four faults in the same way: a missing
 * database, a missing input file, an unwritable output, and an unknown option. Arguments fills
 * each verb's placeholders, giving the faulty path to the one the current fault targets and sound
 * paths to the rest, and skips verbs the fault cannot reach. For each run the test expects status
 * 2, an error starting with ExpectedStart, an empty stdout, no created files, and unchanged "db
 * info" output for the database. A second test covers --help and usage mistakes.
 */
#include "Host/Cli/tests/CliTestFixture.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Every verb of the command, its paths written as placeholders: {DB} an
// existing database, {NEW} a database to create, {IN} an input file, {OUT}
// an output file.
const std::vector<std::vector<std::string>> kVerbs = {
    {"db", "create", "{NEW}"},
    {"db", "demo", "{NEW}"},
    {"db", "info", "{DB}"},
    {"db", "check", "{DB}"},
    {"db", "find", "{DB}", "L1", "0", "0", "1", "1"},
    {"mif", "info", "{IN}"},
    {"mif", "import", "{DB}", "{IN}"},
    {"dxf", "info", "{IN}"},
    {"dxf", "import", "{DB}", "{IN}"},
    {"dxf", "schemes", "{DB}"},
    {"shp", "info", "{IN}"},
    {"shp", "import", "{DB}", "{IN}"},
    {"text", "import", "{DB}", "{IN}", "--map", "M", "--layer", "L", "--x", "X", "--y", "Y",
     "--style", "S"},
    {"survey", "import", "{DB}", "{IN}", "--style", "S"},
    {"check", "{DB}", "--repair", "--report", "{OUT}"},
    {"check", "{DB}", "--repair", "--log", "{OUT}"},
    {"addons", "register", "{IN}"},
    {"addons", "unregister", "{IN}"},
    {"addons", "list", "--db", "{DB}"},
    {"render", "{DB}", "{OUT}"},
};

// fBadOption needs no placeholder: it appends "--bogus" to any verb, so it applies to all of them.
enum class TFault { fMissingDatabase, fMissingInput, fUnwritableOutput, fBadOption };

// What a placeholder becomes: the faulty path for its fault, else a sound one.
struct TPlace {
    TFault Fault;
    std::string Wrong, Right;
};

class VerbRunnerTest : public CliTest {
protected:
    // Each test gets the fixture's database and a small input file. These are the sound values
    // placed for faults that do not target them.
    void SetUp() override {
        CliTest::SetUp();
        FDatabase = Database();
        FInput = Write("input.txt", "X;Y\n1;2\n");
    }
    // The verb's arguments with the paths filled in and the fault made; none
    // when the verb has nothing the fault could hit.
    std::optional<std::vector<std::string>> Arguments(const std::vector<std::string>& verb,
                                                      TFault fault) {
        // {OUT} and {NEW} both belong to fUnwritableOutput. Their faulty paths point into a folder
        // "no" that does not exist, so writing must fail.
        const std::map<std::string, TPlace> places = {
            {"{DB}", {TFault::fMissingDatabase, Path("absent.tgis"), FDatabase}},
            {"{IN}", {TFault::fMissingInput, Path("absent.txt"), FInput}},
            {"{OUT}", {TFault::fUnwritableOutput, Path("no/out.png"), Path("out.png")}},
            {"{NEW}", {TFault::fUnwritableOutput, Path("no/new.tgis"), Path("new.tgis")}},
        };
        std::vector<std::string> args;
        // Starts true for a bad option, because that fault applies whatever placeholders the verb
        // has.
        bool hit = fault == TFault::fBadOption;
        for (const std::string& word : verb) {
            const auto place = places.find(word);
            if (place == places.end()) {
                args.push_back(word);
                continue;
            }
            const bool faulty = place->second.Fault == fault;
            hit = hit || faulty;
            args.push_back(faulty ? place->second.Wrong : place->second.Right);
        }
        if (fault == TFault::fBadOption) args.push_back("--bogus");
        // For example, {"mif", "info", "{IN}"} under fMissingDatabase contains no {DB}, so hit
        // stays false and the verb is skipped.
        return hit ? std::optional(args) : std::nullopt;
    }
    std::string Path(const char* name) const { return (FFolder / name).string(); }

    std::string FDatabase, FInput;
};

// The message each fault gives, the same for every verb: one line naming
// what could not be opened, or the usage after a bad option.
std::string ExpectedStart(TFault fault, const std::string& folder) {
    // Only the start of each message is fixed here. For a missing database only the "terrim: "
    // prefix is pinned, and the test checks separately that the path is named.
    switch (fault) {
    case TFault::fMissingDatabase:
        return "terrim: ";
    case TFault::fMissingInput:
        return "terrim: Не найден файл \"" + folder + "/absent.txt\"\n";
    case TFault::fUnwritableOutput:
        // The message is cut at the folder, because the file name differs between verbs (out.png,
        // new.tgis).
        return "terrim: cannot write " + folder + "/no/";
    case TFault::fBadOption:
        return "terrim: unknown option --bogus\nusage:\n  terrim ";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

TEST_F(VerbRunnerTest, EveryVerbRefusesTheSameFaultsAlikeAndWritesNothing) {
    // Records the database's info before any faulty run, so the end of the test can show the runs
    // changed nothing in it.
    const std::string before = [&] {
        EXPECT_EQ(Run({"db", "info", FDatabase}), 0);
        return FOut.str();
    }();
    for (const TFault fault : {TFault::fMissingDatabase, TFault::fMissingInput,
                               TFault::fUnwritableOutput, TFault::fBadOption})
        for (const std::vector<std::string>& verb : kVerbs) {
            const std::optional<std::vector<std::string>> args = Arguments(verb, fault);
            if (!args) continue;
            // Labels any failure with the verb and the fault's number, because the loop runs many
            // cases under one test.
            SCOPED_TRACE(verb[0] + " " + verb[1] + ", fault " + std::to_string(int(fault)));
            EXPECT_EQ(Run(*args), 2);
            const std::string err = FErr.str();
            EXPECT_TRUE(err.starts_with(ExpectedStart(fault, FFolder.string()))) << err;
            if (fault == TFault::fMissingDatabase) {
                EXPECT_NE(err.find("absent.tgis"), std::string::npos) << err;
            }
            if (fault != TFault::fBadOption) {
                // One newline means a one-line message. A bad option is exempt because the usage
                // text follows it.
                EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            }
            EXPECT_EQ(FOut.str(), "");
        }
    // The sound paths are also checked: a verb refused over another argument must not have created
    // its database or output either.
    for (const char* made : {"absent.tgis", "no", "new.tgis", "out.png"})
        EXPECT_FALSE(fs::exists(FFolder / made)) << made;
    ASSERT_EQ(Run({"db", "info", FDatabase}), 0);
    EXPECT_EQ(FOut.str(), before);
}

TEST_F(VerbRunnerTest, HelpShowsTheGroupsUsageAndMistakesTheVerbsAfterTheMessage) {
    // Help on one verb succeeds and prints the usage of its whole group, including dxf verbs other
    // than import.
    ASSERT_EQ(Run({"dxf", "import", "--help"}), 0);
    EXPECT_NE(FOut.str().find("terrim dxf info"), std::string::npos) << FOut.str();
    EXPECT_NE(FOut.str().find("terrim dxf schemes"), std::string::npos) << FOut.str();
    // Each mistake must exit with 2 and print its message followed by the usage. For an unknown
    // verb, the usage lists the group's verbs, starting with "db create".
    const std::pair<std::vector<std::string>, std::string> mistakes[] = {
        {{"db", "info"}, "terrim: wrong number of arguments\nusage:\n  terrim db info"},
        {{"render", FDatabase, "x.png", "--map"}, "terrim: --map needs a value\nusage:\n"},
        {{"mif", "import", FDatabase, FInput, "--map", "a", "--map", "b"},
         "terrim: --map given more than once\nusage:\n"},
        {{"db", "frobnicate"}, "terrim: unknown verb db frobnicate\nusage:\n  terrim db create"},
    };
    for (const auto& [args, expected] : mistakes) {
        EXPECT_EQ(Run(args), 2) << expected;
        EXPECT_TRUE(FErr.str().starts_with(expected)) << FErr.str();
    }
}

} // namespace
