// The attribute table, the object panel and the search of the desktop window,
// on Qt's offscreen platform over a temporary database.

#include "Host/App/AttributeTable.h"
#include "Host/App/AttributeTableModel.h"
#include "Host/App/FindObjectsDialog.h"
#include "Host/App/tests/ScriptedMessages.h"
#include "Host/App/LayerPanel.h"
#include "Host/App/MainWindow.h"
#include "Host/App/MapCanvas.h"
#include "Host/App/ObjectInfoPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using T = TStoredCommandType;



// Three parcels 10 by 10 with their rows ("Номер", "Владелец"), the last
// without an owner.
class AttributeTableTest : public ::testing::Test {
protected:
    // The folder name carries the process id and the test name, so parallel runs and successive
    // tests do not share files.
    void SetUp() override {
        TestApplication("AttributeTableTests");
        FFolder = fs::path(::testing::TempDir()) /
                  ("AttributeTableTest-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers from an earlier run are removed before the folder is rebuilt.
        fs::remove_all(FFolder);
        fs::create_directories(FFolder / "home");
        // Points the window's home at the test folder, overwriting any value already in the
        // environment.
        setenv("TERRIM_HOME", (FFolder / "home").c_str(), 1);
        MakeDatabase(FFolder / "map.tgis");
        FWindow = std::make_unique<TMainWindow>(FMessages, FFolder / "home");
        FWindow->resize(900, 700);
        FWindow->show();
        // An assertion in SetUp aborts the test, so no test body runs against a database that
        // failed to open.
        ASSERT_TRUE(FWindow->OpenDatabase(FFolder / "map.tgis"));
        QApplication::processEvents();
    }
    void TearDown() override {
        // The window goes first, so it no longer uses the database when the folder is deleted.
        FWindow.reset();
        unsetenv("TERRIM_HOME");
        fs::remove_all(FFolder);
    }

    void MakeDatabase(const fs::path& path) {
        const std::unique_ptr<TGisStore> store = TGisStore::Create(path);
        // Parcel i spans x from 20i to 20i + 10 and y from 0 to 10, so the parcels sit at 0, 20
        // and 40 with gaps of 10 between them.
        const TKey map = store->AddMap({store->Areas().front(), "Кадастр", 3, 0, 0});
        store->AddProjectMap(map);
        FLayer = store->AddLayer({map, "Участки", 0, 0});
        const TKey style = store->AddStyle(FLayer, {"Граница", 1, 0, 0, false, 3, false, 3, 0, 0});
        FTable = store->AddTable(FLayer, "Сведения", true,
                                 "CREATE TABLE \"Участки\" (\"Номер\" INTEGER, "
                                 "\"Владелец\" VARCHAR(40))");
        const std::vector<std::pair<std::int64_t, TSqlValue>> rows = {
            {3, std::string("Петров")}, {1, std::string("Иванов")}, {2, TSqlValue{}}};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double x = 20.0 * double(i);
            // Each object is one closed square of area 100 and perimeter 40.
            const TKey object = store->AddObject(FLayer, {{style,
                                                           {{T::scMoveTo, x, 0, 0},
                                                            {T::scLineTo, x + 10, 0, 0},
                                                            {T::scLineTo, x + 10, 10, 0},
                                                            {T::scLineTo, x, 10, 0},
                                                            {T::scCloseByLine, 0, 0, 0}}}});
            store->SetObjectRows(FTable, object, {"Номер", "Владелец"},
                                 {{rows[i].first, rows[i].second}}, true);
            FObjects.push_back(object);
        }
    }

