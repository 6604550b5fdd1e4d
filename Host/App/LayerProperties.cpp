/*
 * Builds a read-only dialog for one layer. The constructor reads everything from the store at
 * once: the layer record, its map's name, its object count, its styles and its tables. Each value
 * goes into the form as a mouse-selectable label, and styles and tables go into lists with no
 * selection. Store exceptions leave the constructor before the dialog is shown.
 */
#include "Host/App/LayerProperties.h"

#include "Host/App/MapRenderer.h"
#include "Host/App/StyleSample.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>

#include <cmath>

namespace {

constexpr QSize kSampleSize{32, 16};

QString Number(qint64 value) {
    // Groups digits the Russian way, whatever the person's locale is.
    return QLocale(QLocale::Russian).toString(value);
}

QString Scales(const TLayerRecord& layer) {
    // Both bounds zero means the layer has no scale limit. Otherwise min and max put the bounds in
    // order, so VisibleMin 50000 and VisibleMax 2000 still read "from 1:2000 to 1:50000".
    if (layer.VisibleMin == 0 && layer.VisibleMax == 0) return QObject::tr("при любом масштабе");
    return QObject::tr("от 1:%1 до 1:%2")
        .arg(Number(std::llround(std::min(layer.VisibleMin, layer.VisibleMax))),
             Number(std::llround(std::max(layer.VisibleMin, layer.VisibleMax))));
}

QLabel* Value(const QString& name, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QListWidget* List(const QString& name) {
    auto* list = new QListWidget;
    list->setObjectName(name);
    list->setIconSize(kSampleSize);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    return list;
}

} // namespace

TLayerProperties::TLayerProperties(TGisStore& store, TKey layer, QWidget* parent)
    : QDialog(parent) {
    const TLayerRecord record = store.Layer(layer);
    const QString name = QString::fromStdString(record.Name);
    setWindowTitle(tr("Свойства слоя «%1»").arg(name));
    auto* form = new QFormLayout(this);
    form->addRow(tr("Слой:"), Value("Name", name));
    form->addRow(tr("Карта:"), Value("Map", QString::fromStdString(store.Map(record.MapKey).Name)));
    form->addRow(tr("Виден:"), Value("Scales", Scales(record)));
    form->addRow(tr("Объектов:"), Value("Count", Number(store.ObjectCount(layer))));
    QListWidget* styles = List("Styles");
    // Each sample is painted at kSampleSize, the same size as the list's icons, so it is not
    // scaled. Passing the list to the item's constructor adds the item to it.
    for (const TKey style : store.Styles(layer))
        new QListWidgetItem(
            QIcon(QPixmap::fromImage(StyleSample(StylePainters(store, style), kSampleSize))),
            QString::fromStdString(store.Style(style).Name), styles);
    form->addRow(tr("Стили:"), styles);
    QListWidget* tables = List("Tables");
    for (const TKey table : store.Tables(layer))
        tables->addItem(QString::fromStdString(store.Table(table).UserName));
    form->addRow(tr("Семантические таблицы:"), tables);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    form->addRow(buttons);
}
