/*
 * Tests TRegistry, which keeps each root key as one text file under a home folder; the fixture
 * gives each test a fresh temporary home. The tests cover the file's escaped text format, names
 * that ignore case but keep their first spelling, relative and absolute key paths, deletion, and
 * reading what another instance wrote. They also cover one file per root, errors for misuse and
 * for damaged files, and writes that survive a failure or a second process. Helpers fork child
 * processes and read their exit codes, and TEnvironmentVariable restores the variables that the
 * TerrimHome test changes.
 */
#include "Platform/Registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Reads the whole file as raw bytes, so the comparisons see the exact line endings and UTF-8
// bytes.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Through a new file and a rename, as an editor would: the replaced file
// always gets a new inode.
void ReplaceFile(const fs::path& path, const std::string& text) {
    fs::path other = path;
    other += ".edited";
    // The new file is written beside the target, so the rename stays within one directory and
    // swaps the content in one step.
    std::ofstream(other, std::ios::binary) << text;
    fs::rename(other, path);
}

// Runs action and returns the text of the ERegistryError it throws. Any other exception passes
// through. If nothing is thrown, a failure is recorded and an empty string is returned, which no
// HasSubstr check can match.
template <class TAction> std::string RegistryErrorOf(TAction&& action) {
    try {
        action();
    } catch (const ERegistryError& e) {
        return e.what();
    }
    ADD_FAILURE() << "ERegistryError expected";
    return {};
}

// The child runs body and leaves through _exit, skipping the parent's test teardown and static
// destructors; exit code 0 means body returned and 1 means it threw. The parent gets the child's
// pid.
pid_t RunInChild(const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        try {
            body();
            _exit(0);
        } catch (...) {
            _exit(1);
        }
    }
    return pid;
}

