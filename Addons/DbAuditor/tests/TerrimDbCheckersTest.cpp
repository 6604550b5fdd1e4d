/*
 * Exercises the database checker framework: the statistics lines and their Russian plural forms,
 * the checker registry and its name lookup, repair method registration and invocation, default
 * repair actions, the counts that Repair keeps, and the reference counting that keeps errors
 * alive. Most tests drive a TFakeChecker directly. The repair tests first run Check so that its
 * Errors list is filled from Findings. ErrorText turns a thrown Exception into its message so that
 * tests can compare exact texts.
 */
#include "Addons/DbAuditor/SemDataStructureChecker.h"
#include "Addons/DbAuditor/tests/FakeChecker.h"
#include "Addons/DbAuditor/tests/MemoryLog.h"

#include <gtest/gtest.h>

namespace {

// Runs body and returns the message of the Exception it throws, or "no exception" when it returns
// normally; exceptions of any other type propagate out of the test.
std::string ErrorText(const std::function<void()>& body) {
    try {
        body();
    } catch (const Exception& e) {
        return e.what();
    }
    return "no exception";
}

TEST(TerrimDbCheckersTest, FoundLineTakesTheRussianPluralForm) {
    // Counts ending in 1 take the first form unless they end in 11 (1, 21 and 101, against 11 and
    // 111). Counts ending in 2 to 4 take the second form unless they end in 12 to 14 (3 and 22,
    // against 12 and 14). The counts 0, 5 and the teens take the third form.
    const struct {
        std::int32_t N;
        const char* Line;
    } cases[] = {
        {1, "    Найдена  1  ошибка"},     {21, "    Найдена  21  ошибка"},
        {101, "    Найдена  101  ошибка"}, {3, "    Найдено  3  ошибки"},
        {22, "    Найдено  22  ошибки"},   {0, "    Найдено  0  ошибок"},
        {5, "    Найдено  5  ошибок"},     {11, "    Найдено  11  ошибок"},
        {12, "    Найдено  12  ошибок"},   {14, "    Найдено  14  ошибок"},
        {111, "    Найдено  111  ошибок"},
    };
    for (const auto& c : cases) {
        TCheckStatistics s;
        s.SetFoundCount(c.N);
        std::vector<std::string> lines;
        s.WriteTo(lines);
        // WriteTo emits five lines even when only the found count is set: title, layers, found,
        // repaired and not repaired, so the found line is at index 2.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[2], c.Line);
    }
}

TEST(TerrimDbCheckersTest, StatisticsLinesAndClear) {
    TCheckStatistics s;
    s.SetTitle("Итог");
    s.SetLayerCount(2);
    s.SetFoundCount(4);
    s.SetNotRepairedCount(4);
    // IncRepaired and DecNotRepaired move one error between the counts: 4 not repaired becomes 3,
    // and repaired goes from 0 to 1.
    s.IncRepaired();
    s.DecNotRepaired();
    std::vector<std::string> lines;
    s.WriteTo(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "  Итог", "    Проверено  2  слоя", "    Найдено  4  ошибки",
                         "    Исправлена  1  ошибка", "    Не исправлено  3  ошибки"}));
    // Clear zeroes the counts but keeps the title, as the first line after it shows.
    s.Clear();
    lines.clear();
    s.WriteTo(lines);
    EXPECT_EQ(lines[0], "  Итог");
    EXPECT_EQ(lines[1], "    Проверено  0  слоёв");
}

TEST(TerrimDbCheckersTest, RegistryRefusesADuplicateNameInAnyCase) {
    TTerrimDbCheck registry;
    registry.Register(std::make_unique<TFakeChecker>("Fake"));
    // Names collide regardless of case, so "FAKE" is refused after "Fake", the registry still
    // holds one item, and "fake" finds that item.
    EXPECT_EQ(ErrorText([&] { registry.Register(std::make_unique<TFakeChecker>("FAKE")); }),
              "Данный тип проверки уже зарегистрирован в системе.");
    EXPECT_EQ(registry.Count(), 1u);
    EXPECT_EQ(registry.FindByName("fake"), &registry.Items(0));
    EXPECT_EQ(registry.FindByName("other"), nullptr);
}

TEST(TerrimDbCheckersTest, TheSemanticCheckerIsRegisteredFirst) {
    // TerrimDbCheck() is a shared registry; this test depends on the semantic structure checker
    // sitting at index 0.
    ASSERT_GE(TerrimDbCheck().Count(), 1u);
    TTerrimDbChecker& first = TerrimDbCheck().Items(0);
    EXPECT_EQ(first.Name, "SemDataStructureCheck");
    EXPECT_EQ(first.Caption, "Проверка структуры семантических таблиц");
    std::vector<std::string> types;
    // Each error type is encoded as its name, then "!" if it is a warning, then its number of
    // repair actions; for example, "PrimaryIndexIsInvalid!1" is a warning with one action.
    for (const auto& t : first.ErrorTypes.All())
        types.push_back(t->Name + (t->IsWarning ? "!" : "") +
                        std::to_string(t->RepairActions.Count()));
    EXPECT_EQ(types, (std::vector<std::string>{
                         "DontExistTable1", "DontExsistFieldID0", "DontExsistFieldsIDSEMID0",
                         "DontHavePrimaryIndex!0", "PrimaryIndexIsInvalid!1",
                         "SpaceObjectNotFindInDBTable1", "DuplicateRecordsInDBTable1"}));
    EXPECT_TRUE(first.GetOption().Editable());
}

