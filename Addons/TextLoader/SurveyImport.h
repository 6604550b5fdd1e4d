#pragma once
// The survey import: every point of a PTS, SDR or RPT file becomes one point
// object of the chosen style in the style's layer, and its name and its
// comment (PTS) or elevation (SDR, RPT) a row of one table of that layer.
//
// Objects are created inside update brackets of at most kSurveyBatchSize
// points; after each bracket closes, the rows of its points are written, all
// inside the batch (AddonLib/ObjectBatch.h), which stores points and rows as
// one or not at all. A value that does not convert, a host refusal or a stop
// ends the reading, and the pending batch is still written, so every object
// has its row; Objects counts what was stored.

#include "AddonLib/M2Addon.h"
#include "Addons/TextLoader/SurveyFiles.h"
#include "Addons/TextLoader/TextImport.h"
#include "TmLib/Progress.h"

inline constexpr int kSurveyBatchSize = 100;

inline constexpr const char* kSurveyImportText = "Происходит импорт точечных объектов";

struct TSurveyTarget {
    TM2ID StyleID{};
    TM2ID LayerID{};
    // No table: geometry only. An empty field name: that value is not written.
    TM2ID TableID{};
    std::string NameField;
    std::string ValueField;
};

struct TSurveyImportResult {
    std::int64_t Objects = 0;
    // Objects whose row the host refused, by the line of their point.
    std::vector<TLineError> RowErrors;
    bool Stopped = false;
    // The error that ended the import; empty when it ran to the end.
    std::string Error;
};

// The layer of the style (its first); raises when the host knows none.
TM2ID StyleLayer(const TM2GISDatabase& db, const TM2ID& styleID);

// Raises Exception with the message of the first missing choice: no style,
// no file, a file that does not exist or has an unknown extension.
void CheckSurveyChoices(const TM2ID& styleID, const std::filesystem::path& file);

TSurveyImportResult ImportSurveyPoints(TXYZNumberInput& input, TSurveyKind kind,
                                       const TSurveyTarget& target, const TM2MapObjects& objects,
                                       TProgress& progress);
