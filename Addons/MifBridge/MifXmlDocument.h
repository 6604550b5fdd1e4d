#pragma once
// The settings documents of the MIF/MID import and export: XML in code page
// 1251 under a declaration that says so. pugixml knows no 1251, so a document
// is converted after writing and before parsing; a character that 1251 lacks
// is written as a character reference, so that no name is lost to "?".

#include <filesystem>

namespace pugi {
class xml_document;
}

// Writes the document beside its name and renames it into place, so that a
// failed write never leaves half a document that would be refused next time;
// creates the folder when missing. Raises EInOutError naming the file.
void SaveMifXmlDocument(const std::filesystem::path& path, const pugi::xml_document& document);

// Parses the file into `document`. Raises EInOutError when it cannot be read
// and "Ошибка открытия файла \"path\": reason" followed by the line at fault
// when it does not parse.
void LoadMifXmlDocument(const std::filesystem::path& path, pugi::xml_document& document);
