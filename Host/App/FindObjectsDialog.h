#pragma once
// Правка ▸ Найти объекты…: which layer, which of its tables (its objects
// alone when it has none), which field and what value, equal or contained.
// The window runs the search (TTableRowsReader::FindObjects) once the dialog
// is accepted.

#include "Host/Store/TableRowsReader.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

struct TFieldSearch {
    TKey Layer = 0;
    TKey Table = 0; // 0: the layer's objects
    int Column = TTableRowsReader::kIdColumn;
    std::string Value;
    TValueMatch Match = TValueMatch::vmExact;
};

class TFindObjectsDialog : public QDialog {
    Q_OBJECT
public:
    // The layers of the project's maps; `layer` is chosen first when listed.
    TFindObjectsDialog(TGisStore& store, TKey layer, QWidget* parent = nullptr);

    TFieldSearch Search() const;

private:
    void FillTables();
    void FillFields();

    TGisStore& FStore;
    QComboBox* FLayers = nullptr;
    QComboBox* FTables = nullptr;
    QComboBox* FFields = nullptr;
    QComboBox* FMatch = nullptr;
    QLineEdit* FValue = nullptr;
};