TEST(TerrimDbCheckersTest, RepairMethodsAreRegisteredOnceAndInvokedByName) {
    TFakeChecker checker;
    TRepairAction sameName("fix", "", "");
    // The fake already has a method for "fix", so a second registration under that action name
    // throws; the empty captions play no part.
    EXPECT_EQ(ErrorText([&] { checker.RepairMethods.Register(sameName, {}, checker); }),
              "Метод обработки уже зарегистрирован в списке для \"fix\"");
    const auto error = MakeRef<TCheckerError>("o1", "m", "c", checker.Broken);
    // Invoke finds the method by the action's name and hands it the error; the fake records the
    // error's object name "o1".
    checker.RepairMethods.Invoke(sameName, *error);
    EXPECT_EQ(checker.Repaired, std::vector<std::string>{"o1"});
    TRepairAction unknown("Unknown", "", "");
    EXPECT_EQ(ErrorText([&] { checker.RepairMethods.Invoke(unknown, *error); }),
              "Метод обработки не зарегистрирован в списке для \"Unknown\"");
}

TEST(TerrimDbCheckersTest, ADefaultActionMustBeOneOfTheTypes) {
    TFakeChecker checker;
    TRepairAction& fix = checker.Broken->RepairActions.Items(0);
    checker.Broken->SetDefaultAction(&fix);
    // A default action must come from the type's own RepairActions. Odd refuses Broken's action, a
    // failed set leaves the previous default in place, and nullptr clears the default.
    EXPECT_EQ(ErrorText([&] { checker.Odd->SetDefaultAction(&fix); }), "Invalid parameter");
    EXPECT_EQ(checker.Odd->DefaultAction(), nullptr);
    TRepairAction stranger("Fix", "", "");
    // An action built outside the list is refused even though its name resembles "fix".
    EXPECT_EQ(ErrorText([&] { checker.Broken->SetDefaultAction(&stranger); }), "Invalid parameter");
    EXPECT_EQ(checker.Broken->DefaultAction(), &fix);
    checker.Broken->SetDefaultAction(nullptr);
    EXPECT_EQ(checker.Broken->DefaultAction(), nullptr);
}

// Repaired errors move from not repaired to repaired; a failing method is
// logged and counts as neither; errors of the unknown type are left alone.
TEST(TerrimDbCheckersTest, RepairCountsOnlyWhatWasRepaired) {
    TFakeChecker checker;
    checker.Findings = {{"o1", true}, {"bad1", true}};
    const auto log = MakeRef<TMemoryLog>();
    TTaskExecution execution(MakeRef<TTaskOverview>(), MakeRef<TNullTaskActivity>(), log);
    TNoScope scope;
    checker.Check(scope, execution);
    const TRepairAction& fix = checker.Broken->RepairActions.Items(0);
    // Check left two errors counted as not repaired; repairing o1 gives RepairedCount 1 and
    // NotRepairedCount 1, and the failure of bad1 changes neither count.
    EXPECT_EQ(checker.Repair(*checker.Errors.Items(0), fix).Outcome, TRepairOutcome::roRepaired);
    const TRepairResult failed = checker.Repair(*checker.Errors.Items(1), fix);
    EXPECT_EQ(failed.Outcome, TRepairOutcome::roFailed);
    EXPECT_EQ(failed.Message, "cannot fix");
    const auto unknown =
        MakeRef<TCheckerError>("o9", "m", "c", TRefPtr<TCheckerErrorType>(&UnknownErrorType()));
    // An error of the shared UnknownErrorType is ignored without reaching the fake's method, so
    // Repaired still holds only o1.
    EXPECT_EQ(checker.Repair(*unknown, fix).Outcome, TRepairOutcome::roIgnored);
    EXPECT_EQ(checker.Repaired, std::vector<std::string>{"o1"});
    EXPECT_EQ(checker.Statistics.RepairedCount, 1);
    EXPECT_EQ(checker.Statistics.NotRepairedCount, 1);
    // The failure message reaches the execution's log with an "error" prefix and a CRLF ending.
    EXPECT_EQ(log->Lines, std::vector<std::string>{"error   cannot fix\r\n"});
}

// Errors and their types are counted: an error outlives its removal from
// the checker's list while someone holds it, and keeps its type alive.
TEST(TerrimDbCheckersTest, ErrorsOutliveTheirListAndHoldTheirType) {
    // Declared outside the block so that, once the checker is destroyed and its list cleared, this
    // is the only holder left.
    TRefPtr<TCheckerError> kept;
    {
        TFakeChecker checker;
        checker.Findings = {{"o1", true}};
        TNoScope scope;
        checker.Check(scope, SilentExecution());
        kept = checker.Errors.Items(0);
        checker.Errors.Clear();
    }
    // A count of 1 shows that the list and the checker released their references, yet the type
    // named "Broken" is still reachable through the error.
    EXPECT_EQ(kept->RefCount(), 1u);
    EXPECT_EQ(kept->ErrorType->Name, "Broken");
}

} // namespace
