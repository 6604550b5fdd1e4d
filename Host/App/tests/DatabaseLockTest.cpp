// The window's database keeps its locks against other processes: a window
// whose file dialog has listed the database's folder, a second process that
// reads the database meanwhile, then a write by the window and the window
// killed. The write must be in the file: had the dialog opened and closed the
// database's files, the process would have lost its locks, the reader would
// have taken itself for the last connection and reset the write-ahead log,
// and the window's later write would have gone into a log nobody reads.
//
// The window runs in a child process of its own (so that it can be killed),
// told what to do step by step through a pipe.

#include "AddonLib/Ui/FileDialogs.h"
#include "Host/App/MainWindow.h"
#include "Host/App/MapCanvas.h"
#include "Host/App/tests/ScriptedMessages.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using T = TStoredCommandType;

// One end of a pipe each way: single bytes as steps.
struct TChannel {
    int Read = -1;
    int Write = -1;
    void Send(char step) const { ASSERT_EQ(::write(Write, &step, 1), 1); }
    char Receive() const {
        char step = 0;
        return ::read(Read, &step, 1) == 1 ? step : 0;
    }
};

TKey MakeDatabase(const fs::path& path) {
    const auto store = TGisStore::Create(path);
    const TKey map = store->AddMap({store->Areas().front(), "Карта", kmtVect, 0, 0});
    store->AddProjectMap(map);
    const TKey layer = store->AddLayer({map, "Участки", 0, 0});
    store->AddStyle(layer, {.Name = "Участок"});
    return layer;
}

// The window's process: opens the database, lists its folder in a file
// dialog, and on the parent's word writes one object. Never returns.
[[noreturn]] void RunWindow(const fs::path& database, TKey layer, TChannel channel) {
    static int argc = 1;
    static char name[] = "DatabaseLockTests";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    TScriptedMessages messages;
    TMainWindow window(messages, database.parent_path() / "home");
    window.show();
    if (!window.OpenDatabase(database) || !window.Canvas()->WaitForDrawing()) ::_exit(3);
    QFileDialog dialog(&window);
    PrepareFileDialog(dialog);
    bool listed = false;
    QObject::connect(dialog.findChild<QFileSystemModel*>(), &QFileSystemModel::directoryLoaded,
                     [&] { listed = true; });
    dialog.setDirectory(QString::fromStdString(database.parent_path().string()));
    dialog.show();
    if (!QTest::qWaitFor([&] { return listed; }, 10000)) ::_exit(4);
    // Icons and types are what a view asks for, gathered after the listing.
    auto* model = dialog.findChild<QFileSystemModel*>();
    for (const char* file : {"map.tgis", "map.tgis-wal", "map.tgis-shm"})
        model->data(model->index(QString::fromStdString((database.parent_path() / file).string())),
                    Qt::DecorationRole);
    QTest::qWait(300);
    dialog.grab();
    dialog.close();
    channel.Send('L');
    if (channel.Receive() != 'W') ::_exit(5);
    TGisStore& store = window.Session()->Store();
    const TStoredShapes square{{store.Styles(layer).front(),
                                {{T::scMoveTo, 0, 0, 0},
                                 {T::scLineTo, 10, 0, 0},
                                 {T::scLineTo, 10, 10, 0},
                                 {T::scCloseByLine, 0, 0, 0}}}};
    store.RunAtomically([&] { store.AddObject(layer, square); });
    channel.Send('C');
    for (;;)
        ::pause();
}

// A reader in a process of its own, as `terrim db info` is.
void ReadInAnotherProcess(const fs::path& database) {
    const pid_t reader = ::fork();
    if (reader == 0) {
        int status = 2;
        try {
            // Closed before the process ends, as a reader closes it: the last
            // connection to close checkpoints the log and removes it.
            status = TGisStore::Open(database)->ProjectMaps().size() == 1 ? 0 : 1;
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(DatabaseLockTest, AWriteAfterAFileDialogAndAnotherReaderSurvivesTheWindowKilled) {
    const fs::path folder = fs::temp_directory_path() / ("terrim-lock-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path database = folder / "map.tgis";
    const TKey layer = MakeDatabase(database);
    int toWindow[2], fromWindow[2];
    ASSERT_EQ(::pipe(toWindow), 0);
    ASSERT_EQ(::pipe(fromWindow), 0);
    const pid_t window = ::fork();
    if (window == 0) RunWindow(database, layer, {toWindow[0], fromWindow[1]});
    const TChannel channel{fromWindow[0], toWindow[1]};
    EXPECT_EQ(channel.Receive(), 'L');
    ReadInAnotherProcess(database);
    channel.Send('W');
    EXPECT_EQ(channel.Receive(), 'C');
    ::kill(window, SIGKILL);
    ::waitpid(window, nullptr, 0);
    EXPECT_EQ(TGisStore::Open(database)->ObjectCount(layer), 1);
    fs::remove_all(folder);
}

} // namespace
