#include "Host/App/LayerPanel.h"

#include "Host/App/MapRenderer.h"
#include "Host/App/StyleSample.h"

#include <QDropEvent>
#include <QLocale>
#include <QMimeData>

#include <exception>

namespace {

// Where an item keeps the key of its layer (0 for a map or a style).
constexpr int kLayerRole = Qt::UserRole;
// What a dragged layer carries: its key, in decimal.
constexpr const char* kLayerMimeType = "application/x-terrim-layer";

TKey LayerOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kLayerRole).toLongLong() : 0;
}

QIcon Sample(TGisStore& store, TKey style) {
    return QIcon(
        QPixmap::fromImage(StyleSample(StylePainters(store, style), TLayerPanel::kSampleSize)));
}

QString LayerText(const std::string& name, std::int64_t count) {
    return QString("%1 (%2)").arg(QString::fromStdString(name),
                                  QLocale(QLocale::Russian).toString(qint64(count)));
}

} // namespace

TLayerPanel::TLayerPanel(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(kSampleSize);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDropIndicatorShown(true);
    connect(this, &QTreeWidget::itemChanged, this, &TLayerPanel::ItemChanged);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &TLayerPanel::ItemActivated);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        const TKey layer = LayerOf(itemAt(at));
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
            auto* mapItem =
                new QTreeWidgetItem(this, {QString::fromStdString(store.Map(map).Name)});
            mapItem->setData(0, kLayerRole, QVariant::fromValue<qint64>(0));
            mapItem->setFlags(mapItem->flags() & ~Qt::ItemIsDragEnabled);
            QFont font = mapItem->font(0);
            font.setBold(map == project.ActiveMapKey);
            mapItem->setFont(0, font);
            for (const TKey layer : store.Layers(map))
                AddLayer(mapItem, layer, project.ActiveLayerKey);
        }
        expandAll();
    }
    FFilling = false;
}

void TLayerPanel::AddLayer(QTreeWidgetItem* mapItem, TKey layer, TKey activeLayer) {
    TGisStore& store = FSession->Store();
    auto* item = new QTreeWidgetItem(
        mapItem, {LayerText(store.Layer(layer).Name, store.ObjectCount(layer))});
    item->setData(0, kLayerRole, QVariant::fromValue<qint64>(layer));
    // Dropped beside a layer, not into it.
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsDropEnabled);
    item->setCheckState(0, FSession->HiddenLayers.contains(layer) ? Qt::Unchecked : Qt::Checked);
    QFont font = item->font(0);
    font.setBold(layer == activeLayer);
    item->setFont(0, font);
    item->setToolTip(0, layer == activeLayer ? tr("Активный слой") : QString());
    for (const TKey style : store.Styles(layer)) {
        auto* styleItem =
            new QTreeWidgetItem(item, {QString::fromStdString(store.Style(style).Name)});
        styleItem->setData(0, kLayerRole, QVariant::fromValue<qint64>(0));
        styleItem->setIcon(0, Sample(store, style));
        styleItem->setFlags(styleItem->flags() & ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
        if (item->childCount() == 1) item->setIcon(0, styleItem->icon(0));
    }
}

QTreeWidgetItem* TLayerPanel::LayerItem(TKey layer) const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        for (int j = 0; j < topLevelItem(i)->childCount(); ++j) {
            QTreeWidgetItem* item = topLevelItem(i)->child(j);
            if (LayerOf(item) == layer) return item;
        }
    return nullptr;
}

void TLayerPanel::ItemChanged(QTreeWidgetItem* item) {
    const TKey layer = LayerOf(item);
    if (FFilling || !FSession || layer == 0) return;
    if (item->checkState(0) == Qt::Checked)
        FSession->HiddenLayers.erase(layer);
    else
        FSession->HiddenLayers.insert(layer);
    emit visibilityChanged();
}

void TLayerPanel::ItemActivated(QTreeWidgetItem* item) {
    const TKey layer = LayerOf(item);
    if (!FSession || layer == 0) return;
    // Nothing may escape a slot into Qt's event loop: a store that cannot
    // write (a read-only file, a full disk) is reported and the panel stays.
    try {
        FSession->Store().SetActiveLayer(layer);
    } catch (const std::exception& e) {
        emit failed(tr("Слой не сделан активным: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    Refresh();
}

QStringList TLayerPanel::mimeTypes() const {
    return {kLayerMimeType};
}

// Only a layer is dragged; a map or a style gives no data, so no drag starts.
QMimeData* TLayerPanel::mimeData(const QList<QTreeWidgetItem*>& items) const {
    if (items.size() != 1 || LayerOf(items.front()) == 0) return nullptr;
    auto* data = new QMimeData;
    data->setData(kLayerMimeType, QByteArray::number(LayerOf(items.front())));
    return data;
}

// The view's drop lands here with the item dropped into and the place in it:
// a layer's own map and a place among its layers; beside a layer's style,
// the place under that layer.
bool TLayerPanel::dropMimeData(QTreeWidgetItem* parent, int index, const QMimeData* data,
                               Qt::DropAction) {
    QTreeWidgetItem* dragged = LayerItem(data->data(kLayerMimeType).toLongLong());
    if (!dragged || !parent || !FSession) return false;
    QTreeWidgetItem* map = dragged->parent();
    if (parent != map) {
        if (LayerOf(parent) == 0 || parent->parent() != map) return false;
        index = map->indexOfChild(parent) + 1;
    }
    const int from = map->indexOfChild(dragged);
    const int to = index > from ? index - 1 : index;
    if (to == from || to < 0 || to >= map->childCount()) return false;
    return MoveLayer(LayerOf(dragged), to);
}

void TLayerPanel::dropEvent(QDropEvent* event) {
    // Past QTreeWidget, which would move the item itself: the view's drop
    // asks dropMimeData, and the store moves the layer.
    QTreeView::dropEvent(event);
    // The panel shows the store afresh; the drag must not take away the
    // dragged row as a finished move does.
    if (event->isAccepted()) event->setDropAction(Qt::CopyAction);
}

// However the window system ends the drag, the view may then remove the rows
// it takes as moved (on X11 it took the moved layer's new row): the panel
// shows the store again once the drag is over.
void TLayerPanel::startDrag(Qt::DropActions actions) {
    const TKey dragged = LayerOf(currentItem());
    QTreeWidget::startDrag(actions);
    if (!FSession) return;
    Refresh();
    if (QTreeWidgetItem* item = LayerItem(dragged)) setCurrentItem(item);
}

bool TLayerPanel::MoveLayer(TKey layer, int index) {
    try {
        FSession->Store().MoveLayer(layer, index);
    } catch (const std::exception& e) {
        emit failed(tr("Порядок слоёв не изменён: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    Refresh();
    setCurrentItem(LayerItem(layer));
    emit orderChanged();
    return true;
}