    THostSession& Session() { return *FWindow->Session(); }
    std::vector<TKey> Selection() { return Session().View().Selection; }
    QString SelectionCount() {
        // The selection counter is found by its text prefix; an empty string means no such label.
        for (QLabel* label : FWindow->statusBar()->findChildren<QLabel*>())
            if (label->text().startsWith("Выбрано")) return label->text();
        return {};
    }
    TAttributeTable* OpenFromLayerMenu() {
        // The scripted messages answer the layer's context menu with this entry, and emitting
        // menuRequested stands in for a right click in the layer panel.
        FMessages.Choice = "Таблица атрибутов";
        emit FWindow->Panel()->menuRequested(FLayer, QPoint());
        QApplication::processEvents();
        // Null when no table was opened.
        return FWindow->findChild<TAttributeTable*>();
    }
    // The "Номер" of every row, as the table shows them.
    static std::vector<int> Numbers(TAttributeTable& table) {
        std::vector<int> numbers;
        for (int row = 0; row < table.Model()->rowCount(); ++row)
            numbers.push_back(table.Model()->index(row, 1).data().toInt());
        return numbers;
    }
    static void ClickHeader(TAttributeTable& table, int column) {
        QHeaderView* header = table.View()->horizontalHeader();
        // The click lands in the middle of the section, in the header viewport's coordinates.
        const QPoint middle(header->sectionViewportPosition(column) +
                                header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    }
    static void ClickRow(TAttributeTable& table, int row, Qt::KeyboardModifiers keys = {}) {
        QTableView* view = table.View();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, keys,
                          view->visualRect(table.Model()->index(row, 1)).center());
    }
    static QString RowCount(TAttributeTable& table) {
        for (QLabel* label : table.findChildren<QLabel*>())
            if (label->text().startsWith("Строк")) return label->text();
        return {};
    }
    static std::vector<int> SelectedRows(TAttributeTable& table) {
        std::vector<int> rows;
        for (const QModelIndex& index : table.View()->selectionModel()->selectedRows())
            rows.push_back(index.row());
        // Sorted so the result does not depend on the order in which rows were selected.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The tree of the info panel, one line per item, children indented.
    QStringList InfoLines() {
        QStringList lines;
        QTreeWidget* tree = FWindow->InfoPanel()->Tree();
        // Recursive through std::function; each line reads "name = value" and children are
        // indented by two spaces.
        std::function<void(QTreeWidgetItem*, QString)> add = [&](QTreeWidgetItem* item,
                                                                 QString indent) {
            lines << indent + item->text(0) + " = " + item->text(1);
            for (int i = 0; i < item->childCount(); ++i)
                add(item->child(i), indent + "  ");
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            add(tree->topLevelItem(i), "");
        return lines;
    }
    TFindObjectsDialog* AskFind(const QString& field, const QString& match, const QString& value) {
        QMenu* edit = nullptr;
        for (QAction* action : FWindow->menuBar()->actions())
            if (action->text() == "&Правка") edit = action->menu();
        for (QAction* action : edit->actions())
            if (action->text() == "&Найти объекты...") action->trigger();
        TFindObjectsDialog* dialog = nullptr;
        // The visible dialog is taken, since earlier ones may remain as hidden children of the
        // window.
        for (TFindObjectsDialog* each : FWindow->findChildren<TFindObjectsDialog*>())
            if (each->isVisible()) dialog = each;
        if (!dialog) return nullptr;
        // The controls are found by their object names; the dialog is returned unaccepted so the
        // test decides when to accept it.
        auto* fields = dialog->findChild<QComboBox*>("Field");
        fields->setCurrentIndex(fields->findText(field));
        auto* matches = dialog->findChild<QComboBox*>("Match");
        matches->setCurrentIndex(matches->findText(match));
        dialog->findChild<QLineEdit*>("Value")->setText(value);
        return dialog;
    }

    fs::path FFolder;
    TScriptedMessages FMessages;
    std::unique_ptr<TMainWindow> FWindow;
    TKey FLayer = 0, FTable = 0;
    std::vector<TKey> FObjects;
};

TEST_F(AttributeTableTest, TheInfoPanelShowsTheObjectItsMeasuresAndItsRows) {
    FWindow->ShowObjectInfo(FObjects[0]);
    // The square gives area 100 and perimeter 40, written with a decimal comma; the single row
    // hangs straight under "Сведения".
    EXPECT_EQ(InfoLines(),
              (QStringList{
                  "Объект = " + QString::fromStdString(FormatId(TIdKind::ikObject, FObjects[0])),
                  "Слой = Участки",
                  "Стиль = Граница",
                  "Площадь = 100,00 м²",
                  "Периметр = 40,00 м",
                  "Сведения = ",
                  "  Номер = 3",
                  "  Владелец = Петров",
              }));
    FWindow->ShowObjectInfo(0);
    EXPECT_EQ(FWindow->InfoPanel()->Object(), 0);
    // The hint has no value, so its line ends in " = ".
    EXPECT_EQ(InfoLines(), QStringList{"Укажите объект на карте. = "});
}

TEST_F(AttributeTableTest, TheIdentifyToolShowsTheObjectClicked) {
    TMapCanvas* canvas = FWindow->Canvas();
    canvas->SetTool(TMapCanvas::TTool::tlIdentify);
    // x 25 lies inside the second parcel (20 to 30); x 15 lies in the gap between the first and
    // the second, which clears the panel.
    const TPlanePoint inside = Session().View().Shown.ToDevice({25, 5});
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(int(inside.X), int(inside.Y)));
    EXPECT_EQ(FWindow->InfoPanel()->Object(), FObjects[1]);
    const TPlanePoint outside = Session().View().Shown.ToDevice({15, 5});
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(int(outside.X), int(outside.Y)));
    EXPECT_EQ(FWindow->InfoPanel()->Object(), 0);
}

