#pragma once
// Where an export writes its features: a GeoPackage or a GeoJSON file. The
// map export (MapExport.h) calls BeginLayer for each layer it exports, then
// AddFeature for each of the layer's objects, and Finish once at the end;
// a sink that is destroyed without Finish leaves nothing behind.

#include "Host/Export/FeatureGeometry.h"
#include "Host/Store/Sqlite.h"
#include "Host/Store/TableDef.h"

#include <string>
#include <vector>

// A column of a layer's features besides the geometry.
struct TFeatureColumn {
    std::string Name;     // unique in the layer, case ignored; never "fid" or "geom"
    THostDataType Type{}; // the field's host type (TableDef.h): INTEGER, REAL, TEXT, ...
};

struct TFeatureLayer {
    std::string Name; // the layer's name as the database has it
    std::vector<TFeatureColumn> Columns;
};

struct TFeature {
    std::string Id;                  // the object's id, "O17"
    std::vector<std::string> Styles; // the names of its shapes' styles, each once
    TFeatureGeometry Geometry;       // as it is to be written (arcs kept or linearised)
    std::vector<TSqlValue> Values;   // one per column; NULL where the object has no row
};

class IFeatureSink {
public:
    virtual ~IFeatureSink() = default;
    virtual void BeginLayer(const TFeatureLayer& layer) = 0;
    virtual void AddFeature(const TFeature& feature) = 0;
    // Completes the file and puts it in place; raises Exception when it cannot.
    virtual void Finish() = 0;
};
