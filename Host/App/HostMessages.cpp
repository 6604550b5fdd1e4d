/*
 * Answers the host's messages and file questions with modal Qt dialogs. `Show` returns true except
 * for a question not answered Yes. The file questions return the first chosen path, or empty on
 * cancel. The base `AskText` returns empty, so a service with nobody to ask behaves as if
 * cancelled.
 */
#include "Host/App/HostMessages.h"

#include "AddonLib/Ui/FileDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

bool TDialogMessages::Show(QWidget* parent, TMessageKind kind, const QString& caption,
                           const QString& text) {
    // Information breaks out to the shared tail below, as does any value outside the listed kinds.
    switch (kind) {
    case TMessageKind::mkQuestion:
        // Only Yes counts; No or closing the box gives false.
        return QMessageBox::question(parent, caption, text) == QMessageBox::Yes;
    case TMessageKind::mkError:
        QMessageBox::critical(parent, caption, text);
        return true;
    case TMessageKind::mkWarning:
        QMessageBox::warning(parent, caption, text);
        return true;
    case TMessageKind::mkInformation:
        break;
    }
    QMessageBox::information(parent, caption, text);
    return true;
}

QString TDialogMessages::AskOpenFile(QWidget* parent, const QString& caption,
                                     const QString& filter) {
    QFileDialog dialog(parent, caption, QString(), filter);
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Opening requires an existing file; the save dialog leaves the file mode unchanged.
    dialog.setFileMode(QFileDialog::ExistingFile);
    // `value(0)` is empty when no file was selected.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString TDialogMessages::AskSaveFile(QWidget* parent, const QString& caption,
                                     const QString& filter) {
    QFileDialog dialog(parent, caption, QString(), filter);
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString THostMessages::AskText(QWidget*, const QString&, const QString&) {
    return {};
}

QString TDialogMessages::AskText(QWidget* parent, const QString& caption, const QString& label) {
    // Trimming makes an entry of blanks empty, the same answer as a cancel.
    return QInputDialog::getText(parent, caption, label).trimmed();
}

QAction* TDialogMessages::PopUp(QMenu& menu, QPoint global) {
    // `exec` returns null when the menu is closed without a choice.
    return menu.exec(global);
}
