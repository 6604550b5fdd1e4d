/*
 * Stores each registry root as a text file under the home folder and parses it into a tree of keys
 * and values matched by SameText. TRegistry resolves paths against the open key and gets the tree
 * from TRegistryFile. A read reparses only when the file's stamp changes. A change takes an
 * exclusive lock on a side file, rereads the file, applies a callback to a fresh copy and renames
 * a durable temporary file over the real one. Serialize and TParser must stay mirror images of
 * each other.
 */
#include "Platform/Registry.h"

#include "Platform/CodePages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ranges>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The first line is HeaderStart, the root name, FormatMark and the version. ParseHeader reads the
// version from after the last FormatMark, so a file with any other version fails to load.
constexpr std::string_view HeaderStart = "; Terrim registry ";
constexpr std::string_view FormatMark = ", format ";
constexpr std::string_view FormatVersion = "1";

// ---- Names and the key tree

bool IsControl(char c) {
    // Covers bytes below 0x20 and DEL. Bytes from 0x80 up pass, so UTF-8 text is kept as it is,
    // both in key names and in quoted text.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

struct TValue {
    std::string Name;
    std::string Data;
};

// Keys and values keep their insertion order, which is the order Serialize writes them in.
struct TNode {
    std::string Name;
    std::vector<TValue> Values; // the default value, when set, comes first
    std::vector<TNode> Keys;
};

// The lambda holds a string_view, so the name must outlive the predicate. Each use here stays
// within one call.
auto Named(std::string_view name) {
    return [name](const auto& item) { return SameText(item.Name, name); };
}

template <class TList> auto FindNamed(TList& list, std::string_view name) {
    auto found = std::ranges::find_if(list, Named(name));
    // The pointer points into the vector, so any later insertion into the same list, such as an
    // emplace_back in CreateKey, can invalidate it.
    return found == list.end() ? nullptr : &*found;
}

template <class TList> bool EraseNamed(TList& list, std::string_view name) {
    return std::erase_if(list, Named(name)) > 0;
}

template <class TList> std::vector<std::string> NamesOf(const TList& list) {
    std::vector<std::string> names;
    for (const auto& item : list)
        names.push_back(item.Name);
    return names;
}

template <class TRoot> // TNode or const TNode
TRoot* FindKey(TRoot& root, const std::vector<std::string>& names) {
    // Empty names return the root itself. Each name descends one level, and a missing level gives
    // nullptr.
    TRoot* key = &root;
    for (const std::string& name : names)
        if (key = FindNamed(key->Keys, name); !key) return nullptr;
    return key;
}

TNode& CreateKey(TNode& root, const std::vector<std::string>& names) {
    TNode* key = &root;
    for (const std::string& name : names) {
        TNode* child = FindNamed(key->Keys, name);
        // Existing levels are reused and only missing ones are appended. The result is a reference
        // into the tree that stays valid until its vectors change again.
        key = child ? child : &key->Keys.emplace_back(TNode{name, {}, {}});
    }
    return *key;
}

void SetValue(TNode& key, std::string_view name, std::string_view data) {
    if (TValue* value = FindNamed(key.Values, name)) {
        value->Data = data;
        return;
    }
    // A new default value (empty name) goes to the front, so WriteKey writes "@" first. Rewriting
    // an existing value keeps its place.
    auto where = name.empty() ? key.Values.begin() : key.Values.end();
    key.Values.insert(where, TValue{std::string(name), std::string(data)});
}

void CheckKeyName(std::string_view name) {
    // A name is rejected when it is empty, as in "A\\\\B", or holds a control character, since a
    // raw line break would split the [path] line in the file.
    if (name.empty()) throw ERegistryError("Empty key name in a registry path");
    if (std::ranges::any_of(name, IsControl))
        throw ERegistryError("Registry key name contains a control character: " +
                             std::string(name));
}

// One leading backslash (absolute path) and one trailing backslash are allowed.
std::vector<std::string> SplitPath(std::string_view path) {
    // Both "\\Software\\X\\" and "Software\\X" give {"Software","X"}, and "" or "\\" gives no
    // names, meaning the root. Whether a path is absolute is decided in Resolve, before splitting.
    if (path.starts_with('\\')) path.remove_prefix(1);
    if (path.ends_with('\\')) path.remove_suffix(1);
    std::vector<std::string> names;
    if (path.empty()) return names;
    for (auto part : std::views::split(path, '\\')) {
        std::string_view name(part.begin(), part.end());
        CheckKeyName(name);
        names.emplace_back(name);
    }
    return names;
}

// {"A","B"} gives "A\\B" with no leading backslash, and {} gives "".
std::string JoinPath(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names)
        path += (path.empty() ? "" : "\\") + name;
    return path;
}

