/*
 * The Qt dialog service, a swappable current service, the filter converter and the scripted test
 * service. DialogService() returns the installed service if there is one, and otherwise a static
 * Qt one. SetDialogService swaps a new service in and hands back the old one. TDialogScript uses
 * that swap to install a TScriptedDialogs for its own lifetime and to put the previous service
 * back when it ends. Qt dialogs are parented to the active window, or to the host's main widget
 * when no window is active.
 */
#include "AddonLib/Ui/DialogService.h"

#include "AddonLib/Ui/DllForm.h"
#include "AddonLib/Ui/FileDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

std::unique_ptr<IDialogService>& Current() {
    // Empty until SetDialogService installs a service.
    static std::unique_ptr<IDialogService> service;
    return service;
}

QWidget* DialogParent() {
    return QApplication::activeWindow() ? QApplication::activeWindow() : DllFormsMainWidget();
}

std::optional<std::string> Chosen(QFileDialog& dialog) {
    // Cancel, or acceptance with nothing selected, gives none; only the first selected file is
    // returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ToUtf8(dialog.selectedFiles().front());
}

void Prepare(QFileDialog& dialog, const TFileDialogRequest& request) {
    // Common settings come first so the request's values below win.
    PrepareFileDialog(dialog);
    dialog.setWindowTitle(FromUtf8(request.Caption));
    dialog.setNameFilter(FromUtf8(QtFileFilter(request.Filter)));
    dialog.setDefaultSuffix(FromUtf8(request.DefaultExt));
    // An empty initial path leaves Qt's default directory.
    if (!request.InitialPath.empty()) dialog.selectFile(FromUtf8(request.InitialPath));
}

class TQtDialogs : public IDialogService {
public:
    std::optional<std::string> OpenFile(const TFileDialogRequest& request) override {
        QFileDialog dialog(DialogParent());
        Prepare(dialog, request);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.FileMustExist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
        return Chosen(dialog);
    }

    std::optional<std::string> SaveFile(const TFileDialogRequest& request) override {
        QFileDialog dialog(DialogParent());
        Prepare(dialog, request);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the inverse of OverwritePrompt.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.OverwritePrompt);
        return Chosen(dialog);
    }

    std::optional<std::string> ChooseFolder(const std::string& caption,
                                            const std::string& initial) override {
        QFileDialog dialog(DialogParent(), FromUtf8(caption), FromUtf8(initial));
        PrepareFileDialog(dialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        return Chosen(dialog);
    }

    std::optional<std::string> InputBox(const TInputRequest& request) override {
        bool ok = false;
        const QString text = QInputDialog::getText(DialogParent(), FromUtf8(request.Caption),
                                                   FromUtf8(request.Prompt), QLineEdit::Normal,
                                                   FromUtf8(request.Value), &ok);
        // ok is false only on Cancel; an accepted empty line returns an empty string.
        if (!ok) return std::nullopt;
        return ToUtf8(text);
    }

    void SetClipboardText(const std::string& text) override {
        QApplication::clipboard()->setText(FromUtf8(text));
    }

    std::string ClipboardText() override { return ToUtf8(QApplication::clipboard()->text()); }

    bool OpenDocument(const std::string& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(FromUtf8(path)));
    }
};

} // namespace

IDialogService& DialogService() {
    static TQtDialogs qt;
    // Falls back to the Qt service whenever the slot is empty, including after a null has been
    // restored into it.
    return Current() ? *Current() : static_cast<IDialogService&>(qt);
}

std::unique_ptr<IDialogService> SetDialogService(std::unique_ptr<IDialogService> service) {
    // The returned pointer owns the service that was current before, possibly null.
    std::swap(Current(), service);
    return service;
}

std::string QtFileFilter(const std::string& filter) {
    if (filter.empty()) return "";
    const QStringList parts = FromUtf8(filter).split('|');
    // Strips a final parenthesised part without nested brackets, so "Text (*.txt)" keeps "Text".
    static const QRegularExpression trailingBracket(R"(\s*\([^()]*\)\s*$)");
    QStringList filters;
    // Names sit at even indexes and their masks at odd ones; a last name without masks gets "*".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString name = parts[i];
        name.remove(trailingBracket);
        QStringList masks =
            i + 1 < parts.size() ? parts[i + 1].split(';', Qt::SkipEmptyParts) : QStringList{"*"};
        for (QString& mask : masks)
            if ((mask = mask.trimmed()) == "*.*") mask = "*";
        filters << name.trimmed() + " (" + masks.join(' ') + ")";
    }
    return ToUtf8(filters.join(";;"));
}

std::optional<std::string> TScriptedDialogs::Answer(TDialogKind kind, std::string caption,
                                                    std::string text) {
    const bool planned = !FPlan.empty();
    // Requests are recorded whether or not an answer was planned; Planned marks which.
    FRequests.push_back({kind, std::move(caption), std::move(text), planned});
    if (!planned) return std::nullopt;
    // A planned none answers as Cancel but still counts as planned.
    std::optional<std::string> answer = std::move(FPlan.front());
    FPlan.pop_front();
    return answer;
}

std::optional<std::string> TScriptedDialogs::OpenFile(const TFileDialogRequest& request) {
    return Answer(TDialogKind::dkOpenFile, request.Caption, request.Filter);
}

std::optional<std::string> TScriptedDialogs::SaveFile(const TFileDialogRequest& request) {
    return Answer(TDialogKind::dkSaveFile, request.Caption, request.Filter);
}

std::optional<std::string> TScriptedDialogs::ChooseFolder(const std::string& caption,
                                                          const std::string& initial) {
    return Answer(TDialogKind::dkFolder, caption, initial);
}

std::optional<std::string> TScriptedDialogs::InputBox(const TInputRequest& request) {
    return Answer(TDialogKind::dkInput, request.Caption, request.Prompt);
}

bool TScriptedDialogs::OpenDocument(const std::string& path) {
    // Takes no plan entry, always reports success and counts as planned, so Unplanned ignores it.
    FRequests.push_back({TDialogKind::dkOpenDocument, "", path, true});
    return true;
}

int TScriptedDialogs::Unplanned() const {
    return static_cast<int>(std::count_if(FRequests.begin(), FRequests.end(),
                                          [](const TRequest& r) { return !r.Planned; }));
}

TDialogScript::TDialogScript() {
    auto script = std::make_unique<TScriptedDialogs>();
    // The raw pointer is taken before ownership moves into the service slot; it stays valid while
    // the script is installed.
    FScript = script.get();
    FPrevious = SetDialogService(std::move(script));
}

TDialogScript::~TDialogScript() {
    // The scripted service comes back from the swap and is destroyed here. Nested scripts must end
    // in reverse order, or a script that has already been destroyed would be put back.
    SetDialogService(std::move(FPrevious));
}
