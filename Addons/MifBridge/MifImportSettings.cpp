#include "Addons/MifBridge/MifImportSettings.h"

#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"
#include "Platform/Quoting.h"
#include "Platform/Registry.h"

#include <pugixml.hpp>

#include <fstream>
#include <sstream>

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
    const std::size_t at = std::min(std::size_t(std::max<std::ptrdiff_t>(offset, 0)), text.size());
    const std::size_t begin = at == 0 ? 0 : text.rfind('\n', at - 1);
    const std::size_t from = begin == std::string::npos || at == 0 ? 0 : begin + 1;
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace

std::filesystem::path MifImportSettingsPath() {
    return TerrimHome() / kMifImportSettingsFile;
}

void SaveMifImportSettings(const std::filesystem::path& path, const std::string& transform) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    root.append_attribute("signature") = kMifImportSignature;
    root.append_child("transform").append_attribute("params") = transform.c_str();
    // pugixml writes no 1251 of its own: the UTF-8 text is converted after it.
    std::ostringstream utf8;
    doc.save(utf8, "  ", pugi::format_default | pugi::format_no_declaration);
    // A half-written document would be refused next time: write aside, then rename.
    const std::filesystem::path temporary = path.string() + ".tmp";
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
            << FromUtf8(utf8.str(), TCodePage::cp1251);
        out.close();
        if (!out) throw EInOutError("Не удалось записать файл " + QuotedText(path.string()));
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw EInOutError("Не удалось записать файл " + QuotedText(path.string()));
    }
}

std::optional<std::string> LoadMifImportSettings(const std::filesystem::path& path) {
    const std::string text = AnsiToUtf8(ReadBytes(path));
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration,
                        pugi::encoding_utf8);
    if (!parsed)
        throw Exception("Ошибка открытия файла " + QuotedText(path.string()) + ": " +
                        parsed.description() + "\r\n\r\n" + LineAt(text, parsed.offset));
    const pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "root" ||
        std::string(root.attribute("signature").value()) != kMifImportSignature)
        throw Exception("Файл " + QuotedText(path.string()) + " не является схемой импорта");
    const pugi::xml_node transform = root.child("transform");
    if (!transform) return std::nullopt;
    return std::string(transform.attribute("params").value());
}
