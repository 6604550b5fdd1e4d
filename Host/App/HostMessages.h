#pragma once
// The host's own message boxes and file questions, behind one service so that
// the window never waits for a person in a test: the desktop program shows
// Qt dialogs, a test scripts the answers and records what was asked.

#include <QPoint>
#include <QString>

class QAction;
class QMenu;
class QWidget;

enum class TMessageKind { mkInformation, mkWarning, mkError, mkQuestion };

class THostMessages {
public:
    virtual ~THostMessages() = default;
    // Shows a message; true for "yes" to a question (and always for the rest).
    virtual bool Show(QWidget* parent, TMessageKind kind, const QString& caption,
                      const QString& text) = 0;
    // A file to open or to create; empty when the person cancels.
    virtual QString AskOpenFile(QWidget* parent, const QString& caption,
                                const QString& filter) = 0;
    virtual QString AskSaveFile(QWidget* parent, const QString& caption,
                                const QString& filter) = 0;
    // A line of text (a server database's connection text); empty when the
    // person cancels. A service with nobody to ask answers so.
    virtual QString AskText(QWidget* parent, const QString& caption, const QString& label);
    // A pop-up menu at a screen point; the action chosen, or null.
    virtual QAction* PopUp(QMenu& menu, QPoint global) = 0;
};

// The service of the desktop program: modal Qt dialogs.
class TDialogMessages final : public THostMessages {
public:
    bool Show(QWidget* parent, TMessageKind kind, const QString& caption,
              const QString& text) override;
    QString AskOpenFile(QWidget* parent, const QString& caption, const QString& filter) override;
    QString AskSaveFile(QWidget* parent, const QString& caption, const QString& filter) override;
    QString AskText(QWidget* parent, const QString& caption, const QString& label) override;
    QAction* PopUp(QMenu& menu, QPoint global) override;
};
