/*
 * Puts message boxes on screen through a replaceable service. The current service sits in a
 * function-local unique_ptr, and when it is empty the built-in Qt one answers. Helper functions
 * map a button set to its results and Qt roles, a result to its caption, and an icon to a Qt icon;
 * the Qt box and ButtonTexts both build from these. The free functions fill a TMessageBox and pass
 * it to MessageService(). TScriptedMessages answers from a queue, and TMessageScript installs one
 * for a scope.
 */
#include "AddonLib/Ui/MessageService.h"

#include "AddonLib/Ui/DllForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <map>

namespace {

std::unique_ptr<IMessageService>& Current() {
    // Null means no replacement is in place.
    static std::unique_ptr<IMessageService> service;
    return service;
}

struct TButton {
    TMsgResult Result;
    QMessageBox::ButtonRole Role;
};

// The vector order is the order of the buttons on the box.
std::vector<TButton> ButtonsOf(TMsgButtons buttons) {
    switch (buttons) {
    case TMsgButtons::mbOk:
        return {{TMsgResult::mrOk, QMessageBox::AcceptRole}};
    case TMsgButtons::mbOkCancel:
        return {{TMsgResult::mrOk, QMessageBox::AcceptRole},
                {TMsgResult::mrCancel, QMessageBox::RejectRole}};
    case TMsgButtons::mbYesNo:
        return {{TMsgResult::mrYes, QMessageBox::YesRole}, {TMsgResult::mrNo, QMessageBox::NoRole}};
    case TMsgButtons::mbYesNoCancel:
        return {{TMsgResult::mrYes, QMessageBox::YesRole},
                {TMsgResult::mrNo, QMessageBox::NoRole},
                {TMsgResult::mrCancel, QMessageBox::RejectRole}};
    }
    // Reached only for a value outside the listed enumerators; the result is a box with no
    // buttons.
    return {};
}

std::string TextOf(TMsgResult result, bool latinOk) {
    switch (result) {
    case TMsgResult::mrOk:
        // The same word in Latin or Cyrillic letters.
        return latinOk ? "OK" : "ОК";
    case TMsgResult::mrCancel:
        return "Отмена";
    case TMsgResult::mrYes:
        return "Да";
    case TMsgResult::mrNo:
        return "Нет";
    }
    return "";
}

// What closing a box without a button means.
TMsgResult EscapeAnswer(TMsgButtons buttons) {
    const std::vector<TButton> all = ButtonsOf(buttons);
    // Cancel is preferred over No: YesNoCancel and OkCancel give Cancel, YesNo gives No, and Ok
    // falls through to Ok.
    for (const TMsgResult result : {TMsgResult::mrCancel, TMsgResult::mrNo})
        if (std::any_of(all.begin(), all.end(),
                        [&](const TButton& b) { return b.Result == result; }))
            return result;
    return TMsgResult::mrOk;
}

QMessageBox::Icon QtIcon(TMsgIcon icon) {
    switch (icon) {
    case TMsgIcon::miNone:
        return QMessageBox::NoIcon;
    case TMsgIcon::miInformation:
        return QMessageBox::Information;
    case TMsgIcon::miWarning:
        return QMessageBox::Warning;
    case TMsgIcon::miError:
        return QMessageBox::Critical;
    case TMsgIcon::miQuestion:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

class TQtMessages : public IMessageService {
public:
    TMsgResult Show(const TMessageBox& box) override {
        // The box sits over the active window, or over the add-ons' main widget when no window is
        // active.
        QWidget* parent =
            QApplication::activeWindow() ? QApplication::activeWindow() : DllFormsMainWidget();
        QMessageBox dialog(QtIcon(box.Icon), FromUtf8(box.Caption),
                           FromUtf8(NormalizeLineBreaks(box.Text)), QMessageBox::NoButton, parent);
        // Maps each added button back to its result, because the box reports only the button
        // pointer.
        std::map<QAbstractButton*, TMsgResult> results;
        for (const TButton& button : ButtonsOf(box.Buttons)) {
            QPushButton* added =
                dialog.addButton(FromUtf8(TextOf(button.Result, box.LatinOk)), button.Role);
            results[added] = button.Result;
            if (button.Result == box.Default) dialog.setDefaultButton(added);
            // The escape button is the one EscapeAnswer picks, so Escape and the close box give
            // the same answer.
            if (button.Result == EscapeAnswer(box.Buttons)) dialog.setEscapeButton(added);
        }
        dialog.exec();
        const auto found = results.find(dialog.clickedButton());
        // If the box was closed without one of the added buttons, clickedButton is not in the map
        // and the answer is EscapeAnswer's.
        return found != results.end() ? found->second : EscapeAnswer(box.Buttons);
    }
};

TMessageBox TitledBox(const std::string& text, TMsgIcon icon) {
    TMessageBox box;
    box.Caption = ToUtf8(ApplicationTitle());
    box.Text = text;
    box.Icon = icon;
    return box;
}

} // namespace

IMessageService& MessageService() {
    static TQtMessages qt;
    // The cast gives both branches of the conditional the same type.
    return Current() ? *Current() : static_cast<IMessageService&>(qt);
}

std::unique_ptr<IMessageService> SetMessageService(std::unique_ptr<IMessageService> service) {
    // The previous service goes back to the caller; passing null makes the Qt service current
    // again.
    std::swap(Current(), service);
    return service;
}

void ShowMessage(const std::string& text) {
    MessageService().Show(TitledBox(text, TMsgIcon::miNone));
}

void ShowError(const std::string& text) {
    MessageService().Show(TitledBox(text, TMsgIcon::miError));
}

void ShowException(const std::exception& error) {
    ShowError(error.what());
}

TMsgResult AskQuestion(const std::string& caption, const std::string& text, TMsgButtons buttons,
                       TMsgResult deflt, TMsgIcon icon) {
    TMessageBox box;
    box.Caption = caption;
    box.Text = text;
    box.Buttons = buttons;
    box.Default = deflt;
    box.Icon = icon;
    return MessageService().Show(box);
}

std::string NormalizeLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Example: "a\r\nb" gives "a\nb", while "\n\n" keeps two breaks, because the partner of '\n'
    // is '\r'; "\r\r\n" gives "\n\n".
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            out += c;
            continue;
        }
        out += '\n';
        const char pair = c == '\r' ? '\n' : '\r';
        if (i + 1 < text.size() && text[i + 1] == pair) ++i;
    }
    return out;
}

