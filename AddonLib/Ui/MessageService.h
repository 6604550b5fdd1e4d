#pragma once
// The one way the add-ons' windows put a message box in front of the user.
// Every box goes through the current IMessageService: on the desktop the Qt
// one, in tests a TScriptedMessages that records each box and gives the
// answer the test planned, so that no question ever waits for a person.
//
// Captions: plain messages and errors carry the application's title;
// questions carry their own. Buttons read "Да", "Нет", "Отмена", "ОК" (a
// window that writes "OK" in Latin letters asks for it). "\r\n" and "\n\r"
// in a text are one line break.

#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

enum class TMsgButtons { mbOk, mbOkCancel, mbYesNo, mbYesNoCancel };
enum class TMsgResult { mrOk, mrCancel, mrYes, mrNo };
enum class TMsgIcon { miNone, miInformation, miWarning, miError, miQuestion };

struct TMessageBox {
    std::string Caption;
    std::string Text;
    TMsgButtons Buttons = TMsgButtons::mbOk;
    TMsgResult Default = TMsgResult::mrOk;
    TMsgIcon Icon = TMsgIcon::miNone;
    bool LatinOk = false; // the OK button reads "OK", not "ОК"
};

class IMessageService {
public:
    virtual ~IMessageService() = default;
    // Shows the box modally and returns the button pressed; closing the box
    // otherwise answers Cancel where there is one, else No, else OK.
    virtual TMsgResult Show(const TMessageBox& box) = 0;
};

// The service in use (the Qt one unless replaced).
IMessageService& MessageService();
// Puts `service` in place and returns the one it replaces (null: the Qt one).
std::unique_ptr<IMessageService> SetMessageService(std::unique_ptr<IMessageService> service);

// A plain message or an error under the application's title.
void ShowMessage(const std::string& text);
void ShowError(const std::string& text);
// The error box of a failure: its message under the application's title.
void ShowException(const std::exception& error);
TMsgResult AskQuestion(const std::string& caption, const std::string& text, TMsgButtons buttons,
                       TMsgResult deflt, TMsgIcon icon = TMsgIcon::miQuestion);

// "\r\n" and "\n\r" become one "\n"; a lone "\r" becomes "\n" too.
std::string NormalizeLineBreaks(const std::string& text);
// The texts of a box's buttons in their order on the box.
std::vector<std::string> ButtonTexts(TMsgButtons buttons, bool latinOk = false);

// Records every box and answers from a plan, for tests. A box with nothing
// planned is recorded as unplanned and answered with its default button.
class TScriptedMessages : public IMessageService {
public:
    struct TShown {
        TMessageBox Box;
        TMsgResult Answer;
        bool Planned;
    };

    TMsgResult Show(const TMessageBox& box) override;

    void Plan(TMsgResult answer) { FPlan.push_back(answer); }
    const std::vector<TShown>& Shown() const { return FShown; }
    int Unplanned() const;
    std::size_t PlansLeft() const { return FPlan.size(); }

private:
    std::deque<TMsgResult> FPlan;
    std::vector<TShown> FShown;
};

// Replaces the service for the life of a scope (a test) and restores the
// previous one after it.
class TMessageScript {
public:
    TMessageScript();
    ~TMessageScript();
    TMessageScript(const TMessageScript&) = delete;
    TMessageScript& operator=(const TMessageScript&) = delete;
    TScriptedMessages& operator*() { return *FScript; }
    TScriptedMessages* operator->() { return FScript; }

private:
    TScriptedMessages* FScript;
    std::unique_ptr<IMessageService> FPrevious;
};
