#pragma once
// Window tests: a QApplication on the offscreen platform, the host over a
// temporary database with a main window of its own, and an add-on started
// over it, so that forms are parented and tracked as under the desktop host.

#include "AddonLib/Ui/DllForm.h"
#include "Host/Model/tests/HostTestFixture.h"

#include <QWidget>

#include <memory>

class TUiProbeAddon : public TM2CustomAddon {
public:
    TUiProbeAddon();
};

class UiTest : public HostTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<QWidget> FMainWindow;
    std::unique_ptr<TUiProbeAddon> FAddon;
};
