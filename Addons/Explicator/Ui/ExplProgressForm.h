#pragma once
// "Процесс Расчета Экспликации": the progress of an explication run, one
// label and bar per level of the run (marked objects, scheme layers, map
// layers, objects of a map layer), and "Стоп!". Its Report is the run's
// ReportProgress: the first report of a level shows that level's pair, each
// report fills its label and bar and lets the window's events run, and a
// stop asked for meanwhile ends the run by raising "Расчет прерван".
//
// Application-modal while shown, so the map cannot change under a run, yet
// it never waits for the user.

#include "AddonLib/Ui/DllForm.h"

#include <array>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

class TExplProgressForm : public TDllForm {
public:
    explicit TExplProgressForm(QWidget* parent = DllFormsMainWidget());

    // level, text, count, 0-based index (levels 0 to 3 and 5; 5 has no pair).
    void Report(int level, const std::string& text, int count, int index);
    void RequestStop() { FStopRequested = true; }
    // After a run: hidden, every pair hidden, no stop pending.
    void Reset();

    static constexpr int kLevels = 4;
    QLabel* Label(int level) const { return FPairs[std::size_t(level)].Label; }
    QProgressBar* Bar(int level) const { return FPairs[std::size_t(level)].Bar; }
    QPushButton* StopButton() const { return FStop; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct TProgressObject {
        QLabel* Caption;
        QLabel* Label;
        QProgressBar* Bar;
        const char* Format;
    };
    void Show(TProgressObject& pair, const std::string& text, int count, int index);

    std::array<TProgressObject, kLevels> FPairs;
    QPushButton* FStop;
    bool FStopRequested = false;
};
