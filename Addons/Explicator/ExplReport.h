#pragma once
// The explication report: rows of the nine columns below, as a run adds
// them, and the results file (".exr") that keeps them:
//
//   one line per row: the "Слой" text, then every further value of the row,
//   each after a TAB; no header; windows-1251, CR LF.
//
// A value's own TAB, CR or LF (a host error text, a label from semantic
// data) is written as a blank, so that a row never splits or shifts. Reading
// drops a trailing empty piece, as the format always has.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

inline constexpr std::size_t kReportColumns = 9;
inline constexpr std::array<const char*, kReportColumns> kReportHeadings = {
    "Слой",   "Площадь (кв.м)", "Кол-во",    "Ошибки", "Описание ошибки",
    "В границе", "Время",        "Объект ID", "Ошибочные ID"};
// Column of the marked object's id, and of the failed objects' ids.
inline constexpr std::size_t kObjectIDColumn = 7;
inline constexpr std::size_t kErrorIDsColumn = 8;

using TReportRow = std::vector<std::string>; // at most kReportColumns values

class TExplReport {
public:
    // Appends a row (values past the ninth are dropped) and marks the report
    // changed; tells the watcher, if any.
    void AddReportRow(TReportRow values);
    void Clear();

    const std::vector<TReportRow>& Rows() const { return FRows; }
    bool Changed() const { return FChanged; }
    void SetChanged(bool changed) { FChanged = changed; }
    // A window shows rows as they come.
    std::function<void(const TReportRow&)> OnRowAdded;

    // Rows as the results file and the clipboard hold them.
    std::string ResultsText() const;
    void WriteResultsFile(const std::filesystem::path& file) const;
    // Replaces the rows by the file's; the report is then unchanged.
    void ReadResultsFile(const std::filesystem::path& file);

private:
    std::vector<TReportRow> FRows;
    bool FChanged = false;
};

// The rows of a results text.
std::vector<TReportRow> ParseResultsText(std::string_view text);
