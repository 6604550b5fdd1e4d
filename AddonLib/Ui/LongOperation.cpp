/*
 * Builds the two report windows of a long operation. The TProgress base calls each form's Changed
 * on a report; Changed copies the text and counts into the widgets, then shows the window and runs
 * the pending events, so a click on the button is handled between two reports. The progress form's
 * stop button, and its close box or Escape while unfinished, raise the stop flag through
 * RequestStop at once. The wait form instead asks through AskQuestion first, and RequestStop runs
 * only on a Yes answer.
 */
#include "AddonLib/Ui/LongOperation.h"

#include "AddonLib/Ui/MessageService.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace {

constexpr int kAnimationSide = 32; // pixels

// Shows the window on the first report and lets the events that came in
// meanwhile (a click on the stop button, a repaint) run.
void ShowAndProcess(QDialog& window) {
    // show() runs only on the first report; later reports only run events, and a click handled
    // here may call RequestStop before this returns.
    if (!window.isVisible()) window.show();
    QCoreApplication::processEvents();
}

void Prepare(QDialog& window, const QString& caption) {
    window.setWindowTitle(caption);
    window.setWindowModality(Qt::ApplicationModal);
    // Application modality blocks input to the other windows, and the property is the marker the
    // header defines for windows that never wait.
    window.setProperty(kNonBlockingWindow, true);
}

} // namespace

TWaitAnimation::TWaitAnimation(QWidget* parent) : QWidget(parent) {
    setFixedSize(kAnimationSide, kAnimationSide);
}

void TWaitAnimation::Advance() {
    // Frames run 0..7 and wrap, so frame 7 advances to 0.
    FFrame = (FFrame + 1) % kDots;
    update();
}

void TWaitAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = kAnimationSide * 0.35;
    for (int dot = 0; dot < kDots; ++dot) {
        // Eight dots spaced 45 degrees apart, dot 0 at the right of the centre.
        const double angle = 2 * std::numbers::pi * dot / kDots;
        // The dot of the frame is the darkest; those behind it fade.
        const int age = (FFrame - dot + kDots) % kDots;
        // Alpha falls by 255/8 per step of age: at frame 2, dot 2 has age 0 and alpha 255, dot 1
        // has age 1 and alpha 224, and dot 3 has age (2 - 3 + 8) % 8 = 7 and alpha 32.
        painter.setBrush(QColor(0, 64, 160, 255 - age * 255 / kDots));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)), 3,
                            3);
    }
}

TWaitForm::TWaitForm(const QString& text, std::chrono::milliseconds interval, QWidget* parent)
    : TDllForm(parent), TProgress(interval),
      FText(new QLabel(text.isEmpty() ? QString::fromUtf8(kDefaultText) : text, this)),
      FAnimation(new TWaitAnimation(this)),
      FCancel(new QPushButton(QStringLiteral("Отмена"), this)) {
    Prepare(*this, QStringLiteral("Подождите..."));
    auto* row = new QHBoxLayout;
    row->addWidget(FAnimation);
    row->addWidget(FText, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(FCancel, 0, Qt::AlignHCenter);
    // The cancel button does not stop at once; it asks first.
    connect(FCancel, &QPushButton::clicked, this, [this] { AskToStop(); });
}

void TWaitForm::Changed() {
    // An empty report text keeps the label's previous text.
    if (!Text().empty()) FText->setText(FromUtf8(Text()));
    // One frame per report, so the spinner turns only as often as reports arrive.
    FAnimation->Advance();
    ShowAndProcess(*this);
}

void TWaitForm::AskToStop() {
    // The default answer is No, so pressing Enter on the question leaves the operation running.
    if (AskQuestion("Предупреждение", "Операция будет прервана. Завершить?", TMsgButtons::mbYesNo,
                    TMsgResult::mrNo) == TMsgResult::mrYes)
        RequestStop();
}

// The close box and Escape ask as the cancel button does: the window goes
// when the operation ends, never in the middle of it.
void TWaitForm::closeEvent(QCloseEvent* event) {
    // The event is ignored in every case; after Finished, no question is asked.
    event->ignore();
    if (!Finished()) AskToStop();
}

void TWaitForm::reject() {
    // QDialog::reject is not called, so Escape never closes this window; it only asks while
    // unfinished.
    if (!Finished()) AskToStop();
}

TProgressForm::TProgressForm(const QString& caption, std::chrono::milliseconds interval,
                             QWidget* parent)
    : TDllForm(parent), TProgress(interval), FText(new QLabel(this)), FBar(new QProgressBar(this)),
      FCount(new QLabel(this)), FStop(new QPushButton(QStringLiteral("Остановить"), this)) {
    Prepare(*this, caption);
    // The bar shows Percent() directly, hence the range 0..100.
    FBar->setRange(0, 100);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FText);
    layout->addWidget(FBar);
    layout->addWidget(FCount);
    layout->addWidget(FStop, 0, Qt::AlignHCenter);
    // Unlike the wait form, stopping needs no confirmation.
    connect(FStop, &QPushButton::clicked, this, [this] { RequestStop(); });
}

QString TProgressForm::CountText(std::int64_t done, std::int64_t expected, int percent) {
    // With nothing expected the text is the count alone, for example done 7 gives "Обработано: 7".
    if (expected <= 0) return QStringLiteral("Обработано: %1").arg(done);
    return QStringLiteral("Обработано: %1 из %2 (%3%)").arg(done).arg(expected).arg(percent);
}

void TProgressForm::Changed() {
    // Unlike the wait form, an empty text clears the label.
    FText->setText(FromUtf8(Text()));
    FBar->setValue(Percent());
    FCount->setText(CountText(Done(), Expected(), Percent()));
    ShowAndProcess(*this);
}

void TProgressForm::closeEvent(QCloseEvent* event) {
    // Once finished, closing works normally; before that, the close raises the stop flag and the
    // window stays.
    if (Finished()) return TDllForm::closeEvent(event);
    event->ignore();
    RequestStop();
}

void TProgressForm::reject() {
    if (Finished())
        TDllForm::reject();
    else
        RequestStop();
}
