#pragma once
// The delimited-text import: every data line becomes one point object of the
// chosen layer, styled by the entry its classifying value selects, and the
// chosen columns become semantic rows of the layer's tables.
//
// Objects are created inside update brackets of at most kTextBatchSize lines;
// when a bracket closes, the rows of its objects are written in a bracket of
// their own, both inside the batch (AddonLib/ObjectBatch.h), which stores
// objects and rows as one or not at all: a stop, a failure or a killed
// process leaves no object without its rows, and Objects counts what was
// stored. A line that fails (a coordinate that is not a number, a host refusal)
// is listed with its line number and the import goes on; so is an object
// whose rows the host refuses.

#include "AddonLib/M2Addon.h"
#include "Addons/TextLoader/TextSource.h"
#include "TmLib/Progress.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kTextBatchSize = 500;

inline constexpr const char* kNoClassifyColumn = "< не зависит >";
inline constexpr const char* kAllValues = "< все >";
inline constexpr const char* kNotImported = "< не импортировать >";
inline constexpr const char* kGraphicsPhase = "Импорт графики";
inline constexpr const char* kSemanticsPhase = "Импорт семантики";

// The style of the lines whose classifying field is Value; no style: those
// lines are not imported.
struct TImportStyle {
    std::string Value;
    TM2ID StyleID{};
};

// Where a column goes: a field, named by its caption, of one of the layer's
// tables; no table: the column is not imported.
struct TImportField {
    std::string ColumnName;
    TM2ID TableID{};
    std::string FieldCaption;
};

// The plan of the semantic rows: per table, in the order the assignments
// first name it, the columns and the captions of their fields.
struct TImportFieldInfo {
    int Column = -1;
    std::string Caption;
};
struct TImportTableInfo {
    TM2ID TableID{};
    std::vector<TImportFieldInfo> Fields;
};
using TImportDataInfo = std::vector<TImportTableInfo>;

struct TTextImportChoices {
    std::string XColumn, YColumn;
    std::string ClassifyColumn = kNoClassifyColumn;
    std::vector<TImportStyle> Styles;
    std::vector<TImportField> Fields;
    TM2ID MapID{}, LayerID{};
};

// The style entries for a classifying column: the one entry kAllValues for
// kNoClassifyColumn, else one per distinct value; none has a style yet.
std::vector<TImportStyle> StyleEntries(const TTextTable& table, const std::string& classifyColumn);
// One assignment per column, none imported.
std::vector<TImportField> FieldAssignments(const TTextTable& table);

TImportDataInfo BuildImportPlan(const TTextTable& table, const std::vector<TImportField>& fields);

// A line, or an object's rows, that did not make it; Line counts from 1.
struct TLineError {
    int Line = 0;
    std::string Message;
};

struct TTextImportResult {
    std::int64_t Objects = 0;
    std::int64_t LinesRead = 0;
    std::int64_t Unstyled = 0; // lines whose value has no entry or no style
    std::vector<TLineError> LineErrors;
    std::vector<TLineError> RowErrors;
    bool Stopped = false;
    // The error that ended the import; empty when it ran to the end.
    std::string Error;
};

// Raises Exception with the message of the first missing choice.
void CheckTextImportChoices(const TTextImportChoices& choices);

// Imports the data lines of `table`. Missing choices raise (as
// CheckTextImportChoices); everything later is in the result.
TTextImportResult ImportText(const TTextTable& table, const TTextImportChoices& choices,
                             const TM2MapObjects& objects, TProgress& progress);

// "Процесс завершен. Импортировано N объектов."
std::string TextImportDoneMessage(std::int64_t objects);

// The message cut to a length a list can show, control characters as "?":
// a binary file's bytes end up in conversion messages.
std::string ShownMessage(std::string_view message);
