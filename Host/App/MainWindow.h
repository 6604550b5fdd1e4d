#pragma once
// The desktop host's main window: one GIS database at a time, its map view,
// the panel of the project's maps and layers, the status bar, and the active
// add-ons in the menus and toolbars.
//
// Opening a database loads the active add-ons of the registry (as `terrim
// addons list` does) and initialises them with it; an add-on that fails is
// reported once and listed under Help > Add-ons with the reason. Closing the
// database (or the window) releases the view's editors, uninitialises the
// add-ons and only then closes the database. A command or notice that fails
// shows the host's error info; the window goes on working.

#include "Host/Model/AddonLoader.h"

#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <memory>

class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class TAddonMenus;
class TAttributeTable;
class THostMessages;
class TLayerPanel;
class TMapCanvas;
class TObjectInfoPanel;
struct TFieldSearch;

class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The application's title: the add-ons' message-box caption.
    static constexpr const char* kAppTitle = "Terrim";
    // Recent databases kept in the File menu.
    static constexpr int kRecentCount = 8;

    // `home` holds the registry of add-ons and the recent files.
    explicit TMainWindow(THostMessages& messages,
                         std::filesystem::path home = TerrimHome());
    ~TMainWindow() override;

    // A file's path, or a server database's connection text (IsServerLocation).
    // False (the error shown) when the database cannot be opened.
    bool OpenDatabase(const std::string& location);
    void CloseDatabase();

    // Null while no database is open.
    TMapCanvas* Canvas() const;
    TLayerPanel* Panel() const { return FPanel; }
    TObjectInfoPanel* InfoPanel() const { return FInfo; }
    // Shows an object in the info panel; 0 (a click that hit nothing) clears it.
    void ShowObjectInfo(TKey object);
    // Opens a layer's attribute table, which follows the map's selection;
    // null while no database is open. The tables close with the database.
    TAttributeTable* OpenAttributeTable(TKey layer);
    const std::shared_ptr<THostSession>& Session() const { return FSession; }
    const TAddonLoader* Loader() const { return FLoader.get(); }
    // What failed to load at the last opening, one line per add-on.
    const std::vector<std::string>& AddonProblems() const { return FProblems; }

    // File > Open...: asks for a database and opens it.
    void AskOpenDatabase();

    // Runs an add-on command as its menu item does.
    void RunCommand(const TLoadedAddon& addon, std::int32_t command);

signals:
    // An object was selected or unselected (one signal for each).
    void selectionChanged();
    // Objects were deleted, or an add-on's command may have changed them.
    void objectsChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    std::vector<QAction*> BuildTools(QMenu* menu);
    void BuildAddonCommands();
    void AskNewDatabase();
    void AskOpenServerDatabase();
    void RememberRecent(const std::string& location);
    void FillRecentMenu();
    void ShowAddons();
    void ShowHostError();
    void ShowError(const QString& message, const QString& source);
    void NotifyAddons(int advise, TKey object);
    void ShowScale();
    void UpdateCaption();
    void ShowWelcome();
    void LayerMenu(TKey layer, QPoint global);
    void ShowLayerProperties(TKey layer);
    void OfferToShowAdded(TKey last);
    void SaveView();
    void DeleteSelected();
    void FindObjects();
    void SelectFound(const TFieldSearch& search);
    void OpenActiveLayerTable();
    void ShowSelectionCount();
    // View > Refresh: the map, the layers' counts and the tables read afresh.
    void Refresh();
    void SaveViewImage();
    void ApplyTypedScale();
    void RestoreView();

    THostMessages& FMessages;
    std::filesystem::path FHome;
    // A hidden window whose title is the application's: the add-ons' desktop.
    std::unique_ptr<QWidget> FAppDesktop;
    std::shared_ptr<THostSession> FSession;
    TComPtr<IM2AddOnManager> FManager;
    std::unique_ptr<TAddonLoader> FLoader;
    std::unique_ptr<TAddonMenus> FAddonMenus;
    std::vector<std::string> FProblems;
    QPointer<TMapCanvas> FCanvas; // owned by the window as its central widget
    TLayerPanel* FPanel = nullptr;
    QMenu* FRecentMenu = nullptr;
    QAction* FHelpMenu = nullptr;
    QActionGroup* FTools = nullptr;
    QLabel* FCoordinates = nullptr;
    QLineEdit* FScale = nullptr;
    QLabel* FSelectionCount = nullptr;
    TObjectInfoPanel* FInfo = nullptr;
};
