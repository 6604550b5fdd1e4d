/*
 * Saves and loads the import/export settings documents as XML in code page 1251. pugixml works in
 * UTF-8, so a save serialises to UTF-8 without a declaration, prepends a 1251 declaration and
 * converts the body. A load converts the file's bytes to UTF-8 before parsing. A parse error is
 * reported together with the text line at the error offset.
 */
#include "Addons/MifBridge/MifXmlDocument.h"

#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"
#include "Platform/Quoting.h"
#include "Platform/TemporaryFiles.h"

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EInOutError("Не удалось открыть файл " + QuotedText(path.string()));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The line of the text that holds the offset, as a parser shows it.
std::string LineAt(const std::string& text, std::ptrdiff_t offset) {
    // The offset is clamped to the text, so a negative or too-large offset still yields a line.
    // Example: for text "ab\ncd" and offset 4, the search back finds the newline at 2, so the
    // result is "cd".
    const std::size_t at = std::min(std::size_t(std::max<std::ptrdiff_t>(offset, 0)), text.size());
    const std::size_t begin = at == 0 ? 0 : text.rfind('\n', at - 1);
    const std::size_t from = begin == std::string::npos || at == 0 ? 0 : begin + 1;
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    // Drops the carriage return of a CRLF line ending.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace

void SaveMifXmlDocument(const std::filesystem::path& path, const pugi::xml_document& document) {
    std::ostringstream utf8;
    // The declaration is suppressed here because the one written below must name 1251.
    document.save(utf8, "  ", pugi::format_default | pugi::format_no_declaration);
    std::error_code error;
    // A failure to create the folder is not raised here; the write that follows then fails and
    // reports it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    const std::filesystem::path temporary = TemporaryBeside(path);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n" << Utf8ToAnsiXml(utf8.str());
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            throw EInOutError("Не удалось записать файл " + QuotedText(path.string()));
        }
    }
    // On a failed rename the temporary copy is removed, and the existing document at the path is
    // left as it was.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw EInOutError("Не удалось записать файл " + QuotedText(path.string()));
    }
}

void LoadMifXmlDocument(const std::filesystem::path& path, pugi::xml_document& document) {
    const std::string text = AnsiToUtf8(ReadBytes(path));
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(),
                             pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    if (!parsed)
        throw Exception("Ошибка открытия файла " + QuotedText(path.string()) + ": " +
                        parsed.description() + "\r\n\r\n" + LineAt(text, parsed.offset));
}
