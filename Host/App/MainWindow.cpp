/*
 * The application's main window opens one GIS database at a time as a shared session. It puts a
 * map canvas in the centre and wires the layer panel, the object info dock, the status bar fields,
 * the menus and the add-on commands to it. OpenDatabase builds the session, the add-on manager,
 * the canvas and the loader in that order. CloseDatabase saves the view into the store's user
 * preferences and then takes them down, canvas before session. While no session is open a welcome
 * label fills the centre, and most commands return early on a null FSession or FCanvas. Recent
 * locations live in desktop.ini in the home directory.
 */
#include "Host/App/MainWindow.h"

#include "Host/App/AddonMenus.h"
#include "Host/App/AttributeTable.h"
#include "Host/App/FindObjectsDialog.h"
#include "Host/App/HostMessages.h"
#include "Host/App/LayerPanel.h"
#include "Host/App/LayerProperties.h"
#include "Host/App/MapImage.h"
#include "Host/App/MapRenderer.h"
#include "Host/App/MapCanvas.h"
#include "Host/App/ObjectInfoPanel.h"
#include "Host/App/ToolIcons.h"
#include "Host/Model/AddOnManager.h"
#include "Host/Model/M2Lists.h"
#include "Host/Store/ObjectCursor.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

#include <cmath>
#include <limits>
#include <set>

namespace {

namespace fs = std::filesystem;

constexpr const char* kDatabaseFilter = "Базы ГИС (*.tgis);;Все файлы (*)";
constexpr const char* kRecentKey = "recent";

// Wide enough for "1:10000000".
constexpr int kScaleEditWidth = 110;
// An attribute table's first size.
constexpr QSize kTableWindowSize(720, 420);
// How long a passing word stays in the status bar.
constexpr int kStatusMessageMs = 5000;

// Where the window keeps, in the database's user profile, the view it was
// closed with: centre and map units per pixel, and the hidden layers' keys.
constexpr std::string_view kViewKey = "Desktop.View";
constexpr std::string_view kHiddenLayersKey = "Desktop.HiddenLayers";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Numbers as text: Qt writes and reads them in the C locale, so they read
// back exactly whatever the person's locale says of commas.
std::string Words(const QList<double>& numbers) {
    QStringList words;
    for (const double n : numbers)
        words << QString::number(n, 'g', std::numeric_limits<double>::max_digits10);
    return words.join(' ').toStdString();
}

// The numbers of a text Words wrote; none when a word is no number.
QList<double> Numbers(const std::optional<std::string>& text) {
    QList<double> numbers;
    // A missing preference gives an empty list. Runs of spaces are skipped. One bad word discards
    // the whole text, so "1 x 3" yields no numbers.
    for (const QString& word : Q(text.value_or("")).split(' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        numbers << word.toDouble(&ok);
        if (!ok) return {};
    }
    return numbers;
}

// What a database that did not open is, in the person's words; the store's
// own text follows where it says more. A server database is named by its
// connection text with no password in it.
QString WhyNotOpened(const std::string& location, const std::exception& e) {
    const bool server = IsServerLocation(location);
    const QString file =
        Q(server ? ShownLocation(location) : fs::path(location).filename().string());
    const auto* store = dynamic_cast<const EStoreError*>(&e);
    // Exceptions that are not EStoreError take the spOther path, which is the generic message with
    // the exception's text.
    switch (store ? store->Problem : TStoreProblem::spOther) {
    case TStoreProblem::spMissing:
        if (server)
            return QObject::tr("База на сервере «%1» недоступна: %2").arg(file, Q(e.what()));
        return QObject::tr("Файл «%1» не найден.").arg(file);
    case TStoreProblem::spNotOurs:
        if (server) return QObject::tr("«%1» — не база ГИС этой программы.").arg(file);
        return QObject::tr("Файл «%1» — не база ГИС этой программы.").arg(file);
    case TStoreProblem::spNewer:
        return QObject::tr("База «%1» записана более новой версией программы и не открывается.")
            .arg(file);
    case TStoreProblem::spDamaged:
        return QObject::tr("База «%1» повреждена (%2).").arg(file, Q(e.what()));
    case TStoreProblem::spOther:
        break;
    }
    return QObject::tr("База «%1» не открывается: %2").arg(file, Q(e.what()));
}

QSettings Settings(const fs::path& home) {
    // Each call makes a fresh QSettings on the same ini file, so a reader sees what RememberRecent
    // wrote earlier.
    return QSettings(QString::fromStdString((home / "desktop.ini").string()), QSettings::IniFormat);
}

} // namespace

TMainWindow::TMainWindow(THostMessages& messages, fs::path home)
    : FMessages(messages), FHome(std::move(home)), FAppDesktop(std::make_unique<QWidget>()) {
    FAppDesktop->setWindowTitle(kAppTitle);
    FPanel = new TLayerPanel(this);
    auto* dock = new QDockWidget(tr("Карты и слои"), this);
    dock->setObjectName("Layers");
    dock->setWidget(FPanel);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    FInfo = new TObjectInfoPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, FInfo);
    // Shown by the identify tool, or from the View menu.
    FInfo->hide();
    // No canvas exists until a database opens, so panel signals that arrive earlier do nothing.
    connect(FPanel, &TLayerPanel::visibilityChanged, this, [this] {
        if (FCanvas) FCanvas->Repaint(true);
    });
    connect(FPanel, &TLayerPanel::orderChanged, this, [this] {
        if (FCanvas) FCanvas->Repaint(true);
    });
    connect(FPanel, &TLayerPanel::menuRequested, this, &TMainWindow::LayerMenu);
    connect(FPanel, &TLayerPanel::failed, this, [this](const QString& message) {
        FMessages.Show(this, TMessageKind::mkError, kAppTitle, message);
    });
    FCoordinates = new QLabel(this);
    // The scale is typed as "1:2000" (or "2000") and Enter shows it.
    FScale = new QLineEdit(this);
    FScale->setMaximumWidth(kScaleEditWidth);
    connect(FScale, &QLineEdit::returnPressed, this, [this] { ApplyTypedScale(); });
    statusBar()->addPermanentWidget(FCoordinates);
    statusBar()->addPermanentWidget(FScale);
    FSelectionCount = new QLabel(this);
    connect(this, &TMainWindow::selectionChanged, this, [this] { ShowSelectionCount(); });
    // Index 0 places the selection count before the coordinates and the scale field.
    statusBar()->insertPermanentWidget(0, FSelectionCount);
    // This has to follow the creation of FInfo, because BuildMenus takes the dock's toggle action.
    BuildMenus();
    UpdateCaption();
    ShowWelcome();
}

