/*
 * Drives the check master window end to end over a host session and its database. The fixture
 * makes one layer with a parcel style, a one-to-one notes table and three parcels (one crossing
 * itself, one with a vertex repeated, one sound), registers the semantic checker before the
 * spatial one and opens the form. Each test steps through pages with GoNext and GoToStart, plans
 * message-box answers and modal-dialog handlers before the call that shows them, and reads back
 * the results tree, the report lines and the session's requests. TMPDIR points at the test's own
 * folder while a test runs and is restored in TearDown.
 */
#include "Addons/DbAuditor/Ui/CheckMasterForm.h"

#include "AddonLib/Ui/XTreeView.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Addons/DbAuditor/DbAuditorAddon.h"
#include "Addons/DbAuditor/SemDataStructureChecker.h"
#include "Addons/DbAuditor/SpatialObjectCheckers.h"
#include "Addons/DbAuditor/Ui/SelectLayerForm.h"
#include "Host/Model/HostSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

using C = TStoredCommandType;
using TTexts = std::vector<std::string>;

// The first point becomes a MoveTo, every later one a LineTo, and a CloseByLine ends the ring;
// three points give MoveTo, LineTo, LineTo, CloseByLine.
std::vector<TStoredCommand> Ring(std::initializer_list<std::pair<double, double>> points) {
    std::vector<TStoredCommand> commands;
    for (const auto& [x, y] : points)
        commands.push_back({commands.empty() ? C::scMoveTo : C::scLineTo, x, y, 0});
    commands.push_back({C::scCloseByLine, 0, 0, 0});
    return commands;
}

