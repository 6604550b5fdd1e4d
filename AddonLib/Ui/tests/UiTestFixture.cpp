/*
 * Sets up one Qt application per process and, for each test, a host main window, the scripted
 * message, dialog and modal drivers and a started probe add-on. Teardown runs in reverse and
 * checks that every planned box appeared and no unplanned one did. TLocaleScope switches both Qt's
 * default locale and the C library's locale between C and a Russian one with a decimal comma, and
 * always restores C. SetUpTestSuite must run before SetUp, because the widgets need the
 * application it creates.
 */
#include "AddonLib/Ui/tests/UiTestFixture.h"

#include <QApplication>

#include <cerrno>
#include <clocale>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr CLSID kUiProbeClass = MakeGUID("{5E1F0A00-2222-4333-8444-555566667777}");
}

TUiProbeAddon::TUiProbeAddon() : TM2CustomAddon(kUiProbeClass, "UiProbe", "Проба окон", 0) {}

// FName is fixed by the argument alone, "ru_RU" or "C", so a failing case can name its locale
// whether or not setlocale below succeeds.
TLocaleScope::TLocaleScope(bool decimalComma) : FName(decimalComma ? "ru_RU" : "C") {
    QLocale::setDefault(decimalComma ? QLocale(QLocale::Russian, QLocale::Russia) : QLocale::c());
    // The two spellings are tried in order and the first one setlocale accepts is kept. If neither
    // is installed, the C library's locale is left as it was.
    if (decimalComma) {
        // Set up by the machine's set-up; without it Qt's locale still has the comma.
        for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8"})
            if (std::setlocale(LC_ALL, name)) break;
    }
}

// Both locales go back to C whichever one the constructor set, so later cases always start under
// C.
TLocaleScope::~TLocaleScope() {
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

void UiTest::SetUpTestSuite() {
    // Only the first suite creates the application. Later suites in the same process reuse it.
    if (QCoreApplication::instance()) return;
    // Offscreen lets the tests run with no display. A platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // A per-user folder with mode 0700 is used only if it was just made or already exists. Any
        // other mkdir failure leaves the variable unset.
        const std::string runtime = "/tmp/runtime-" + std::to_string(::getuid());
        if (::mkdir(runtime.c_str(), 0700) == 0 || errno == EEXIST)
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    }
    // QApplication keeps references to argc and argv, so they are static to outlive this call.
    static int argc = 1;
    static char name[] = "AddonUiTests";
    static char* argv[] = {name, nullptr};
    // Lives as long as the process: Qt must not be torn down by static destructors.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    InstallWidgetCaptionReader();
}

void UiTest::SetUp() {
    HostTest::SetUp();
    // The widget goes to the session as an opaque handle and also serves as the desktop, so forms
    // opened during a test get it as their parent.
    FMainWindow = std::make_unique<QWidget>();
    FMainWindow->setWindowTitle("Terrim ГИС");
    FSession->MainWindow = reinterpret_cast<TM2WindowHandle>(FMainWindow.get());
    FSession->AppDesktop = FSession->MainWindow;
    FMessages = std::make_unique<TMessageScript>();
    FDialogs = std::make_unique<TDialogScript>();
    FModals = std::make_unique<TModalDriver>();
    FAddon = std::make_unique<TUiProbeAddon>();
    FAddon->Initialize(TM2AddOnManager(FManager));
}

void UiTest::TearDown() {
    // Uninitialize is called only on an add-on that connected, so a failed Initialize in SetUp is
    // not undone a second time.
    if (FAddon && FAddon->Connected()) FAddon->Uninitialize();
    FAddon.reset();
    FMainWindow.reset();
    // These checks run after the add-on and window are gone, so boxes shown while they close are
    // counted too. The scripts are reset only afterwards, because Messages() and Dialogs() read
    // through them.
    EXPECT_EQ(Messages().Unplanned(), 0) << "a message box nobody planned for";
    EXPECT_EQ(Messages().PlansLeft(), 0u) << "a planned message box never came";
    EXPECT_EQ(Dialogs().Unplanned(), 0) << "a dialog nobody planned for";
    FModals.reset();
    FDialogs.reset();
    FMessages.reset();
    HostTest::TearDown();
}