TEST_F(AttributeTableTest, TheTableSortsByAClickedColumnAndKeepsTheRowsHoldingTheText) {
    TAttributeTable* table = OpenFromLayerMenu();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Model()->headerData(0, Qt::Horizontal).toString(), "ID");
    EXPECT_EQ(table->Model()->index(1, 0).data().toString().toStdString(),
              FormatId(TIdKind::ikObject, FObjects[1]));
    // Unsorted, rows follow insertion order.
    EXPECT_EQ(Numbers(*table), (std::vector<int>{3, 1, 2}));
    ClickHeader(*table, 2);
    // By owner: Иванов (1) before Петров (3). The empty owner comes last, and it stays last when
    // the second click reverses the order to 3, 1, 2.
    EXPECT_EQ(Numbers(*table), (std::vector<int>{1, 3, 2})); // no owner: last
    ClickHeader(*table, 2);
    EXPECT_EQ(Numbers(*table), (std::vector<int>{3, 1, 2}));
    ClickHeader(*table, 1);
    // The number column sorts numerically ascending.
    EXPECT_EQ(Numbers(*table), (std::vector<int>{1, 2, 3}));

    auto* filter = table->findChild<QLineEdit*>("Filter");
    // "ов" is in both owners' names but not in the third row, which has no owner.
    filter->setText("ов");
    QTest::keyClick(filter, Qt::Key_Return);
    EXPECT_EQ(Numbers(*table), (std::vector<int>{1, 3}));
    EXPECT_EQ(RowCount(*table), "Строк: 2");
    // Restricted to column 1, the text "2" matches only number 2; an empty text over any column
    // brings back all three rows.
    table->Filter("2", 1);
    EXPECT_EQ(Numbers(*table), (std::vector<int>{2}));
    table->Filter("", TTableRowsReader::kAnyColumn);
    EXPECT_EQ(table->Model()->rowCount(), 3);

    FWindow->CloseDatabase();
    // Closing the database removes the open table widget.
    EXPECT_EQ(FWindow->findChild<TAttributeTable*>(), nullptr);
}

// Objects deleted from the map leave the open table, which keeps its order.
TEST_F(AttributeTableTest, ATableIsReadAgainAfterADeletion) {
    TAttributeTable* table = FWindow->OpenAttributeTable(FLayer);
    ASSERT_NE(table, nullptr);
    // Sorted by number, so FObjects[2] (number 2) sits in the middle row; after the deletion the
    // other two keep their order.
    ClickHeader(*table, 1);
    ASSERT_EQ(Numbers(*table), (std::vector<int>{1, 2, 3}));
    Session().Select(FObjects[2]); // number 2
    for (QAction* action : FWindow->menuBar()->actions())
        if (action->text() == "&Правка")
            for (QAction* item : action->menu()->actions())
                if (item->text() == "&Удалить выбранные объекты") item->trigger();
    EXPECT_EQ(Numbers(*table), (std::vector<int>{1, 3}));
    EXPECT_EQ(RowCount(*table), "Строк: 2");
}

