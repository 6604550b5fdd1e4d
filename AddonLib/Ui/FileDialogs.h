#pragma once
// File dialogs that never open the files they list. The map database is an
// SQLite file guarded by POSIX record locks, and closing any descriptor of a
// file drops every lock the process holds on it: a dialog that reads a few
// bytes of each file to tell its type would silently unlock the open
// database (and its -wal and -shm files), and the next reader could then
// take the write-ahead log from under the window. These dialogs tell a file
// by its name alone.

#include <QFileDialog>

// Makes `dialog` one of ours: Qt's own dialog (a platform's may peek into
// files), with icons and types told by name.
void PrepareFileDialog(QFileDialog& dialog);
