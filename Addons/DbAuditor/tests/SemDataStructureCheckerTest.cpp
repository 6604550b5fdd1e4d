/*
 * Tests of TSemDataStructureChecker on the semantic tables of the fixture's layer. Each table is
 * made through the host and then broken by direct SQL, so one check run must report exactly the
 * errors of each state. Further tests repair through TCheckMasterRun and recheck, and also cover
 * ShowError, stopping, empty scopes and the checker's option. The fixture puts three square
 * objects on the layer, so row tests work against three object ids. A memory log catches what the
 * checker writes, and Found lists the checker's errors in order.
 */
#include "Addons/DbAuditor/SemDataStructureChecker.h"
#include "AddonLib/M2Addon.h"
#include "Addons/DbAuditor/CheckMasterRuns.h"
#include "Addons/DbAuditor/tests/MemoryLog.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "Platform/Quoting.h"

namespace {

class SemDataStructureCheckerTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        SetM2ErrorInfo(FErrors);
        FScope = std::make_unique<TTerrimDbScope>(FManager.Query<ITerrimApplication>());
        FLog = MakeRef<TMemoryLog>();
        FExecution =
            MakeRef<TTaskExecution>(MakeRef<TTaskOverview>(), MakeRef<TNullTaskActivity>(), FLog);
        // Squares of side 5 at x = 0, 10 and 20; object 2 therefore spans 20..25 by 0..5, the
        // bounds ShowError fits later.
        for (int i = 0; i < 3; ++i)
            FObjectIDs.push_back(AddObject(Square(10.0 * i, 0, 5)).Get());
    }
    void TearDown() override {
        // The error sink is cleared and the scope released before the host is torn down.
        SetM2ErrorInfo({});
        FScope.reset();
        HostTest::TearDown();
    }

    // A semantic table of the layer made through the host; its id.
    std::string AddTable(const std::string& name, bool oneToOne) {
        TM2CreateTableAttrs attrs{};
        // One-to-one is passed as -1 for true and 0 for false.
        attrs.OneToOne = oneToOne ? -1 : 0;
        // The name is quoted so that any name gives a valid CREATE statement.
        const std::string def = "CREATE TABLE " + QuoteIdentifier(name) + " (\"NAME\" CHAR(20))";
        attrs.TableDef = def.c_str();
        attrs.UserTableName.Set(name);
        TM2ID id{};
        // On failure, the host's error text is shown with the assertion.
        EXPECT_EQ(FDatabase->i_AddTable(FLayer, attrs, &id), S_OK) << ErrorText();
        return id.Get();
    }
    void Sql(const std::string& sql) { FSession->Store().Database().Execute(sql); }
    void AddRows(const std::string& table, const std::vector<std::string>& objects) {
        for (const std::string& id : objects)
            Sql("INSERT INTO " + QuoteIdentifier(table) + " (ID) VALUES ('" + id + "')");
    }
    // "type | object | message" of each error of the checker, in order.
    std::vector<std::string> Found() const {
        std::vector<std::string> lines;
        // Errors are listed in the order the checker added them.
        for (const auto& e : FChecker.Errors.All())
            lines.push_back(e->ErrorType->Name + " | " + e->ObjectID + " | " + e->Message);
        return lines;
    }

    std::unique_ptr<TTerrimDbScope> FScope;
    TRefPtr<TMemoryLog> FLog;
    TRefPtr<TTaskExecution> FExecution;
    TSemDataStructureChecker FChecker;
    std::vector<std::string> FObjectIDs;
};