// ---- Text format

std::string HexByte(char c) {
    // Byte 0x1B gives "\\x1b": always two lowercase digits, which ParseHex reads back.
    constexpr std::string_view digits = "0123456789abcdef";
    auto byte = static_cast<unsigned char>(c);
    return {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
}

// Escapes every backslash and quote, so ParseQuoted stops only at the real closing quote. Line
// breaks and other control bytes become escapes, so each value stays on one line.
std::string Quote(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
        case '\\':
            quoted += "\\\\";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            quoted += IsControl(c) ? HexByte(c) : std::string(1, c);
        }
    }
    return quoted + '"';
}

// The root gets a section only when it holds values; every other key always
// gets one, so that empty keys persist.
void WriteKey(std::string& text, const TNode& key, const std::string& path) {
    // The walk is depth-first, so each key's section comes before its children's, and paths are
    // joined with backslashes as SplitPath expects.
    if (!path.empty() || !key.Values.empty()) {
        text += "\n[" + path + "]\n";
        for (const TValue& value : key.Values)
            text += (value.Name.empty() ? "@" : Quote(value.Name)) + "=" + Quote(value.Data) + "\n";
    }
    for (const TNode& child : key.Keys)
        WriteKey(text, child, path.empty() ? child.Name : path + "\\" + child.Name);
}

std::string Serialize(THKey root, const TNode& tree) {
    std::string text = std::string(HeaderStart) + RootKeyName(root) + std::string(FormatMark) +
                       std::string(FormatVersion) + "\n";
    WriteKey(text, tree, "");
    return text;
}

