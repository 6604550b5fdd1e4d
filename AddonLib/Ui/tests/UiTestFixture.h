#pragma once
// Window tests: a QApplication on the offscreen platform, the host over a
// temporary database with a main window of its own, and an add-on started
// over it, so that forms are parented and tracked as under the desktop host.

#include "AddonLib/Ui/DialogService.h"
#include "AddonLib/Ui/DllForm.h"
#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/tests/ModalDriver.h"
#include "Host/Model/tests/HostTestFixture.h"

#include <QLocale>
#include <QWidget>

#include <memory>

class TUiProbeAddon : public TM2CustomAddon {
public:
    TUiProbeAddon();
};

// Number texts must read alike whatever the locale: a test runs its cases
// under the C locale and under one with a decimal comma (Qt's and the C
// library's), each inside one of these; the C locale comes back after it.
class TLocaleScope {
public:
    explicit TLocaleScope(bool decimalComma);
    ~TLocaleScope();
    TLocaleScope(const TLocaleScope&) = delete;
    TLocaleScope& operator=(const TLocaleScope&) = delete;
    const char* Name() const { return FName; }

private:
    const char* FName;
};
inline constexpr bool kLocales[] = {false, true};

class UiTest : public HostTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    TScriptedMessages& Messages() { return **FMessages; }
    TScriptedDialogs& Dialogs() { return **FDialogs; }

    std::unique_ptr<QWidget> FMainWindow;
    // Every box and dialog a test opens is answered by these; one that was not
    // planned fails the test.
    std::unique_ptr<TMessageScript> FMessages;
    std::unique_ptr<TDialogScript> FDialogs;
    std::unique_ptr<TModalDriver> FModals;
    std::unique_ptr<TUiProbeAddon> FAddon;
};