// The host over a database with one parcel crossing itself, one with a point
// repeated and one sound; a one-to-one table lacks the row of the first.
class CheckMasterFormTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        FRegistry.Register(std::make_unique<TSemDataStructureChecker>());
        FRegistry.Register(std::make_unique<TSpatialObjectsChecker>());
        FLayerKey = KeyOfText(TIdKind::ikLayer, FLayer.Get().c_str());
        Store().SetAreaBounds(KeyOfText(TIdKind::ikArea, FArea.Get().c_str()), {0, 0, 1000, 1000});
        TStyleRecord parcel;
        parcel.Name = "Участок";
        parcel.Flags = ksfDefineGeometry;
        FParcel = Store().AddStyle(FLayerKey, parcel);
        TM2CreateTableAttrs attrs{};
        attrs.OneToOne = -1;
        attrs.TableDef = "CREATE TABLE \"notes\" (\"NAME\" CHAR(20))";
        attrs.UserTableName.Set("notes");
        TM2ID table{};
        ASSERT_EQ(FDatabase->i_AddTable(FLayer, attrs, &table), S_OK) << ErrorText();
        // FEight's ring (0,0), (10,10), (10,0), (0,10) crosses its own edges; FRepeated has (30,0)
        // twice in a row; FSound is a plain triangle.
        FEight = Add(Ring({{0, 0}, {10, 10}, {10, 0}, {0, 10}}));
        FRepeated = Add(Ring({{20, 0}, {30, 0}, {30, 0}, {30, 10}}));
        FSound = Add(Ring({{40, 0}, {50, 0}, {50, 10}}));
        // FEight alone gets no notes row, so the semantic checker reports exactly that object,
        // which is the first tree the walk expects.
        for (const std::string& id : {FRepeated, FSound})
            Store().Database().Execute("INSERT INTO notes (ID) VALUES ('" + id + "')");
        FConfig = std::make_unique<TBaseCheckerConfig>(TM2GISDatabase(FDatabase));
        // The journal lives in the temporary folder under a fixed name: each
        // test keeps its own, so that tests run side by side do not share it.
        if (const char* tmp = std::getenv("TMPDIR")) FTmpDir = tmp;
        // The previous value is kept in FTmpDir first so that TearDown can restore it, or unset
        // TMPDIR when there was none.
        setenv("TMPDIR", FFolder.c_str(), 1);
        FForm = new TCheckMasterForm(FManager.Query<ITerrimApplication>(), FRegistry, *FConfig);
        FForm->show();
    }
    void TearDown() override {
        // FForm is a QPointer: when the form has already deleted itself after its last page,
        // data() is null and the delete does nothing.
        delete FForm.data();
        if (FTmpDir)
            setenv("TMPDIR", FTmpDir->c_str(), 1);
        else
            unsetenv("TMPDIR");
        UiTest::TearDown();
    }

    TGisStore& Store() { return FSession->Store(); }
    std::string Add(const std::vector<TStoredCommand>& commands) {
        // Each object gets one shape in the parcel style; the returned text id is what the
        // expected tree and report lines quote.
        return FormatId(TIdKind::ikObject, Store().AddObject(FLayerKey, {{FParcel, commands}}));
    }
    // "group: action" and "  row: action" lines of the results tree.
    TTexts Tree() const {
        TTexts lines;
        QTreeWidget& tree = *FForm->ErrorTree();
        for (int g = 0; g < tree.topLevelItemCount(); ++g) {
            QTreeWidgetItem* group = tree.topLevelItem(g);
            // Column 0 holds the group or object text, column 1 the action chosen for it.
            lines.push_back(ToUtf8(group->text(0) + ": " + group->text(1)));
            for (int r = 0; r < group->childCount(); ++r)
                lines.push_back(
                    ToUtf8("  " + group->child(r)->text(0) + ": " + group->child(r)->text(1)));
        }
        return lines;
    }
    // Every group's first repair, as a person picks it in the group's drop-down.
    void ChooseFirstRepairs() {
        QTreeWidget& tree = *FForm->ErrorTree();
        for (int g = 0; g < tree.topLevelItemCount(); ++g)
            if (const TRepairActions* actions = FForm->RowActions(tree.topLevelItem(g)))
                FForm->SetRowAction(tree.topLevelItem(g), &actions->Items(0));
    }
    // Ticks are applied to the check list's top-level items in order, which follows the registry:
    // {false, true} runs the spatial checker alone, {true, false} the semantic one alone.
    void TickChecks(std::initializer_list<bool> ticks) {
        int i = 0;
        for (const bool tick : ticks)
            FForm->Checks()->topLevelItem(i++)->setCheckState(0,
                                                              tick ? Qt::Checked : Qt::Unchecked);
    }
    static void Shot(QWidget& form, const char* name) {
        // A no-op unless TERRIM_UI_SHOTS is set; the picture is saved as <name>.png in that
        // folder.
        if (const char* folder = std::getenv("TERRIM_UI_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    TTerrimDbCheck FRegistry;
    std::unique_ptr<TCheckerConfig> FConfig;
    QPointer<TCheckMasterForm> FForm;
    // An optional, so that "not set" and "set to an empty string" are told apart when restoring.
    std::optional<std::string> FTmpDir; // TMPDIR before the test
    TKey FLayerKey = 0, FParcel = 0;
    std::string FEight, FRepeated, FSound;
};

// The whole walk: each checker's errors by type and by object, a repair
// chosen per group, a recheck that comes out clean, and the statistics of
// both checkers; choosing an error selects its object on the map.
TEST_F(CheckMasterFormTest, ChecksRepairsRechecksAndReports) {
    Shot(*FForm, "check-master-scope");
    // From the scope page, GoNext runs the first ticked checker and stops on its results.
    FForm->GoNext();
    ASSERT_EQ(FForm->Page(), cpResults);
    EXPECT_EQ(FForm->CurrentChecker(), &FRegistry.Items(0));
    EXPECT_EQ(Tree(),
              (TTexts{"Не найдена запись для пространственного объекта: <Действие не выбрано>",
                      "  Пространственный объект \"" + FEight + "\": <Действие не выбрано>"}));
    // Until a repair is chosen, every row shows the "action not chosen" text.
    ChooseFirstRepairs();
    EXPECT_EQ(Tree()[1], "  Пространственный объект \"" + FEight + "\": Добавить запись");
    FForm->GoNext();
    ASSERT_EQ(FForm->Page(), cpRecheck);
    // The recheck box starts unticked on every visit; ticking it and going on leads to the second
    // checker's results.
    EXPECT_FALSE(FForm->RecheckBox()->isChecked());
    FForm->RecheckBox()->setChecked(true);
    FForm->GoNext();

    ASSERT_EQ(FForm->Page(), cpResults);
    EXPECT_EQ(FForm->CurrentChecker(), &FRegistry.Items(1));
    EXPECT_EQ(Tree(),
              (TTexts{"Объект содержит самопересекающиеся формы: <Действие не выбрано>",
                      "  Пространственный объект \"" + FEight + "\": <Действие не выбрано>",
                      "Форма объекта содержит несколько одинаковых точек, идущих подряд: "
                      "<Действие не выбрано>",
                      "  Пространственный объект \"" + FRepeated + "\": <Действие не выбрано>"}));
    Shot(*FForm, "check-master-results");
    // Ungrouped, the top level lists objects and the action column is empty, hence the trailing ":
    // ".
    FForm->SetGroupByType(false);
    EXPECT_EQ(Tree()[0], "Пространственный объект \"" + FEight + "\": ");
    // Cleared so that the one request caused by choosing the row is counted on its own.
    FSession->WindowRequests.clear();
    FForm->ErrorTree()->setCurrentItem(FForm->ErrorTree()->topLevelItem(0)->child(0));
    EXPECT_EQ(ToUtf8(FForm->ErrorText()->toPlainText()),
              "Пространственный объект \"" + FEight + "\" содержит самопересекающиеся формы");
    ASSERT_EQ(FSession->WindowRequests.size(), 1u);
    // The fitted bounds 0 0 10 10 are those of FEight's ring.
    EXPECT_TRUE(FSession->WindowRequests[0].starts_with("FitWorldBounds 0 0 10 10 2"))
        << FSession->WindowRequests[0];
    EXPECT_TRUE(FSession->IsSelected(KeyOfText(TIdKind::ikObject, FEight.c_str())));
    // Grouping by type again so that ChooseFirstRepairs finds groups that carry actions.
    FForm->SetGroupByType(true);
    ChooseFirstRepairs();
    FForm->GoNext();
    FForm->RecheckBox()->setChecked(true);
    Shot(*FForm, "check-master-recheck");
    FForm->GoNext();

    ASSERT_EQ(FForm->Page(), cpStatistics);
    // One block per checker, separated by an empty line: the semantic check found and repaired one
    // error, the spatial check two.
    EXPECT_EQ(FForm->ReportLines(),
              (TTexts{"  Проверка семантических обьектов", "    Проверен  1  слой",
                      "    Найдена  1  ошибка", "    Исправлена  1  ошибка",
                      "    Не исправлено  0  ошибок", "", "  Проверка пространственных обьектов",
                      "    Проверен  1  слой", "    Найдено  2  ошибки",
                      "    Исправлено  2  ошибки", "    Не исправлено  0  ошибок"}));
    EXPECT_EQ(FForm->NextButton()->text(), "Готово");
    Shot(*FForm, "check-master-statistics");
    // On the statistics page the next button finishes; the form may be deleted by then, so FForm
    // is checked before use.
    FForm->GoNext();
    EXPECT_FALSE(FForm && FForm->isVisible());
}

// A repair left unchosen is asked about; "<< В начало" starts afresh only
// when the user says so, and until then the report of the finished checker
// stays.
TEST_F(CheckMasterFormTest, LeftErrorsAreAskedAboutAndTheStartIsAskedFor) {
    // With FEight given a notes row the semantic checker finds nothing, so the first GoNext ends
    // on the spatial results with both errors unrepaired and the five-line semantic report already
    // in place.
    Store().Database().Execute("INSERT INTO notes (ID) VALUES ('" + FEight + "')");
    FForm->GoNext();
    ASSERT_EQ(FForm->Page(), cpResults);
    ASSERT_EQ(FForm->ReportLines().size(), 5u);
    // Cancel on the "errors remain" question keeps the results page.
    Messages().Plan(TMsgResult::mrCancel);
    FForm->GoNext();
    EXPECT_EQ(FForm->Page(), cpResults);
    // Cancel on the "start again" question keeps the page and the report; OK below clears both.
    Messages().Plan(TMsgResult::mrCancel);
    FForm->GoToStart();
    EXPECT_EQ(FForm->Page(), cpResults);
    EXPECT_EQ(FForm->ReportLines().size(), 5u);
    Messages().Plan(TMsgResult::mrOk);
    FForm->GoToStart();
    EXPECT_EQ(FForm->Page(), cpScope);
    EXPECT_TRUE(FForm->ReportLines().empty());
    // Three boxes in order: the question about remaining errors, then the two start-again
    // questions.
    ASSERT_EQ(Messages().Shown().size(), 3u);
    EXPECT_EQ(Messages().Shown()[0].Box.Text,
              "Остались неисправленные ошибки. \n\r Хотите продолжить?");
    EXPECT_EQ(Messages().Shown()[1].Box.Caption, "Внимание!");
    EXPECT_EQ(Messages().Shown()[1].Box.Text, "Вы действительно хотите начать проверку сначала?");
}

// "Прервать" during the run asks, then the checker stops at its next object
// and says so; what it found so far is shown.
TEST_F(CheckMasterFormTest, AStopDuringTheRunEndsTheChecker) {
    // Three hundred more crossing rings one unit apart make the run long enough to be stopped half
    // way.
    for (int i = 0; i < 300; ++i)
        Add(Ring({{100.0 + i, 100}, {110.0 + i, 110}, {110.0 + i, 100}, {100.0 + i, 110}}));
    TickChecks({false, true});
    // One OK confirms the stop, the second dismisses the box that reports it.
    Messages().Plan(TMsgResult::mrOk);
    Messages().Plan(TMsgResult::mrOk);
    int texts = 0;
    QTimer poll;
    // A zero-interval timer fires on each pass of the event loop while GoNext is running; on its
    // third tick seen on the progress page it asks to stop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (FForm->Page() == cpProgress && ++texts == 3) {
            Shot(*FForm, "check-master-progress");
            FForm->AskToStop();
        }
    });
    poll.start(0);
    FForm->GoNext();
    poll.stop();
    ASSERT_EQ(Messages().Shown().size(), 2u);
    EXPECT_EQ(Messages().Shown()[0].Box.Text, "Проверка ошибок не завершена\r\n Прервать?");
    EXPECT_EQ(Messages().Shown()[1].Box.Text, "Проверка прервана пользователем");
    // A full run would report 302 errors (the 300 added rings, FEight and FRepeated), so fewer
    // than 301 shows the checker stopped early.
    EXPECT_LT(FForm->Errors().Count(), 301u);
}