void TMainWindow::LayerMenu(TKey layer, QPoint global) {
    if (!FCanvas) return;
    QMenu menu;
    QAction* show = menu.addAction(tr("Показать слой"));
    QAction* properties = menu.addAction(tr("Свойства…"));
    QAction* table = menu.addAction(tr("Таблица атрибутов"));
    // Any result other than the properties or table action, including no choice, falls through to
    // the show check and returns there unless show was picked.
    QAction* chosen = FMessages.PopUp(menu, global);
    if (chosen == properties) ShowLayerProperties(layer);
    if (chosen == table) OpenAttributeTable(layer);
    if (chosen != show) return;
    if (!FCanvas->ZoomToLayer(layer))
        FMessages.Show(this, TMessageKind::mkInformation, kAppTitle, tr("В слое нет объектов."));
}

// Read only, so the window goes on while it is open.
void TMainWindow::ShowLayerProperties(TKey layer) {
    try {
        // The dialog reads the store in its constructor, so a failure throws before anything is
        // shown. WA_DeleteOnClose frees the non-modal dialog when it closes.
        auto* dialog = new TLayerProperties(FSession->Store(), layer, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    } catch (const std::exception& e) {
        FMessages.Show(this, TMessageKind::mkError, kAppTitle,
                       tr("Свойства слоя не прочитаны: %1").arg(Q(e.what())));
    }
}

void TMainWindow::SaveView() {
    TGisStore& store = FSession->Store();
    const TMapViewState& view = FSession->View().Shown;
    const QList<double> hidden(FSession->HiddenLayers.begin(), FSession->HiddenLayers.end());
    try {
        // Three numbers in this order: centre X, centre Y, units per pixel, for example "5000.5
        // 7000 2.5". RestoreView reads them back in the same order.
        store.SetPreference(kprUser, kViewKey,
                            Words({view.Centre().X, view.Centre().Y, view.UnitsPerPixel()}));
        store.SetPreference(kprUser, kHiddenLayersKey, Words(hidden));
    } catch (const std::exception&) {
        // A file that cannot be written keeps no view; nothing else is lost.
    }
}

// The view the database was closed with, or all of the map.
void TMainWindow::RestoreView() {
    TGisStore& store = FSession->Store();
    // Only keys of layers that still exist in the project's maps are hidden again. A saved key for
    // a layer deleted since then is dropped.
    std::set<TKey> layers;
    for (const TKey map : store.ProjectMaps())
        for (const TKey layer : store.Layers(map))
            layers.insert(layer);
    for (const double layer : Numbers(store.Preference(kprUser, kHiddenLayersKey)))
        if (layers.contains(TKey(layer))) FSession->HiddenLayers.insert(TKey(layer));
    const QList<double> view = Numbers(store.Preference(kprUser, kViewKey));
    // Anything other than exactly three numbers with a finite centre and a positive
    // units-per-pixel falls back to showing the whole map. This covers a first open, damaged text,
    // or a zero scale.
    if (view.size() == 3 && std::isfinite(view[0]) && std::isfinite(view[1]) && view[2] > 0)
        FCanvas->ShowAt({view[0], view[1]}, view[2]);
    else
        FCanvas->FitAll();
}

// The selected objects go in one write, after a question: all of them or,
// when the store refuses, none.
void TMainWindow::DeleteSelected() {
    if (!FSession || FSession->View().Selection.empty()) return;
    // A copy, because UnselectAll clears the session's selection and the count is still needed for
    // the status message.
    const std::vector<TKey> chosen = FSession->View().Selection;
    if (!FMessages.Show(this, TMessageKind::mkQuestion, kAppTitle,
                        tr("Удалить выбранные объекты (%1)?").arg(chosen.size())))
        return;
    TGisStore& store = FSession->Store();
    try {
        // If the store throws, the message is shown and the selection, canvas and panel stay as
        // they were.
        store.RunAtomically([&] {
            for (const TKey object : chosen)
                store.DeleteObject(object);
        });
    } catch (const std::exception& e) {
        FMessages.Show(this, TMessageKind::mkError, kAppTitle,
                       tr("Объекты не удалены: %1").arg(Q(e.what())));
        return;
    }
    FSession->UnselectAll();
    FCanvas->Repaint(true);
    FPanel->Refresh(); // the layers' counts
    // Every open attribute table reloads on this signal, since OpenAttributeTable connected it.
    emit objectsChanged();
    statusBar()->showMessage(tr("Удалено объектов: %1").arg(chosen.size()), kStatusMessageMs);
}

void TMainWindow::ShowObjectInfo(TKey object) {
    FInfo->ShowObject(object);
    // A zero key is passed on to the panel but does not open the dock; only a real object shows
    // it.
    if (object != 0) FInfo->show();
}

TAttributeTable* TMainWindow::OpenAttributeTable(TKey layer) {
    if (!FSession) return nullptr;
    TAttributeTable* table = nullptr;
    try {
        // The table's constructor may throw; in that case no connections are made and the caller
        // gets null. Tables are children of this window, and CloseDatabase deletes them before the
        // session goes.
        table = new TAttributeTable(FSession, layer, this);
    } catch (const std::exception& e) {
        FMessages.Show(this, TMessageKind::mkError, kAppTitle,
                       tr("Таблица атрибутов не открыта: %1").arg(Q(e.what())));
        return nullptr;
    }
    connect(this, &TMainWindow::selectionChanged, table, &TAttributeTable::MapSelectionChanged);
    connect(this, &TMainWindow::objectsChanged, table, &TAttributeTable::Reload);
    table->resize(kTableWindowSize);
    table->show();
    return table;
}

// The project's active layer, else its first.
void TMainWindow::OpenActiveLayerTable() {
    if (!FSession) return;
    TGisStore& store = FSession->Store();
    TKey layer = store.Project().ActiveLayerKey;
    for (const TKey map : store.ProjectMaps())
        for (const TKey each : store.Layers(map))
            if (layer == 0) layer = each;
    if (layer != 0)
        OpenAttributeTable(layer);
    else
        FMessages.Show(this, TMessageKind::mkInformation, kAppTitle, tr("В проекте нет слоёв."));
}

void TMainWindow::FindObjects() {
    if (!FSession) return;
    auto* dialog =
        new TFindObjectsDialog(FSession->Store(), FSession->Store().Project().ActiveLayerKey, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() makes the dialog window-modal. Only an accepted dialog starts the search, with the
    // search it describes.
    connect(dialog, &QDialog::accepted, this, [this, dialog] { SelectFound(dialog->Search()); });
    dialog->open();
}

// The objects found become the selection, and the view shows them all.
void TMainWindow::SelectFound(const TFieldSearch& search) {
    TGisStore& store = FSession->Store();
    std::vector<TKey> found;
    try {
        // Searches one semantic table's column of the chosen layer for the value under the chosen
        // match mode.
        found = TTableRowsReader(store, search.Layer, search.Table)
                    .FindObjects(search.Column, search.Value, search.Match);
    } catch (const std::exception& e) {
        FMessages.Show(this, TMessageKind::mkError, kAppTitle,
                       tr("Поиск не выполнен: %1").arg(Q(e.what())));
        return;
    }
    statusBar()->showMessage(tr("Найдено объектов: %1").arg(found.size()), kStatusMessageMs);
    if (found.empty()) {
        FMessages.Show(this, TMessageKind::mkInformation, kAppTitle,
                       tr("Объекты со значением «%1» не найдены.").arg(Q(search.Value)));
        return;
    }
    FSession->UnselectAll();
    std::optional<TBounds> box;
    for (const TKey object : found) {
        FSession->Select(object);
        // Objects without bounds are still selected but do not widen the box. If none has bounds,
        // the view does not move.
        if (const std::optional<TBounds> bounds = store.ObjectBounds(object))
            box = Union(box, *bounds);
    }
    if (box && FCanvas) FCanvas->ZoomTo(*box);
    FSession->Repaint(false);
}

void TMainWindow::Refresh() {
    if (!FCanvas) return;
    FCanvas->Repaint(true);
    FPanel->Refresh();
    emit objectsChanged();
}

void TMainWindow::ShowSelectionCount() {
    if (FSession)
        FSelectionCount->setText(tr("Выбрано: %1").arg(FSession->View().Selection.size()));
}

// The view as the map draws it (as `terrim render` does), without the
// selection and the editors, into a PNG file.
void TMainWindow::SaveViewImage() {
    if (!FCanvas) return;
    QString path = FMessages.AskSaveFile(this, tr("Сохранить вид как изображение"),
                                         tr("Изображения PNG (*.png)"));
    if (path.isEmpty()) return;
    // ".png" is added only when there is no suffix: "map" becomes "map.png", "map.jpg" is left
    // alone.
    if (QFileInfo(path).suffix().isEmpty()) path += ".png";
    try {
        const QImage image =
            TMapRenderer(*FSession).Render(FSession->View().Shown, FSession->Store().ProjectMaps());
        SavePng(image, fs::path(path.toStdString()));
    } catch (const std::exception& e) {
        FMessages.Show(this, TMessageKind::mkError, kAppTitle,
                       tr("Изображение не сохранено: %1").arg(Q(e.what())));
        return;
    }
    statusBar()->showMessage(tr("Вид сохранён: %1").arg(path), kStatusMessageMs);
}

// With no database open the map's place says how to get one.
void TMainWindow::ShowWelcome() {
    auto* hint = new QLabel(tr("Откройте базу ГИС (Файл ▸ Открыть…, Ctrl+O)\n"
                               "или создайте новую (Файл ▸ Новая база…, Ctrl+N)."),
                            this);
    hint->setAlignment(Qt::AlignCenter);
    hint->setObjectName("Welcome");
    // Setting a central widget makes Qt delete the previous one. In OpenDatabase the same call
    // deletes this label when the canvas replaces it.
    setCentralWidget(hint);
}

TMainWindow::~TMainWindow() {
    // After closeEvent has already closed the database, this call returns at once because FSession
    // is null.
    CloseDatabase();
}

void TMainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&Файл"));
    file->addAction(tr("&Новая база..."), QKeySequence::New, this, [this] { AskNewDatabase(); });
    file->addAction(tr("&Открыть..."), QKeySequence::Open, this, [this] { AskOpenDatabase(); });
    file->addAction(tr("Открыть базу на &сервере..."), this, [this] { AskOpenServerDatabase(); });
    FRecentMenu = file->addMenu(tr("&Последние"));
    file->addAction(tr("Сохранить вид как &изображение..."), this, [this] { SaveViewImage(); });
    file->addAction(tr("&Закрыть"), this, [this] { CloseDatabase(); });
    file->addSeparator();
    file->addAction(tr("&Выход"), QKeySequence::Quit, this, [this] { close(); });
    // FRecentMenu has to exist before it is filled.
    FillRecentMenu();

    QMenu* edit = menuBar()->addMenu(tr("&Правка"));
    edit->addAction(tr("&Удалить выбранные объекты"), QKeySequence::Delete, this,
                    [this] { DeleteSelected(); });
    edit->addAction(tr("&Найти объекты..."), QKeySequence::Find, this, [this] { FindObjects(); });
    edit->addAction(tr("&Таблица атрибутов"), this, [this] { OpenActiveLayerTable(); });

    QMenu* view = menuBar()->addMenu(tr("&Вид"));
    auto* toolbar = addToolBar(tr("Вид"));
    toolbar->setObjectName("Вид");
    QAction* fit = view->addAction(tr("Показать &всё"), this, [this] {
        if (FCanvas) FCanvas->FitAll();
    });
    QAction* in = view->addAction(tr("&Увеличить"), QKeySequence::ZoomIn, this, [this] {
        // Zooms by a factor of 2 (in) or 0.5 (out) about the canvas's centre.
        if (FCanvas) FCanvas->ZoomAbout(2, FCanvas->rect().center());
    });
    QAction* out = view->addAction(tr("У&меньшить"), QKeySequence::ZoomOut, this, [this] {
        if (FCanvas) FCanvas->ZoomAbout(0.5, FCanvas->rect().center());
    });
    view->addSeparator();
    const std::vector<QAction*> tools = BuildTools(view);
    view->addSeparator();
    // The dock's own toggle action, so the menu check follows the panel when it is shown by the
    // identify tool or closed by hand.
    QAction* infoPanel = FInfo->toggleViewAction();
    infoPanel->setText(tr("Панель сведений об объекте"));
    view->addAction(infoPanel);
    // What other sessions of a shared database committed comes in at a redraw.
    view->addAction(tr("&Обновить"), QKeySequence::Refresh, this, [this] { Refresh(); });
    QAction* back = view->addAction(tr("&Предыдущий вид"), QKeySequence::Back, this, [this] {
        if (FCanvas) FCanvas->GoBack();
    });
    QAction* forward = view->addAction(tr("&Следующий вид"), QKeySequence::Forward, this, [this] {
        if (FCanvas) FCanvas->GoForward();
    });
    toolbar->addActions({fit, in, out, back, forward});
    auto* toolsBar = addToolBar(tr("Инструменты"));
    toolsBar->setObjectName("Инструменты");
    toolsBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (QAction* tool : tools)
        toolsBar->addAction(tool);

    QMenu* help = menuBar()->addMenu(tr("&Справка"));
    help->addAction(tr("&Расширения..."), this, [this] { ShowAddons(); });
    // Kept for BuildAddonCommands, which hands it to TAddonMenus.
    FHelpMenu = help->menuAction();
}

// The tools of the left mouse button, one checked at a time.
std::vector<QAction*> TMainWindow::BuildTools(QMenu* menu) {
    using T = TMapCanvas::TTool;
    // The order here sets the order of the menu and of the toolbar. Each tool's enum value is
    // stored in its action's data and cast back to TTool when triggered.
    const std::pair<T, QString> tools[] = {
        {T::tlSelect, tr("В&ыбор объектов")},
        {T::tlPan, tr("&Сдвиг карты")},
        {T::tlZoomRect, tr("Увеличить &рамкой")},
        {T::tlIdentify, tr("&Сведения об объекте")},
        {T::tlMeasureLength, tr("Измерить &расстояние")},
        {T::tlMeasureArea, tr("Измерить п&лощадь")},
    };
    // An action group is exclusive by default, which keeps one tool checked. tlSelect starts
    // checked.
    FTools = new QActionGroup(this);
    std::vector<QAction*> actions;
    for (const auto& [tool, text] : tools) {
        QAction* action = menu->addAction(ToolIcon(tool, palette().color(QPalette::WindowText)), text);
        action->setCheckable(true);
        action->setData(int(tool));
        action->setChecked(tool == T::tlSelect);
        FTools->addAction(action);
        actions.push_back(action);
    }
    connect(FTools, &QActionGroup::triggered, this, [this](QAction* action) {
        if (FCanvas) FCanvas->SetTool(T(action->data().toInt()));
    });
    return actions;
}

// The open database stays until the new one has opened.
bool TMainWindow::OpenDatabase(const std::string& location) {
    std::unique_ptr<TGisStore> store;
    // What the store says about how it opened the file (an index rebuilt, a
    // journal it could not have) goes to the person, not to a hidden stderr.
    std::vector<std::string> notices;
    // The sink collects the store's notices only during Open. It is reset to null on both paths,
    // before the captured vector goes out of scope.
    TGisStore::SetNoticeSink([&](const std::string& text) { notices.push_back(text); });
    try {
        store = TGisStore::Open(location);
    } catch (const std::exception& e) {
        TGisStore::SetNoticeSink(nullptr);
        FMessages.Show(this, TMessageKind::mkError, kAppTitle, WhyNotOpened(location, e));
        return false;
    }
    TGisStore::SetNoticeSink(nullptr);
    // The old database closes only after the new one has opened, so a failed open leaves it in
    // place.
    CloseDatabase();
    for (const std::string& notice : notices)
        FMessages.Show(this, TMessageKind::mkWarning, kAppTitle, Q(notice));
    FSession = std::make_shared<THostSession>(std::move(store));
    // The session receives the window's and the desktop's QWidget pointers as opaque handles.
    FSession->MainWindow = reinterpret_cast<TM2WindowHandle>(static_cast<QWidget*>(this));
    FSession->AppDesktop = reinterpret_cast<TM2WindowHandle>(FAppDesktop.get());
    FManager = CreateAddOnManager(FSession);
    FCanvas = new TMapCanvas(FSession, FMessages, this);
    // The new canvas starts with whatever tool is checked, so the choice carries over from the
    // previous database.
    FCanvas->SetTool(TMapCanvas::TTool(FTools->checkedAction()->data().toInt()));
    setCentralWidget(FCanvas);
    connect(FCanvas, &TMapCanvas::cursorMoved, this, [this](double x, double y) {
        FCoordinates->setText(QString("X %1  Y %2").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2));
    });
    connect(FCanvas, &TMapCanvas::cursorLeft, FCoordinates, &QLabel::clear);
    connect(FCanvas, &TMapCanvas::viewChanged, this, [this] { ShowScale(); });
    connect(FCanvas, &TMapCanvas::failed, this, &TMainWindow::ShowError);
    connect(FCanvas, &TMapCanvas::measured, this, [this](const QString& text) {
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text);
    });
    connect(FCanvas, &TMapCanvas::objectIdentified, this, &TMainWindow::ShowObjectInfo);
    // Needs FCanvas to be in place. It also fills HiddenLayers before the panel and the info dock
    // receive the session.
    RestoreView();
    FPanel->SetSession(FSession);
    FInfo->SetSession(FSession);

    FLoader = std::make_unique<TAddonLoader>(FSession, FManager, FHome);
    FLoader->LoadAll();
    // Set after LoadAll, because NotifyAddons walks FLoader's add-ons. Each selection change
    // reaches the add-ons first and then the status count and the attribute tables.
    FSession->SelectionListener = [this](int advise, TKey object) {
        NotifyAddons(advise, object);
        emit selectionChanged();
    };
    // Kept so the Help ▸ Add-ons list can report them later.
    FProblems = FLoader->Problems();
    if (!FProblems.empty()) {
        QStringList lines;
        for (const std::string& problem : FProblems)
            lines << Q(problem);
        FMessages.Show(this, TMessageKind::mkWarning, kAppTitle,
                       tr("Не загрузились расширения:\n%1").arg(lines.join('\n')));
    }
    // Commands come from the add-ons just loaded, so the menus are built after LoadAll.
    BuildAddonCommands();
    RememberRecent(location);
    UpdateCaption();
    ShowScale();
    ShowSelectionCount();
    return true;
}

