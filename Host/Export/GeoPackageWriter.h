#pragma once
// The GeoPackage sink of the map export: an OGC GeoPackage 1.2 file that
// other GIS programs open as it is. Each layer is one feature table
//
//   fid INTEGER PRIMARY KEY AUTOINCREMENT | geom GEOMETRY | "ID" TEXT |
//   the layer's columns | "styles" TEXT (style names joined by "; ")
//
// with its row in gpkg_contents (extent of its features), gpkg_geometry_columns
// (GEOMETRY, no z or m, srs_id -1: the map's coordinates are plane ones of an
// unknown system) and an R*Tree index (gpkg_rtree_index). Geometry is the
// GeoPackage binary of Wkb.h; an object without geometry gets a NULL geom and
// no index entry, so readers need not understand empty geometry.
//
// Table names are the layers' names, quoted whatever they hold; a name that
// another table has (ASCII case ignored, as SQLite compares names) gets _2,
// _3, ...; one that begins like the reserved gpkg_, rtree_ or sqlite_ tables
// gets the prefix "layer_".
//
// The file is built as ".<name>.<pid>.tmp" beside its final name, in one
// transaction, and renamed into place by Finish: a reader never sees half a
// file, and an existing file is replaced only then. Rows stream through
// prepared statements; the writer keeps only the current layer's extent, so
// memory does not grow with the number of features. The index's maintenance
// triggers call ST_ functions that plain SQLite lacks (the file's readers
// provide them), so they are created last, when the rows are in.

#include "Host/Export/FeatureSink.h"
#include "Host/Export/Wkb.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

class TGeoPackageWriter : public IFeatureSink {
public:
    // Creates the temporary file; raises Exception when it cannot.
    TGeoPackageWriter(std::filesystem::path path, bool curves);
    // Without Finish: removes the temporary file, leaving nothing behind.
    ~TGeoPackageWriter() override;
    TGeoPackageWriter(const TGeoPackageWriter&) = delete;
    TGeoPackageWriter& operator=(const TGeoPackageWriter&) = delete;

    void BeginLayer(const TFeatureLayer& layer) override;
    // Raises Exception before any layer, for a value count other than the
    // layer's column count, and for arcs when curves are not kept.
    void AddFeature(const TFeature& feature) override;
    void Finish() override;

    // Where the file is built until Finish.
    const std::filesystem::path& TemporaryPath() const { return FTemporaryPath; }

private:
    struct TLayerTable {
        std::string Name;
        std::size_t Columns = 0;
        std::optional<TBounds> Extent;
        std::set<TWkbType> Types;
        TSqlStatement Insert;
        TSqlStatement InsertBox;
    };

    std::string UniqueTableName(const std::string& layerName);
    std::string UniqueIdentifier(const std::string& layerName);
    void EndLayer();
    void CreateIndexTriggers(const std::string& table);

    std::filesystem::path FPath;
    std::filesystem::path FTemporaryPath;
    bool FCurves;
    std::unique_ptr<TSqlDatabase> FDb;
    std::optional<TLayerTable> FLayer;
    bool FFinished = false;
};
