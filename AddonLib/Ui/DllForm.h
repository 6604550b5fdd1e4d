#pragma once
// The bases of every add-on window. A TDllForm is a dialog owned by the host's
// main window (the QWidget the desktop host hands over through
// i_GetMainWindow; none when the add-on runs headless), so it stays above the
// host and goes with it. A TM2AddonForm also joins the window list of the
// add-on that is current when it is made, and leaves it when it is destroyed,
// whoever destroys it: the user (a window that frees itself on closing), its
// parent, or the add-on's Uninitialize, which frees the list newest first.

#include "AddonLib/M2AddonImp.h"

#include <QDialog>

#include <string>

class QLayout;
class QWidget;

// The host's main window as a widget; null when the add-on has none.
QWidget* DllFormsMainWidget();
// The title of the host application for the captions of the add-on's boxes:
// what Initialize read, else the caption of the host's window.
QString ApplicationTitle();
// Reads captions of the host's windows for Initialize (the window handles the
// desktop host gives are its widgets). Called once by every window library.
void InstallWidgetCaptionReader();

QString FromUtf8(const std::string& text);
std::string ToUtf8(const QString& text);

class TDllForm : public QDialog {
public:
    explicit TDllForm(QWidget* parent = DllFormsMainWidget());

protected:
    // The row of "ОК" (the default button, accept) and "Отмена" (reject) at
    // the bottom right of a modal dialog.
    QLayout* OkCancelRow();
};

class TM2AddonForm : public TDllForm, public TM2AddonFormLink {
public:
    explicit TM2AddonForm(QWidget* parent = DllFormsMainWidget());
    TM2CustomAddon* Addon() const { return FAddon; }
};
