#pragma once
// The windows of a long operation. Both are the TProgress the engine is
// given: the engine says what it does and how far it has got, and polls the
// stop flag between objects; each report redraws the window and processes the
// window events that came meanwhile, so the window answers while the
// operation runs on the user-interface thread.
//
//   TWaitForm      "Подождите...", the operation's text, an animation and a
//                  cancel button that asks before it raises the stop flag;
//   TProgressForm  the operation's text, the processed count and the
//                  percentage, and a stop button.
//
// Neither waits for the user: a test's modal driver lets them be.

#include "AddonLib/Ui/DllForm.h"
#include "TmLib/Progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

// Marks a window that shows itself modal but never waits for the user.
inline constexpr char kNonBlockingWindow[] = "terrimNonBlocking";

// A small spinner of our own: dots on a circle, the brightest one turning.
class TWaitAnimation : public QWidget {
public:
    explicit TWaitAnimation(QWidget* parent = nullptr);
    int Frame() const { return FFrame; }
    void Advance();

    static constexpr int kDots = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FFrame = 0;
};

class TWaitForm : public TDllForm, public TProgress {
public:
    explicit TWaitForm(const QString& text = QString(),
                       std::chrono::milliseconds interval = kDefaultInterval,
                       QWidget* parent = DllFormsMainWidget());

    QLabel* TextLabel() const { return FText; }
    QPushButton* CancelButton() const { return FCancel; }
    TWaitAnimation* Animation() const { return FAnimation; }

    static constexpr char kDefaultText[] = "Идет процесс ...";

protected:
    void Changed() override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void AskToStop();

    QLabel* FText;
    TWaitAnimation* FAnimation;
    QPushButton* FCancel;
};

class TProgressForm : public TDllForm, public TProgress {
public:
    explicit TProgressForm(const QString& caption,
                           std::chrono::milliseconds interval = kDefaultInterval,
                           QWidget* parent = DllFormsMainWidget());

    QLabel* TextLabel() const { return FText; }
    QLabel* CountLabel() const { return FCount; }
    QProgressBar* Bar() const { return FBar; }
    QPushButton* StopButton() const { return FStop; }

    // "Обработано: 25 из 100 (25%)", or the count alone when nothing is expected.
    static QString CountText(std::int64_t done, std::int64_t expected, int percent);

protected:
    void Changed() override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QLabel* FText;
    QProgressBar* FBar;
    QLabel* FCount;
    QPushButton* FStop;
};