// The journal is copied where the user says and the log starts afresh; the
// window opens the copy from then on. A copy that fails keeps the old name.
TEST_F(CheckMasterFormTest, TheJournalIsSavedAndOpened) {
    // The semantic checker alone, with nothing to find, goes straight to the statistics page and
    // leaves a journal file.
    Store().Database().Execute("INSERT INTO notes (ID) VALUES ('" + FEight + "')");
    TickChecks({true, false});
    FForm->GoNext();
    ASSERT_EQ(FForm->Page(), cpStatistics);
    const std::string log = FForm->LogFileName();
    ASSERT_TRUE(std::filesystem::exists(log));
    // A folder that does not exist under FFolder makes the copy fail; the planned OK answers the
    // error box and the journal name stays.
    Dialogs().Plan((FFolder / "no" / "check.log").string());
    Messages().Plan(TMsgResult::mrOk);
    FForm->SaveJournal();
    EXPECT_EQ(FForm->LogFileName(), log);
    const std::string saved = (FFolder / "check.log").string();
    // A reachable path: the name switches to the copy and the old file is gone.
    Dialogs().Plan(saved);
    FForm->SaveJournal();
    EXPECT_EQ(FForm->LogFileName(), saved);
    EXPECT_FALSE(std::filesystem::exists(log));
    std::ifstream in(saved, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("completed"), std::string::npos) << text;
    // OpenJournal asks to open the current name, i.e. the copy.
    FForm->OpenJournal();
    EXPECT_EQ(Dialogs().Requests().back().Kind, TDialogKind::dkOpenDocument);
    EXPECT_EQ(Dialogs().Requests().back().Text, saved);
}

