#include "Host/App/LayerPanel.h"

#include <exception>

namespace {

// Where an item keeps the key of its layer (0 for a map).
constexpr int kLayerRole = Qt::UserRole;

} // namespace

TLayerPanel::TLayerPanel(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::itemChanged, this, &TLayerPanel::ItemChanged);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &TLayerPanel::ItemActivated);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        const QTreeWidgetItem* item = itemAt(at);
        const TKey layer = item ? item->data(0, kLayerRole).toLongLong() : 0;
        if (layer != 0) emit menuRequested(layer, viewport()->mapToGlobal(at));
    });
}

void TLayerPanel::SetSession(std::shared_ptr<THostSession> session) {
    FSession = std::move(session);
    Refresh();
}

void TLayerPanel::Refresh() {
    FFilling = true;
    clear();
    if (FSession) {
        TGisStore& store = FSession->Store();
        const TProjectRecord project = store.Project();
        for (const TKey map : store.ProjectMaps()) {
            auto* mapItem = new QTreeWidgetItem(this, {QString::fromStdString(store.Map(map).Name)});
            mapItem->setData(0, kLayerRole, QVariant::fromValue<qint64>(0));
            QFont font = mapItem->font(0);
            font.setBold(map == project.ActiveMapKey);
            mapItem->setFont(0, font);
            for (const TKey layer : store.Layers(map)) {
                auto* item =
                    new QTreeWidgetItem(mapItem, {QString::fromStdString(store.Layer(layer).Name)});
                item->setData(0, kLayerRole, QVariant::fromValue<qint64>(layer));
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(0, FSession->HiddenLayers.contains(layer) ? Qt::Unchecked
                                                                              : Qt::Checked);
                QFont layerFont = item->font(0);
                layerFont.setBold(layer == project.ActiveLayerKey);
                item->setFont(0, layerFont);
                item->setToolTip(0, layer == project.ActiveLayerKey ? tr("Активный слой")
                                                                    : QString());
            }
        }
        expandAll();
    }
    FFilling = false;
}

QTreeWidgetItem* TLayerPanel::LayerItem(TKey layer) const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        for (int j = 0; j < topLevelItem(i)->childCount(); ++j) {
            QTreeWidgetItem* item = topLevelItem(i)->child(j);
            if (item->data(0, kLayerRole).toLongLong() == layer) return item;
        }
    return nullptr;
}

void TLayerPanel::ItemChanged(QTreeWidgetItem* item) {
    const TKey layer = item->data(0, kLayerRole).toLongLong();
    if (FFilling || !FSession || layer == 0) return;
    if (item->checkState(0) == Qt::Checked)
        FSession->HiddenLayers.erase(layer);
    else
        FSession->HiddenLayers.insert(layer);
    emit visibilityChanged();
}

void TLayerPanel::ItemActivated(QTreeWidgetItem* item) {
    const TKey layer = item->data(0, kLayerRole).toLongLong();
    if (!FSession || layer == 0) return;
    // Nothing may escape a slot into Qt's event loop: a store that cannot
    // write (a read-only file, a full disk) is reported and the panel stays.
    try {
        FSession->Store().SetActiveLayer(layer);
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
        return;
    }
    Refresh();
}