TMapCanvas* TMainWindow::Canvas() const {
    return FCanvas;
}

void TMainWindow::CloseDatabase() {
    if (!FSession) return;
    // Cleared first, so nothing that follows can notify add-ons that are about to be unloaded.
    FSession->SelectionListener = nullptr;
    SaveView();
    if (FCanvas) FCanvas->ReleaseEditors();
    // The add-on menus go before the loader, because their commands hold raw pointers to loaded
    // add-ons.
    FAddonMenus.reset();
    FLoader.reset(); // uninitialises and unloads the add-ons
    FPanel->SetSession(nullptr);
    FInfo->SetSession(nullptr);
    // The tables read the store through the session.
    qDeleteAll(findChildren<TAttributeTable*>());
    // The window hands the canvas back, and it goes before the session it draws.
    std::unique_ptr<QWidget>(takeCentralWidget()).reset();
    ShowWelcome();
    // The add-on manager is released before the session it was created with.
    FManager.Reset();
    FSession.reset();
    FCoordinates->clear();
    FScale->clear();
    FSelectionCount->clear();
    UpdateCaption();
}

void TMainWindow::BuildAddonCommands() {
    FAddonMenus = std::make_unique<TAddonMenus>(*this, FHelpMenu);
    for (const std::unique_ptr<TLoadedAddon>& addon : FLoader->Addons())
        for (const TM2MacroAttrs& command : addon->Commands) {
            const auto bitmap = addon->Bitmaps.find(command.Bitmap);
            const QIcon icon =
                bitmap == addon->Bitmaps.end() ? QIcon() : BitmapIcon(bitmap->second);
            const TLoadedAddon* owner = addon.get();
            const std::int32_t number = command.Command;
            FAddonMenus->Add(command, icon, [this, owner, number] { RunCommand(*owner, number); });
        }
}

