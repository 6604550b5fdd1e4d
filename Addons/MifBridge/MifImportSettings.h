#pragma once
// What the import remembers between runs: only the transformation chain, in
// an XML document in the user's data folder (an installed library's folder is
// not writable here). The document is written in code page 1251 and says so.
//
//   <?xml version="1.0" encoding="windows-1251"?>
//   <root signature="veltra mifmid import schema"><transform params="<...>"/></root>

#include <filesystem>
#include <optional>
#include <string>

inline constexpr const char* kMifImportSettingsFile = "MifBridge_imp.xml";
inline constexpr const char* kMifImportSignature = "veltra mifmid import schema";

// $TERRIM_HOME/MifBridge_imp.xml.
std::filesystem::path MifImportSettingsPath();

// Writes the chain's text form; a failure raises Exception with the reason.
void SaveMifImportSettings(const std::filesystem::path& path, const std::string& transform);

// The chain's text form: none when the document has no transform element,
// empty when the element has no params (the chain is then cleared). A
// document that does not parse raises "Ошибка открытия файла \"path\": reason"
// with the line at fault; another document "Файл \"path\" не является схемой
// импорта".
std::optional<std::string> LoadMifImportSettings(const std::filesystem::path& path);