// One table in each state, checked in one run: exactly the errors of each
// state, with their messages, types and captions.
TEST_F(SemDataStructureCheckerTest, FindsExactlyTheErrorsOfEachState) {
    // Has a row for every object, so no error is expected for it.
    const std::string sound = AddTable("sound", true);
    AddRows("sound", FObjectIDs);
    const std::string missing = AddTable("missing", true);
    // The host's description remains while the table itself is gone.
    Sql("DROP TABLE \"missing\"");
    const std::string keyless = AddTable("keyless", true);
    // Made again with neither an ID column nor a key index, this table gives both a field error
    // and an index error.
    Sql("DROP TABLE \"keyless\"; CREATE TABLE \"keyless\" (\"NAME\" TEXT)");
    const std::string noLink = AddTable("nolink", false);
    // A one-to-many table with no SIMID gives the field error, and its unique index on ID alone is
    // also reported invalid.
    Sql("DROP TABLE \"nolink\"; CREATE TABLE \"nolink\" (\"ID\" TEXT, \"NAME\" TEXT);"
        " CREATE UNIQUE INDEX \"nolink$primary\" ON \"nolink\" (\"ID\")");
    const std::string badIndex = AddTable("badindex", true);
    // A key index on the wrong column.
    Sql("DROP INDEX \"badindex$primary\"; CREATE INDEX \"badindex$primary\" ON \"badindex\""
        " (\"NAME\")");
    const std::string noIndex = AddTable("noindex", true);
    Sql("DROP INDEX \"noindex$primary\"");
    const std::string rows = AddTable("rows", true);
    // A row for object 1 only, so objects 0 and 2 lack rows.
    AddRows("rows", {FObjectIDs[1]});
    // Made or altered outside the host: the key index does not stop repeats.
    const std::string partial = AddTable("partial", true);
    // Tables whose key index is missing or wrong get no missing-row errors in this run, even when
    // empty; only the repeat test still runs on them.
    Sql("DROP INDEX \"partial$primary\"; CREATE UNIQUE INDEX \"partial$primary\" ON \"partial\""
        " (\"ID\") WHERE \"NAME\" IS NOT NULL");
    const std::string doubled = AddTable("doubled", true);
    Sql("DROP INDEX \"doubled$primary\"; CREATE INDEX \"doubled$primary\" ON \"doubled\" (\"ID\")");
    // Object 2 appears three times but gives one repeat error, not one per extra row.
    AddRows("doubled", {FObjectIDs[2], FObjectIDs[0], FObjectIDs[2], FObjectIDs[1], FObjectIDs[2]});
    const std::string pairs = AddTable("pairs", false);
    Sql("DROP INDEX \"pairs$primary\"; CREATE INDEX \"pairs$primary\" ON \"pairs\""
        " (\"ID\", \"SIMID\")");
    // Only the pair (object 0, "a") repeats; (object 0, "b") and (object 1, "a") are unique pairs.
    for (const auto& [object, simID] :
         std::vector<std::pair<int, std::string>>{{0, "a"}, {0, "a"}, {0, "b"}, {1, "a"}})
        Sql("INSERT INTO \"pairs\" (ID, SIMID) VALUES ('" + FObjectIDs[object] + "', '" + simID +
            "')");

    FChecker.Check(*FScope, *FExecution);

    const std::string& o0 = FObjectIDs[0];
    const std::string& o2 = FObjectIDs[2];
    // Errors follow the order in which tables were made. Within a table, the field error comes
    // before the index error, and the index error before repeats.
    EXPECT_EQ(Found(),
              (std::vector<std::string>{
                  "DontExistTable | " + missing +
                      " | Не найдена таблица \"missing\" семантической таблицы \"missing\"",
                  "DontExsistFieldID | " + keyless + " | Для семантической таблицы \"" + keyless +
                      "\" не найдено поле ID",
                  "DontHavePrimaryIndex | " + keyless +
                      " | У семантической таблицы \"keyless\" не задан первичный индекс",
                  "DontExsistFieldsIDSEMID | " + noLink + " | Для семантической таблицы \"" +
                      noLink + "\" вида один-ко-многим не найдено поле SIMID",
                  "PrimaryIndexIsInvalid | " + noLink +
                      " | Не верный первичный индекс семантической таблицы \"nolink\"",
                  "PrimaryIndexIsInvalid | " + badIndex +
                      " | Не верный первичный индекс семантической таблицы \"badindex\"",
                  "DontHavePrimaryIndex | " + noIndex +
                      " | У семантической таблицы \"noindex\" не задан первичный индекс",
                  "SpaceObjectNotFindInDBTable | " + rows + " | Не найдена запись для объекта \"" +
                      o0 + "\" в семантической таблице \"" + rows + "\"",
                  "SpaceObjectNotFindInDBTable | " + rows + " | Не найдена запись для объекта \"" +
                      o2 + "\" в семантической таблице \"" + rows + "\"",
                  "PrimaryIndexIsInvalid | " + partial +
                      " | Не верный первичный индекс семантической таблицы \"partial\"",
                  "PrimaryIndexIsInvalid | " + doubled +
                      " | Не верный первичный индекс семантической таблицы \"doubled\"",
                  "DuplicateRecordsInDBTable | " + doubled + " | Несколько записей для объекта \"" +
                      o2 + "\" в семантической таблице \"doubled\"",
                  "PrimaryIndexIsInvalid | " + pairs +
                      " | Не верный первичный индекс семантической таблицы \"pairs\"",
                  "DuplicateRecordsInDBTable | " + pairs + " | Несколько записей для объекта \"" +
                      o0 + "\" с SIMID \"a\" в семантической таблице \"pairs\"",
              }));
    // Item 7 is the first missing-row error, after seven table-level errors. Its Caption names the
    // object, while GetCaption names the table.
    const auto& missingRow = dynamic_cast<const TOneToOneCheckerError&>(*FChecker.Errors.Items(7));
    EXPECT_EQ(missingRow.MapObjectID, o0);
    EXPECT_EQ(missingRow.Caption, "Пространственный объект \"" + o0 + "\"");
    EXPECT_EQ(missingRow.GetCaption(), "Семантическая таблица \"" + rows + "\"");
    EXPECT_EQ(FChecker.Errors.Items(0)->Caption, "Семантическая таблица \"" + missing + "\"");
    // Every error carries the id of the layer it was found on.
    EXPECT_EQ(FChecker.Errors.Items(0)->LayerID, std::string(FLayer.Get()));

    std::vector<std::string> report;
    FChecker.WriteStatistics(report);
    // All 14 errors counted as found and none repaired.
    EXPECT_EQ(report, (std::vector<std::string>{"  Проверка семантических обьектов",
                                                "    Проверен  1  слой", "    Найдено  14  ошибок",
                                                "    Исправлено  0  ошибок",
                                                "    Не исправлено  14  ошибок"}));
}

