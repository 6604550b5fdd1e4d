/*
 * Tests of TCheckMasterRun and the error list it keeps. A run drives a checker over a scope and
 * copies the checker's errors into entries that are grouped both by error type and by caption.
 * While its client is on the checker's notify list, the list follows the checker's later removals
 * and additions. TFakeChecker supplies the findings and one repair, and TNoScope supplies a scope
 * with no layers.
 */
#include "Addons/DbAuditor/CheckMasterRuns.h"
#include "Addons/DbAuditor/tests/FakeChecker.h"
#include "Addons/DbAuditor/tests/MemoryLog.h"

#include <gtest/gtest.h>

namespace {

// Each group as "title: object object ...".
std::vector<std::string> Groups(const TGroupedErrors& grouping) {
    std::vector<std::string> lines;
    for (const auto& group : grouping.Groups()) {
        std::string line = grouping.GroupTitle(group) + ":";
        for (const TMasterCheckError* e : group)
            line += " " + e->Error->ObjectID;
        lines.push_back(line);
    }
    return lines;
}

class MasterCheckErrorsTest : public ::testing::Test {
protected:
    TFakeChecker FChecker;
    TNoScope FScope;
    // The silent execution means the fixture's run logs nothing.
    TCheckMasterRun FRun{FScope, SilentExecution()};
};

TEST_F(MasterCheckErrorsTest, ARunFillsBothGroupings) {
    // o1 is found once for each type, so it falls into both type groups and twice into its caption
    // group.
    FChecker.Findings = {{"o1", true}, {"o2", false}, {"o1", false}, {"o3", true}};
    int changes = 0;
    FRun.Errors.OnChanged = [&] { ++changes; };
    ASSERT_TRUE(FRun.RunChecker(FChecker, 1, 1));
    // Four findings give four change notices.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(Groups(FRun.Errors.ByType()),
              (std::vector<std::string>{"Broken things: o1 o3", "Odd things: o2 o1"}));
    EXPECT_EQ(Groups(FRun.Errors.ByID()),
              (std::vector<std::string>{"caption o1: o1 o1", "caption o2: o2", "caption o3: o3"}));
    // The window is no longer subscribed once the run is over.
    EXPECT_EQ(FChecker.NotifyList.Count(), 0u);
}

// Removing an error from the checker removes it everywhere; an emptied group
// goes, so a later error of another kind starts its own group.
TEST_F(MasterCheckErrorsTest, RemovalReachesBothGroupingsAndEmptiedGroupsGo) {
    FChecker.Findings = {{"o1", true}, {"o2", false}};
    FRun.RunChecker(FChecker, 1, 1);
    // The client is added back by hand so that the checker's later changes reach the run's list.
    FChecker.NotifyList.Add(FRun.Errors.Client());
    // Removing the only Broken error empties its group in both groupings, and the empty group is
    // dropped.
    FChecker.Errors.Extract(FChecker.Errors.Items(0));
    EXPECT_EQ(FRun.Errors.Count(), 1u);
    EXPECT_EQ(Groups(FRun.Errors.ByType()), std::vector<std::string>{"Odd things: o2"});
    EXPECT_EQ(Groups(FRun.Errors.ByID()), std::vector<std::string>{"caption o2: o2"});
    // A new Broken error arrives after the Odd group exists, so its new group comes second.
    FChecker.Errors.Add(MakeRef<TCheckerError>("o4", "m", "caption o4", FChecker.Broken));
    EXPECT_EQ(Groups(FRun.Errors.ByType()),
              (std::vector<std::string>{"Odd things: o2", "Broken things: o4"}));
    FChecker.Errors.Clear();
    EXPECT_EQ(FRun.Errors.Count(), 0u);
    EXPECT_TRUE(FRun.Errors.ByID().Groups().empty());
    // Unsubscribes before the fixture destroys the run.
    FChecker.NotifyList.Remove(FRun.Errors.Client());
}