int ExitCodeOf(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    // Gives -1 when the child did not exit normally, for example when a signal killed it, so an
    // ASSERT_EQ against 0 or 7 fails.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RegistryTest : public ::testing::Test {
protected:
    fs::path Home;

    void SetUp() override {
        // mkdtemp replaces XXXXXX in place with a unique suffix and creates the directory, so
        // pattern holds the new path afterwards.
        std::string pattern = (fs::temp_directory_path() / "RegistryTest.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Home = pattern;
    }

    // Removes the home together with every root file and lock a test left behind.
    void TearDown() override { fs::remove_all(Home); }

    // Each call builds a new instance over the same home, so a test can check what one instance
    // wrote through another.
    TRegistry Registry(THKey root = HKEY_CURRENT_USER) const { return TRegistry(root, Home); }

    fs::path FileOf(THKey root = HKEY_CURRENT_USER) const {
        // One file per root, named after the root, in the registry subfolder.
        return Home / "registry" / (RootKeyName(root) + ".reg");
    }
};

TEST_F(RegistryTest, WritesReadableTextWithEveryKeyAndEscapedValues) {
    TRegistry reg = Registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Corvale", true));
    reg.WriteString("Line", "a\"b\\c\nd\te\x01");
    reg.WriteString("", "ГИС");
    // Creating the nested key also writes its parent Software as its own section. The default
    // value is written as @ and comes before named values. Quote, backslash, newline and tab get
    // short escapes, and other control bytes are written in hex form, here \x01.
    EXPECT_EQ(ReadFile(FileOf(HKEY_LOCAL_MACHINE)),
              "; Terrim registry HKEY_LOCAL_MACHINE, format 1\n"
              "\n[Software]\n"
              "\n[Software\\Corvale]\n"
              "@=\"ГИС\"\n"
              "\"Line\"=\"a\\\"b\\\\c\\nd\\te\\x01\"\n");
}

TEST_F(RegistryTest, SecondInstanceSeesWhatTheFirstWrote) {
    // Each value would be misread if the escaping missed a case: a name holding quote, backslash
    // and =, data shaped like a key header or a default line, an embedded NUL kept by the s
    // literal, and the default written last.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"Кириллица", "ГИС Расширение"},
        {"Quotes", "say \"hi\""},
        {"Backslashes", "C:\\Program Files\\"},
        {"Controls", "line1\nline2\r\n\ttab\x7f\0end"s},
        {"Empty", ""},
        {"Looks like a key", "[Software]"},
        {"\"odd\\name=", "@=\"x\""},
        {"", "default, written last"},
    };
    {
        TRegistry writer = Registry();
        // Creating the Empty subkey first checks that a key with no values is kept in the file and
        // listed.
        ASSERT_TRUE(writer.OpenKey("\\Software\\Corvale\\GIS\\Empty", true));
        ASSERT_TRUE(writer.OpenKey("\\Software\\Corvale\\GIS", true));
        for (const auto& [name, data] : values)
            writer.WriteString(name, data);
    }
    // writer has gone out of scope, so reader sees only what reached the file.
    TRegistry reader = Registry();
    EXPECT_TRUE(reader.KeyExists("\\Software\\Corvale\\GIS\\Empty"));
    ASSERT_TRUE(reader.OpenKey("\\Software\\Corvale\\GIS", false));
    for (const auto& [name, data] : values)
        EXPECT_EQ(reader.ReadValue(name), data) << name;
    EXPECT_EQ(reader.GetValueNames().size(), values.size());
    // The default value is listed first even though it was written last.
    EXPECT_EQ(reader.GetValueNames().front(), "");
    EXPECT_THAT(reader.GetKeyNames(), ElementsAre("Empty"));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    TRegistry reg = Registry();
    ASSERT_TRUE(reg.OpenKey("\\Software\\Veltra\\Модули", true));
    reg.WriteString("Active", "1");
    reg.WriteString("Путь", "/a");
    // Reopening the path in other case reaches the same key. Writes replace values whose names
    // match in any case but keep the first spelling, Cyrillic included.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\VELTRA\\МОДУЛИ", true));
    reg.WriteString("ACTIVE", "2");
    reg.WriteString("пУТЬ", "/b");
    EXPECT_EQ(reg.ReadString("active"), "2");
    EXPECT_EQ(reg.ReadString("ПУТЬ"), "/b");
    EXPECT_THAT(reg.GetValueNames(), ElementsAre("Active", "Путь"));
    ASSERT_TRUE(reg.OpenKey("\\software", false));
    EXPECT_THAT(reg.GetKeyNames(), ElementsAre("Veltra"));
    // DeleteKey takes a path relative to the open key and matches it in any case.
    EXPECT_TRUE(reg.DeleteKey("VELTRA\\модули"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Veltra\\Модули"));
}

TEST_F(RegistryTest, RelativePathsStartAtTheOpenKeyAbsoluteOnesAtTheRoot) {
    TRegistry reg = Registry();
    ASSERT_TRUE(reg.OpenKey("Software", true)); // nothing open yet: from the root
    ASSERT_TRUE(reg.OpenKey("Corvale\\GIS", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Corvale\\GIS");
    EXPECT_TRUE(reg.KeyExists("\\Software\\Corvale"));
    // A path without a leading backslash names a child of the open key, here GIS\Corvale, which
    // does not exist.
    EXPECT_FALSE(reg.KeyExists("Corvale"));

    // An open that fails without create leaves the current key as it was.
    EXPECT_FALSE(reg.OpenKey("\\Corvale", false));
    EXPECT_FALSE(reg.KeyExists("\\Corvale"));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Corvale\\GIS");

    // A trailing backslash is ignored, and CurrentPath carries no leading one.
    ASSERT_TRUE(reg.OpenKey("\\Software\\", false));
    EXPECT_EQ(reg.CurrentPath(), "Software");
    EXPECT_TRUE(reg.KeyExists("Corvale\\GIS"));
    // After CloseKey, relative paths start at the root again.
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_TRUE(reg.KeyExists("Software\\Corvale"));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeSubtree) {
    TRegistry reg = Registry();
    ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));
    reg.WriteString("x", "1");
    ASSERT_TRUE(reg.OpenKey("\\A\\D", true));
    // Removes B with its child C and C's value; the second call finds nothing and returns false
    // instead of throwing.
    EXPECT_TRUE(reg.DeleteKey("\\A\\B"));
    EXPECT_FALSE(reg.DeleteKey("\\A\\B"));

    // A fresh instance reads the file, so this checks what was stored on disk.
    TRegistry other = Registry();
    EXPECT_FALSE(other.KeyExists("\\A\\B\\C"));
    ASSERT_TRUE(other.OpenKey("\\A", false));
    EXPECT_THAT(other.GetKeyNames(), ElementsAre("D"));
}

TEST_F(RegistryTest, DeleteValueRemovesOnlyThatValue) {
    TRegistry reg = Registry();
    ASSERT_TRUE(reg.OpenKey("\\A", true));
    reg.WriteString("", "default");
    reg.WriteString("Kept", "1");
    reg.WriteString("Gone", "2");
    // Names match in any case, and the empty name deletes the default value.
    EXPECT_TRUE(reg.DeleteValue("gone"));
    EXPECT_TRUE(reg.DeleteValue(""));
    EXPECT_FALSE(reg.DeleteValue("Gone"));

    TRegistry other = Registry();
    ASSERT_TRUE(other.OpenKey("\\A", false));
    EXPECT_THAT(other.GetValueNames(), ElementsAre("Kept"));
}

// reader and writer are separate instances over one file; each read reflects the file as it is
// now, so reader sees writer's changes without reopening.
TEST_F(RegistryTest, ReadsFollowChangesMadeByOthers) {
    TRegistry reader = Registry();
    TRegistry writer = Registry();
    ASSERT_TRUE(writer.OpenKey("\\Settings", true));
    writer.WriteString("Mode", "1");
    ASSERT_TRUE(reader.OpenKey("\\Settings", false));
    EXPECT_EQ(reader.ReadString("Mode"), "1");

    writer.WriteString("Mode", "2");
    EXPECT_EQ(reader.ReadString("Mode"), "2");

    ASSERT_TRUE(writer.DeleteKey("\\Settings"));
    // Once the open key is gone, reading finds no value, but writing throws instead of recreating
    // the key.
    EXPECT_FALSE(reader.ValueExists("Mode"));
    EXPECT_THROW(reader.WriteString("Mode", "3"), ERegistryError);

    ASSERT_TRUE(writer.OpenKey("\\Settings", true));
    EXPECT_TRUE(reader.KeyExists("\\Settings"));
    // With the file removed, the root has no keys at all.
    fs::remove(FileOf());
    EXPECT_FALSE(reader.KeyExists("\\Settings"));
}

TEST_F(RegistryTest, EachRootIsItsOwnFile) {
    TRegistry reg = Registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software", true));
    // Switching the root closes the open key. The classes root has its own file, not yet created,
    // so the key written under the machine root is not seen there.
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    EXPECT_EQ(reg.RootKey(), HKEY_CLASSES_ROOT);
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_FALSE(reg.KeyExists("\\Software"));
    EXPECT_TRUE(fs::exists(FileOf(HKEY_LOCAL_MACHINE)));
    EXPECT_FALSE(fs::exists(FileOf(HKEY_CLASSES_ROOT)));
}

TEST_F(RegistryTest, MisuseRaisesRegistryErrorAndWritesNothing) {
    TRegistry reg = Registry();
    // Value operations with no open key, paths with an empty segment or control characters, and
    // deleting the root all throw.
    const std::vector<std::function<void()>> misuses = {
        [&] { reg.ReadValue("x"); },
        [&] { reg.ValueExists("x"); },
        [&] { reg.WriteString("x", "1"); },
        [&] { reg.GetKeyNames(); },
        [&] { reg.GetValueNames(); },
        [&] { reg.DeleteValue("x"); },
        [&] { reg.OpenKey("\\A\\\\B", true); },
        [&] { reg.OpenKey("\\A\\B\x01", true); },
        [&] { reg.OpenKey("\\A\\B\nC", true); },
        [&] { reg.DeleteKey("\\"); },
    };
    for (size_t i = 0; i < misuses.size(); ++i)
        EXPECT_THROW(misuses[i](), ERegistryError) << "case " << i;
    // No misuse created the file, so each throw happens before anything is written.
    EXPECT_FALSE(fs::exists(FileOf()));
}

TEST_F(RegistryTest, ConcurrentProcessesWritingDifferentKeysAllSurvive) {
    constexpr size_t KeysPerProcess = 50;
    // Two forked children each create 50 keys in their own branch of the same file. If either
    // rewrote the file from a stale copy, the other's keys would be lost.
    auto writeKeys = [&](const std::string& owner) {
        TRegistry reg = Registry(HKEY_LOCAL_MACHINE);
        for (size_t i = 0; i < KeysPerProcess; ++i) {
            reg.OpenKey("\\Software\\" + owner + "\\Key" + std::to_string(i), true);
            reg.WriteString("Owner", owner);
        }
    };
    pid_t first = RunInChild([&] { writeKeys("First"); });
    pid_t second = RunInChild([&] { writeKeys("Second"); });
    ASSERT_EQ(ExitCodeOf(first), 0);
    ASSERT_EQ(ExitCodeOf(second), 0);

    TRegistry reg = Registry(HKEY_LOCAL_MACHINE);
    for (std::string owner : {"First", "Second"}) {
        ASSERT_TRUE(reg.OpenKey("\\Software\\" + owner, false)) << owner;
        // Exactly 50 keys per branch, none lost and none added twice.
        EXPECT_EQ(reg.GetKeyNames().size(), KeysPerProcess) << owner;
        for (size_t i = 0; i < KeysPerProcess; ++i) {
            ASSERT_TRUE(reg.OpenKey("\\Software\\" + owner + "\\Key" + std::to_string(i), false));
            EXPECT_EQ(reg.ReadString("Owner"), owner);
        }
    }
}

TEST_F(RegistryTest, WriteFailingBeforeReplaceKeepsTheOldContent) {
    TRegistry reg = Registry();
    ASSERT_TRUE(reg.OpenKey("\\Software", true));
    reg.WriteString("Kept", "old");
    const std::string before = ReadFile(FileOf());

    // The hook runs just before the new file replaces the old one. Throwing there must leave the
    // old file, the old value in memory, and no temporary file behind.
    reg.SetBeforeReplaceHook([] { throw std::runtime_error("power cut"); });
    EXPECT_THROW(reg.WriteString("Kept", "new"), std::runtime_error);
    EXPECT_EQ(ReadFile(FileOf()), before);
    EXPECT_EQ(reg.ReadString("Kept"), "old");
    EXPECT_EQ(
        std::distance(fs::directory_iterator(FileOf().parent_path()), fs::directory_iterator()), 2)
        << "only the file and its lock remain";
}

TEST_F(RegistryTest, ProcessDyingBeforeReplaceLeavesTheOldFileAndTheLockFree) {
    {
        TRegistry reg = Registry();
        ASSERT_TRUE(reg.OpenKey("\\Software", true));
        reg.WriteString("Kept", "old");
    }
    const std::string before = ReadFile(FileOf());
    pid_t child = RunInChild([&] {
        TRegistry reg = Registry();
        reg.OpenKey("\\Software", false);
        // _exit ends the child in the middle of the write without unwinding, as a crash would. A
        // later writer must still get the lock, and the old content must stay intact.
        reg.SetBeforeReplaceHook([] { _exit(7); });
        reg.WriteString("Kept", "new");
    });
    // Exit code 7 shows the child died inside the hook and not earlier.
    ASSERT_EQ(ExitCodeOf(child), 7);
    EXPECT_EQ(ReadFile(FileOf()), before);

    TRegistry reg = Registry();
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    reg.WriteString("Added", "after");
    TRegistry other = Registry();
    ASSERT_TRUE(other.OpenKey("\\Software", false));
    EXPECT_EQ(other.ReadString("Kept"), "old");
    EXPECT_EQ(other.ReadString("Added"), "after");
}

TEST_F(RegistryTest, DamagedFileIsReportedWithPathAndLineAndNeverOverwritten) {
    struct TCase {
        std::string Text;
        int Line;
    };
    const std::string header = "; Terrim registry HKEY_CURRENT_USER, format 1\n";
    const std::vector<TCase> cases = {
        {"", 1},
        {"garbage\n", 1},
        {"; Terrim registry HKEY_CURRENT_USER, format 2\n[A]\n", 1},
        {header + "[A]\nnot a value\n", 3},
        {header + "@=\"before any key\"\n", 2},
        {header + "[A]\n\"x\"=\"unterminated\n", 3},
        {header + "[A]\n\"x\"=\"unknown \\q escape\"\n", 3},
        {header + "[A]\n\"x\"=\"short \\x4 hex\"\n", 3},
        {header + "[A]\n\"x\"=\"v\" trailing\n", 3},
        {header + "[A]\n\"x\" \"v\"\n", 3},
        {header + "\n; comment\n[A\\\\B]\n", 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TRegistry reg = Registry();
        // The key is opened while the file is valid; replacing the file afterwards makes the next
        // read load the damaged text.
        ASSERT_TRUE(reg.OpenKey("\\A", true));
        ReplaceFile(FileOf(), c.Text);

        const std::string message = RegistryErrorOf([&] { reg.ReadValue("x"); });
        EXPECT_THAT(message, HasSubstr(FileOf().string()));
        EXPECT_THAT(message, HasSubstr("line " + std::to_string(c.Line) + ":"));
        // A damaged file blocks writes as well, and its text is left byte for byte.
        EXPECT_THROW(reg.WriteString("x", "1"), ERegistryError);
        EXPECT_EQ(ReadFile(FileOf()), c.Text);
        fs::remove(FileOf());
    }
}

TEST_F(RegistryTest, UnreadableFileIsReportedWithItsPath) {
    // A directory where the file should be makes the file unreadable.
    fs::create_directories(FileOf());
    TRegistry reg = Registry();
    EXPECT_THAT(RegistryErrorOf([&] { reg.KeyExists("\\A"); }), HasSubstr(FileOf().string()));
    EXPECT_THROW(reg.OpenKey("\\A", true), ERegistryError);
}

// Saves a variable when built and restores it when destroyed, or unsets it if it had no value, so
// a test leaves the environment as it found it. FName is kept as a pointer and must outlive the
// object.
class TEnvironmentVariable {
public:
    explicit TEnvironmentVariable(const char* name) : FName(name) {
        if (const char* value = std::getenv(name)) FSaved = value;
    }
    ~TEnvironmentVariable() {
        if (FSaved)
            setenv(FName, FSaved->c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char* FName;
    std::optional<std::string> FSaved;
};

// TERRIM_HOME is used when set; otherwise the home is a fixed subfolder of HOME.
TEST(TerrimHomeTest, ComesFromTerrimHomeElseFromHome) {
    TEnvironmentVariable terrimHome("TERRIM_HOME");
    TEnvironmentVariable home("HOME");
    setenv("HOME", "/home/ivan", 1);
    setenv("TERRIM_HOME", "/opt/terrim", 1);
    EXPECT_EQ(TerrimHome(), "/opt/terrim");
    unsetenv("TERRIM_HOME");
    EXPECT_EQ(TerrimHome(), "/home/ivan/.local/share/terrim");
}

} // namespace