// The field test follows the flag of DontExsistFieldsIDSEMID alone, the index
// test that of PrimaryIndexIsInvalid alone.
TEST_F(SemDataStructureCheckerTest, UncheckedTypesSkipTheirTests) {
    AddTable("keyless", true);
    Sql("DROP TABLE \"keyless\"; CREATE TABLE \"keyless\" (\"NAME\" TEXT)");
    // Turns off the field test and the index test.
    FChecker.DontExsistFieldsIDSEMID->Checked = false;
    FChecker.PrimaryIndexIsInvalid->Checked = false;
    FChecker.Check(*FScope, *FExecution);
    // With both tests passed, the key test runs and its query fails on the
    // missing ID column: an error of the unknown type, logged.
    ASSERT_EQ(FChecker.Errors.Count(), 1u);
    // A failed query is reported under the shared unknown error type, not under one of the
    // checker's own types.
    EXPECT_EQ(FChecker.Errors.Items(0)->ErrorType.Get(), &UnknownErrorType());
    EXPECT_FALSE(FLog->Lines.empty());
}

// Null ids are ignored and an id listed twice is one repeat that counts
// once for the row test; with the index test off, a table without its key
// index still gets the key and row tests.
TEST_F(SemDataStructureCheckerTest, RowTestIgnoresNullIdsAndRepeats) {
    const std::string id = AddTable("loose", true);
    // Made again with an ID column but no key index.
    Sql("DROP TABLE \"loose\"; CREATE TABLE \"loose\" (\"ID\" TEXT, \"NAME\" TEXT)");
    AddRows("loose", {FObjectIDs[0], FObjectIDs[0], FObjectIDs[2]});
    // Null ids give neither a repeat nor a match for any object.
    Sql("INSERT INTO \"loose\" (ID, NAME) VALUES (NULL, 'null'), (NULL, 'null')");
    // With the index test off, the missing index does not stop the key and row tests.
    FChecker.PrimaryIndexIsInvalid->Checked = false;
    FChecker.Check(*FScope, *FExecution);
    // Object 0 twice gives one repeat, object 1 has no row, and object 2 has exactly one.
    EXPECT_EQ(Found(),
              (std::vector<std::string>{
                  "DuplicateRecordsInDBTable | " + id + " | Несколько записей для объекта \"" +
                      FObjectIDs[0] + "\" в семантической таблице \"loose\"",
                  "SpaceObjectNotFindInDBTable | " + id + " | Не найдена запись для объекта \"" +
                      FObjectIDs[1] + "\" в семантической таблице \"" + id + "\""}));
}

