/*
 * Resolves which maps and layers a request names, then streams their objects into a feature sink
 * chosen by the file's suffix. ExportMap checks the request and sums the object counts for
 * progress. For each layer it builds a TLayerExport whose columns are the fields of the layer's
 * one-to-one tables, and it calls BeginLayer on the sink before that layer's features and Finish
 * after the last layer. Each feature carries its object's id, its distinct style names, its
 * geometry (linearised unless curves are requested) and its values, with dates turned into text.
 */
#include "Host/Export/MapExport.h"

#include "Host/Export/GeoJsonWriter.h"
#include "Host/Export/GeoPackageWriter.h"
#include "Host/Store/FeatureCursor.h"
#include "Platform/CodePages.h"
#include "Platform/OleDate.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

namespace fs = std::filesystem;

// Names the features' columns may not take: the GeoPackage's own.
constexpr const char* kReservedColumns[] = {"fid", "geom"};

// A map or layer may be named either by its name or by its formatted id.
bool Named(const std::string& wanted, const std::string& name, TIdKind kind, TKey key) {
    return wanted == name || wanted == FormatId(kind, key);
}

std::vector<TKey> ChosenMaps(TGisStore& store, const std::optional<std::string>& wanted) {
    const std::vector<TKey> maps = store.ProjectMaps();
    if (!wanted) return maps;
    // The first map whose name or id matches is used; an unmatched name throws instead of
    // exporting nothing.
    for (const TKey map : maps)
        if (Named(*wanted, store.Map(map).Name, TIdKind::ikMap, map)) return {map};
    throw Exception("the project has no map \"" + *wanted + "\"");
}

std::vector<TKey> ChosenLayers(TGisStore& store, const TExportRequest& request) {
    std::vector<TKey> all;
    for (const TKey map : ChosenMaps(store, request.Map))
        for (const TKey layer : store.Layers(map))
            all.push_back(layer);
    // With no layers named, every layer of the chosen maps is exported, in map order and then
    // layer order.
    if (request.Layers.empty()) return all;
    std::vector<TKey> chosen;
    // Each requested name takes the first matching layer. A layer asked for twice, for instance by
    // name and by id, is exported once, at the place it was first asked for.
    for (const std::string& wanted : request.Layers) {
        const auto found = std::find_if(all.begin(), all.end(), [&](TKey layer) {
            return Named(wanted, store.Layer(layer).Name, TIdKind::ikLayer, layer);
        });
        if (found == all.end()) throw Exception("no layer \"" + wanted + "\" to export");
        if (std::find(chosen.begin(), chosen.end(), *found) == chosen.end())
            chosen.push_back(*found);
    }
    return chosen;
}

// A name no column took yet (case ignored): "name", "name_2", ...
std::string UniqueName(const std::string& name, const std::vector<TFeatureColumn>& taken) {
    // Names are compared with SameText, and fid and geom are also avoided; two fields called
    // "Name" from different tables become "Name" and "Name_2".
    const auto used = [&](const std::string& candidate) {
        for (const char* reserved : kReservedColumns)
            if (SameText(candidate, reserved)) return true;
        return std::any_of(taken.begin(), taken.end(), [&](const TFeatureColumn& column) {
            return SameText(candidate, column.Name);
        });
    };
    std::string unique = name;
    for (int n = 2; used(unique); ++n)
        unique = name + "_" + std::to_string(n);
    return unique;
}

// Dates are kept as OLE day numbers; other programs read ISO 8601 text.
TSqlValue ExportedValue(const TSqlValue& value, THostDataType type) {
    double number = 0;
    // Only numeric values are converted, and only for date and time columns; strings, nulls and
    // other kinds pass through unchanged.
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        number = double(*whole);
    else if (const auto* real = std::get_if<double>(&value))
        number = *real;
    else
        return value;
    std::optional<std::string> text;
    switch (type) {
    case kdtDate:
        text = OleDateText(number, TOleDatePart::odpDate);
        break;
    case kdtDateTime:
        text = OleDateText(number, TOleDatePart::odpDateTime);
        break;
    case kdtTime:
        text = OleDateText(number, TOleDatePart::odpTime);
        break;
    default:
        return value;
    }
    // A number that OleDateText cannot render becomes a null value.
    return text ? TSqlValue(*text) : TSqlValue{};
}

// One layer's features: the fields of its one-to-one tables as columns.
class TLayerExport {
public:
    TLayerExport(TGisStore& store, TKey layer, const TExportRequest& request)
        : FStore(store), FRequest(request) {
        FLayer.Name = store.Layer(layer).Name;
        // Only one-to-one tables contribute columns, in table order and then field order. The
        // cursor is given the same tables, and Feature pairs its values with the columns by
        // position.
        for (const TKey table : store.Tables(layer)) {
            const TSemTableRecord record = store.Table(table);
            if (!record.OneToOne) continue;
            FTables.push_back(table);
            for (const TSemFieldRecord& field : record.Fields)
                FLayer.Columns.push_back(
                    {UniqueName(field.Def.Name, FLayer.Columns), field.Def.DataType});
        }
    }

