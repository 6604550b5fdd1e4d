#pragma once
// The Windows registry as the add-ons use it: keys under three roots, each key
// with a default value (name "") and named string values. Key and value names
// compare case-insensitively and keep the case they were first written with.
//
// Each root is one human-readable text file, $TERRIM_HOME/registry/<root>.reg.
// Every change rewrites that file whole under an exclusive lock and replaces it
// atomically, so concurrent processes never lose each other's changes and a
// crash leaves the previous file intact. Reads re-parse the file only when it
// has changed since they last looked.

#include "Platform/Exceptions.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A misuse of the registry (no open key, a bad key name) or a registry file
// that cannot be read or parsed; the latter names the file (and the line).
class ERegistryError : public Exception {
public:
    using Exception::Exception;
};

enum class THKey { hkLocalMachine, hkCurrentUser, hkClassesRoot };
inline constexpr THKey HKEY_LOCAL_MACHINE = THKey::hkLocalMachine;
inline constexpr THKey HKEY_CURRENT_USER = THKey::hkCurrentUser;
inline constexpr THKey HKEY_CLASSES_ROOT = THKey::hkClassesRoot;

// $TERRIM_HOME, else $HOME/.local/share/terrim.
std::filesystem::path TerrimHome();
// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT".
std::string RootKeyName(THKey root);

class TRegistryFile;

// Paths use backslashes: "\A\B" starts at the root, "A\B" at the current key
// (or at the root while no key is open).
class TRegistry {
public:
    explicit TRegistry(THKey root = HKEY_CURRENT_USER, std::filesystem::path home = TerrimHome());
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    THKey RootKey() const;
    void SetRootKey(THKey root); // closes the current key

    // False when the key is absent and canCreate is false; the current key then stays.
    bool OpenKey(std::string_view path, bool canCreate);
    void CloseKey();
    // The open key as the caller wrote it, without a leading backslash; "" when none.
    const std::string& CurrentPath() const;

    bool KeyExists(std::string_view path) const;
    bool ValueExists(std::string_view name) const;
    std::optional<std::string> ReadValue(std::string_view name) const; // "" = default value
    std::string ReadString(std::string_view name) const;               // "" when absent
    void WriteString(std::string_view name, std::string_view value);
    std::vector<std::string> GetKeyNames() const;   // in stored order
    std::vector<std::string> GetValueNames() const; // "" first when the default value is set
    bool DeleteKey(std::string_view path);          // with all its subkeys; false when absent
    bool DeleteValue(std::string_view name);

    // Runs after the new file is written and flushed, just before it replaces the old one.
    void SetBeforeReplaceHook(std::function<void()> hook);

private:
    THKey FRootKey;
    std::filesystem::path FHome;
    std::unique_ptr<TRegistryFile> FFile;
    std::optional<std::vector<std::string>> FCurrentKey; // key names as the caller wrote them
    std::string FCurrentPath;
    std::function<void()> FBeforeReplace;

    std::vector<std::string> Resolve(std::string_view path) const;
    const std::vector<std::string>& OpenKeyNames() const;
};