void TMainWindow::RunCommand(const TLoadedAddon& addon, std::int32_t command) {
    // Clears any earlier error so that a failure shows this command's own message and source.
    FSession->SetError("", "");
    // The newest key before the command runs, so OfferToShowAdded can find only what the command
    // added.
    const TKey last = FSession->Store().LastObject();
    if (FAILED(addon.AddOn->i_ExecuteMacro(command, 0))) ShowHostError();
    // The command may have added, changed or deleted objects, or maps.
    if (FCanvas) FCanvas->Repaint(true);
    FPanel->Refresh();
    emit objectsChanged();
    OfferToShowAdded(last);
}

// What an import brought in may lie anywhere: the person is asked whether
// to see it.
void TMainWindow::OfferToShowAdded(TKey last) {
    if (!FCanvas) return;
    const TAddedObjects added = FSession->Store().ObjectsAddedAfter(last);
    // With no extent (nothing added that has bounds) there is no question.
    if (!added.Extent) return;
    if (FMessages.Show(this, TMessageKind::mkQuestion, kAppTitle,
                       tr("Добавлено объектов: %1. Показать их на карте?").arg(added.Count)))
        FCanvas->ZoomTo(*added.Extent);
}

void TMainWindow::NotifyAddons(int advise, TKey object) {
    // One parameter list holding the object's formatted id is shared by every add-on in the loop.
    const TComPtr<IM2ParamsList> params(MakeComObject<TParamsList>(
        FSession,
        std::map<std::int32_t, std::string>{{kparObjectID, FormatId(TIdKind::ikObject, object)}}));
    for (const std::unique_ptr<TLoadedAddon>& addon : FLoader->Addons()) {
        FSession->SetError("", "");
        if (FAILED(addon->AddOn->i_Notify(advise, params.Get()))) ShowHostError();
    }
    if (FCanvas) FCanvas->update();
}

