#pragma once
// The text of a drawing: which code page its values are in (the version and
// $DWGCODEPAGE of its header, and the user's DOS switch), and the decoding of
// the escapes DXF puts in names and texts.

#include "Platform/CodePages.h"

#include <optional>
#include <string>
#include <string_view>

// Where the code page of a drawing's text comes from.
enum class TDxfEncodingSource {
    esVersion,  // $ACADVER AC1021 or later: UTF-8
    esCodePage, // $DWGCODEPAGE of an older drawing
    esDefault,  // an older drawing without a $DWGCODEPAGE we know: 1251
    esOem       // the user's OemToAnsi over an older drawing: 866
};

struct TDxfEncoding {
    TCodePage CodePage = kAnsiCodePage; // of the value lines
    TDxfEncodingSource Source = TDxfEncodingSource::esDefault;
    // The header value behind the choice: $ACADVER for esVersion,
    // $DWGCODEPAGE otherwise (empty when the drawing has none).
    std::string Name;
};

// The code page a $DWGCODEPAGE names (ANSI_1250, ANSI_1251, ANSI_1252,
// ANSI_866, DOS866, case ignored); nothing for any other name.
std::optional<TCodePage> CodePageOfDwgCodePage(std::string_view name);

// Drawings from AC1021 on are UTF-8 whatever else is set; older ones are
// read in the code page their $DWGCODEPAGE names, unless the user says DOS.
TDxfEncoding ChooseDxfEncoding(std::string_view acadVer, std::string_view dwgCodePage, bool oem);

// Decodes a DXF text value (already UTF-8): \U+XXXX, %%nnn, %%c, %%d, %%p,
// %%o, %%u. \U+XXXX is that Unicode character (a surrogate pair of two
// escapes one character); the byte of %%nnn is taken in `codePage` (as
// U+0000..U+00FF in UTF-8). \M+ escapes name East Asian code pages we do not
// read: they stay as written. A %%nnn beyond 32 bits raises EConvertError.
std::string DecodeText(std::string_view text, TCodePage codePage = kAnsiCodePage);
// Only the \U+XXXX escapes of DecodeText, which the reader decodes in every value.
std::string DecodeUnicodeEscapes(std::string_view text);

// The plain text of an MTEXT value: DecodeText's escapes, and its formatting
// codes taken out. Paragraph and column breaks (\P, \X, \N, ^J) become line
// breaks, a stacked fraction (\Sa/b; \Sa^b; \Sa#b;) becomes "a/b", \~ a
// space, ^I a tab; \\, \{ and \} are kept as characters; font, height,
// width, colour, tracking, slant, alignment and paragraph codes (up to their
// ';'), the switches \L \l \O \o \K \k and the braces grouping them go.
// An unknown code stays as written.
std::string MTextPlain(std::string_view text, TCodePage codePage = kAnsiCodePage);
