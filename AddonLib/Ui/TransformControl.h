#pragma once
// The list control of the importers' dialogs in which the user edits the
// transformation chain: one row per item, buttons and a pop-up menu that add
// items (each in its dialog), edit, delete, clear and move them.
//
// Every command runs inside the control's update bracket: the outermost
// BeginUpdate raises OnChanging and holds the chain's reports back; the
// closing EndUpdate rebuilds the rows once and raises OnChanged when the
// chain changed. A change made to the chain directly, outside a bracket,
// rebuilds the rows at once. After a rebuild the item selected before is
// selected again (or the one a command names: the added item, the item that
// took a deleted one's place).
//
// Pop-up menu: "Добавить" (Insert) with the three kinds, "Изменить"
// (Enter), "Удалить" (Delete; asks "Удалить элемент?" first, the button
// does not), "Очистить", "Поднять" (Ctrl+Up), "Опустить" (Ctrl+Down).

#include "AddonLib/Ui/TrRotation.h"
#include "TmLib/Transformer.h"

#include <QWidget>

#include <functional>
#include <istream>
#include <ostream>

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;

enum TTransformButton {
    tbTranslation,
    tbScaling,
    tbRotation,
    tbEdit,
    tbDelete,
    tbClear,
    tbUp,
    tbDown,
    tbCount
};

enum TTransformAction {
    taAdd, // the submenu "Добавить"
    taAddTranslation,
    taAddScaling,
    taAddRotation,
    taEdit,
    taDelete,
    taClear,
    taUp,
    taDown,
    taCount
};

// Opens the dialog of the item's kind on it; true when the user confirmed.
bool EditTransformItem(TTransformItem& item, TRotationDialogKind rotationDialog,
                       QWidget* parent = DllFormsMainWidget());

class TTransformControl : public QWidget {
public:
    explicit TTransformControl(QWidget* parent = nullptr);
    ~TTransformControl() override;

    TTransformData& Data() { return FData; }
    const TTransformData& Data() const { return FData; }

    // Which rotation dialog the rotation items open (the importers differ).
    TRotationDialogKind RotationDialog = rdkAngleEdit;

    std::function<void()> OnChanging;
    std::function<void()> OnChanged;

    void BeginUpdate();
    // A close without an open bracket raises Exception.
    void EndUpdate();

    // The chain's text form (see TTransformData); loading raises its errors.
    void LoadFromStream(std::istream& stream);
    void SaveToStream(std::ostream& stream) const;
    void BuildMatrix(TAffineMatrix& matrix) const;

    // The commands; false when nothing was done.
    bool AddItem(std::unique_ptr<TTransformItem> prototype);
    bool EditSelected();
    // `ask`: the question first (the menu's way).
    bool DeleteSelected(bool ask);
    void ClearItems();
    bool MoveSelected(int step);

    // The selected row's index, -1 for none.
    int SelectedIndex() const;
    void SelectIndex(int index);

    QTreeWidget* List() const { return FList; }
    QPushButton* Button(TTransformButton button) const { return FButtons[button]; }
    QAction* Action(TTransformAction action) const { return FActions[action]; }
    QMenu* PopupMenu() const { return FPopup; }

private:
    void BuildButtons();
    void BuildMenu();
    void ChainChanged();
    void Rebuild();
    void SelectItem(const TTransformItem* item);
    const TTransformItem* SelectedItem() const;
    // Runs `command` inside an update bracket.
    template <class TCommand>
    auto Command(TCommand command);

    TTransformData FData;
    int FUpdateCount = 0;
    bool FChainChanged = false;
    // The item a rebuild selects when the command names one.
    const TTransformItem* FSelectAfter = nullptr;
    bool FSelectAfterSet = false;
    QTreeWidget* FList;
    QWidget* FPanel;
    QPushButton* FButtons[tbCount] = {};
    QAction* FActions[taCount] = {};
    QMenu* FPopup;
    QMenu* FAddMenu;
};