// Any name the store quotes, however SQL would read it bare: its tables are
// checked, their errors found and repaired like those of any other, and no
// name escapes its quotes.
TEST_F(SemDataStructureCheckerTest, TablesOfAnyNameTheStoreQuotesAreCheckedAndRepaired) {
    const std::string& o1 = FObjectIDs[1];
    const std::string& o2 = FObjectIDs[2];
    std::vector<std::string> expected;
    // Names with a quote, a closing double quote followed by SQL, and brackets, backticks and
    // commas. Each gets a rows table and a doubled table.
    for (const std::string name :
         {"St John's.shp", "x\"; DROP TABLE terrim_objects; --", "[Дом];`1`, 'a'"}) {
        // Rows for objects 0 and 2 leave object 1 without one.
        const std::string rows = AddTable(name, true);
        AddRows(name, {FObjectIDs[0], o2});
        const std::string doubledName = name + " 2", doubled = AddTable(doubledName, true);
        // The index name is quoted as well, since it is built from the table name.
        const std::string index = QuoteIdentifier(doubledName + "$primary");
        Sql("DROP INDEX " + index + "; CREATE INDEX " + index + " ON " +
            QuoteIdentifier(doubledName) + " (\"ID\")");
        // Object 2 repeats once, and every object has a row, so only the index and repeat errors
        // are expected here.
        AddRows(doubledName, {FObjectIDs[0], o2, o1, o2});
        expected.push_back("SpaceObjectNotFindInDBTable | " + rows +
                           " | Не найдена запись для объекта \"" + o1 +
                           "\" в семантической таблице \"" + rows + "\"");
        expected.push_back("PrimaryIndexIsInvalid | " + doubled +
                           " | Не верный первичный индекс семантической таблицы \"" + doubledName +
                           "\"");
        expected.push_back("DuplicateRecordsInDBTable | " + doubled +
                           " | Несколько записей для объекта \"" + o2 +
                           "\" в семантической таблице \"" + doubledName + "\"");
    }
    // The first repair of every type that has any becomes its default, so the repair pass repairs
    // every error.
    for (const auto& type : FChecker.ErrorTypes.All())
        if (type->RepairActions.Count()) type->SetDefaultAction(&type->RepairActions.Items(0));

    TCheckMasterRun run(*FScope, *FExecution);
    ASSERT_TRUE(run.RunChecker(FChecker, 1, 1));
    EXPECT_EQ(Found(), expected);
    run.RepairPass(FChecker);
    for (const auto& e : run.Errors.Errors())
        EXPECT_EQ(e->Result.Outcome, TRepairOutcome::roRepaired) << e->Result.Message;
    // Recheck returns false: nothing is left.
    EXPECT_FALSE(run.Recheck(FChecker));
    // The table named inside the injected name still exists, so no name was run as SQL.
    EXPECT_TRUE(FSession->Store().Database().TableExists("terrim_objects"));
    // The store's integrity check reports no problems after the repairs.
    EXPECT_EQ(FSession->Store().CheckIntegrity(), std::vector<std::string>{});
}

