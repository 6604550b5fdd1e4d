#pragma once
// "What is this object?": a dock of the desktop window showing one object:
// its id, its layer, the styles of its shapes, its area, perimeter and
// length (planar, map units, arcs as arcs), and under each semantic table of
// its layer the object's rows, field by field.

#include "Host/Model/HostSession.h"

#include <QDockWidget>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

class TObjectInfoPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit TObjectInfoPanel(QWidget* parent = nullptr);

    // The session whose objects are shown; none clears the panel.
    void SetSession(std::shared_ptr<THostSession> session);
    // Shows the object; 0 (a click that hit nothing) clears the panel.
    void ShowObject(TKey object);
    void Clear();

    TKey Object() const { return FObject; }
    QTreeWidget* Tree() const { return FTree; }

private:
    void ShowHint(const QString& text);
    void AddProperties(TKey object);
    void AddTable(TKey table, TKey object);
    QTreeWidgetItem* AddLine(QTreeWidgetItem* parent, const QString& name, const QString& value);

    std::shared_ptr<THostSession> FSession;
    QTreeWidget* FTree = nullptr;
    TKey FObject = 0;
};