std::string_view Trim(std::string_view line) {
    constexpr std::string_view blanks = " \t\r";
    size_t first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // Strips only the ends of a line: "  [A] \r" gives "[A]", so CRLF files parse. Blanks inside
    // quotes are never at the ends, because a value line ends with its quote.
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

class TParser {
public:
    TParser(const fs::path& file, std::string_view text) : FFile(file), FText(text) {}

    // Each '\n' ends a line. A last line with no newline is still parsed, and a final newline does
    // not add an extra empty line, because the loop stops once start reaches the size.
    TNode Parse() {
        // An empty text is one empty line, which fails as a missing header.
        size_t start = 0;
        do {
            size_t end = std::min(FText.find('\n', start), FText.size());
            std::string_view line = Trim(FText.substr(start, end - start));
            // The first line is always taken as the header, so a file that starts with a blank
            // line fails.
            if (++FLine == 1)
                ParseHeader(line);
            else
                ParseLine(line);
            start = end + 1;
        } while (start < FText.size());
        // FRoot is moved out, so one TParser parses only once.
        return std::move(FRoot);
    }

private:
    // A reference, so the parser must not outlive the path it was given. Tree builds and uses it
    // within one expression.
    const fs::path& FFile;
    std::string_view FText;
    int FLine = 0;
    TNode FRoot;
    // Points into FRoot. A later CreateKey may move nodes, but FKey is reset at every section and
    // values only go to the latest one.
    TNode* FKey = nullptr; // the key of the latest section

    [[noreturn]] void Fail(const std::string& what) const {
        throw ERegistryError("Registry file " + FFile.string() + ", line " + std::to_string(FLine) +
                             ": " + what);
    }

    void ParseHeader(std::string_view line) {
        // "…, format 1" passes, while "…, format 2" or "…, format 1x" fails.
        size_t mark = line.rfind(FormatMark);
        if (!line.starts_with(HeaderStart) || mark == std::string_view::npos)
            Fail("not a Terrim registry file");
        std::string_view version = line.substr(mark + FormatMark.size());
        if (version != FormatVersion) Fail("unsupported format version " + std::string(version));
    }

    void ParseLine(std::string_view line) {
        if (line.empty() || line.starts_with(';')) return;
        // The inner text goes to SplitPath, so "[]" selects the root, which is what WriteKey
        // writes for a root that holds values.
        if (line.starts_with('[') && line.ends_with(']'))
            return ParseSection(line.substr(1, line.size() - 2));
        if (line.starts_with('@') || line.starts_with('"')) return ParseValue(line);
        Fail("unrecognised line");
    }

    void ParseSection(std::string_view path) {
        try {
            // SplitPath's error is raised again through Fail, prefixed with the file and line.
            FKey = &CreateKey(FRoot, SplitPath(path));
        } catch (const ERegistryError& e) {
            Fail(e.what());
        }
    }

    void ParseValue(std::string_view line) {
        if (!FKey) Fail("value before the first [key]");
        size_t pos = 0;
        std::string name;
        if (line.starts_with('@'))
            pos = 1;
        else
            name = ParseQuoted(line, pos);
        // No blanks are allowed around '=': @ = "x" fails.
        if (line.substr(pos, 1) != "=") Fail("'=' expected after the value name");
        // The pre-increment steps past '='.
        std::string data = ParseQuoted(line, ++pos);
        // Text after the closing quote fails, as in "a"="b"x.
        if (pos != line.size()) Fail("unexpected text after the value");
        // A repeated name overwrites the earlier value, and a repeated section merges into the
        // same key.
        SetValue(*FKey, name, data);
    }

    // Reads "..." starting at pos; leaves pos just past the closing quote.
    std::string ParseQuoted(std::string_view line, size_t& pos) const {
        if (line.substr(pos, 1) != "\"") Fail("'\"' expected");
        std::string text;
        for (++pos; pos < line.size(); ++pos) {
            if (line[pos] == '"') {
                ++pos;
                return text;
            }
            text += line[pos] == '\\' ? ParseEscape(line, ++pos) : line[pos];
        }
        // Reached when the line ends before a closing quote.
        Fail("unterminated string");
    }

    // pos is just past the backslash; leaves pos on the last character of the escape.
    char ParseEscape(std::string_view line, size_t& pos) const {
        // At the end of a line, '\0' matches no case and fails.
        switch (pos < line.size() ? line[pos] : '\0') {
        case '\\':
            return '\\';
        case '"':
            return '"';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'x':
            return ParseHex(line, pos);
        }
        Fail("unknown escape sequence");
    }

    char ParseHex(std::string_view line, size_t& pos) const {
        // For "\\x1b", pos is on 'x' and the digits are "1b", giving 27; pos then moves to 'b'.
        // The size and end checks demand exactly two hexadecimal digits, so "\\x1" fails.
        std::string_view digits = line.substr(pos + 1, 2);
        unsigned value = 0;
        auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (digits.size() != 2 || error != std::errc() || end != digits.data() + 2)
            Fail("\\x needs two hexadecimal digits");
        pos += 2;
        return static_cast<char>(value);
    }
};

// ---- Files

[[noreturn]] void FailFile(const std::string& what, const fs::path& path) {
    // errno is saved first, because building the message could change it.
    int error = errno;
    throw ERegistryError(what + " " + path.string() + ": " + std::strerror(error));
}

// Owns one descriptor and closes it once. A move leaves the source at -1. Closing the lock's
// descriptor also releases its flock.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    TFd(TFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() {
        if (FFd >= 0) close(FFd);
    }
    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }

