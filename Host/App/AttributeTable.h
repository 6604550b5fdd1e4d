#pragma once
// The attribute table of a layer: the rows of one of its semantic tables (a
// combo chooses which), or its objects alone when it has none, each row with
// its object's id first. A click on a column's head sorts by it; the text
// field keeps the rows holding its text (in any column, or the one chosen).
//
// The selection follows the map's both ways: rows selected here select their
// objects on the map, and a selection changed on the map selects the rows of
// its objects among the rows read so far (and in each page read later).
// While one side follows the other, the other's notices are not answered.

#include "Host/Model/HostSession.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QComboBox;
class QItemSelection;
class QLabel;
class QLineEdit;
class QTableView;
class TAttributeTableModel;

class TAttributeTable : public QWidget {
    Q_OBJECT
public:
    // The filter waits this long after the last key before it reads again.
    static constexpr int kFilterDelayMs = 300;

    TAttributeTable(std::shared_ptr<THostSession> session, TKey layer, QWidget* parent = nullptr);
    ~TAttributeTable() override;

    TKey Layer() const { return FLayer; }
    TAttributeTableModel* Model() const { return FModel.get(); }
    QTableView* View() const { return FView; }
    // Shows one of the layer's tables (0: its objects alone).
    void ShowTable(TKey table);
    // Keeps the rows holding the text at once (as Enter in the field does);
    // column as TTableRowsReader's.
    void Filter(const QString& text, int column);

    // The map's selection changed: the rows follow soon after.
    void MapSelectionChanged();
    // The map's objects changed (a deletion, an add-on's command): the rows
    // are read again, in the order and with the filter chosen.
    void Reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ApplyFilter();
    void RowsSelected();
    void FollowMap();
    void ShowRowCount();
    void FitColumns();

    std::shared_ptr<THostSession> FSession;
    TKey FLayer;
    std::unique_ptr<TAttributeTableModel> FModel;
    QComboBox* FTables = nullptr;
    QComboBox* FFilterColumn = nullptr;
    QLineEdit* FFilterText = nullptr;
    QTableView* FView = nullptr;
    QLabel* FRowCount = nullptr;
    QTimer FFilterDelay;
    QTimer FFollowMap; // one pass for a burst of selection notices
    bool FFollowing = false;
};
