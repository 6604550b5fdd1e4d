#pragma once
// The shapefile import: every record becomes one host object of the chosen
// style, in the style's first layer, and the attribute table a new semantic
// table of that layer holding each object's row. Everything goes through the
// host interfaces, as an add-on writes.
//
// Objects are created inside update brackets of at most kShapeBatchSize
// records; the rows of a batch are written after its bracket closes, row n
// always to the object of record n, and the batch (AddonLib/ObjectBatch.h)
// stores objects and rows as one or not at all; Objects counts what was
// stored. A stop ends the reading after the current record, and the rows of
// every object already created are still written. A record with a coordinate
// that is no finite number is refused with a message. Records of the Z and M
// types come in by their X and Y, and the user is told once that Z and M were
// left out.

#include "AddonLib/M2Addon.h"
#include "Addons/ShapeLoader/ShapeFile.h"
#include "TmLib/Progress.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kShapeBatchSize = 500;

// Phase texts.
inline constexpr const char* kShapeReadingPhase = "Считываются объекты";
inline constexpr const char* kShapeStoringPhase = "Объекты записываются в сектора";
inline constexpr const char* kShapeValuesPhase = "Импортируется семантика";

struct TShapeImportResult {
    std::int64_t RecordsRead = 0;
    std::int64_t Objects = 0;
    std::int64_t Refused = 0;
    // The messages of the records that gave no object, in record order.
    std::vector<std::string> Messages;
    // What the user should know about the file as a whole, each said once: a
    // header that disagrees with the file, Z and M values left out.
    std::vector<std::string> Warnings;
    TM2ID LayerID{};
    TM2ID TableID{}; // kNoID when no field could be imported
    bool Stopped = false;
    // The error that ended the import; empty when it ran to the end.
    std::string Error;
};

// The name of the semantic table: the main file's name with its extension.
std::string ShapeTableName(const TShapeFile& file);

// The "CREATE TABLE" statement of the imported fields, or empty when none has
// a host type.
std::string ShapeTableDef(const TShapeFile& file);

// Told the message of each record that gives no object, as it is read.
using TShapeMessageSink = std::function<void(const std::string& message)>;

// Gives the style of the import when its first object is about to be stored,
// inside that object's batch; it is not called when nothing is stored.
using TShapeStyleSource = std::function<TM2ID()>;

// Imports every record of `file` into the style `style` gives. `progress` gets the phase
// texts: while reading, the records read of RecordCount, and it is polled for
// a stop after each record; while storing the rows, the entries of the batch
// done. An error from the reader or the host ends the import after what was
// created has been stored with its rows; it comes back in Error. The table is
// created with the first object: a file of which nothing is stored leaves none.
TShapeImportResult ImportShapeFile(TShapeFile& file, const TM2GISDatabase& db,
                                   const TM2MapObjects& objects, const TShapeStyleSource& style,
                                   const TAffineMatrix& matrix, TProgress& progress,
                                   const TShapeMessageSink& onMessage = {});
// The same into a style that exists.
TShapeImportResult ImportShapeFile(TShapeFile& file, const TM2GISDatabase& db,
                                   const TM2MapObjects& objects, const TM2ID& styleID,
                                   const TAffineMatrix& matrix, TProgress& progress,
                                   const TShapeMessageSink& onMessage = {});

// A map, a layer and a style named after the file (its name without the
// extension), the map in the project's territory and joining the project:
// the target of an import into a database that offers none. A style source
// makes them, so they come with the first object stored or not at all.
struct TShapeNewTarget {
    TM2ID Map{}, Layer{}, Style{};
    std::string Name;
};
TShapeNewTarget NewShapeStyle(const TM2GISDatabase& db, const TM2MapProject& project,
                              const std::filesystem::path& path);

// Whether the project's territory holds the file's bounds (untransformed).
bool ShapeFitsTerritory(const TShapeFile& file, const TM2GISDatabase& db,
                        const TM2MapProject& project);
