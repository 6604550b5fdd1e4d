/*
 * A window that shows one table of a layer through a TAttributeTableModel, with a table chooser, a
 * text filter and a selection kept in step with the map. ShowTable swaps in a new model: it moves
 * the selection and model connections across and resets the filter controls. Typing is held back
 * by the FFilterDelay timer. Map notices are gathered by the zero-interval FFollowMap timer, so
 * one FollowMap pass answers a burst of them. FFollowing is set while one side is being changed,
 * so that the changes are not echoed back to the side they came from.
 */
#include "Host/App/AttributeTable.h"

#include "Host/App/AttributeTableModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <set>

TAttributeTable::TAttributeTable(std::shared_ptr<THostSession> session, TKey layer, QWidget* parent)
    : QWidget(parent, Qt::Window), FSession(std::move(session)), FLayer(layer) {
    // Closing the window deletes this object.
    setAttribute(Qt::WA_DeleteOnClose);
    TGisStore& store = FSession->Store();
    setWindowTitle(
        tr("Таблица атрибутов — %1").arg(QString::fromStdString(store.Layer(layer).Name)));
    BuildControls();
    for (const TKey table : store.Tables(layer))
        FTables->addItem(QString::fromStdString(store.Table(table).UserName), qlonglong(table));
    // A layer with no tables gets one disabled entry with key 0, which ShowTable takes to mean the
    // objects alone.
    if (FTables->count() == 0) {
        FTables->addItem(tr("Объекты слоя"), qlonglong(0));
        FTables->setEnabled(false);
    }
    // This is connected only after filling, because the first addItem moves the current index from
    // -1 to 0 and would otherwise call ShowTable.
    connect(FTables, &QComboBox::currentIndexChanged, this,
            [this] { ShowTable(FTables->currentData().toLongLong()); });
    FFilterDelay.setSingleShot(true);
    FFilterDelay.setInterval(kFilterDelayMs);
    connect(&FFilterDelay, &QTimer::timeout, this, [this] { ApplyFilter(); });
    FFollowMap.setSingleShot(true);
    // With a zero interval, several notices in one event-loop pass just restart the timer, and
    // FollowMap runs once after them.
    FFollowMap.setInterval(0);
    connect(&FFollowMap, &QTimer::timeout, this, [this] { FollowMap(); });
    ShowTable(FTables->itemData(0).toLongLong());
}

// The model goes before the view: what its going does to the view's
// selection must not reach the map.
TAttributeTable::~TAttributeTable() {
    // Cutting this window's connections to the selection model keeps RowsSelected from answering
    // the rows vanishing with the model.
    FView->selectionModel()->disconnect(this);
}

