/*
 * Puts add-on commands into the main window's menu bar and toolbars as QActions, making menus and
 * toolbars on demand and recording everything it makes so that the destructor can remove it. Add
 * sets up the action, then MenuFor walks the command's menu levels, reusing any menu whose text
 * matches once "&" is removed. ToolbarFor and PutOnToolbar then place the action on its named
 * toolbar. FGroupEnds remembers each group's last action, so a group's commands stay together.
 * ShortcutOf and BitmapIcon turn a command's VCL shortcut and BMP bytes into Qt values.
 */
#include "Host/App/AddonMenus.h"

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>

#include <algorithm>

namespace {

// VCL shortcut modifier bits.
constexpr std::int32_t kscShift = 0x2000;
constexpr std::int32_t kscCtrl = 0x4000;
constexpr std::int32_t kscAlt = 0x8000;
constexpr std::int32_t kscKeyMask = 0xFF;

// The submenu of `actions` whose text matches `key`; null when none.
QMenu* FindMenu(const QList<QAction*>& actions, const QString& key) {
    // Only actions that carry a submenu count, and the first match wins.
    for (QAction* action : actions)
        if (action->menu() && MenuKey(action->text()) == key) return action->menu();
    return nullptr;
}

// The hint when there is one, else the name; it serves as the fallback item text and as the
// tooltip.
QString Text(const TM2MacroAttrs& command) {
    const std::string hint = command.Hint.Get();
    return QString::fromStdString(hint.empty() ? command.Name.Get() : hint);
}

} // namespace

QString MenuKey(const QString& text) {
    // The QString copy is what remove changes in place, so the caller's text is left as it is.
    return QString(text).remove('&');
}

QKeySequence ShortcutOf(std::int32_t shortcut) {
    // Example: 0x4053 gives vk 0x53, which is 'S' in the letter range; 0x4000 adds CTRL, so the
    // result is Ctrl+S. Digits and capital letters share their codes with Qt's keys.
    const int vk = shortcut & kscKeyMask;
    int key = 0;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        key = vk;
    else if (vk >= kvkF1 && vk < kvkF1 + 24)
        key = Qt::Key_F1 + (vk - kvkF1);
    else if (vk == kvkDelete)
        key = Qt::Key_Delete;
    else if (vk == kvkInsert)
        key = Qt::Key_Insert;
    // Any other key, 0 included, gives an empty sequence, and its modifiers are dropped with it.
    if (key == 0) return {};
    int modifiers = 0;
    if (shortcut & kscShift) modifiers |= Qt::SHIFT;
    if (shortcut & kscCtrl) modifiers |= Qt::CTRL;
    if (shortcut & kscAlt) modifiers |= Qt::ALT;
    return QKeySequence(key | modifiers);
}

QIcon BitmapIcon(const std::vector<std::uint8_t>& bmp) {
    // Bytes that do not decode as BMP give a null image, and so an empty icon.
    const QImage image = QImage::fromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

TAddonMenus::TAddonMenus(QMainWindow& window, QAction* before)
    : FWindow(window), FBefore(before) {}

TAddonMenus::~TAddonMenus() {
    // Deleting an action takes it off every menu and toolbar that shows it.
    for (QAction* action : FActions)
        delete action;
    // MenuFor records each parent before its submenus, so going in reverse deletes each submenu
    // before the menu that owns it. Otherwise a parent would delete its child, and this loop would
    // then delete that child a second time.
    for (auto menu = FMenus.rbegin(); menu != FMenus.rend(); ++menu)
        delete *menu;
    for (QToolBar* toolbar : FToolbars)
        delete toolbar;
}

QAction* TAddonMenus::Add(const TM2MacroAttrs& command, const QIcon& icon,
                          std::function<void()> run) {
    const QString path = QString::fromStdString(command.MenuPath.Get());
    // Example: "Сервис\Расчёты\Площадь" gives the menus Сервис and Расчёты, and the item text
    // Площадь. Empty pieces from doubled or leading "\" are skipped.
    QStringList levels = path.split('\\', Qt::SkipEmptyParts);
    auto* action = new QAction(icon, levels.isEmpty() ? Text(command) : levels.takeLast(), &FWindow);
    FActions.push_back(action);
    action->setToolTip(Text(command));
    action->setStatusTip(Text(command));
    action->setShortcut(ShortcutOf(command.MenuShortCut));
    // The action is the connection's context, so the callback goes when the action is deleted.
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
    if (!path.isEmpty()) {
        // A path with a single element leaves no levels. MenuFor then returns null, and the action
        // sits directly in the menu bar.
        if (QMenu* menu = MenuFor(levels))
            menu->addAction(action);
        else
            FWindow.menuBar()->insertAction(FBefore, action);
    }
    const QString toolbar = QString::fromStdString(command.ToolbarName.Get());
    if (!toolbar.isEmpty())
        PutOnToolbar(*ToolbarFor(toolbar), QString::fromStdString(command.ToolbarGroup.Get()),
                     action);
    return action;
}

QMenu* TAddonMenus::MenuFor(const QStringList& path) {
    // An empty path returns null. A missing top-level menu is inserted before FBefore, or appended
    // when FBefore is null.
    QMenu* menu = nullptr;
    for (const QString& level : path) {
        const QList<QAction*> actions = menu ? menu->actions() : FWindow.menuBar()->actions();
        QMenu* found = FindMenu(actions, MenuKey(level));
        if (!found) {
            found = new QMenu(level, menu ? static_cast<QWidget*>(menu) : FWindow.menuBar());
            FMenus.push_back(found);
            if (menu)
                menu->addMenu(found);
            else
                FWindow.menuBar()->insertMenu(FBefore, found);
        }
        menu = found;
    }
    return menu;
}

QToolBar* TAddonMenus::ToolbarFor(const QString& name) {
    // Every toolbar of the window is searched, the host's own included. Only toolbars made here
    // are recorded for deletion.
    for (QToolBar* toolbar : FWindow.findChildren<QToolBar*>())
        if (toolbar->objectName() == name) return toolbar;
    auto* toolbar = new QToolBar(name, &FWindow);
    toolbar->setObjectName(name);
    FWindow.addToolBar(toolbar);
    FToolbars.push_back(toolbar);
    return toolbar;
}

void TAddonMenus::PutOnToolbar(QToolBar& toolbar, const QString& group, QAction* action) {
    // operator[] adds a null entry for a new toolbar and group pair. Because end is a reference,
    // the assignment below records the group's new last action.
    QAction*& end = FGroupEnds[{&toolbar, group}];
    if (end) {
        const QList<QAction*> actions = toolbar.actions();
        const qsizetype at = actions.indexOf(end);
        // Example: with [A1, separator, B1] and group A ending at A1, the action goes before the
        // separator, giving [A1, A2, separator, B1]. A null position appends it at the end.
        toolbar.insertAction(at + 1 < actions.size() ? actions[at + 1] : nullptr, action);
    } else {
        // Only a group after the first one gets a separator in front. The separator is kept in
        // FActions so that the destructor deletes it.
        if (!toolbar.actions().isEmpty()) FActions.push_back(toolbar.addSeparator());
        toolbar.addAction(action);
    }
    end = action;
}
