#pragma once
// What the window's tests share: the host's message service answering from a
// script (nothing waits for a person) and the one application object of a
// test program.

#include "Host/App/HostMessages.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>

#include <vector>

struct TBox {
    TMessageKind Kind;
    QString Caption;
    QString Text;
};

// Records every box and answers yes; a pop-up menu answers with `Choice`, a
// save dialog with `SavePath`, a line of text with `Text`, an open dialog with
// nothing.
class TScriptedMessages final : public THostMessages {
public:
    bool Show(QWidget*, TMessageKind kind, const QString& caption, const QString& text) override {
        Boxes.push_back({kind, caption, text});
        return true;
    }
    QString AskOpenFile(QWidget*, const QString&, const QString&) override { return {}; }
    QString AskSaveFile(QWidget*, const QString&, const QString&) override { return SavePath; }
    QString AskText(QWidget*, const QString&, const QString&) override { return Text; }
    QAction* PopUp(QMenu& menu, QPoint) override {
        Menu.clear();
        QAction* chosen = nullptr;
        for (QAction* action : menu.actions()) {
            Menu << (action->isSeparator() ? QString("-")
                                           : action->text() + (action->isEnabled() ? "" : "*"));
            if (action->text() == Choice) chosen = action;
        }
        return chosen;
    }

    // The texts of the boxes shown, in order.
    QStringList Texts() const {
        QStringList texts;
        for (const TBox& box : Boxes)
            texts << box.Text;
        return texts;
    }

    std::vector<TBox> Boxes;
    QStringList Menu; // the last pop-up: texts, "-" separators, "*" after disabled items
    QString Choice;
    QString SavePath;
    QString Text;
};

// The program's application object, made on first use; `name` is its argv[0].
inline QApplication& TestApplication(const char* name) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}
