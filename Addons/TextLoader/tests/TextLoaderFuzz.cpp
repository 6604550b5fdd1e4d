// libFuzzer harness of the text and survey readers. The first byte picks the
// reader (PTS, SDR, RPT, or delimited text with the delimiter of its value),
// the rest is the file. Every failure must be one of our exceptions; anything
// else (a crash, a foreign exception, a hang, a runaway allocation) is a
// finding. A delimited text's fields must come back as its line: joined with
// the delimiter they hold every non-blank character of it, in order.

#include "Addons/TextLoader/SurveyFiles.h"
#include "Addons/TextLoader/TextSource.h"

#include <cstdlib>
#include <sstream>

namespace {

void ReadSurvey(TSurveyKind kind, std::string text) {
    const auto input =
        MakeSurveyInput(kind, std::make_unique<std::istringstream>(std::move(text)), std::nullopt);
    TSurveyPoint point;
    while (input->ReadNextPoint(point))
        SurveyPreviewLine(point, kind);
}

std::string NonBlank(std::string_view text) {
    std::string kept;
    for (char ch : text)
        if (!IsBlank(ch)) kept += ch;
    return kept;
}

void ReadText(char delimiter, std::string text) {
    std::istringstream stream(std::move(text));
    const TTextTable table(ReadTextLines(stream, std::nullopt).Lines,
                           DelimiterOf(false, std::string(1, delimiter)), delimiter % 2 == 0);
    for (int line = 0; line < int(table.Lines().size()); ++line) {
        const std::vector<std::string> fields = table.Fields(line);
        std::string joined = fields.front();
        for (std::size_t i = 1; i < fields.size(); ++i)
            joined += table.Delimiter() + fields[i];
        if (NonBlank(joined) != NonBlank(table.Lines()[std::size_t(line)])) std::abort();
    }
    for (int column = 0; column < table.ColumnCount(); ++column)
        table.DistinctValues(column);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 4) {
        case 0:
            ReadSurvey(TSurveyKind::skPts, std::move(text));
            break;
        case 1:
            ReadSurvey(TSurveyKind::skSdr, std::move(text));
            break;
        case 2:
            ReadSurvey(TSurveyKind::skRpt, std::move(text));
            break;
        default:
            ReadText(char(data[0] >> 2 | 0x20), std::move(text));
        }
    } catch (const Exception&) {
    }
    return 0;
}