// "Выборочно ..." checks the layers the dialog leaves ticked.
TEST_F(CheckMasterFormTest, ACustomScopeChecksTheLayersChosen) {
    TM2LayerAttrs layer{};
    layer.MapID = FMap;
    layer.Name.Set("Пустой");
    // An extra layer with no objects, the one the layer dialog will tick.
    const TM2ID other = TM2GISDatabase(FDatabase).AddLayer(layer);
    // Entry 3 of the scope box is the selected-layers choice, as the next check confirms.
    FForm->ScopeBox()->setCurrentIndex(3);
    EXPECT_EQ(FForm->Scope().Scope, TCheckScope::csSelected);
    // The handler runs when ChooseLayers opens its modal layer dialog: it ticks the new layer and
    // accepts.
    FModals->Expect([&](QWidget& window) {
        auto& dialog = dynamic_cast<TSelectLayerForm&>(window);
        dialog.LayerTree->SetNodeCheckState(dialog.LayerNode(other.Get()), nsChecked);
        dialog.accept();
    });
    FForm->ChooseLayers();
    EXPECT_EQ(FForm->Scope().SelectedLayerIDs, TTexts{other.Get()});
    TickChecks({false, true});
    FForm->GoNext();
    ASSERT_EQ(FForm->Page(), cpStatistics);
    // The spatial report covers one layer, the empty one, and finds nothing there.
    EXPECT_EQ(FForm->ReportLines()[1], "    Проверен  1  слой");
    EXPECT_EQ(FForm->ReportLines()[2], "    Найдено  0  ошибок");
}

