#pragma once
// The add-ons' commands in the main window's menu bar and toolbars.
//
// A command's menu path is split at "\": every element but the last names a
// menu, the last is the item's text. Menus are merged by their text with "&"
// removed ("С&ервис", "&Сервис" and "Сервис" are one menu); the first
// spelling seen, the host's own menus included, keeps its accelerator. A
// command with a toolbar name also appears on the toolbar of that name,
// after the commands of its group (a new group starts after a separator),
// with its picture; its hint is the tooltip and status tip. A command with
// an empty menu path is only on its toolbar. Everything added goes again when
// this object is destroyed.

#include "Sdk/M2Constants.h"
#include "Sdk/M2Records.h"

#include <QIcon>
#include <QKeySequence>
#include <QString>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

// A menu text as menus are matched: without "&".
QString MenuKey(const QString& text);
// A command's shortcut (a VCL shortcut: the virtual key in the low byte,
// 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt) as Qt's; empty for 0 or a key this
// host does not know.
QKeySequence ShortcutOf(std::int32_t shortcut);
// The picture of BMP file bytes; an empty icon when they are not one.
QIcon BitmapIcon(const std::vector<std::uint8_t>& bmp);

class TAddonMenus {
public:
    // Menus that do not exist yet go into the menu bar before `before` (the
    // host's Help menu), or at its end when that is null.
    TAddonMenus(QMainWindow& window, QAction* before);
    ~TAddonMenus();
    TAddonMenus(const TAddonMenus&) = delete;
    TAddonMenus& operator=(const TAddonMenus&) = delete;

    // The command's action; `run` is called when it is chosen.
    QAction* Add(const TM2MacroAttrs& command, const QIcon& icon, std::function<void()> run);

private:
    QMenu* MenuFor(const QStringList& path);
    QToolBar* ToolbarFor(const QString& name);
    void PutOnToolbar(QToolBar& toolbar, const QString& group, QAction* action);

    QMainWindow& FWindow;
    QAction* FBefore;
    std::vector<QAction*> FActions;       // the commands' own actions and separators
    std::vector<QMenu*> FMenus;           // menus made here, children before parents
    std::vector<QToolBar*> FToolbars;     // toolbars made here
    std::map<std::pair<QToolBar*, QString>, QAction*> FGroupEnds; // the last action of a group
};
