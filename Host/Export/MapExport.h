#pragma once
// The map taken out of the database for other GIS programs: the layers a
// request names, each object as one feature with its one-to-one tables'
// rows as columns, written to a GeoPackage or a GeoJSON file (FeatureSink.h).

#include "Host/Export/FeatureSink.h"
#include "Host/Store/GisStore.h"
#include "TmLib/Progress.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TExportRequest {
    std::optional<std::string> Map;  // a name or an id ("M1"); nothing: every map of the project
    std::vector<std::string> Layers; // names or ids; empty: every layer of the map(s)
    std::optional<TBounds> Bounds;   // nothing: every object; else those whose bounds meet it
    double Tolerance = 0.01;         // map units an arc's chords may stray from it
    bool Curves = false;             // arcs written as arcs (GeoPackage only)
};

struct TExportCounts {
    std::int64_t Layers = 0;
    std::int64_t Objects = 0;
};

// The sink of a file by its suffix: ".gpkg" or ".geojson"/".json"; raises
// Exception for another suffix, or --curves with GeoJSON. The file is written
// beside its final name and put in place by Finish.
std::unique_ptr<IFeatureSink> OpenFeatureFile(const std::filesystem::path& path, bool curves);

// The layers the request names, in map and layer order; raises Exception
// for a map or layer the database does not have, or a tolerance or bounds
// that are not usable.
std::vector<TKey> ExportLayers(TGisStore& store, const TExportRequest& request);

// Writes the request's layers and objects to the sink and finishes it.
// Raises Exception for a map or layer the database does not have (before
// anything is written) and when the sink fails; a stop requested through
// `progress` ends the export with nothing written, as a failure does.
TExportCounts ExportMap(TGisStore& store, const TExportRequest& request, IFeatureSink& sink,
                        TProgress& progress);