private:
    int FFd;
};

// Identifies one version of a file: every change replaces the file, so a new
// version shows up as a new inode, size or modification time.
struct TFileStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    long long ModifiedNs = 0;
    bool operator==(const TFileStamp&) const = default;
};

TFileStamp StampOf(const TFd& fd, const fs::path& path) {
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0) FailFile("Cannot examine registry file", path);
    // Seconds and nanoseconds are combined into one count, so two versions written within the same
    // second still differ.
    return {info.st_dev, info.st_ino, info.st_size,
            info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

// Reads from the current offset, which is the start for a freshly opened descriptor, until read
// returns 0. EINTR is retried.
std::string ReadAll(const TFd& fd, const fs::path& path) {
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t count = read(fd.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) FailFile("Cannot read registry file", path);
        if (count == 0) return text;
        text.append(buffer, static_cast<size_t>(count));
    }
}

// The lock sits on a separate file because the registry file is replaced by rename, and a lock on
// the old inode would not cover the new one. The lock is held until the returned TFd is destroyed,
// and flock blocks until other holders release it.
TFd LockExclusive(const fs::path& path) {
    TFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.Valid()) FailFile("Cannot open lock file", path);
    while (flock(fd.Get(), LOCK_EX) != 0)
        if (errno != EINTR) FailFile("Cannot lock", path);
    return fd;
}

TFileStamp WriteDurably(const fs::path& path, std::string_view text) {
    // O_TRUNC overwrites any .tmp left behind by an aborted write.
    TFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.Valid()) FailFile("Cannot create", path);
    while (!text.empty()) {
        ssize_t count = write(fd.Get(), text.data(), text.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) FailFile("Cannot write", path);
        text.remove_prefix(static_cast<size_t>(count));
    }
    // The data reaches the disk before any name points at it. rename keeps the inode, size and
    // modification time, so this stamp matches what the next Tree sees and saves a reparse.
    if (fsync(fd.Get()) != 0) FailFile("Cannot flush", path);
    return StampOf(fd, path);
}

void SyncFolder(const fs::path& folder) {
    TFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // fsync on the folder makes the rename itself durable.
    if (!fd.Valid() || fsync(fd.Get()) != 0) FailFile("Cannot flush folder", folder);
}

// Never leaves a half-written file under the real name: the text goes to a
// temporary file that replaces the real one only once it is safely on disk.
TFileStamp ReplaceContent(const fs::path& file, std::string_view text,
                          const std::function<void()>& beforeReplace) {
    fs::path temporary = file;
    temporary += ".tmp";
    TFileStamp stamp;
    try {
        stamp = WriteDurably(temporary, text);
        // Runs after the temporary file is durable and before the rename. If it throws, the
        // temporary file is removed and the real file is untouched.
        if (beforeReplace) beforeReplace();
        if (rename(temporary.c_str(), file.c_str()) != 0) FailFile("Cannot replace", file);
    } catch (...) {
        // Runs on any failure, including a failed rename. The result of unlink is ignored.
        unlink(temporary.c_str());
        throw;
    }
    // If this throws, the file has already been replaced.
    SyncFolder(file.parent_path());
    return stamp;
}

} // namespace

// ---- One root's file with the content last read from it

class TRegistryFile {
public:
    TRegistryFile(THKey root, const fs::path& home)
        : FRoot(root), FPath(home / "registry" / (RootKeyName(root) + ".reg")) {}

    // The result points into FTree and stays valid until the next Tree or Modify call on this
    // object.
    const TNode* Find(const std::vector<std::string>& names) { return FindKey(Tree(), names); }

