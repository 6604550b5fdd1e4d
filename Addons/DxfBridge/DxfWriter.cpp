#include "Addons/DxfBridge/DxfWriter.h"

#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"
#include "Platform/TemporaryFiles.h"
#include "TmLib/TmSysUtils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// Up to 18 decimals a number keeps its shortest exact form; beyond, the
// digits would only be noise of tiny values, which readers take as zero anyway.
constexpr int kMaxDecimals = 18;
// The width of a placeholder's value line: every number of the coordinates
// of a drawing fits, so Finish rewrites the line without moving the file.
constexpr size_t kPlaceholderWidth = 32;
// Large writes: a drawing is millions of short lines.
constexpr size_t kBufferSize = size_t(1) << 20;
constexpr std::string_view kLineEnd = "\r\n";

using TNumberText = TFixedNumberText;

// The text of DxfNumber in `text`.
std::string_view FormatNumber(double value, char decimalSeparator, TNumberText& text) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    const std::string_view number = FixedNumber(value, kMaxDecimals, text);
    if (const std::size_t point = number.find('.'); point != std::string_view::npos)
        text[std::size_t(number.data() - text.data()) + point] = decimalSeparator;
    return number;
}

// A group's two lines gathered to go to the buffer in one piece: a drawing
// is millions of short groups.
class TGroupText {
public:
    // " 10": one blank before the code, as the drawings of the host are written.
    explicit TGroupText(int code) {
        FText[0] = ' ';
        FEnd = std::to_chars(FText.data() + 1, FText.data() + kCodeRoom, code).ptr;
        FEnd = std::copy(kLineEnd.begin(), kLineEnd.end(), FEnd);
    }
    std::string_view CodeLine() const { return {FText.data(), size_t(FEnd - FText.data())}; }
    bool Holds(std::string_view value) const {
        return value.size() + kLineEnd.size() <= size_t(FText.data() + FText.size() - FEnd);
    }
    // Both lines; the value must be one the group Holds.
    std::string_view Lines(std::string_view value) {
        FEnd = std::copy(value.begin(), value.end(), FEnd);
        FEnd = std::copy(kLineEnd.begin(), kLineEnd.end(), FEnd);
        return CodeLine();
    }

private:
    static constexpr size_t kCodeRoom = 16;
    std::array<char, kCodeRoom + std::tuple_size_v<TNumberText> + 2> FText;
    char* FEnd;
};

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
}

std::string Padded(std::string_view number) {
    std::string line(number.substr(0, kPlaceholderWidth));
    line.resize(kPlaceholderWidth, ' ');
    return line;
}

} // namespace

std::string DxfNumber(double value, char decimalSeparator) {
    TNumberText text;
    return std::string(FormatNumber(value, decimalSeparator, text));
}

TDxfWriter::TDxfWriter(std::filesystem::path path, TDxfWriterOptions options)
    : FPath(std::move(path)), FOptions(options) {
    FTemporaryPath = TemporaryBeside(FPath);
    FPending.reserve(kBufferSize + kPlaceholderWidth);
    FFile.open(FTemporaryPath, std::ios::binary | std::ios::trunc);
    if (!FFile) throw EInOutError("Не удалось создать файл \"" + FTemporaryPath.string() + "\"");
}

TDxfWriter::~TDxfWriter() {
    if (FFinished) return;
    FFile.close();
    std::error_code ignored; // nothing to report from a destructor
    std::filesystem::remove(FTemporaryPath, ignored);
}

void TDxfWriter::Append(std::string_view text) {
    if (FFinished)
        throw Exception("Чертёж \"" + FPath.string() + "\" уже закончен: запись невозможна");
    FPending.append(text);
    if (FPending.size() >= kBufferSize) Flush();
}

// Lines gather in memory and go to the file a megabyte at a time: a stream
// call per line would cost more than formatting the line.
void TDxfWriter::Flush() {
    FFile.write(FPending.data(), std::streamsize(FPending.size()));
    FPending.clear();
}

void TDxfWriter::Group(int code, std::string_view utf8) {
    if (IsAscii(utf8))
        GroupValue(code, utf8);
    else
        GroupValue(code, FOptions.OemText ? Utf8ToOem(utf8) : Utf8ToAnsi(utf8));
}

void TDxfWriter::Group(int code, double value) {
    TNumberText text;
    GroupValue(code, FormatNumber(value, FOptions.DecimalSeparator, text));
}

void TDxfWriter::Group(int code, std::int64_t value) {
    std::array<char, 24> text;
    const char* end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    GroupValue(code, {text.data(), size_t(end - text.data())});
}

