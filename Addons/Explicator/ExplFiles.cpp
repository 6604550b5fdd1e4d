/*
 * Reads and writes whole files as raw bytes and converts between windows-1251 on disk and UTF-8 in
 * memory. Binary mode keeps CR LF exactly as written. Both writers share WriteBytes, which
 * truncates the file and checks the stream after closing it.
 */
#include "Addons/Explicator/ExplFiles.h"

#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"

#include <fstream>
#include <sstream>

std::string ReadAnsiFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EInOutError("Не удается открыть файл " + file.string());
    std::ostringstream bytes;
    // Only a hard read error counts as a failure; an empty file gives an empty text.
    bytes << in.rdbuf();
    if (in.bad()) throw EInOutError("Ошибка чтения файла " + file.string());
    return AnsiToUtf8(bytes.str());
}

namespace {

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw EInOutError("Не удается создать файл " + file.string());
    out << bytes;
    out.close();
    // close flushes the buffer, so this check also catches a write that failed during the flush.
    if (!out) throw EInOutError("Ошибка записи файла " + file.string());
}

} // namespace

void WriteAnsiFile(const std::filesystem::path& file, const std::string& utf8) {
    WriteBytes(file, Utf8ToAnsi(utf8));
}

void WriteAnsiXmlFile(const std::filesystem::path& file, const std::string& utf8) {
    WriteBytes(file, Utf8ToAnsiXml(utf8));
}