// The add-on's command makes the window once and shows it again after; a
// damaged stored configuration is said once and the defaults are used. The
// settings accepted in the options window are stored in the database for the
// next session.
TEST_F(CheckMasterFormTest, TheCommandShowsOneWindowAndTheOptionsAreStored) {
    // A truncated options document stored as the add-on data makes loading fail, so the first
    // command warns once (answered by the planned OK) and goes on with defaults.
    const std::string damaged = "<options><Checker";
    const TComPtr<TComMemoryStream> stream =
        MakeComObject<TComMemoryStream>(std::vector<std::uint8_t>(damaged.begin(), damaged.end()));
    TM2GISDatabase(FDatabase).SetAddonData(TBaseCheckerConfig::kDataName, stream.Get());
    TDbAuditorAddon addon;
    addon.Initialize(TM2AddOnManager(FManager));
    TM2MacroAttrsList list;
    addon.GetMacroList(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).Name.Get(), "CheckTerrimDb");
    EXPECT_EQ(list.Items(0).MenuPath.Get(), "Сервис\\Проверка БД\\Мастер проверки");
    Messages().Plan(TMsgResult::mrOk);
    addon.ExecuteMacro(kCheckTerrimDbCommand, 0);
    QPointer<TCheckMasterForm> first = addon.Form();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    ASSERT_EQ(Messages().Shown().size(), 1u);
    EXPECT_NE(Messages().Shown()[0].Box.Text.find("повреждены"), std::string::npos);
    // A second command reuses the window already made; no second warning is planned or shown.
    addon.ExecuteMacro(kCheckTerrimDbCommand, 0);
    EXPECT_EQ(addon.Form(), first.data());

    TCheckerErrorType& near =
        *TerrimDbCheck().FindByName("SpatialObjectsCheck")->ErrorTypes.FindByName("NearPoints");
    // Unchecked in memory, then stored by accepting the options dialog; reset to true at once, so
    // only a load into a fresh registry can show the stored false.
    near.Checked = false;
    FModals->Expect([](QWidget& window) { static_cast<QDialog&>(window).accept(); });
    first->EditOptions();
    near.Checked = true;
    TTerrimDbCheck next;
    next.Register(std::make_unique<TSpatialObjectsChecker>());
    // Load returns an empty string when the stored options read without error.
    EXPECT_EQ(TBaseCheckerConfig(TM2GISDatabase(FDatabase)).Load(next), "");
    EXPECT_FALSE(next.Items(0).ErrorTypes.FindByName("NearPoints")->Checked);
    addon.Uninitialize();
    // Uninitialize destroys the window, which the QPointer reflects by becoming null.
    EXPECT_TRUE(first.isNull());
}

} // namespace
