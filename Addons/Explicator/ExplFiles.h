#pragma once
// The explication's text files (schemes, results) are windows-1251 with
// CR LF line ends; inside the program they are UTF-8. A file that cannot be
// opened, read or written raises EInOutError naming it.

#include <filesystem>
#include <string>

std::string ReadAnsiFile(const std::filesystem::path& file);
// Replaces the file; the write is checked through the close, so a full disk
// is reported, not found later as a short file.
void WriteAnsiFile(const std::filesystem::path& file, const std::string& utf8);
// The same for XML: a character windows-1251 lacks becomes a character
// reference instead of "?".
void WriteAnsiXmlFile(const std::filesystem::path& file, const std::string& utf8);
