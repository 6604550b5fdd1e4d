#pragma once
// "Список ошибок": the objects that failed in one row of the results, each
// with the name of its layer, and the way to one of them on the map (its
// layer becomes the active one and the object alone is selected).

#include "AddonLib/Ui/DllForm.h"
#include "Sdk/TerrimInterfaces.h"

class QPushButton;
class QTreeWidget;

class TShowErrorsForm : public TDllForm {
public:
    // `errorIDs`: the row's "Ошибочные ID", ids separated by ";".
    TShowErrorsForm(TComPtr<ITerrimApplication> application, const std::string& errorIDs,
                    QWidget* parent = DllFormsMainWidget());

    // "Выделить объект на карте": the selected row's object; a host failure
    // is shown to the user.
    void SelectOnMap();

    QTreeWidget* List() const { return FList; }
    QPushButton* SelectButton() const { return FSelect; }

private:
    TComPtr<ITerrimApplication> FApplication;
    QTreeWidget* FList;
    QPushButton* FSelect;
};
