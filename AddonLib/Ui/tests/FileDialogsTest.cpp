#include "AddonLib/Ui/FileDialogs.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"

#include <QFileSystemModel>
#include <QTest>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// SQLite keeps a shared lock on this byte of the -shm file while a connection
// has the database open; a reader that finds it free takes itself for the
// last one and may reset the write-ahead log.
constexpr off_t kShmDeadManSwitch = 128;

// Whether another process would find the open database's lock taken (a
// process never conflicts with its own locks, so a child asks).
bool LockHeldAgainstOthers(const std::filesystem::path& database) {
    const std::string shm = database.string() + "-shm";
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(shm.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kShmDeadManSwitch;
        lock.l_len = 1;
        const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using FileDialogsTest = UiTest;

// A dialog shown in the folder of the open database lists the database and
// its -wal and -shm files with icons and types, and the database keeps its
// locks: no file of the folder was opened (and closed) by the dialog.
TEST_F(FileDialogsTest, ListingTheDatabasesFolderKeepsItsLocks) {
    const std::filesystem::path database = FFolder / "map.tgis";
    ASSERT_TRUE(LockHeldAgainstOthers(database));
    QFileDialog dialog;
    PrepareFileDialog(dialog);
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    bool listed = false;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, [&] { listed = true; });
    dialog.setDirectory(QString::fromStdString(FFolder.string()));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed; }, 5000));
    const QModelIndex file = model->index(QString::fromStdString(database.string()));
    ASSERT_TRUE(file.isValid());
    // Icons and types are what a view asks for; the gatherer fills them in.
    QTest::qWait(300);
    EXPECT_FALSE(model->data(file, Qt::DecorationRole).isNull());
    dialog.grab();
    EXPECT_TRUE(LockHeldAgainstOthers(database));
}

} // namespace
