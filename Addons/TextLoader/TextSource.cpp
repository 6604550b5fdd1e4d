/*
 * Turns raw text into UTF-8 lines, fields and named columns for the delimited-text import.
 * ReadTextLines first calls TextCodePage, which reads ahead to choose a code page and then
 * rewinds, so the real reading starts at the first character of text. TTextTable keeps the lines
 * and splits them again through SplitFields whenever fields are asked for. It also derives its
 * column count and default names from those splits.
 */
#include "Addons/TextLoader/TextSource.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace {

// The first UTF-8 character of the text.
std::string_view FirstCharacter(std::string_view text) {
    // Counts the lead byte plus the continuation bytes (10xxxxxx) that follow it; "Ж;" gives 2.
    // Empty text gives an empty result because substr clamps the length.
    std::size_t length = 1;
    while (length < text.size() && (uint8_t(text[length]) & 0xC0) == 0x80)
        ++length;
    return text.substr(0, length);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Enough for the lines of any text the user means to import; a file holding
// no line breaks is read to kMaxLineLength and then refused.
constexpr uint16_t kReadBufferSize = 32768;

} // namespace

std::string DelimiterOf(bool tabDivided, std::string_view symbol) {
    if (tabDivided) return "\t";
    if (symbol.empty()) return " ";
    return std::string(FirstCharacter(symbol));
}

std::vector<std::string> SplitFields(std::string_view line, std::string_view delimiter) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        // With an empty delimiter the whole line is one field. When nothing is found, at - from
        // wraps around and substr clamps it to the rest of the line. For example, "a;;b" with ";"
        // gives "a", "", "b".
        const std::size_t at = delimiter.empty() ? line.npos : line.find(delimiter, from);
        fields.emplace_back(TrimBlanks(line.substr(from, at - from)));
        if (at == line.npos) return fields;
        from = at + delimiter.size();
    }
}

TCodePage TextCodePage(TTextReader& reader, std::optional<TCodePage> chosen) {
    const int64_t start = reader.Position();
    std::string_view line;
    bool marked = false;
    std::optional<TCodePage> told;
    try {
        // The first line is read raw so that the mark is seen before any conversion.
        marked = reader.ReadRawLineView(line) && line.starts_with(kByteOrderMark);
        if (!marked && !chosen && reader.Size() > 0) {
            told = DetectCodePage(line);
            // Each verdict is carried into the next line's detection. The scan stops early once
            // the ANSI page is told, and otherwise it reads to the end.
            while (told != kAnsiCodePage && reader.ReadRawLineView(line))
                told = DetectCodePage(line, told);
        }
    } catch (const EParserError&) {
        // A line too long to be text: the reading proper refuses it by number.
    }
    // Returns to the starting position and steps past the three mark bytes when they are present.
    reader.Seek(start + (marked ? int64_t(kByteOrderMark.size()) : 0));
    if (marked) return TCodePage::cpUtf8;
    return chosen ? *chosen : told.value_or(kAnsiCodePage);
}

std::string CodePageName(TCodePage codePage) {
    switch (codePage) {
    case TCodePage::cpUtf8:
        return "UTF-8";
    case TCodePage::cp866:
        return "cp866";
    default:
        return "windows-" + std::to_string(int(codePage));
    }
}

TTextLines ReadTextLines(std::istream& stream, std::optional<TCodePage> codePage) {
    // TextCodePage must run before SetCodePage because it reads and rewinds this same reader.
    TStringFile file(stream, kReadBufferSize);
    TTextLines text;
    text.CodePage = TextCodePage(file.Reader(), codePage);
    file.SetCodePage(text.CodePage);
    std::string line;
    try {
        while (file.ReadLine(line))
            text.Lines.push_back(line);
    } catch (const EParserError& e) {
        // Prefixes the failing line's number to the parser's message.
        throw EParserError("строка " + std::to_string(file.LineNumber()) + ": " + e.what());
    }
    return text;
}

TTextLines ReadTextLines(const std::filesystem::path& path, std::optional<TCodePage> codePage) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw EInOutError("Не удалось открыть файл \"" + path.string() + "\"");
    return ReadTextLines(stream, codePage);
}

TTextTable::TTextTable(std::vector<std::string> lines, std::string delimiter, bool captionsRow)
    : FLines(std::move(lines)), FDelimiter(std::move(delimiter)), FCaptionsRow(captionsRow) {
    std::size_t count = 0;
    // For example, lines "a;b" and "c;d;e" give 3 columns.
    for (const std::string& line : FLines)
        count = std::max(count, SplitFields(line, FDelimiter).size());
    FNames.resize(count);
    if (FCaptionsRow && !FLines.empty()) {
        std::vector<std::string> captions = Fields(0);
        // The captions can never outnumber the columns, but a short captions row leaves the
        // trailing names empty for the next loop to fill.
        std::copy(captions.begin(), captions.end(), FNames.begin());
    }
    for (std::size_t i = 0; i < FNames.size(); ++i)
        if (FNames[i].empty()) FNames[i] = kColumnNamePrefix + std::to_string(i);
}

void TTextTable::SetColumnName(int column, std::string name) {
    if (name.empty() || column < 0 || column >= ColumnCount()) return;
    FNames[std::size_t(column)] = std::move(name);
}

int TTextTable::FindColumn(std::string_view name) const {
    for (std::size_t i = 0; i < FNames.size(); ++i)
        if (SameText(FNames[i], name)) return int(i);
    return -1;
}

std::vector<std::string> TTextTable::DistinctValues(int column) const {
    std::set<std::string> seen;
    for (int line = FirstDataLine(); line < int(FLines.size()); ++line) {
        const std::vector<std::string> fields = Fields(line);
        // A line too short for the column adds an empty value.
        seen.insert(std::size_t(column) < fields.size() ? fields[std::size_t(column)] : "");
    }
    std::vector<std::string> values(seen.begin(), seen.end());
    // The set is already in byte order, so the stable sort keeps values that are equal apart from
    // case in that order.
    std::stable_sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
        return AnsiCompareText(a, b) < 0;
    });
    return values;
}
