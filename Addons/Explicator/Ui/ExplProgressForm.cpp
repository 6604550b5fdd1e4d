/*
 * Builds a caption, a label and a bar for each level from kLevelTexts, and drives them from
 * Report. The window stays hidden until the first report, and each level's widgets stay hidden
 * until that level's first report. Reset hides everything again and clears the stop request.
 * Report lets queued events run, so "Стоп!", the close box or Escape set FStopRequested, and the
 * next report throws EExplStopped.
 */
#include "Addons/Explicator/Ui/ExplProgressForm.h"

#include "AddonLib/Ui/LongOperation.h"
#include "Addons/Explicator/Explication.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Report accepts this level although it has no pair, so such a report only checks for a stop.
constexpr int kShapesLevel = 5;

struct TLevelText {
    const char* Caption;
    const char* Format; // %1 the text, %2 the 1-based index, %3 the count
};
constexpr TLevelText kLevelTexts[TExplProgressForm::kLevels] = {
    {"Помеченные объекты", "Помеченный объект %1 %2-й из %3"},
    {"Слой схемы", "Слой схемы: %1 (%2-й из %3)"},
    {"Слой карты", "Слой карты: %1 (%2-й из %3)"},
    {"Объекты в слое карты", "Объект %1 %2-й из %3"},
};

} // namespace

TExplProgressForm::TExplProgressForm(QWidget* parent)
    : TDllForm(parent), FStop(new QPushButton(QStringLiteral("Стоп!"), this)) {
    setWindowTitle(QStringLiteral("Процесс Расчета Экспликации"));
    setWindowModality(Qt::ApplicationModal);
    setProperty(kNonBlockingWindow, true);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    for (int level = 0; level < kLevels; ++level) {
        TProgressObject& pair = FPairs[std::size_t(level)];
        pair = {new QLabel(QString::fromUtf8(kLevelTexts[level].Caption), this), new QLabel(this),
                new QProgressBar(this), kLevelTexts[level].Format};
        pair.Caption->setStyleSheet(QStringLiteral("font-weight: bold"));
        layout->addWidget(pair.Caption);
        layout->addWidget(pair.Label);
        layout->addWidget(pair.Bar);
    }
    layout->addStretch();
    layout->addWidget(FStop, 0, Qt::AlignHCenter);
    connect(FStop, &QPushButton::clicked, this, [this] { RequestStop(); });
    Reset();
}

void TExplProgressForm::Show(TProgressObject& pair, const std::string& text, int count, int index) {
    if (pair.Bar->isHidden()) {
        // Starts with the range 0 to 0, a busy bar; the maximum set below replaces it unless count
        // is 0.
        pair.Bar->setRange(0, 0);
        for (QWidget* widget : {static_cast<QWidget*>(pair.Caption),
                                static_cast<QWidget*>(pair.Label), static_cast<QWidget*>(pair.Bar)})
            widget->show();
    }
    // One pass, so that a "%2" in the text stays as it is.
    pair.Label->setText(
        QString::fromUtf8(pair.Format)
            .arg(FromUtf8(text), QString::number(index + 1), QString::number(count)));
    // Worked case: text "A", index 2, count 5 gives "… A (3-й из 5)" on the label, while the bar
    // stands at 2 of 5, the items already done.
    if (pair.Bar->maximum() != count) pair.Bar->setMaximum(count);
    pair.Bar->setValue(index);
}

void TExplProgressForm::Report(int level, const std::string& text, int count, int index) {
    // Sized to the pairs shown so far and centred on the primary screen at a run's first report;
    // when there is no screen it only shows.
    if (isHidden()) {
        adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
    }
    if (level >= 0 && level < kLevels) {
        Show(FPairs[std::size_t(level)], text, count, index);
        // Lets the Stop button, the close box and Escape be handled between reports.
        QCoreApplication::processEvents();
    }
    // The stop check comes before the level check, so a stop ends the run even on a report of
    // level 5.
    if (FStopRequested) throw EExplStopped();
    if ((level < 0 || level >= kLevels) && level != kShapesLevel)
        throw Exception(std::to_string(level) + " - неизвестный индекс уровня экспликации");
}

void TExplProgressForm::Reset() {
    hide();
    for (TProgressObject& pair : FPairs) {
        pair.Caption->hide();
        pair.Label->hide();
        pair.Bar->hide();
    }
    // Cleared so that a stop asked for in one run does not end the next.
    FStopRequested = false;
}

// The close box and Escape stop the run, as "Стоп!" does; the window goes
// when the run has ended.
void TExplProgressForm::closeEvent(QCloseEvent* event) {
    // Ignored so the window stays up while the run unwinds; the Reset after the run hides it.
    event->ignore();
    RequestStop();
}

void TExplProgressForm::reject() {
    RequestStop();
}
