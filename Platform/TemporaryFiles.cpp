/*
 * Picks the temporary name this process should write beside a final file. Before naming it, it
 * sweeps the folder for leftover temporary files of that name whose writer is this process or a
 * process that no longer exists. WriterOf reads the process id out of a candidate file name, and
 * Running asks the kernel whether that process is still there.
 */
#include "Platform/TemporaryFiles.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The process id in ".<name>.<pid>.tmp", or 0 when the name is not one of
// the temporary files of <name>.
pid_t WriterOf(const std::string& file, const std::string& name) {
    const std::string prefix = "." + name + ".", suffix = ".tmp";
    // At least one digit must sit between prefix and suffix. For name "a.reg", ".a.reg.123.tmp"
    // yields 123 and ".a.reg..tmp" yields 0.
    if (file.size() <= prefix.size() + suffix.size() || !file.starts_with(prefix) ||
        !file.ends_with(suffix))
        return 0;
    const char* first = file.data() + prefix.size();
    const char* last = file.data() + file.size() - suffix.size();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(first, last, pid);
    // Every character up to the suffix must be part of the number, so "12x" or a sign is rejected.
    return error == std::errc() && end == last && pid > 0 ? pid : 0;
}

bool Running(pid_t pid) {
    // Only ESRCH proves the process is gone; EPERM means it exists under another user, so it
    // counts as running.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

} // namespace

fs::path TemporaryBeside(const fs::path& final) {
    const fs::path folder = final.parent_path().empty() ? fs::path(".") : final.parent_path();
    const std::string name = final.filename().string();
    const pid_t self = ::getpid();
    std::error_code error;
    // A folder that cannot be read ends the sweep quietly, and the name is still returned.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const pid_t writer = WriterOf(entry->path().filename().string(), name);
        if (writer != 0 && (writer == self || !Running(writer))) {
            std::error_code ignored; // another writer may have taken it away first
            fs::remove(entry->path(), ignored);
        }
    }
    return final.parent_path() / ("." + name + "." + std::to_string(self) + ".tmp");
}
