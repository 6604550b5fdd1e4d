#pragma once
// The source of a delimited-text import: lines of text, each cut into fields
// at every delimiter (there is no quoting: a delimiter always separates), and
// the columns those fields make.
//
// A line has 1 + (number of delimiters in it) fields; field k is the trimmed
// text after the k-th delimiter. The column count is the largest field count
// of all lines. With a captions row the first line names the columns and the
// data start at the second line; an empty name becomes "Поле " and the
// column's 0-based number.

#include "Platform/CodePages.h"
#include "TmLib/Parsers.h"

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kColumnNamePrefix = "Поле ";

// The delimiter the choices give: TAB when tab-divided, else the first
// character of `symbol`, or a blank when it is empty.
std::string DelimiterOf(bool tabDivided, std::string_view symbol);

// The fields of one line.
std::vector<std::string> SplitFields(std::string_view line, std::string_view delimiter);

// The code page to read a text in, from the reader's position on: UTF-8 when
// it starts with a UTF-8 byte-order mark (which the reader then skips), else
// `chosen`, else the one its bytes tell (DetectCodePage over every line; 1251
// for plain ASCII). Telling reads to the end and goes back, so a stream that
// cannot tell its size (a pipe) is taken as 1251 instead.
TCodePage TextCodePage(TTextReader& reader, std::optional<TCodePage> chosen);

// The name a code page goes by, for people and for --encoding alike:
// "UTF-8", "windows-1251", "cp866".
std::string CodePageName(TCodePage codePage);
// What the dialogs put before that name.
inline constexpr const char* kEncodingCaption = "Кодировка: ";

struct TTextLines {
    std::vector<std::string> Lines;     // UTF-8
    TCodePage CodePage = kAnsiCodePage; // what the file was read in
};

// The lines of a text file (or stream), read in the code page TextCodePage
// gives. A line too long to be text raises EParserError naming its number; a
// file that cannot be opened, EInOutError.
TTextLines ReadTextLines(const std::filesystem::path& path, std::optional<TCodePage> codePage);
TTextLines ReadTextLines(std::istream& stream, std::optional<TCodePage> codePage);

// Lines of text with the column names that the delimiter and the captions
// row give them.
class TTextTable {
public:
    TTextTable() = default;
    TTextTable(std::vector<std::string> lines, std::string delimiter, bool captionsRow);

    const std::vector<std::string>& Lines() const { return FLines; }
    const std::string& Delimiter() const { return FDelimiter; }
    bool CaptionsRow() const { return FCaptionsRow; }

    int ColumnCount() const { return int(FNames.size()); }
    const std::vector<std::string>& ColumnNames() const { return FNames; }
    // A name edited by the user; an empty text leaves the name as it is.
    void SetColumnName(int column, std::string name);
    // The first column of that name (any case), or -1.
    int FindColumn(std::string_view name) const;

    // Index in Lines() of the first data line.
    int FirstDataLine() const { return FCaptionsRow && !FLines.empty() ? 1 : 0; }
    std::vector<std::string> Fields(int line) const {
        return SplitFields(FLines[line], FDelimiter);
    }

    // The distinct values of the column over the data lines, sorted without
    // regard to case (values that differ in case are distinct).
    std::vector<std::string> DistinctValues(int column) const;

private:
    std::vector<std::string> FLines;
    std::string FDelimiter = "\t";
    bool FCaptionsRow = true;
    std::vector<std::string> FNames;
};
