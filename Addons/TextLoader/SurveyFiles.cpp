/*
 * Implements the survey readers. A reader base wraps a stream in a line file that reads in a
 * detected code page, and it adds line numbers to parser and conversion errors. Each kind's
 * ReadNextPoint turns lines into TSurveyPoint values. PTS splits lines at commas; SDR cuts fixed
 * character columns through TStringParser, which refuses numbers that spill past their column; RPT
 * keeps the station and side-shot parts from earlier tag lines to name each XYZ line.
 * MakeSurveyInput and OpenSurveyFile pick the reader by kind, and SurveyPreviewLine formats a
 * point for the preview list.
 */
#include "Addons/TextLoader/SurveyFiles.h"

#include "Addons/TextLoader/TextSource.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// Commas count as well as dots, so CheckWhole treats a number with either decimal separator as
// running on.
bool IsNumberCharacter(char ch) {
    return (ch >= '0' && ch <= '9') || ch == '.' || ch == ',';
}

// Every piece between commas, untrimmed; an empty text is one empty piece.
std::vector<std::string_view> Items(std::string_view text) {
    std::vector<std::string_view> items;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(',', from);
        // When no comma is left, at is npos and substr takes the rest, so "a,,b" gives "a", "" and
        // "b".
        items.push_back(text.substr(from, at - from));
        if (at == text.npos) return items;
        from = at + 1;
    }
}

// RPT lines carry their tag in the first eight characters, padded with blanks, as in "STN     ".
constexpr std::size_t kRptTagLength = 8;

// Where the character of that 0-based number starts in a UTF-8 line; the
// line's size when it is shorter.
std::size_t ByteOfCharacter(std::string_view line, std::size_t character) {
    return Utf8Left(line, character).size();
}

} // namespace

std::optional<TSurveyKind> SurveyKindOf(const std::filesystem::path& path) {
    // Upper-casing lets ".pts", ".Pts" and ".PTS" all match.
    const std::string ext = Utf8UpperCase(path.extension().string());
    if (ext == ".PTS") return TSurveyKind::skPts;
    if (ext == ".SDR") return TSurveyKind::skSdr;
    if (ext == ".RPT") return TSurveyKind::skRpt;
    return std::nullopt;
}

// Members are initialised in declaration order. FStream must own the stream before FFile reads
// from it, and FCodePage is found from FFile's reader before it is set on FFile below.
TXYZNumberInput::TXYZNumberInput(std::unique_ptr<std::istream> stream,
                                 std::optional<TCodePage> codePage)
    : FStream(std::move(stream)), FFile(*FStream, kBufferSize),
      FCodePage(TextCodePage(FFile.Reader(), codePage)) {
    FFile.SetCodePage(FCodePage);
}

bool TXYZNumberInput::ReadLine(std::string& line) {
    try {
        return FFile.ReadLine(line);
    } catch (const EParserError& e) {
        // The line number is put in front of the parser's message so the user sees where the file
        // went wrong.
        throw EParserError("Строка " + std::to_string(FFile.LineNumber()) + ": " + e.what());
    }
}

double TXYZNumberInput::Real(std::string_view text) const {
    try {
        return StrToRealAnySep(text);
    } catch (const EConvertError& e) {
        throw EConvertError("Строка " + std::to_string(LineNumber()) + ": " + e.what());
    }
}

// The caller reuses one TSurveyPoint, so Z is reset to 0 here and the comment is overwritten on
// each point. Blank lines yield no point.
bool TInputPtsFile::ReadNextPoint(TSurveyPoint& point) {
    std::string raw;
    while (ReadLine(raw)) {
        const std::string_view line = TrimBlanks(raw);
        if (line.empty()) continue;
        std::string rest, field, tail;
        SplitFirst(line, ",", point.Name, rest);
        // x is the second piece and y the third; whatever follows the third comma stays in the
        // comment, commas included.
        SplitFirst(rest, ",", field, tail);
        point.X = Real(field);
        SplitFirst(tail, ",", field, point.Comment);
        point.Y = Real(field);
        point.Z = 0;
        point.Line = LineNumber();
        return true;
    }
    return false;
}

void TStringParser::Parse(std::string_view line) {
    FTexts.clear();
    for (const TSubStringInfo& c : FColumns) {
        // Columns count characters: a name in Cyrillic takes more bytes than
        // places, in UTF-8 at least.
        const std::size_t first = ByteOfCharacter(line, std::size_t(c.Start - 1));
        // after is the byte just past the column. For name 13..20, first is the byte of 0-based
        // character 12 and after that of character 20. A line shorter than the column gives a
        // shorter text, and one shorter than the start gives an empty text.
        const std::size_t after = ByteOfCharacter(line, std::size_t(c.Start - 1 + c.Length));
        FTexts.emplace_back(line.substr(first, after - first));
        // Only real columns are checked; a text column may touch anything.
        if (c.Kind == TSubStringInfo::skReal) CheckWhole(line, first, after, c);
    }
}