void TMainWindow::ShowHostError() {
    ShowError(Q(FSession->ErrorMessage()), Q(FSession->ErrorSource()));
}

void TMainWindow::ShowError(const QString& message, const QString& source) {
    // An empty message becomes a generic one. A source, when given, follows after a blank line.
    const QString text = message.isEmpty() ? tr("Неизвестная ошибка") : message;
    FMessages.Show(this, TMessageKind::mkError, kAppTitle,
                   source.isEmpty() ? text : tr("%1\n\nИсточник: %2").arg(text, source));
}

void TMainWindow::ShowAddons() {
    QStringList lines;
    if (FLoader)
        for (const std::unique_ptr<TLoadedAddon>& addon : FLoader->Addons())
            lines << tr("%1 — %2").arg(Q(addon->Attrs.Name.Get()), Q(addon->Attrs.Hint.Get()));
    if (lines.isEmpty()) lines << tr("Расширения не загружены.");
    if (!FProblems.empty()) {
        lines << QString() << tr("Не загрузились:");
        for (const std::string& problem : FProblems)
            lines << Q(problem);
    }
    FMessages.Show(this, TMessageKind::mkInformation, tr("Расширения"), lines.join('\n'));
}

void TMainWindow::ApplyTypedScale() {
    QString text = FScale->text().trimmed();
    if (text.startsWith("1:")) text = text.mid(2);
    bool ok = false;
    const double denominator = text.toDouble(&ok);
    // "1:2000" and "2000" both set 2000. Text that is no number, or a denominator below 1 such as
    // 0.5, is ignored.
    if (FCanvas && ok && denominator >= 1) FCanvas->SetScale(denominator);
    // Always rewrites the field from the current view, so rejected input is replaced with the
    // scale in force.
    ShowScale();
}