std::vector<std::string> ButtonTexts(TMsgButtons buttons, bool latinOk) {
    std::vector<std::string> texts;
    for (const TButton& button : ButtonsOf(buttons))
        texts.push_back(TextOf(button.Result, latinOk));
    return texts;
}

TMsgResult TScriptedMessages::Show(const TMessageBox& box) {
    // The default button is the answer unless a plan is waiting; Planned records which case
    // applied.
    TShown shown{box, box.Default, !FPlan.empty()};
    if (shown.Planned) {
        shown.Answer = FPlan.front();
        // Plans are used in the order they were queued, one per box.
        FPlan.pop_front();
    }
    FShown.push_back(shown);
    return shown.Answer;
}

int TScriptedMessages::Unplanned() const {
    return static_cast<int>(
        std::count_if(FShown.begin(), FShown.end(), [](const TShown& s) { return !s.Planned; }));
}

TMessageScript::TMessageScript() {
    auto script = std::make_unique<TScriptedMessages>();
    // The raw pointer is taken before ownership moves into the service slot; it stays valid while
    // that slot keeps the object.
    FScript = script.get();
    FPrevious = SetMessageService(std::move(script));
}

TMessageScript::~TMessageScript() {
    // Putting back the replaced service destroys the scripted one and its records, so a test reads
    // Shown() before the scope ends.
    SetMessageService(std::move(FPrevious));
}
