#pragma once
// The panel of the project's maps and their layers, as a legend: each layer
// with its object count and, under it, its styles with their samples (the
// layer shows its first style's). A tick per layer shows or hides it (the
// project view's hidden layers, which the automation model's layer views also
// set), and a double click makes a layer the active one (shown in bold),
// which IM2MapProject and the automation model report. The context menu of a
// layer is the window's (menuRequested).
//
// A layer dragged up or down within its map takes its new place in the
// store's layer order, which is the order the map is drawn in; a layer
// dropped outside its map, and a map or a style, do not move.

#include "Host/Model/HostSession.h"

#include <QTreeWidget>

#include <memory>

class TLayerPanel : public QTreeWidget {
    Q_OBJECT
public:
    // The size of a style's sample, in pixels.
    static constexpr QSize kSampleSize{20, 14};

    explicit TLayerPanel(QWidget* parent = nullptr);

    // Shows the session's project; none clears the panel.
    void SetSession(std::shared_ptr<THostSession> session);
    // Reads the maps, layers, counts and styles afresh.
    void Refresh();
    // The item of a layer; null when the panel does not show it.
    QTreeWidgetItem* LayerItem(TKey layer) const;

signals:
    // A layer was shown or hidden.
    void visibilityChanged();
    // The layers of a map were reordered in the store.
    void orderChanged();
    // The store refused a write the panel asked for; the message says which.
    void failed(const QString& message);
    // The context menu was asked for on a layer, at `global`.
    void menuRequested(TKey layer, QPoint global);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    bool dropMimeData(QTreeWidgetItem* parent, int index, const QMimeData* data,
                      Qt::DropAction action) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions actions) override;

private:
    void AddLayer(QTreeWidgetItem* mapItem, TKey layer, TKey activeLayer);
    void ItemChanged(QTreeWidgetItem* item);
    void ItemActivated(QTreeWidgetItem* item);
    // False when the store refused (the failure is told).
    bool MoveLayer(TKey layer, int index);

    std::shared_ptr<THostSession> FSession;
    bool FFilling = false;
};