TEST_F(MasterCheckErrorsTest, DefaultActionsAndTheQuestionOfUnrepairedErrors) {
    FChecker.Findings = {{"o1", true}, {"o2", false}};
    FRun.RunChecker(FChecker, 1, 1);
    // A Broken error with no default repair counts as unrepaired.
    EXPECT_TRUE(FRun.Errors.HasUnrepairedErrors());
    FChecker.Broken->SetDefaultAction(&FChecker.Broken->RepairActions.Items(0));
    // The errors of the second run take the type's default as their action; Odd has no repair, so
    // its action stays null.
    FRun.RunChecker(FChecker, 1, 1);
    EXPECT_EQ(FRun.Errors.Errors()[0]->Action, &FChecker.Broken->RepairActions.Items(0));
    EXPECT_EQ(FRun.Errors.Errors()[1]->Action, nullptr);
    EXPECT_FALSE(FRun.Errors.HasUnrepairedErrors()); // the warning does not count
}

// Nothing to show when every type is switched off: the run goes on.
TEST_F(MasterCheckErrorsTest, UncheckedTypesMakeAnEmptyRun) {
    FChecker.Findings = {{"o1", true}, {"o2", false}};
    FChecker.Broken->Checked = false;
    FChecker.Odd->Checked = false;
    // Returns false when every type is off and nothing is found.
    EXPECT_FALSE(FRun.RunChecker(FChecker, 1, 1));
}

TEST_F(MasterCheckErrorsTest, RepairPassThenRecheckOfWhatIsLeft) {
    // "bad" makes the fake's Fix throw.
    FChecker.Findings = {{"o1", true}, {"bad", true}, {"o2", false}};
    FChecker.Broken->SetDefaultAction(&FChecker.Broken->RepairActions.Items(0));
    struct TSteps : TNullTaskActivity {
        std::vector<std::string> Texts;
        void Step(const std::string& text) override { Texts.push_back(text); }
    };
    const auto steps = MakeRef<TSteps>();
    TTaskExecution execution(MakeRef<TTaskOverview>(), steps, NullLog());
    TCheckMasterRun run(FScope, execution);
    run.RunChecker(FChecker, 1, 1);
    run.RepairPass(FChecker);
    // Each step reads "<action caption> (i / n)"; the warning, which has no action, gets the
    // ignore text.
    EXPECT_EQ(steps->Texts, (std::vector<std::string>{"Fixing (1 / 3)", "Fixing (2 / 3)",
                                                      "Игнорирование ошибки (3 / 3)"}));
    EXPECT_EQ(run.Errors.Errors()[0]->Result.Outcome, TRepairOutcome::roRepaired);
    EXPECT_EQ(run.Errors.Errors()[1]->Result.Outcome, TRepairOutcome::roFailed);
    // Fixed, thrown and ignored give repaired, failed and not repaired.
    EXPECT_EQ(run.Errors.Errors()[2]->Result.Outcome, TRepairOutcome::roNotRepaired);
    // Recheck returns true because errors remain: the fake's recheck leaves out only the repaired
    // id.
    EXPECT_TRUE(run.Recheck(FChecker));
    EXPECT_EQ(Groups(run.Errors.ByID()),
              (std::vector<std::string>{"caption bad: bad", "caption o2: o2"}));
    EXPECT_EQ(FChecker.Statistics.FoundCount, 3);
    EXPECT_EQ(FChecker.Statistics.RepairedCount, 1);
    // The failed repair and the ignored warning are both counted as not repaired: 3 found = 1 + 2.
    EXPECT_EQ(FChecker.Statistics.NotRepairedCount, 2);
}

// A checker outlives the run that drove it: a later repair must not reach
// the execution the run was given.
TEST_F(MasterCheckErrorsTest, ARepairAfterTheRunLogsNowhere) {
    FChecker.Findings = {{"bad", true}};
    const auto log = MakeRef<TMemoryLog>();
    {
        // The execution is held only by this reference and is destroyed with the run at the end of
        // the block.
        const auto execution =
            MakeRef<TTaskExecution>(MakeRef<TTaskOverview>(), MakeRef<TNullTaskActivity>(), log);
        TCheckMasterRun run(FScope, *execution);
        run.RunChecker(FChecker, 1, 1);
    }
    const TRepairResult result =
        FChecker.Repair(*FChecker.Errors.Items(0), FChecker.Broken->RepairActions.Items(0));
    EXPECT_EQ(result.Outcome, TRepairOutcome::roFailed);
    EXPECT_TRUE(log->Lines.empty());
}

} // namespace