void TAttributeTable::BuildControls() {
    FTables = new QComboBox(this);
    FFilterText = new QLineEdit(this);
    FFilterText->setObjectName("Filter");
    FFilterText->setPlaceholderText(tr("Текст для поиска в строках"));
    FFilterText->setClearButtonEnabled(true);
    // Each key restarts the delay, so the filter runs kFilterDelayMs after the last key; Enter
    // applies it at once.
    connect(FFilterText, &QLineEdit::textChanged, this, [this] { FFilterDelay.start(); });
    connect(FFilterText, &QLineEdit::returnPressed, this, [this] { ApplyFilter(); });
    FFilterColumn = new QComboBox(this);
    FFilterColumn->setObjectName("FilterColumn");
    connect(FFilterColumn, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
    auto* choices = new QHBoxLayout;
    choices->addWidget(new QLabel(tr("Таблица:"), this));
    choices->addWidget(FTables, 1);
    choices->addSpacing(12);
    choices->addWidget(new QLabel(tr("Найти:"), this));
    choices->addWidget(FFilterText, 2);
    choices->addWidget(new QLabel(tr("в"), this));
    choices->addWidget(FFilterColumn, 1);

    FView = new QTableView(this);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setWordWrap(false);
    FView->horizontalHeader()->setStretchLastSection(true);
    // Columns fit the rows on the screen only, and only once it is shown: a
    // fit over more, or before the view knows its rows, reads every page.
    FView->horizontalHeader()->setResizeContentsPrecision(0);
    // No column is sorted until the person clicks one: the rows come in the
    // order they were written.
    FView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the indicator's column, which is why the indicator is set
    // to -1 first.
    FView->setSortingEnabled(true);
    FRowCount = new QLabel(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(FView, 1);
    layout->addWidget(FRowCount);
}

void TAttributeTable::ShowTable(TKey table) {
    auto model = std::make_unique<TAttributeTableModel>(FSession->Store(), FLayer, table);
    QItemSelectionModel* oldSelection = FView->selectionModel();
    FView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    FView->setModel(model.get());
    // setModel does not delete the previous selection model, so it is deleted here once the view
    // has a new one.
    delete oldSelection;
    // The old model is released only after the view has moved off it.
    FModel = std::move(model);
    // The new selection model needs its own connection.
    connect(FView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { RowsSelected(); });
    // Each page read may bring rows of selected objects, so the map selection is followed again.
    connect(FModel.get(), &TAttributeTableModel::pageRead, this, [this] { MapSelectionChanged(); });
    connect(FModel.get(), &QAbstractItemModel::modelReset, this, [this] {
        ShowRowCount();
        MapSelectionChanged();
    });

    // Without these blockers, setCurrentIndex would call ShowTable again, and clearing the text or
    // the columns would start or run the filter.
    const QSignalBlocker tablesQuiet(FTables), columnsQuiet(FFilterColumn), textQuiet(FFilterText);
    FTables->setCurrentIndex(std::max(0, FTables->findData(qlonglong(table))));
    FFilterText->clear();
    FFilterColumn->clear();
    FFilterColumn->addItem(tr("всех полях"), TTableRowsReader::kAnyColumn);
    for (int c = 0; c < FModel->columnCount(); ++c)
        FFilterColumn->addItem(FModel->headerData(c, Qt::Horizontal).toString(), c);
    // A hidden view is fitted later by showEvent, once it knows its rows.
    if (FView->isVisible()) FitColumns();
    ShowRowCount();
    MapSelectionChanged();
}

void TAttributeTable::Reload() {
    FModel->Reload();
}

void TAttributeTable::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitColumns();
}

// Columns fit the rows read so far; the ids further down are longer than
// those of the first page, so their column fits an id of nine digits.
void TAttributeTable::FitColumns() {
    FView->resizeColumnsToContents();
    // The width of that sample text plus a header margin on each side: column 0 is never narrower
    // than this, but can be wider if its contents need it.
    const int idWidth = FView->fontMetrics().horizontalAdvance(QStringLiteral("O999999999")) +
                        FView->style()->pixelMetric(QStyle::PM_HeaderMargin) * 2;
    FView->setColumnWidth(0, std::max(FView->columnWidth(0), idWidth));
}

void TAttributeTable::Filter(const QString& text, int column) {
    {
        // The blockers keep the text from starting the delay and the column change from applying
        // the filter; one ApplyFilter follows once both are set.
        const QSignalBlocker textQuiet(FFilterText), columnsQuiet(FFilterColumn);
        FFilterText->setText(text);
        FFilterColumn->setCurrentIndex(std::max(0, FFilterColumn->findData(column)));
    }
    ApplyFilter();
}

void TAttributeTable::ApplyFilter() {
    // Stopping the timer keeps a pending timeout from applying the same filter a second time.
    FFilterDelay.stop();
    FModel->SetFilter(FFilterText->text(), FFilterColumn->currentData().toInt());
}

// The map's selection becomes the objects of the rows selected.
void TAttributeTable::RowsSelected() {
    // Selection changes made by FollowMap are not sent back to the map.
    if (FFollowing) return;
    std::set<TKey> wanted;
    // Rows whose ObjectAt is 0 add nothing, and the set keeps each object only once.
    for (const QModelIndex& index : FView->selectionModel()->selectedRows())
        if (const TKey object = FModel->ObjectAt(index.row())) wanted.insert(object);
    THostSession& session = *FSession;
    // While this is set, MapSelectionChanged ignores the notices that Select and Unselect raise.
    FFollowing = true;
    // A copy is iterated, so Unselect can change the session's selection during the loop.
    for (const TKey object : std::vector<TKey>(session.View().Selection))
        if (!wanted.contains(object)) session.Unselect(object);
    for (const TKey object : wanted)
        session.Select(object);
    FFollowing = false;
    session.Repaint(false);
}

void TAttributeTable::MapSelectionChanged() {
    if (!FFollowing) FFollowMap.start();
}

// The rows read so far whose objects the map has selected, in runs.
void TAttributeTable::FollowMap() {
    const std::vector<TKey>& selected = FSession->View().Selection;
    const std::vector<int> rows = FModel->KeptRowsOf({selected.begin(), selected.end()});
    const int lastColumn = FModel->columnCount() - 1;
    QItemSelection runs;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i + 1;
        // Consecutive rows join one run. Example: rows {2, 3, 4, 9} give the ranges 2–4 and 9–9,
        // each running from column 0 to the last column.
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        runs.select(FModel->index(rows[i], 0), FModel->index(rows[end - 1], lastColumn));
        i = end;
    }
    FFollowing = true;
    // ClearAndSelect replaces the old selection; FFollowing keeps RowsSelected from pushing it
    // back to the map.
    FView->selectionModel()->select(runs, QItemSelectionModel::ClearAndSelect);
    FFollowing = false;
}

void TAttributeTable::ShowRowCount() {
    FRowCount->setText(tr("Строк: %1").arg(FModel->rowCount()));
}
