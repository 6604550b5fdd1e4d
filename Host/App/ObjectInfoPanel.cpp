/*
 * Fills a dock's two-column tree with the facts of one object. ShowObject checks the session and
 * that the object exists, then clears the tree. It adds the general properties, then one branch
 * for each semantic table of the object's layer, expands everything and records the object last.
 * Any absence or failure ends in ShowHint, which resets the recorded object to 0 and leaves a
 * single hint line with the header hidden. AddLine is the only place items are made, either
 * top-level or under a parent.
 */
#include "Host/App/ObjectInfoPanel.h"

#include "Host/App/AttributeTableModel.h"
#include "Host/Store/ShapeMeasures.h"

#include <QHeaderView>
#include <QLocale>
#include <QTreeWidget>

namespace {

// Digits after the point of the measures: centimetres of metres.
constexpr int kMeasureDecimals = 2;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Map units are metres; written as the map's measuring tools write them.
QString Measure(double value, const QString& unit) {
    // The Russian locale writes a decimal comma, so an area of 100 comes out as "100,00 м²".
    return QLocale(QLocale::Russian).toString(value, 'f', kMeasureDecimals) + " " + unit;
}

} // namespace

TObjectInfoPanel::TObjectInfoPanel(QWidget* parent)
    : QDockWidget(tr("Сведения об объекте"), parent) {
    setObjectName("ObjectInfo");
    FTree = new QTreeWidget(this);
    FTree->setColumnCount(2);
    FTree->setHeaderLabels({tr("Свойство"), tr("Значение")});
    FTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    FTree->setRootIsDecorated(true);
    setWidget(FTree);
    Clear();
}

void TObjectInfoPanel::SetSession(std::shared_ptr<THostSession> session) {
    FSession = std::move(session);
    Clear();
}

void TObjectInfoPanel::Clear() {
    // Clear goes through ShowHint, so it also resets the recorded object to 0.
    ShowHint(tr("Укажите объект на карте."));
}

void TObjectInfoPanel::ShowHint(const QString& text) {
    // Object() reports 0 whenever a hint, not an object, is on show.
    FObject = 0;
    FTree->clear();
    // The hint fills column 0 alone, so the header is hidden while there are no property and value
    // pairs.
    new QTreeWidgetItem(FTree, {text});
    FTree->setHeaderHidden(true);
}

void TObjectInfoPanel::ShowObject(TKey object) {
    // A missing session or key 0, which is a click that hit nothing, leaves just the prompt.
    if (!FSession || object == 0) return Clear();
    try {
        if (!FSession->Store().ObjectExists(object))
            return ShowHint(
                tr("Объекта %1 нет в базе.").arg(Q(FormatId(TIdKind::ikObject, object))));
        FTree->clear();
        // Shown again after a hint hid it.
        FTree->setHeaderHidden(false);
        AddProperties(object);
        for (const TKey table : FSession->Store().Tables(FSession->Store().ObjectLayer(object)))
            AddTable(table, object);
        FTree->expandAll();
        // Recorded only after every read succeeded, so a throw midway leaves Object() at 0 through
        // the hint in the catch.
        FObject = object;
    } catch (const std::exception& e) {
        // The partly filled tree is replaced by one line carrying the store's message.
        ShowHint(tr("Объект не прочитан: %1").arg(Q(e.what())));
    }
}

void TObjectInfoPanel::AddProperties(TKey object) {
    TGisStore& store = FSession->Store();
    const TStoredShapes shapes = store.ObjectShapes(object);
    // Style names are kept once each, in the order of their first shape; exactly one distinct name
    // takes the singular label.
    QStringList styles;
    for (const TStoredShape& shape : shapes) {
        const QString name = Q(store.Style(shape.StyleKey).Name);
        if (!styles.contains(name)) styles << name;
    }
    const TShapeMeasures measures = MeasureShapes(shapes);
    AddLine(nullptr, tr("Объект"), Q(FormatId(TIdKind::ikObject, object)));
    AddLine(nullptr, tr("Слой"), Q(store.Layer(store.ObjectLayer(object)).Name));
    AddLine(nullptr, styles.size() == 1 ? tr("Стиль") : tr("Стили"), styles.join(", "));
    // An object of open lines alone has a length and no area.
    if (measures.Perimeter > 0) {
        AddLine(nullptr, tr("Площадь"), Measure(measures.Area, tr("м²")));
        AddLine(nullptr, tr("Периметр"), Measure(measures.Perimeter, tr("м")));
    }
    // Independent of the perimeter test, so an object with both closed and open parts shows area,
    // perimeter and length.
    if (measures.Length > 0) AddLine(nullptr, tr("Длина"), Measure(measures.Length, tr("м")));
}

// One row goes right under the table; several each under its number.
void TObjectInfoPanel::AddTable(TKey table, TKey object) {
    TGisStore& store = FSession->Store();
    const TSemTableRecord record = store.Table(table);
    const TSemRows rows = store.ObjectRows(table, object);
    // The table's heading line has an empty value and a bold name.
    QTreeWidgetItem* head = AddLine(nullptr, Q(record.UserName), QString());
    QFont bold = head->font(0);
    bold.setBold(true);
    head->setFont(0, bold);
    // A table with no rows for the object still appears, with a placeholder child.
    if (rows.Rows.empty()) AddLine(head, tr("нет строк"), QString());
    for (std::size_t r = 0; r < rows.Rows.size(); ++r) {
        QTreeWidgetItem* parent =
            rows.Rows.size() == 1 ? head : AddLine(head, tr("Строка %1").arg(r + 1), QString());
        // Stops at the shorter of the field list and the row's values, so neither is indexed past
        // its end.
        for (std::size_t c = 0; c < record.Fields.size() && c < rows.Rows[r].size(); ++c)
            AddLine(parent, Q(record.Fields[c].Caption),
                    TAttributeTableModel::ValueOf(rows.Rows[r][c]).toString());
    }
}

QTreeWidgetItem* TObjectInfoPanel::AddLine(QTreeWidgetItem* parent, const QString& name,
                                           const QString& value) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FTree);
    item->setText(0, name);
    item->setText(1, value);
    return item;
}
