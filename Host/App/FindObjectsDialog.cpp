/*
 * Builds the form for a field search. The layer combo lists each layer of each project map,
 * keeping its key as item data. Changing the layer refills the tables, and changing the table
 * refills the fields. `Search` then reads each combo's item data, never its text, into a
 * `TFieldSearch`.
 */
#include "Host/App/FindObjectsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QComboBox* NamedCombo(const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    return combo;
}

} // namespace

TFindObjectsDialog::TFindObjectsDialog(TGisStore& store, TKey layer, QWidget* parent)
    : QDialog(parent), FStore(store) {
    setWindowTitle(tr("Найти объекты"));
    FLayers = NamedCombo("Layer", this);
    FTables = NamedCombo("Table", this);
    FFields = NamedCombo("Field", this);
    FMatch = NamedCombo("Match", this);
    // The item data is the enum's int; `Search` casts it back.
    FMatch->addItem(tr("совпадает с"), int(TValueMatch::vmExact));
    FMatch->addItem(tr("содержит"), int(TValueMatch::vmContains));
    FValue = new QLineEdit(this);
    FValue->setObjectName("Value");
    for (const TKey map : store.ProjectMaps())
        for (const TKey each : store.Layers(map))
            FLayers->addItem(Q(store.Map(map).Name + " / " + store.Layer(each).Name),
                             qlonglong(each));
    // `findData` gives -1 for a layer not listed, so the first layer is chosen. With no layers at
    // all, the current data is invalid and reads as key 0.
    FLayers->setCurrentIndex(std::max(0, FLayers->findData(qlonglong(layer))));
    // Connected after the first choice so that setting it fills nothing; `FillTables` runs once,
    // below.
    connect(FLayers, &QComboBox::currentIndexChanged, this, [this] { FillTables(); });
    connect(FTables, &QComboBox::currentIndexChanged, this, [this] { FillFields(); });
    FillTables();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Найти"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(tr("Слой:"), FLayers);
    form->addRow(tr("Таблица:"), FTables);
    form->addRow(tr("Поле:"), FFields);
    form->addRow(FMatch, FValue);
    form->addRow(buttons);
}

void TFindObjectsDialog::FillTables() {
    // Blocks the table combo's index signals while it is cleared and refilled, so `FillFields`
    // runs once at the end and not for each item.
    const QSignalBlocker quiet(FTables);
    FTables->clear();
    const TKey layer = FLayers->currentData().toLongLong();
    if (layer != 0)
        for (const TKey table : FStore.Tables(layer))
            FTables->addItem(Q(FStore.Table(table).UserName), qlonglong(table));
    // A layer without tables, or no layer, gets the single entry 0, which the reader takes as the
    // layer's objects.
    if (FTables->count() == 0) FTables->addItem(tr("Объекты слоя"), qlonglong(0));
    FillFields();
}

void TFindObjectsDialog::FillFields() {
    FFields->clear();
    const TKey layer = FLayers->currentData().toLongLong();
    // With no layer the field combo stays empty, and `Search` reads its missing data as column 0.
    if (layer == 0) return;
    // The reader is made only for its captions; each field keeps its column number as data.
    const TTableRowsReader reader(FStore, layer, FTables->currentData().toLongLong());
    for (std::size_t c = 0; c < reader.Captions().size(); ++c)
        FFields->addItem(Q(reader.Captions()[c]), int(c));
    // A field of the table, rather than the id, is what one searches by.
    FFields->setCurrentIndex(FFields->count() > 1 ? 1 : 0);
}

TFieldSearch TFindObjectsDialog::Search() const {
    return {FLayers->currentData().toLongLong(), FTables->currentData().toLongLong(),
            FFields->currentData().toInt(), FValue->text().toStdString(),
            static_cast<TValueMatch>(FMatch->currentData().toInt())};
}
