#pragma once
// "Трассировка": the tracing pad. It gathers the zones of the selected
// objects into its graph, switches the map editor on and off, undoes trace
// points, chooses the style of the new object, creates it, and opens the
// settings. One pad per add-on, made by the first "Trace" command and kept
// (hidden when closed) until the add-on lets its windows go. A pad that goes
// takes its editor out of the map view first, so that no click reaches the
// graph it frees.

#include "AddonLib/Ui/DllForm.h"
#include "Addons/Trace/GullyEditor.h"
#include "Addons/Trace/TraceAddOn.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolBar;

class TTracePadForm : public TM2AddonForm, public TTracePadLink, public TGullyEditorOwner {
public:
    explicit TTracePadForm(TTraceAddOn& addOn, QWidget* parent = DllFormsMainWidget());
    ~TTracePadForm() override;

    // TTracePadLink: a selection change changes what may be done.
    void ObjectSelected(const TM2ID&) override { DoSetEnabled(); }
    void ObjectUnselected(const TM2ID&) override { DoSetEnabled(); }
    // TGullyEditorOwner
    void TraceChanged() override { DoSetEnabled(); }
    void EditorDestroyed() override;

    // The editor while the map view holds it; null before tracing was first
    // switched on and after the view let it go.
    TGullyEditor* Editor() const { return FEditor; }
    const TGConnectGraph& Graph() const { return *FGraph; }
    const std::vector<std::string>& ObjectList() const { return FListObject; }
    const TM2ID& NewObjectStyle() const { return FIdStyle; }
    const TM2ID& NewObjectLayer() const { return FIdLayer; }

    QToolBar* ToolBar = nullptr;
    QAction* AddSelectedObjectsToBZListAction = nullptr;
    QAction* RemoveObjectFromBZListAction = nullptr;
    QAction* UndoTracePointAction = nullptr;
    QAction* UndoAllTracePointsAction = nullptr;
    QAction* SelectNewObjectStyleAction = nullptr;
    QAction* CreateObjectAction = nullptr;
    QAction* SettingsAction = nullptr;
    QLabel* NewObjectStyleLabel = nullptr;
    QCheckBox* CheckBoxTraceOn = nullptr;
    QCheckBox* CheckBoxAlong = nullptr;
    QCheckBox* CheckBoxCloseBy = nullptr;
    QLineEdit* BufferZoneEdit = nullptr;

    // The states of the commands and of the tracing check box.
    void DoSetEnabled();

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAction* MakeAction(const char* name, const QString& caption, const QString& hint,
                        const QString& glyph, void (TTracePadForm::*run)());
    void BuildWindow();
    // Runs one command of the person; a failure is shown and ends it.
    void Run(void (TTracePadForm::*command)());
    void AddZones();
    void RemoveZones();
    void UndoPoint();
    void UndoAllPoints();
    void SelectStyle();
    void CreateObject();
    void OpenSettings();
    void TraceOnClicked();
    void ShowStyleCaption();
    void LoadParams();
    void SaveParams();

    TTraceAddOn& FAddOn;
    TComPtr<ITerrimApplication> FTerrim;
    std::unique_ptr<TGConnectGraph> FGraph;
    std::vector<std::string> FListObject;
    TGullyEditor* FEditor = nullptr; // the map view owns it
    TM2ID FIdStyle{};
    TM2ID FIdLayer{};
    bool FSaveTraceOn = false;
};

// The add-on's pad, made on first use, shown and brought to the front.
TTracePadForm& ShowTracePad(TTraceAddOn& addOn);
