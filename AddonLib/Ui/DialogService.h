#pragma once
// The one way the add-ons' windows ask for files and folders, read a line of
// text, use the clipboard and open a file with the desktop's program. As with
// the message service, the Qt service is replaced in tests by a
// TScriptedDialogs that records each request and answers from a plan.
//
// File filters are written as pairs "Name (*.ext)|*.ext|…" (a pattern may
// list several masks joined by ";"); Qt's form is worked out here.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class TDialogKind { dkOpenFile, dkSaveFile, dkFolder, dkInput, dkOpenDocument };

struct TFileDialogRequest {
    std::string Caption;
    std::string Filter;     // "Name|mask|Name|mask"
    std::string DefaultExt; // without the dot; added when the name has none
    std::string InitialPath;
    bool OverwritePrompt = true; // save: ask before replacing a file
    bool FileMustExist = true;   // open: only an existing file
};

struct TInputRequest {
    std::string Caption;
    std::string Prompt;
    std::string Value;
};

class IDialogService {
public:
    virtual ~IDialogService() = default;
    // The chosen path; none when the user cancelled.
    virtual std::optional<std::string> OpenFile(const TFileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFile(const TFileDialogRequest& request) = 0;
    virtual std::optional<std::string> ChooseFolder(const std::string& caption,
                                                    const std::string& initial) = 0;
    // The edited text; none on Cancel.
    virtual std::optional<std::string> InputBox(const TInputRequest& request) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    virtual std::string ClipboardText() = 0;
    // Opens a file or folder with the desktop's default program; false when
    // the desktop could not.
    virtual bool OpenDocument(const std::string& path) = 0;
};

IDialogService& DialogService();
std::unique_ptr<IDialogService> SetDialogService(std::unique_ptr<IDialogService> service);

// "Name (*.ext)|*.ext|All (*.*)|*.*" -> "Name (*.ext);;All (*)": each name
// loses a trailing bracket of its own and gets its masks, blank-separated;
// "*.*" is every file, with or without an extension.
std::string QtFileFilter(const std::string& filter);

// Records every request and answers from a plan, for tests. A request with
// nothing planned is recorded as unplanned and answered as cancelled.
class TScriptedDialogs : public IDialogService {
public:
    struct TRequest {
        TDialogKind Kind;
        std::string Caption;
        std::string Text; // the filter, the prompt or the path
        bool Planned;
    };

    std::optional<std::string> OpenFile(const TFileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const TFileDialogRequest& request) override;
    std::optional<std::string> ChooseFolder(const std::string& caption,
                                            const std::string& initial) override;
    std::optional<std::string> InputBox(const TInputRequest& request) override;
    void SetClipboardText(const std::string& text) override { FClipboard = text; }
    std::string ClipboardText() override { return FClipboard; }
    bool OpenDocument(const std::string& path) override;

    // The next answer: a text, or none for Cancel.
    void Plan(std::optional<std::string> answer) { FPlan.push_back(std::move(answer)); }
    const std::vector<TRequest>& Requests() const { return FRequests; }
    int Unplanned() const;

private:
    std::optional<std::string> Answer(TDialogKind kind, std::string caption, std::string text);

    std::deque<std::optional<std::string>> FPlan;
    std::vector<TRequest> FRequests;
    std::string FClipboard;
};

class TDialogScript {
public:
    TDialogScript();
    ~TDialogScript();
    TDialogScript(const TDialogScript&) = delete;
    TDialogScript& operator=(const TDialogScript&) = delete;
    TScriptedDialogs& operator*() { return *FScript; }
    TScriptedDialogs* operator->() { return FScript; }

private:
    TScriptedDialogs* FScript;
    std::unique_ptr<IDialogService> FPrevious;
};
