#pragma once
// The panel of the project's maps and their layers: a tick per layer shows or
// hides it (the project view's hidden layers, which the automation model's
// layer views also set), and a double click makes a layer the active one
// (shown in bold), which IM2MapProject and the automation model report. The
// context menu of a layer is the window's (menuRequested).

#include "Host/Model/HostSession.h"

#include <QTreeWidget>

#include <memory>

class TLayerPanel : public QTreeWidget {
    Q_OBJECT
public:
    explicit TLayerPanel(QWidget* parent = nullptr);

    // Shows the session's project; none clears the panel.
    void SetSession(std::shared_ptr<THostSession> session);
    void Refresh();
    // The item of a layer; null when the panel does not show it.
    QTreeWidgetItem* LayerItem(TKey layer) const;

signals:
    // A layer was shown or hidden.
    void visibilityChanged();
    // The store refused to make a layer the active one.
    void failed(const QString& message);
    // The context menu was asked for on a layer, at `global`.
    void menuRequested(TKey layer, QPoint global);

private:
    void ItemChanged(QTreeWidgetItem* item);
    void ItemActivated(QTreeWidgetItem* item);

    std::shared_ptr<THostSession> FSession;
    bool FFilling = false;
};