void TMainWindow::ShowScale() {
    if (!FSession) return;
    // Rounded to a whole denominator: 2499.6 shows as "1:2500".
    FScale->setText(QString("1:%1").arg(std::llround(FSession->View().Shown.ScaleDenominator())));
}

void TMainWindow::UpdateCaption() {
    setWindowTitle(FSession ? QString("%1 — %2").arg(kAppTitle, Q(DatabaseTitle(FSession->Store())))
                            : QString(kAppTitle));
}

void TMainWindow::AskNewDatabase() {
    const QString path = FMessages.AskSaveFile(this, tr("Новая база"), kDatabaseFilter);
    if (path.isEmpty()) return;
    try {
        // Only a database that was created is opened. A failed create shows the store's own text.
        TGisStore::Create(path.toStdString());
    } catch (const std::exception& e) {
        FMessages.Show(this, TMessageKind::mkError, kAppTitle, Q(e.what()));
        return;
    }
    OpenDatabase(path.toStdString());
}

void TMainWindow::AskOpenDatabase() {
    const QString path = FMessages.AskOpenFile(this, tr("Открыть базу"), kDatabaseFilter);
    if (!path.isEmpty()) OpenDatabase(path.toStdString());
}

// The connection text as `terrim` takes it. A text that names no server is
// not shown back: it may hold a mistyped password.
void TMainWindow::AskOpenServerDatabase() {
    const QString text = FMessages.AskText(
        this, tr("База на сервере"),
        tr("Подключение (postgresql://пользователь@сервер/база или service=имя):"));
    if (text.isEmpty()) return;
    // Text that is not a server location is rejected without being shown back.
    if (!IsServerLocation(text.toStdString())) {
        FMessages.Show(this, TMessageKind::mkError, kAppTitle,
                       tr("Подключение к серверу начинается с postgresql:// или service=."));
        return;
    }
    OpenDatabase(text.toStdString());
}

// A file by its full path, a server database by its connection text; one
// with a password written into it is not kept, as the settings are plain text.
void TMainWindow::RememberRecent(const std::string& location) {
    // ShownLocation differs from the location only when it removed something, so such locations
    // are never stored.
    if (ShownLocation(location) != location) return;
    const QString entry =
        Q(IsServerLocation(location) ? location : fs::absolute(location).string());
    QSettings settings = Settings(FHome);
    QStringList recent = settings.value(kRecentKey).toStringList();
    recent.removeAll(entry);
    recent.prepend(entry);
    while (recent.size() > kRecentCount)
        recent.removeLast();
    settings.setValue(kRecentKey, recent);
    FillRecentMenu();
}

void TMainWindow::FillRecentMenu() {
    FRecentMenu->clear();
    const QStringList recent = Settings(FHome).value(kRecentKey).toStringList();
    for (const QString& path : recent)
        FRecentMenu->addAction(path, this, [this, path] { OpenDatabase(path.toStdString()); });
    FRecentMenu->setEnabled(!recent.isEmpty());
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    // Closing here saves the view and unloads add-ons while the window and its children still
    // exist.
    CloseDatabase();
    event->accept();
}