void TStringParser::CheckWhole(std::string_view line, std::size_t first, std::size_t after,
                               const TSubStringInfo& c) const {
    // A number is cut at the end when the column's last character and the one after it are both
    // number characters, e.g. x with a digit at 30 and another at 31.
    const bool runsOn =
        after < line.size() && IsNumberCharacter(line[after - 1]) && IsNumberCharacter(line[after]);
    // The character before a column belongs to the column before it when the
    // two touch; only a gap may not hold the number's start.
    const bool touching = std::any_of(FColumns.begin(), FColumns.end(), [&](const auto& other) {
        return other.Start + other.Length == c.Start;
    });
    // In the SDR layout the name ends where x starts (13 + 8 = 21), so x's left edge is not
    // checked. y at 37 has no column ending there, so a digit at 36 beside one at 37 raises.
    const bool startsBefore = !touching && first > 0 && first < line.size() &&
                              IsNumberCharacter(line[first - 1]) && IsNumberCharacter(line[first]);
    if (runsOn || startsBefore)
        throw EConvertError("число в позициях " + std::to_string(c.Start) + "-" +
                            std::to_string(c.Start + c.Length - 1) + " выходит за границы столбца");
}

// Kind, 1-based start and length per column: name 13..20, x 21..30, y 37..46, z 53..62. Indices 0
// to 3 are what Text reads in ReadNextPoint.
TSdrParser::TSdrParser()
    : TStringParser({{TSubStringInfo::skText, 13, 8},
                     {TSubStringInfo::skReal, 21, 10},
                     {TSubStringInfo::skReal, 37, 10},
                     {TSubStringInfo::skReal, 53, 10}}) {}

bool TInputSdrFile::ReadNextPoint(TSurveyPoint& point) {
    std::string line;
    // The seven header lines are skipped once, on the first call; a file with no more lines than
    // that has no points.
    if (!FHeaderSkipped) {
        FHeaderSkipped = true;
        for (int i = 0; i < kHeaderLines; ++i)
            if (!ReadLine(line)) return false;
    }
    if (!ReadLine(line)) return false;
    try {
        FParser.Parse(line);
    } catch (const EConvertError& e) {
        // CheckWhole's message names the columns, not the line, so the line number is added here.
        throw EConvertError("Строка " + std::to_string(LineNumber()) + ": " + e.what());
    }
    // Names are padded to their column; the blanks are no part of them.
    point.Name = std::string(TrimBlanks(FParser.Text(0)));
    point.X = Real(FParser.Text(1));
    point.Y = Real(FParser.Text(2));
    point.Z = Real(FParser.Text(3));
    point.Comment.clear();
    point.Line = LineNumber();
    return true;
}

bool TInputRptFile::ReadNextPoint(TSurveyPoint& point) {
    std::string line;
    while (ReadLine(line)) {
        const std::string_view view = line;
        const std::string_view tag = view.substr(0, kRptTagLength);
        // Items of the text after the tag. A line of eight characters or fewer gives no text,
        // which Items turns into one empty item.
        const std::vector<std::string_view> items =
            Items(view.size() > kRptTagLength ? view.substr(kRptTagLength) : std::string_view());
        // STN and SS keep items 0 and 2 joined. With fewer than three items the part becomes
        // empty, so a short STN or SS line clears the earlier part.
        const auto part = [&] {
            return items.size() > 2 ? std::string(items[0]) + std::string(items[2]) : std::string();
        };
        if (tag == "STN     ") {
            FStation = part();
        } else if (tag == "SS      ") {
            FSideShot = part();
        } else if (tag == "XYZ     " && items.size() == 3) {
            point.Name = FStation + FSideShot;
            point.X = Real(items[0]);
            point.Y = Real(items[1]);
            point.Z = Real(items[2]);
            point.Comment.clear();
            point.Line = LineNumber();
            return true;
        }
    }
    return false;
}

std::unique_ptr<TXYZNumberInput> MakeSurveyInput(TSurveyKind kind,
                                                 std::unique_ptr<std::istream> stream,
                                                 std::optional<TCodePage> codePage) {
    switch (kind) {
    case TSurveyKind::skPts:
        return std::make_unique<TInputPtsFile>(std::move(stream), codePage);
    case TSurveyKind::skSdr:
        return std::make_unique<TInputSdrFile>(std::move(stream), codePage);
    case TSurveyKind::skRpt:
        // RPT, and any kind not handled above, gets the RPT reader.
        break;
    }
    return std::make_unique<TInputRptFile>(std::move(stream), codePage);
}

std::unique_ptr<TXYZNumberInput> OpenSurveyFile(const std::filesystem::path& path, TSurveyKind kind,
                                                std::optional<TCodePage> codePage) {
    // Binary mode, so no newline translation happens before the line reader and the code-page
    // detection see the bytes.
    auto stream = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*stream) throw EInOutError("Не удалось открыть файл \"" + path.string() + "\"");
    return MakeSurveyInput(kind, std::move(stream), codePage);
}

std::string SurveyPreviewLine(const TSurveyPoint& point, TSurveyKind kind) {
    char numbers[1024];
    if (kind == TSurveyKind::skPts) {
        // %f prints six decimals: name "P1", X 1.5 and Y 2 give "P1 1.500000 2.000000 " followed
        // by the comment.
        std::snprintf(numbers, sizeof numbers, " %f %f ", point.X, point.Y);
        return point.Name + numbers + point.Comment;
    }
    std::snprintf(numbers, sizeof numbers, " %f %f %f", point.X, point.Y, point.Z);
    return point.Name + numbers;
}
