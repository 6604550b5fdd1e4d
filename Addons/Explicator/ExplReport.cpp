/*
 * Holds the report rows in memory together with a changed flag. AddReportRow sets the flag, while
 * Clear and ReadResultsFile reset it. ResultsText and ParseResultsText are the two directions of
 * the results format, and the file functions wrap them with the windows-1251 conversion.
 */
#include "Addons/Explicator/ExplReport.h"

#include "Addons/Explicator/ExplFiles.h"

#include <algorithm>
#include <sstream>

namespace {

std::string Blanked(std::string value) {
    std::ranges::replace_if(value, [](char c) { return c == '\t' || c == '\r' || c == '\n'; },
                            ' ');
    return value;
}

} // namespace

void TExplReport::AddReportRow(TReportRow values) {
    // Extra values are cut off, so every stored row keeps the nine-column limit.
    if (values.size() > kReportColumns) values.resize(kReportColumns);
    FRows.push_back(std::move(values));
    FChanged = true;
    // The watcher receives a reference into FRows, and the next push may move the rows, so it must
    // not keep that reference.
    if (OnRowAdded) OnRowAdded(FRows.back());
}

void TExplReport::Clear() {
    FRows.clear();
    FChanged = false;
}

std::string TExplReport::ResultsText() const {
    std::string text;
    for (const TReportRow& row : FRows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            text += (i ? "\t" : "") + Blanked(row[i]);
        text += "\r\n";
    }
    return text;
}

void TExplReport::WriteResultsFile(const std::filesystem::path& file) const {
    WriteAnsiFile(file, ResultsText());
}

void TExplReport::ReadResultsFile(const std::filesystem::path& file) {
    FRows = ParseResultsText(ReadAnsiFile(file));
    FChanged = false;
}

std::vector<TReportRow> ParseResultsText(std::string_view text) {
    std::vector<TReportRow> rows;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with('\r')) line.pop_back();
        TReportRow row;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            row.push_back(line.substr(start, tab - start));
        // For "a\tb\t", the tabs give "a" and "b"; start then equals the size, so no empty third
        // value is added. An empty line gives a row with one empty value.
        if (start < line.size() || row.empty()) row.push_back(line.substr(start));
        if (row.size() > kReportColumns) row.resize(kReportColumns);
        rows.push_back(std::move(row));
    }
    return rows;
}