// The repairs through the master's protocols: the missing table's description
// goes, the missing rows are added, repeated keys go with the key index made
// again, and the recheck finds nothing more.
TEST_F(SemDataStructureCheckerTest, RepairPassFixesAndRecheckFindsNothing) {
    const std::string missing = AddTable("missing", true);
    Sql("DROP TABLE \"missing\"");
    const std::string rows = AddTable("rows", true);
    AddRows("rows", {FObjectIDs[1]});
    const std::string doubled = AddTable("doubled", true);
    Sql("DROP INDEX \"doubled$primary\"; CREATE INDEX \"doubled$primary\" ON \"doubled\" (\"ID\")");
    AddRows("doubled", {FObjectIDs[2], FObjectIDs[0], FObjectIDs[2], FObjectIDs[1], FObjectIDs[0]});
    const std::string pairs = AddTable("pairs", false);
    // An index on ID alone is invalid for a one-to-many table, and (object 0, "a") is a repeat.
    Sql("DROP INDEX \"pairs$primary\"; CREATE INDEX \"pairs$primary\" ON \"pairs\" (\"ID\");"
        " INSERT INTO \"pairs\" (ID, SIMID) VALUES ('" +
        FObjectIDs[0] + "', 'a'), ('" + FObjectIDs[0] + "', 'a'), ('" + FObjectIDs[0] + "', 'b')");
    for (const auto& type : FChecker.ErrorTypes.All())
        if (type->RepairActions.Count()) type->SetDefaultAction(&type->RepairActions.Items(0));

    TCheckMasterRun run(*FScope, *FExecution);
    ASSERT_TRUE(run.RunChecker(FChecker, 1, 1));
    // 8 = 1 missing table + 2 missing rows + 3 in doubled (index, object 2, object 0) + 2 in pairs
    // (index, repeat).
    EXPECT_EQ(run.Errors.Count(), 8u);
    // Both groupings: a missing row is grouped under its table, titled by it.
    const auto titles = [](const TGroupedErrors& grouping) {
        std::vector<std::string> lines;
        for (const auto& group : grouping.Groups())
            lines.push_back(grouping.GroupTitle(group) + " x" + std::to_string(group.size()));
        return lines;
    };
    // Grouped by type, the three repeats share one group.
    EXPECT_EQ(titles(run.Errors.ByType()),
              (std::vector<std::string>{"Не существует семантической таблицы x1",
                                        "Не найдена запись для пространственного объекта x2",
                                        "Неверный первичный индекс x2",
                                        "Несколько записей для пространственного объекта x3"}));
    // Grouped by caption, errors sit under their table.
    EXPECT_EQ(titles(run.Errors.ByID()),
              (std::vector<std::string>{"Семантическая таблица \"" + missing + "\" x1",
                                        "Семантическая таблица \"" + rows + "\" x2",
                                        "Семантическая таблица \"" + doubled + "\" x3",
                                        "Семантическая таблица \"" + pairs + "\" x2"}));
    // Every error has a default repair, so none count as unrepaired.
    EXPECT_FALSE(run.Errors.HasUnrepairedErrors());
    run.RepairPass(FChecker);
    for (const auto& e : run.Errors.Errors())
        EXPECT_EQ(e->Result.Outcome, TRepairOutcome::roRepaired) << e->Result.Message;
    EXPECT_FALSE(run.Recheck(FChecker));
    // Of five rows, with objects 2 and 0 each twice, the repeats go and 3 rows remain, one for
    // each object.
    EXPECT_EQ(FSession->Store().Database().QueryValue("SELECT count(*) FROM \"doubled\""),
              TSqlValue(std::int64_t{3}));

    EXPECT_EQ(FSession->Store().CheckIntegrity(), std::vector<std::string>{});
    std::vector<std::string> report;
    FChecker.WriteStatistics(report);
    EXPECT_EQ(report[2], "    Найдено  8  ошибок");
    EXPECT_EQ(report[3], "    Исправлено  8  ошибок");
    EXPECT_EQ(report[4], "    Не исправлено  0  ошибок");
}

// A row that cannot be added is a failed repair: logged, not counted.
TEST_F(SemDataStructureCheckerTest, AFailedRecordRepairIsNotCountedAsDone) {
    // An empty table: all three objects lack rows, giving 3 errors.
    AddTable("rows", true);
    FChecker.Check(*FScope, *FExecution);
    ASSERT_EQ(FChecker.Errors.Count(), 3u);
    // Dropping the table makes adding a row fail.
    Sql("DROP TABLE \"rows\"");
    // Cleared so that only the line logged by the repair is counted.
    FLog->Lines.clear();

    const TRepairResult result = FChecker.Repair(
        *FChecker.Errors.Items(0), FChecker.SpaceObjectNotFindInDBTable->RepairActions.Items(0));
    EXPECT_EQ(result.Outcome, TRepairOutcome::roFailed);
    // The failed repair leaves the counts as they were: 0 repaired, 3 not repaired.
    EXPECT_EQ(FChecker.Statistics.RepairedCount, 0);
    EXPECT_EQ(FChecker.Statistics.NotRepairedCount, 3);
    ASSERT_EQ(FLog->Lines.size(), 1u);
    // Logged at error level, with the eight-character prefix.
    EXPECT_TRUE(FLog->Lines[0].starts_with("error   ")) << FLog->Lines[0];
}

// Stopping ends the run at the next object, with the layer counted.
TEST_F(SemDataStructureCheckerTest, AStoppedRunKeepsWhatItFound) {
    AddTable("rows", true);
    struct TStopAfter : TNullTaskActivity {
        int Steps = 0;
        void Step(const std::string&) override { ++Steps; }
        // Terminated turns true after the third step.
        bool Terminated() override { return Steps >= 3; } // the layer, then two objects
    };
    TTaskExecution execution(MakeRef<TTaskOverview>(), MakeRef<TStopAfter>(), NullLog());
    FChecker.Check(*FScope, execution);
    // Two objects were found before the stop; the third was not reached.
    EXPECT_EQ(FChecker.Errors.Count(), 2u);
    EXPECT_EQ(FChecker.Statistics.LayerCount, 1);
    EXPECT_EQ(FChecker.Statistics.FoundCount, 2);
}

