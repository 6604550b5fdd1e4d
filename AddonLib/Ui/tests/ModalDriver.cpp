#include "AddonLib/Ui/tests/ModalDriver.h"

#include "AddonLib/Ui/LongOperation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

namespace {
constexpr int kPollMs = 10;

void Dismiss(QWidget& window) {
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        dialog->reject();
    else
        window.close();
}
} // namespace

TModalDriver::TModalDriver() {
    FTimer.setInterval(kPollMs);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
}

TModalDriver::~TModalDriver() {
    EXPECT_TRUE(FPlan.empty()) << FPlan.size() << " planned window(s) never opened";
}

void TModalDriver::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A window of a long operation shows itself modal but does not wait.
    if (!modal || modal->property(kNonBlockingWindow).toBool()) return;
    if (modal == FCurrent) {
        // A window ages only once its action has returned: an action may run
        // an import that spins the event loop for seconds on a loaded machine.
        if (FActing) return;
        FCurrentAge += kPollMs;
        if (FCurrentAge > kLingerMs) {
            ADD_FAILURE() << "window \"" << modal->windowTitle().toStdString()
                          << "\" stayed open after its planned action";
            Dismiss(*modal);
        }
        return;
    }
    FCurrent = modal;
    FCurrentAge = 0;
    if (FPlan.empty()) {
        ADD_FAILURE() << "unplanned modal window \"" << modal->windowTitle().toStdString()
                      << "\" would wait for a person";
        Dismiss(*modal);
        return;
    }
    // Run after this poll returns: a window the action opens is polled too.
    QTimer::singleShot(0, modal, [this, action = std::move(FPlan.front()), modal] {
        const bool outer = FActing;
        FActing = true;
        action(*modal);
        FActing = outer;
        // A dialog that is kept and shown again later (a reused picker) is a
        // new window to the plan.
        if (FCurrent && !FCurrent->isVisible()) FCurrent = nullptr;
    });
    FPlan.pop_front();
}

QAbstractButton* FindButton(QWidget& window, const QString& text) {
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->text() == text) return button;
    return nullptr;
}
