// terrim-desktop [DB] [--screenshot OUT.png [--size WxH]]
//
// The desktop host over DB: a file, or a server database's connection text
// (postgresql://... or service=NAME). With --screenshot it opens the
// database, loads the add-ons, draws the whole window into a PNG and quits,
// without a display: status 0 when written; 1 for the failures of `terrim
// render` (a database that cannot be opened, a refused size, an output that
// cannot be written); 2 for a usage mistake.

#include "Host/App/HostMessages.h"
#include "Host/App/MainWindow.h"
#include "Host/App/MapCanvas.h"
#include "Host/App/MapImage.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: terrim-desktop [DB] [--screenshot OUT.png [--size WxH]]\n";

struct TOptions {
    std::optional<std::string> Database;
    std::optional<std::string> Screenshot;
    int Width = 1280;
    int Height = 800;
};

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int Side(const std::string& text) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size()) throw EUsage("the size \"" + text + "\" is not WxH");
    return value;
}

TOptions Parse(const std::vector<std::string>& args) {
    TOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--screenshot" || arg == "--size") {
            if (i + 1 >= args.size()) throw EUsage(arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "--screenshot") {
                options.Screenshot = value;
                continue;
            }
            const std::size_t x = value.find('x');
            if (x == std::string::npos) throw EUsage("the size \"" + value + "\" is not WxH");
            options.Width = Side(value.substr(0, x));
            options.Height = Side(value.substr(x + 1));
        } else if (arg == "--help") {
            throw EUsage("");
        } else if (arg.starts_with("--") || options.Database) {
            throw EUsage("unknown argument " + arg);
        } else {
            options.Database = arg;
        }
    }
    if (options.Screenshot && !options.Database)
        throw EUsage("--screenshot needs a database");
    return options;
}

// Nobody answers a screenshot run: boxes go to standard error and every
// question is answered "no".
class TStreamMessages final : public THostMessages {
public:
    bool Show(QWidget*, TMessageKind kind, const QString& caption, const QString& text) override {
        std::cerr << caption.toStdString() << ": " << text.toStdString() << "\n";
        return kind != TMessageKind::mkQuestion;
    }
    QString AskOpenFile(QWidget*, const QString&, const QString&) override { return {}; }
    QString AskSaveFile(QWidget*, const QString&, const QString&) override { return {}; }
    QAction* PopUp(QMenu&, QPoint) override { return nullptr; }
};

// The offscreen platform says on every top-level window that it cannot pass
// size hints on; a screenshot run needs none, and its errors stay readable.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("does not support propagateSizeHints")) return;
    std::cerr << qFormatLogMessage(type, context, message).toStdString() << "\n";
}

// Qt's own dialogs and buttons (the file dialog, "Cancel") speak the
// language of the rest of the window; without Debian's translations they
// stay in English.
void LoadQtTranslations(QApplication& application) {
    static QTranslator translator;
    if (translator.load(QLocale(QLocale::Russian), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&translator);
}

int Screenshot(const TOptions& options, int argc, char** argv) {
    const auto badSide = [](int side) { return side < 1 || side > kMaxImageSide; };
    if (badSide(options.Width) || badSide(options.Height)) {
        std::cerr << "terrim-desktop: image size " << options.Width << "x" << options.Height
                  << ": each side must be 1 to " << kMaxImageSide << " pixels\n";
        return 1;
    }
    PrepareOffscreenQt();
    qInstallMessageHandler(QuietOffscreen);
    QApplication application(argc, argv);
    LoadQtTranslations(application);
    TStreamMessages messages;
    TMainWindow window(messages);
    window.resize(options.Width, options.Height);
    window.show();
    if (!window.OpenDatabase(*options.Database)) return 1;
    QApplication::processEvents();
    // The map is drawn in the background: the picture waits for it.
    if (!window.Canvas()->WaitForDrawing()) {
        std::cerr << "terrim-desktop: the map was not drawn in time\n";
        return 1;
    }
    try {
        SavePng(window.grab().toImage(), *options.Screenshot);
    } catch (const std::exception& e) {
        std::cerr << "terrim-desktop: " << e.what() << "\n";
        return 1;
    }
    window.CloseDatabase();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    try {
        options = Parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsage& e) {
        if (*e.what()) std::cerr << "terrim-desktop: " << e.what() << "\n";
        std::cerr << kUsage;
        return 2;
    }
    if (options.Screenshot) return Screenshot(options, argc, argv);
    QApplication application(argc, argv);
    LoadQtTranslations(application);
    TDialogMessages messages;
    TMainWindow window(messages);
    window.resize(options.Width, options.Height);
    window.show();
    if (options.Database)
        window.OpenDatabase(*options.Database);
    else
        window.AskOpenDatabase();
    return QApplication::exec();
}
