#pragma once
// Drives the modal windows a test opens: each window that becomes modal gets
// the next planned action (which reads it, presses its buttons, accepts or
// rejects it). A modal window nobody planned for fails the test and is
// rejected, and so is one still open a while after its action ran, so a
// window test never waits for a person.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>

class TModalDriver {
public:
    using TAction = std::function<void(QWidget& window)>;

    TModalDriver();
    ~TModalDriver();

    void Expect(TAction action) { FPlan.push_back(std::move(action)); }
    std::size_t PlansLeft() const { return FPlan.size(); }

    // How long an acted-on window may stay open.
    static constexpr int kLingerMs = 3000;

private:
    void Poll();

    QTimer FTimer;
    std::deque<TAction> FPlan;
    QPointer<QWidget> FCurrent;
    int FCurrentAge = 0;
    bool FActing = false; // a planned action is running
};

// Finds the button of a window by its text.
class QAbstractButton;
QAbstractButton* FindButton(QWidget& window, const QString& text);
