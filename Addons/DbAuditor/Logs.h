#pragma once
// The check master's text log. A line is an 8-character level prefix, the
// message with control characters turned into spaces and the ends trimmed,
// in code page 1251, and CR LF:
//
//   "inform  " level 0    "warning " level 1    "error   " level 2
//   no prefix for any other level; a message that trims to nothing writes
//   nothing at all.
//
// A file log opens its file at the first write, appends to it and keeps it
// open (locked against other writers) until Clear or destruction.

#include "TmLib/RefObjects.h"

#include <bitset>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>

enum TLogLevel : int { llInformation = 0, llWarning = 1, llError = 2 };

class TLog : public TRefObject {
public:
    // Levels whose messages are dropped; empty at creation. Only levels 0..7
    // are ever dropped.
    std::bitset<128> SuppressedLevels;

    // Writes unless the level is suppressed. Raises what Open or Write raise.
    void Log(int level, const std::string& text);
    void LogException(const std::exception& e) { Log(llError, e.what()); }

    // Balanced brackets around writes; the outermost opens and closes.
    void BeginUpdate();
    // Raises when there is no BeginUpdate to close.
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    virtual void Clear() = 0;

protected:
    virtual void Open() {}
    virtual void Close() {}
    virtual void Write(int level, const std::string& text) = 0;

    std::recursive_mutex FLock;

private:
    int FUpdateCount = 0;
};

// The message of an unbalanced EndUpdate.
inline constexpr const char* kLogPairingError =
    "Ошибка использования журнала. Нарушена парность вызова функций BeginUpdate/EndUpdate";

// The line a message makes at a level: prefix, cleaned text, CR LF in code
// page 1251; empty when the text trims to nothing.
std::string LogLine(int level, const std::string& text);

class TFileLog : public TLog {
public:
    // Environment variables ($NAME, ${NAME}) in the name are expanded; the
    // name is kept as given when the expansion exceeds 260 characters.
    explicit TFileLog(const std::string& fileName, bool deleteOnDestroy = false);
    ~TFileLog() override;

    const std::filesystem::path& FileName() const { return FFileName; }
    bool DeleteOnDestroy = false;

    // Closes the file and deletes it (nothing when there is no file).
    void Clear() override;

protected:
    // Creates the file when missing and opens it at its end; raises
    // EInOutError when it cannot, or when another log holds it.
    void Open() override;
    void Write(int level, const std::string& text) override;

private:
    void CloseFile();

    std::filesystem::path FFileName;
    int FFile = -1; // the descriptor, or -1
};

// Drops everything.
class TNullLog : public TLog {
public:
    void Clear() override {}

protected:
    void Write(int, const std::string&) override {}
};

// The one shared null log.
TRefPtr<TLog> NullLog();
