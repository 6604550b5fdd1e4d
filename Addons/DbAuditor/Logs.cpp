/*
 * Implements the logs. TLog::Log filters suppressed levels and wraps each write in BeginUpdate and
 * EndUpdate under a recursive lock. TFileLog leaves Close as the base's no-op, so its file, once
 * opened, stays open until Clear or destruction. TFileLog expands environment variables in its
 * name and opens its file for appending under an exclusive, non-blocking lock. It writes whole
 * lines built by LogLine. NullLog hands out one shared log that drops everything.
 */
#include "Addons/DbAuditor/Logs.h"

#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The longest path the log keeps after expanding the environment.
constexpr std::size_t kMaxPath = 260;
// Only the low levels can be suppressed; the set is wider than the levels
// that consult it.
constexpr int kLastSuppressibleLevel = 7;

std::string Prefix(int level) {
    switch (level) {
    case llInformation:
        return "inform  ";
    case llWarning:
        return "warning ";
    case llError:
        return "error   ";
    default:
        return "";
    }
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// "$NAME" and "${NAME}" replaced by the variable's value (empty when unset).
std::string ExpandEnvironment(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '$' at the very end of the text is copied as it is.
        if (text[i] != '$' || i + 1 >= text.size()) {
            result += text[i];
            continue;
        }
        std::string name;
        std::size_t end = i + 1;
        if (text[end] == '{') {
            const std::size_t close = text.find('}', end);
            // A "${" with no closing brace is copied as a literal '$', and scanning goes on after
            // it.
            if (close == std::string::npos) {
                result += text[i];
                continue;
            }
            // For "${HOME}/a": close is 6, name becomes "HOME", and end becomes 7.
            name = text.substr(end + 1, close - end - 1);
            end = close + 1;
        } else {
            // An unbraced name runs over letters, digits and '_', so "$HOME/x" takes "HOME" and
            // stops at '/'.
            while (end < text.size() && IsNameChar(text[end]))
                name += text[end++];
        }
        // A '$' before a character that is not a name character, and "${}", are kept literally.
        if (name.empty()) {
            result += text[i];
            continue;
        }
        // An unset variable expands to nothing. Setting i to end - 1 makes the loop resume just
        // after the name.
        if (const char* value = std::getenv(name.c_str())) result += value;
        i = end - 1;
    }
    return result;
}

[[noreturn]] void RaiseFileError(const std::filesystem::path& path, const char* what) {
    throw EInOutError("Журнал \"" + path.string() + "\": " + what + " (" + std::strerror(errno) +
                      ")");
}

} // namespace

void TLog::Log(int level, const std::string& text) {
    // Only levels 0..7 consult SuppressedLevels; any other level is written whatever its bit says.
    if (level >= 0 && level <= kLastSuppressibleLevel &&
        SuppressedLevels.test(static_cast<std::size_t>(level)))
        return;
    const std::lock_guard lock(FLock);
    // This bracket lets a Log outside any BeginUpdate open the file itself. On a failed write
    // EndUpdate still runs so the count stays balanced, and then the error goes on.
    BeginUpdate();
    try {
        Write(level, text);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TLog::BeginUpdate() {
    const std::lock_guard lock(FLock);
    if (FUpdateCount == 0) Open();
    ++FUpdateCount;
}

void TLog::EndUpdate() {
    const std::lock_guard lock(FLock);
    // An EndUpdate with no open bracket raises kLogPairingError rather than driving the count
    // negative.
    if (FUpdateCount == 0) throw Exception(kLogPairingError);
    if (--FUpdateCount == 0) Close();
}

std::string LogLine(int level, const std::string& text) {
    std::string clean = text;
    // Every byte below space, such as tab or newline, becomes a space, so one message never spans
    // lines.
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
    const std::size_t first = clean.find_first_not_of(' ');
    // For example, "\tdone\n" becomes " done " and then "done". A text of only spaces or control
    // characters gives an empty line, and Write then writes nothing.
    if (first == std::string::npos) return {};
    clean = clean.substr(first, clean.find_last_not_of(' ') - first + 1);
    return Prefix(level) + FromUtf8(clean, TCodePage::cp1251) + "\r\n";
}

TFileLog::TFileLog(const std::string& fileName, bool deleteOnDestroy)
    : DeleteOnDestroy(deleteOnDestroy) {
    const std::string expanded = ExpandEnvironment(fileName);
    // A name whose expansion exceeds 260 characters is kept unexpanded, so "$VAR" stays literally
    // in the path.
    FFileName = expanded.size() <= kMaxPath ? expanded : fileName;
}

TFileLog::~TFileLog() {
    CloseFile();
    // Errors from removing the file are ignored here.
    if (DeleteOnDestroy) {
        std::error_code ignored;
        std::filesystem::remove(FFileName, ignored);
    }
}

void TFileLog::Open() {
    const std::lock_guard lock(FLock);
    // When the file is already open nothing happens; this keeps the file open between brackets.
    if (FFile >= 0) return;
    // O_APPEND places each write at the current end of the file. Mode 0644 applies only when the
    // file is created.
    const int file = ::open(FFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) RaiseFileError(FFileName, "не удаётся открыть файл");
    // Other writers are denied, as on the system the log was made for.
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        ::close(file);
        // The descriptor is closed before raising, so a busy file leaves no descriptor open.
        RaiseFileError(FFileName, "файл занят другим журналом");
    }
    FFile = file;
}

void TFileLog::Write(int level, const std::string& text) {
    const std::string line = LogLine(level, text);
    std::size_t written = 0;
    // A write may take only part of the line, so the loop goes on until all is written. EINTR is
    // retried, and a zero or negative result raises.
    while (written < line.size()) {
        const ssize_t n = ::write(FFile, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) RaiseFileError(FFileName, "не удаётся записать в файл");
        written += static_cast<std::size_t>(n);
    }
}

void TFileLog::CloseFile() {
    // std::exchange sets FFile to -1 before closing, so a second call does nothing.
    if (FFile >= 0) ::close(std::exchange(FFile, -1));
}

void TFileLog::Clear() {
    const std::lock_guard lock(FLock);
    std::error_code ignored;
    if (!std::filesystem::exists(FFileName, ignored)) return;
    // Closing first means the next Log reopens the file and, since it is gone, recreates it.
    CloseFile();
    std::filesystem::remove(FFileName, ignored);
}

TRefPtr<TLog> NullLog() {
    // Built once; every call returns the same instance.
    static const TRefPtr<TLog> log = MakeRef<TNullLog>();
    return log;
}