TEST_F(AttributeTableTest, SelectionFollowsBothWaysAndIsCountedInTheStatusBar) {
    TAttributeTable* table = FWindow->OpenAttributeTable(FLayer);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(SelectionCount(), "Выбрано: 0");
    ClickRow(*table, 0);
    ClickRow(*table, 2, Qt::ControlModifier);
    EXPECT_EQ(Selection(), (std::vector<TKey>{FObjects[0], FObjects[2]}));
    EXPECT_EQ(SelectionCount(), "Выбрано: 2");
    QApplication::processEvents();
    // Events are processed first so the table can take up the session's selection.
    EXPECT_EQ(SelectedRows(*table), (std::vector<int>{0, 2}));

    // On the map, as a click selects.
    Session().UnselectAll();
    Session().Select(FObjects[1]);
    QApplication::processEvents();
    EXPECT_EQ(SelectedRows(*table), (std::vector<int>{1}));
    EXPECT_EQ(Selection(), (std::vector<TKey>{FObjects[1]}));
    EXPECT_EQ(SelectionCount(), "Выбрано: 1");

    // A new order keeps the map's selection on the rows that moved.
    ClickHeader(*table, 1);
    QApplication::processEvents();
    // Sorting by number moves FObjects[1] (number 1) to row 0, and its selection moves with it.
    EXPECT_EQ(SelectedRows(*table), (std::vector<int>{0}));
    EXPECT_EQ(Selection(), (std::vector<TKey>{FObjects[1]}));
}

TEST_F(AttributeTableTest, ALargeTableOpensReadingOnlyThePagesShown) {
    constexpr int kRows = 200000;
    // 200000 extra rows are written straight into the table: numbers 11 to 200010, IDs from 'O'
    // followed by 1000001. With the three parcels that makes kRows + 3 rows.
    Session().Store().Database().Execute(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
        std::to_string(kRows) +
        ") INSERT INTO \"Участки\" (\"ID\", \"Номер\", \"Владелец\")"
        " SELECT 'O' || (x + 1000000), x + 10, 'владелец ' || x FROM n");
    TAttributeTable* table = FWindow->OpenAttributeTable(FLayer);
    ASSERT_NE(table, nullptr);
    QApplication::processEvents();
    const TAttributeTableModel& model = *table->Model();
    EXPECT_EQ(model.rowCount(), kRows + 3);
    EXPECT_GT(model.FetchedRows(), 0);
    // Only the first page is read on opening.
    EXPECT_LE(model.FetchedRows(), TAttributeTableModel::kPageRows);

    // Two clicks sort by number descending. The top row is kRows + 10 = 200010 and the bottom one
    // is parcel number 1; the jump to the bottom may read at most five pages.
    ClickHeader(*table, 1);
    ClickHeader(*table, 1);
    table->View()->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(model.index(0, 1).data().toInt(), kRows + 10);
    EXPECT_EQ(model.index(kRows + 2, 1).data().toInt(), 1);
    EXPECT_LE(model.FetchedRows(), 5 * TAttributeTableModel::kPageRows);
}

TEST_F(AttributeTableTest, FindSelectsTheObjectsOfTheValueAndShowsThem) {
    // Both "Иванов" and "Петров" contain "ов", so FObjects[0] and FObjects[1] are found; the third
    // parcel has no owner.
    TFindObjectsDialog* dialog = AskFind("Владелец", "содержит", "ов");
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    EXPECT_EQ(Selection(), (std::vector<TKey>{FObjects[0], FObjects[1]}));
    EXPECT_EQ(FWindow->statusBar()->currentMessage(), "Найдено объектов: 2");
    // The view shows both parcels, from x 0 to 30.
    const TMapViewState& view = Session().View().Shown;
    // The two parcels span x 0 to 30, so x 15 falls at the middle of the view, with both ends
    // inside it.
    EXPECT_NEAR(view.ToDevice({15, 5}).X, view.Width() / 2.0, 1);
    EXPECT_GT(view.ToDevice({0, 5}).X, 0);
    EXPECT_LT(view.ToDevice({30, 5}).X, view.Width());
    EXPECT_TRUE(FMessages.Boxes.empty());

    // An exact match on number 2 replaces the selection with the third parcel.
    AskFind("Номер", "совпадает с", "2")->accept();
    EXPECT_EQ(Selection(), (std::vector<TKey>{FObjects[2]}));

    AskFind("Владелец", "совпадает с", "Сидоров")->accept();
    EXPECT_EQ(FWindow->statusBar()->currentMessage(), "Найдено объектов: 0");
    EXPECT_EQ(FMessages.Texts(), QStringList{"Объекты со значением «Сидоров» не найдены."});
    // A search that finds nothing shows a message and leaves the earlier selection as it was.
    EXPECT_EQ(Selection(), (std::vector<TKey>{FObjects[2]}));
}

} // namespace