    // Applies change to the current content under the lock and stores the
    // result; change returns false when it changed nothing.
    bool Modify(const std::function<bool(TNode&)>& change,
                const std::function<void()>& beforeReplace) {
        std::error_code error;
        // Succeeds for a folder that already exists.
        fs::create_directories(FPath.parent_path(), error);
        if (error)
            throw ERegistryError("Cannot create folder " + FPath.parent_path().string() + ": " +
                                 error.message());
        fs::path lockPath = FPath;
        lockPath += ".lock";
        TFd lock = LockExclusive(lockPath);
        // Rereads under the lock, so changes other processes made since the last read are kept.
        TNode tree = Tree(true);
        // Nothing is written, and the lock is released as lock leaves scope.
        if (!change(tree)) return false;
        // FStamp and FTree change only after a successful replace.
        FStamp = ReplaceContent(FPath, Serialize(FRoot, tree), beforeReplace);
        FTree = std::move(tree);
        return true;
    }

private:
    THKey FRoot;
    fs::path FPath;
    std::optional<TFileStamp> FStamp; // of the file FTree came from; none while it is missing
    TNode FTree;

    // A writer rereads even an unchanged-looking file: a stamp can repeat when
    // an inode is reused within one tick of the file system clock.
    const TNode& Tree(bool reread = false) {
        // Opens the file on every call. A missing file gives an empty tree and no stamp, and none
        // equals none, so a file that stays missing is not reread.
        TFd fd(open(FPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.Valid() && errno != ENOENT) FailFile("Cannot open registry file", FPath);
        std::optional<TFileStamp> stamp;
        if (fd.Valid()) stamp = StampOf(fd, FPath);
        if (reread || stamp != FStamp) {
            // If Parse throws, FTree and FStamp keep their earlier contents.
            FTree = stamp ? TParser(FPath, ReadAll(fd, FPath)).Parse() : TNode{};
            FStamp = stamp;
        }
        return FTree;
    }
};

// ---- Public functions

fs::path TerrimHome() {
    // An empty variable counts as unset, so the fallback is HOME/.local/share/terrim.
    if (const char* home = std::getenv("TERRIM_HOME"); home && *home) return home;
    const char* user = std::getenv("HOME");
    if (!user || !*user) throw ERegistryError("Neither TERRIM_HOME nor HOME is set");
    return fs::path(user) / ".local" / "share" / "terrim";
}

std::string RootKeyName(THKey root) {
    switch (root) {
    case THKey::hkLocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case THKey::hkCurrentUser:
        return "HKEY_CURRENT_USER";
    case THKey::hkClassesRoot:
        return "HKEY_CLASSES_ROOT";
    }
    // Reached only by a value outside the three enumerators.
    throw ERegistryError("Unknown registry root " + std::to_string(static_cast<int>(root)));
}

// ---- TRegistry

TRegistry::TRegistry(THKey root, fs::path home) : FRootKey(root), FHome(std::move(home)) {
    SetRootKey(root);
}

TRegistry::~TRegistry() = default;

THKey TRegistry::RootKey() const {
    return FRootKey;
}

void TRegistry::SetRootKey(THKey root) {
    FRootKey = root;
    // Switching roots drops the cached tree and closes the open key, whose path belonged to the
    // old root.
    FFile = std::make_unique<TRegistryFile>(root, FHome);
    CloseKey();
}

bool TRegistry::OpenKey(std::string_view path, bool canCreate) {
    std::vector<std::string> names = Resolve(path);
    if (!FFile->Find(names)) {
        if (!canCreate) return false;
        FFile->Modify(
            [&](TNode& tree) {
                // Checks again under the lock, since another process may have created the key. If
                // it already exists, false skips the write.
                bool absent = !FindKey(tree, names);
                CreateKey(tree, names);
                return absent;
            },
            FBeforeReplace);
    }
    // The key is stored without a leading backslash, so it counts as open even if it was created
    // in this call.
    FCurrentPath = JoinPath(names);
    FCurrentKey = std::move(names);
    return true;
}

void TRegistry::CloseKey() {
    FCurrentKey.reset();
    FCurrentPath.clear();
}

const std::string& TRegistry::CurrentPath() const {
    return FCurrentPath;
}

bool TRegistry::KeyExists(std::string_view path) const {
    // Relative paths resolve against the open key, and an empty path checks the open key or the
    // root.
    return FFile->Find(Resolve(path)) != nullptr;
}

bool TRegistry::ValueExists(std::string_view name) const {
    return ReadValue(name).has_value();
}

std::optional<std::string> TRegistry::ReadValue(std::string_view name) const {
    // Looks up the open key again on each call, so a key another process deleted gives none rather
    // than an error.
    const TNode* key = FFile->Find(OpenKeyNames());
    const TValue* value = key ? FindNamed(key->Values, name) : nullptr;
    if (!value) return std::nullopt;
    return value->Data;
}

std::string TRegistry::ReadString(std::string_view name) const {
    // A missing value and an empty value both give "".
    return ReadValue(name).value_or("");
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
    const std::vector<std::string>& names = OpenKeyNames();
    FFile->Modify(
        [&](TNode& tree) {
            TNode* key = FindKey(tree, names);
            // The key was deleted after it was opened, and WriteString does not recreate it.
            if (!key) throw ERegistryError("Registry key " + FCurrentPath + " no longer exists");
            SetValue(*key, name, value);
            return true;
        },
        FBeforeReplace);
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    const TNode* key = FFile->Find(OpenKeyNames());
    return key ? NamesOf(key->Keys) : std::vector<std::string>{};
}

std::vector<std::string> TRegistry::GetValueNames() const {
    const TNode* key = FFile->Find(OpenKeyNames());
    return key ? NamesOf(key->Values) : std::vector<std::string>{};
}

bool TRegistry::DeleteKey(std::string_view path) {
    std::vector<std::string> parent = Resolve(path);
    // Removes the key with all its subkeys and values, and returns false when it is absent, in
    // which case nothing is written.
    if (parent.empty())
        throw ERegistryError("The root of " + RootKeyName(FRootKey) + " cannot be deleted");
    std::string name = std::move(parent.back());
    parent.pop_back();
    return FFile->Modify(
        [&](TNode& tree) {
            TNode* key = FindKey(tree, parent);
            // Removes every child whose name matches.
            return key && EraseNamed(key->Keys, name);
        },
        FBeforeReplace);
}

bool TRegistry::DeleteValue(std::string_view name) {
    const std::vector<std::string>& names = OpenKeyNames();
    return FFile->Modify(
        [&](TNode& tree) {
            TNode* key = FindKey(tree, names);
            // Returns false, with no write, when the key or the value is missing.
            return key && EraseNamed(key->Values, name);
        },
        FBeforeReplace);
}

void TRegistry::SetBeforeReplaceHook(std::function<void()> hook) {
    // The hook runs on each write, between the durable temporary file and the rename.
    FBeforeReplace = std::move(hook);
}

std::vector<std::string> TRegistry::Resolve(std::string_view path) const {
    std::vector<std::string> names;
    // With open key {"A"}: "B\\C" gives {"A","B","C"}, "\\B" gives {"B"} and "" gives {"A"}. With
    // no key open, relative paths start at the root.
    if (!path.starts_with('\\') && FCurrentKey) names = *FCurrentKey;
    std::ranges::move(SplitPath(path), std::back_inserter(names));
    return names;
}

const std::vector<std::string>& TRegistry::OpenKeyNames() const {
    // ReadValue, WriteString, GetKeyNames, GetValueNames and DeleteValue all go through this, so
    // they raise an error when no key is open.
    if (!FCurrentKey) throw ERegistryError("No registry key is open");
    return *FCurrentKey;
}