// A value longer than a group's own room (a long text) goes in three pieces.
void TDxfWriter::GroupValue(int code, std::string_view value) {
    TGroupText group(code);
    if (group.Holds(value)) {
        Append(group.Lines(value));
        return;
    }
    Append(group.CodeLine());
    Append(value);
    Append(kLineEnd);
}

void TDxfWriter::BeginSection(std::string_view name) {
    Group(0, "SECTION");
    Group(2, name);
}

void TDxfWriter::EndSection() {
    Group(0, "ENDSEC");
}

void TDxfWriter::BeginTable(std::string_view name, int count) {
    Group(0, "TABLE");
    Group(2, name);
    Group(70, count);
}

void TDxfWriter::EndTable() {
    Group(0, "ENDTAB");
}

std::streamoff TDxfWriter::Placeholder(int code, double value) {
    Append(TGroupText(code).CodeLine());
    const std::streamoff at = FFile.tellp() + std::streamoff(FPending.size());
    TNumberText text;
    Append(Padded(FormatNumber(value, FOptions.DecimalSeparator, text)));
    Append(kLineEnd);
    return at;
}

void TDxfWriter::WriteHeader(const TM2Rect& placeholder, std::pair<double, double> xDirection,
                             std::pair<double, double> yDirection) {
    FPlaceholder = placeholder;
    BeginSection("HEADER");
    Group(9, "$ACADVER");
    Group(1, "AC1009");
    Group(9, "$DWGCODEPAGE");
    Group(3, FOptions.OemText ? "dos866" : "ansi_1251");
    const auto point = [&](std::string_view name, double x, double y) {
        Group(9, name);
        const std::streamoff at = Placeholder(10, x);
        Placeholder(20, y);
        return at;
    };
    FExtMin = point("$EXTMIN", placeholder.X1, placeholder.Y1);
    FExtMax = point("$EXTMAX", placeholder.X2, placeholder.Y2);
    FLimMin = point("$LIMMIN", placeholder.X1, placeholder.Y1);
    FLimMax = point("$LIMMAX", placeholder.X2, placeholder.Y2);
    Group(9, "$LTSCALE");
    Group(40, 1.0);
    for (const auto& [name, direction] :
         {std::pair{"$UCSXDIR", xDirection}, std::pair{"$UCSYDIR", yDirection}}) {
        Group(9, name);
        Group(10, direction.first);
        Group(20, direction.second);
        Group(30, 0.0);
    }
    EndSection();
}

void TDxfWriter::Extend(double x, double y) {
    // A point that is not finite would leave the header an infinite box.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (!FExtents) {
        FExtents = TM2Rect{x, y, x, y};
        return;
    }
    // The record is packed: its fields are read as values, never bound to
    // references that could be misaligned.
    TM2Rect& e = *FExtents;
    e = {std::min(double{e.X1}, x), std::min(double{e.Y1}, y), std::max(double{e.X2}, x),
         std::max(double{e.Y2}, y)};
}

// The y value line follows the x one: its break, then the code line " 20".
void TDxfWriter::Rewrite(std::streamoff at, double x, double y) {
    const std::streamoff yAt =
        at + std::streamoff(kPlaceholderWidth + kLineEnd.size() + TGroupText(20).CodeLine().size());
    for (const auto& [offset, value] : {std::pair{at, x}, std::pair{yAt, y}}) {
        TNumberText text;
        const std::string line = Padded(FormatNumber(value, FOptions.DecimalSeparator, text));
        FFile.seekp(offset);
        FFile.write(line.data(), std::streamsize(line.size()));
    }
}

void TDxfWriter::Finish(const TM2Rect& limits) {
    Group(0, "EOF");
    Flush();
    if (FExtMin >= 0) {
        const TM2Rect extents = FExtents.value_or(FPlaceholder);
        Rewrite(FExtMin, extents.X1, extents.Y1);
        Rewrite(FExtMax, extents.X2, extents.Y2);
        Rewrite(FLimMin, limits.X1, limits.Y1);
        Rewrite(FLimMax, limits.X2, limits.Y2);
    }
    FFile.flush();
    const bool written = FFile.good();
    FFile.close();
    if (!written || FFile.fail())
        throw EInOutError("Не удалось записать файл \"" + FPath.string() + "\"");
    std::error_code error;
    std::filesystem::rename(FTemporaryPath, FPath, error);
    if (error)
        throw EInOutError("Не удалось записать файл \"" + FPath.string() +
                          "\": " + error.message());
    FFinished = true;
}
