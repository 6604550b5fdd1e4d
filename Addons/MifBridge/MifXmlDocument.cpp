#include "Addons/MifBridge/MifXmlDocument.h"

#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"
#include "Platform/Quoting.h"
#include "Platform/TemporaryFiles.h"

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <optional>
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
    const std::size_t at = std::min(std::size_t(std::max<std::ptrdiff_t>(offset, 0)), text.size());
    const std::size_t begin = at == 0 ? 0 : text.rfind('\n', at - 1);
    const std::size_t from = begin == std::string::npos || at == 0 ? 0 : begin + 1;
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The code point of a whole UTF-8 sequence, or none for broken bytes.
std::optional<char32_t> CodePoint(std::string_view sequence) {
    const auto lead = std::uint8_t(sequence[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || sequence.size() != length) return std::nullopt;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((std::uint8_t(sequence[i]) & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (std::uint8_t(sequence[i]) & 0x3F);
    }
    return code;
}

// The serialized document in 1251. Only attribute values and texts hold
// characters beyond ASCII, so a reference in place of one is always valid.
std::string To1251(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        if (std::uint8_t(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        std::size_t end = i + 1;
        while (end < utf8.size() && (std::uint8_t(utf8[end]) & 0xC0) == 0x80)
            ++end;
        const std::string_view sequence(utf8.data() + i, end - i);
        const std::string converted = FromUtf8(sequence, TCodePage::cp1251);
        const std::optional<char32_t> code = CodePoint(sequence);
        if (converted == "?" && code)
            out += "&#" + std::to_string(std::uint32_t(*code)) + ";";
        else
            out += converted;
        i = end;
    }
    return out;
}

} // namespace

void SaveMifXmlDocument(const std::filesystem::path& path, const pugi::xml_document& document) {
    std::ostringstream utf8;
    document.save(utf8, "  ", pugi::format_default | pugi::format_no_declaration);
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    const std::filesystem::path temporary = TemporaryBeside(path);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n" << To1251(utf8.str());
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            throw EInOutError("Не удалось записать файл " + QuotedText(path.string()));
        }
    }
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
