#pragma once
// "Расчет Экспликации": the explication window. On the page "Схема" the user
// builds the scheme (scheme layers, each made of map layers or styles picked
// from the project, with optional buffer zones); "&Расчет" explicates the
// objects selected on the map with it; the page "Результаты" shows the rows
// as they come. Schemes are saved and opened as ".exs" tree text or ".exm"
// documents, results as ".EXR" files; a row leads to its object on the map
// and to the list of the objects that failed in it.
//
// The window only gathers choices and shows results: the computation, the
// files and the parameters are the engine's (Addons/Explicator). Every box
// and file dialog goes through the message and dialog services. The
// toolbar's new, open, save and copy act on the page in front. Closing the
// window hides it and asks nothing; it keeps its scheme and results until
// the add-on is uninitialised.

#include "AddonLib/Ui/DllForm.h"
#include "Addons/Explicator/ExplReport.h"
#include "Addons/Explicator/ExplScheme.h"
#include "Sdk/TerrimInterfaces.h"

#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TExplicatorAddOn;
class TExplProgressForm;
class TExplProjectTreeForm;

enum TExplPage { epScheme = 0, epResults = 1 };

class TExplicatorForm : public TM2AddonForm {
public:
    explicit TExplicatorForm(TExplicatorAddOn& addon, QWidget* parent = DllFormsMainWidget());
    ~TExplicatorForm() override;

    // The toolbar, as a person presses it; failures are shown to the user.
    void New();
    void Open();
    void Save();
    void Explicate();
    void CopyToClipboard();
    void EditParams();

    // The scheme's pop-up menu: PrepareSchemeMenu shows and enables its
    // items for the selected node, as the menu does when it opens.
    void PrepareSchemeMenu();
    void AddSchemeLayer();
    void AddMapLayerOrStyle();
    void RenameSchemeLayer();
    void DeleteSchemeNode();
    void EditBufferZone();

    // The report's pop-up menu.
    void PrepareReportMenu();
    void ShowWhere();
    void ShowErrors();

    TExplPage FrontPage() const;
    void ShowPage(TExplPage page);
    TExplScheme Scheme() const;
    bool SchemeChanged() const { return FSchemeChanged; }
    const std::string& SchemeFile() const { return FSchemeFile; }
    const TExplReport& Report() const { return FReport; }
    const std::string& ResultsFile() const { return FResultsFile; }

    QTabWidget* Pages() const { return FPages; }
    QTreeWidget* SchemeTree() const { return FSchemeTree; }
    QTreeWidget* ReportList() const { return FReportList; }
    QLabel* FileLabel() const { return FFileLabel; }
    QToolBar* ToolBar() const { return FToolBar; }
    QMenu* SchemeMenu() const { return FSchemeMenu; }
    QMenu* ReportMenu() const { return FReportMenu; }
    QAction* Action(const char* objectName) const;
    // Made on first use.
    TExplProgressForm& ProgressForm();
    TExplProjectTreeForm& Picker();

private:
    void MakeToolBar();
    QWidget* MakeSchemePage();
    QWidget* MakeReportPage();
    void MakeSchemeMenu();
    void MakeReportMenu();
    void PageChanged();
    void SetControlsEnabled(bool enabled);
    void Guarded(const std::function<void()>& action);

    bool AskToSaveScheme();
    bool AskToSaveResults();
    void NewScheme();
    void NewResults();
    void OpenScheme();
    void OpenResults();
    void SaveScheme();
    void SaveResults();

    void SetScheme(const TExplScheme& scheme);
    QTreeWidgetItem* AddSchemeLayerNode(const std::string& caption);
    void AddItemNode(QTreeWidgetItem* layer, const std::string& text);
    QTreeWidgetItem* SelectedNode() const;
    void SchemeEdited();

    void AppendReportRow(const TReportRow& row);
    void FillReportList();
    void ClearReport();
    int SelectedRow() const;
    void FollowSelection();

    TExplicatorAddOn& FExplAddon;
    TComPtr<ITerrimApplication> FApplication;
    TExplReport FReport;
    std::string FSchemeFile, FResultsFile;
    bool FSchemeChanged = false;
    bool FDestroying = false;

    QToolBar* FToolBar;
    QTabWidget* FPages;
    QTreeWidget* FSchemeTree;
    QTreeWidget* FReportList;
    QLabel* FPageLabel;
    QLabel* FFileLabel;
    QMenu* FSchemeMenu;
    QMenu* FReportMenu;
    QAction *FNew, *FOpen, *FSave, *FExplicate, *FCopy, *FParams;
    QAction *FAddSchemeLayer, *FAddMapLayer, *FRename, *FDelete, *FBuffer;
    QAction *FShowWhere, *FFollow, *FErrors;
    std::unique_ptr<TExplProgressForm> FProgress;
    std::unique_ptr<TExplProjectTreeForm> FPicker;
};