TEST_F(SemDataStructureCheckerTest, AnEmptyScopeEndsAtOnce) {
    AddTable("rows", true);
    // A chosen-layers scope with no ids walks no layer, so nothing is checked and no layer is
    // counted.
    FScope->Scope = TCheckScope::csSelected;
    FChecker.Check(*FScope, *FExecution);
    EXPECT_EQ(FChecker.Errors.Count(), 0u);
    EXPECT_EQ(FChecker.Statistics.LayerCount, 0);
}

} // namespace

namespace {

// A missing row shows its object on the map; other errors open the explorer
// at the table, as does a row error whose object is gone.
TEST_F(SemDataStructureCheckerTest, ShowErrorLocatesTheObjectOrTheTable) {
    const std::string table = AddTable("rows", true);
    // Rows for objects 0 and 1, so object 2 alone is missing.
    AddRows("rows", {FObjectIDs[0], FObjectIDs[1]});
    FChecker.Check(*FScope, *FExecution);
    ASSERT_EQ(FChecker.Errors.Count(), 1u);
    ITerrimApplication& application = *FScope->Application;
    FSession->WindowRequests.clear();
    // Two requests: fit the view to object 2's bounds, then open its object window.
    EXPECT_TRUE(FChecker.ShowError(application, *FChecker.Errors.Items(0)));
    ASSERT_EQ(FSession->WindowRequests.size(), 2u);
    EXPECT_TRUE(FSession->WindowRequests[0].starts_with("FitWorldBounds 20 0 25 5 2"))
        << FSession->WindowRequests[0];
    EXPECT_TRUE(FSession->WindowRequests[1].starts_with("OpenWindow MapObjectWindow"));

    // With every object deleted, showing the error falls back to the explorer opened at the table.
    Sql("DELETE FROM terrim_objects");
    FSession->WindowRequests.clear();
    EXPECT_TRUE(FChecker.ShowError(application, *FChecker.Errors.Items(0)));
    ASSERT_EQ(FSession->WindowRequests.size(), 1u);
    EXPECT_EQ(FSession->WindowRequests[0], "OpenWindow ExplorerWindow " + table);
}

// A repeated key is about its object as well: grouped and shown under it.
// Its own flag alone turns the key test off.
TEST_F(SemDataStructureCheckerTest, ARepeatedKeyShowsItsObject) {
    AddTable("rows", true);
    // No key index, and object 2 twice.
    Sql("DROP INDEX \"rows$primary\"");
    AddRows("rows", {FObjectIDs[2], FObjectIDs[2]});
    FChecker.PrimaryIndexIsInvalid->Checked = false;
    // With the index and row tests off, only the repeat remains.
    FChecker.SpaceObjectNotFindInDBTable->Checked = false;
    FChecker.Check(*FScope, *FExecution);
    ASSERT_EQ(FChecker.Errors.Count(), 1u);
    TCheckerError& repeat = *FChecker.Errors.Items(0);
    // The repeat's target is its object, not the table.
    EXPECT_EQ(repeat.TargetID(), FObjectIDs[2]);
    FSession->WindowRequests.clear();
    EXPECT_TRUE(FChecker.ShowError(*FScope->Application, repeat));
    ASSERT_EQ(FSession->WindowRequests.size(), 2u);
    EXPECT_TRUE(FSession->WindowRequests[1].starts_with("OpenWindow MapObjectWindow"));

    FChecker.Errors.Clear();
    // With the repeat type off as well, the key test finds nothing.
    FChecker.DuplicateRecordsInDBTable->Checked = false;
    FChecker.Check(*FScope, *FExecution);
    EXPECT_EQ(FChecker.Errors.Count(), 0u);
}

TEST_F(SemDataStructureCheckerTest, TheOptionSaysThereIsNothingToSet) {
    struct TUi : TCheckerOptionUi {
        std::string Shown;
        void ShowMessage(const std::string& title, const std::string& text) override {
            Shown = title + ": " + text;
        }
    } ui;
    TTerrimDbCheckerOption& option = FChecker.GetOption();
    // Each call returns the same option object.
    EXPECT_EQ(&option, &FChecker.GetOption());
    // Edit returns false and only shows a message.
    EXPECT_FALSE(option.Edit(ui));
    EXPECT_EQ(ui.Shown, "Дополнительные настройки: Для данного модуля нет дополнительных настроек");
}

} // namespace