    const TFeatureLayer& Layer() const { return FLayer; }
    const std::vector<TKey>& Tables() const { return FTables; }

    TFeature Feature(const TFeatureCursor& object) {
        TFeature feature;
        feature.Id = FormatId(TIdKind::ikObject, object.Object());
        for (const TStoredShape& shape : object.Shapes()) {
            const std::string& name = StyleName(shape.StyleKey);
            // Each style name is kept once, in the order in which the object's shapes first use
            // it.
            if (std::find(feature.Styles.begin(), feature.Styles.end(), name) ==
                feature.Styles.end())
                feature.Styles.push_back(name);
        }
        feature.Geometry = FeatureGeometry(object.Shapes());
        // Arcs are flattened to the tolerance here when curves are not kept, so the sink receives
        // no arcs in that case.
        if (!FRequest.Curves) feature.Geometry = Linearised(feature.Geometry, FRequest.Tolerance);
        for (std::size_t c = 0; c < object.Values().size(); ++c)
            feature.Values.push_back(ExportedValue(object.Values()[c], FLayer.Columns[c].Type));
        return feature;
    }

private:
    // Each style is looked up once per layer; a key the store does not have is shown as its
    // formatted id.
    const std::string& StyleName(TKey style) {
        auto found = FStyleNames.find(style);
        if (found == FStyleNames.end())
            found =
                FStyleNames
                    .emplace(style, FStore.StyleExists(style) ? FStore.Style(style).Name
                                                              : FormatId(TIdKind::ikStyle, style))
                    .first;
        return found->second;
    }

    TGisStore& FStore;
    const TExportRequest& FRequest;
    TFeatureLayer FLayer;
    std::vector<TKey> FTables; // the one-to-one tables whose fields are the columns
    std::map<TKey, std::string> FStyleNames;
};

void CheckRequest(const TExportRequest& request) {
    // The negated comparison also rejects NaN, and isfinite catches infinity.
    if (!(request.Tolerance > 0) || !std::isfinite(request.Tolerance))
        throw Exception("the tolerance must be a positive number of map units");
    if (request.Bounds)
        for (const double v :
             {request.Bounds->X1, request.Bounds->Y1, request.Bounds->X2, request.Bounds->Y2})
            if (!std::isfinite(v)) throw Exception("the bounds must be finite numbers");
}

} // namespace

std::unique_ptr<IFeatureSink> OpenFeatureFile(const fs::path& path, bool curves) {
    // The suffix check ignores case, so "MAP.GPKG" also makes a GeoPackage, and .json is treated
    // as GeoJSON.
    const std::string suffix = Utf8LowerCase(path.extension().string());
    if (suffix == ".gpkg") return std::make_unique<TGeoPackageWriter>(path, curves);
    if (suffix == ".geojson" || suffix == ".json") {
        // This throws before the GeoJSON writer is constructed, so no temporary file is created.
        if (curves) throw Exception("GeoJSON has no arcs: --curves is for a GeoPackage");
        return std::make_unique<TGeoJsonWriter>(path);
    }
    throw Exception("\"" + path.filename().string() +
                    "\": the export writes a GeoPackage (.gpkg) or GeoJSON (.geojson)");
}

std::vector<TKey> ExportLayers(TGisStore& store, const TExportRequest& request) {
    CheckRequest(request);
    return ChosenLayers(store, request);
}

TExportCounts ExportMap(TGisStore& store, const TExportRequest& request, IFeatureSink& sink,
                        TProgress& progress) {
    const std::vector<TKey> layers = ExportLayers(store, request);
    // The total counts every object of each layer, but the bounds may let fewer through, so
    // progress can end below its total.
    std::int64_t expected = 0;
    for (const TKey layer : layers)
        expected += store.ObjectCount(layer);
    progress.Start("Экспорт объектов", expected);
    TExportCounts counts;
    for (const TKey layer : layers) {
        TLayerExport exporter(store, layer, request);
        // A layer with no objects inside the bounds still reaches the sink, as an empty layer.
        sink.BeginLayer(exporter.Layer());
        ++counts.Layers;
        for (TFeatureCursor object(store, layer, exporter.Tables(), request.Bounds);
             object.Next();) {
            // Stopping throws before sink.Finish, so the sink is never finished.
            if (progress.StopRequested())
                throw Exception("the export was stopped; nothing written");
            sink.AddFeature(exporter.Feature(object));
            ++counts.Objects;
            progress.Step();
        }
    }
    // The sink is finished before progress, so an exception from Finish leaves progress unfinished
    // as well.
    sink.Finish();
    progress.Finish();
    return counts;
}
