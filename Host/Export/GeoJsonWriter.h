#pragma once
// The GeoJSON sink of the map export: one RFC 7946 FeatureCollection whose
// features carry their layer's name, their styles' names and their columns
// as properties. No "crs" member: the coordinates are the map's own, which
// is what the program reading the file is told through its own settings.
//
// Features are written as they come, one to a line, so memory does not grow
// with their number. The text goes to ".<name>.<pid>.tmp" beside the final
// name and Finish renames it into place; a reader of the final name never
// sees half a file, and a writer dropped without Finish leaves nothing.
//
// Strings are always valid UTF-8: invalid bytes become U+FFFD (one for each
// maximal invalid subpart, as Unicode recommends). Numbers are written in
// the shortest form that reads back exactly; a real that is not finite has
// no JSON number and is written as null.

#include "Host/Export/FeatureSink.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TGeoJsonWriter : public IFeatureSink {
public:
    // Creates the temporary file; raises EInOutError when it cannot.
    explicit TGeoJsonWriter(std::filesystem::path path);
    ~TGeoJsonWriter() override;
    TGeoJsonWriter(const TGeoJsonWriter&) = delete;
    TGeoJsonWriter& operator=(const TGeoJsonWriter&) = delete;

    // A column named "layer" or "styles" (case ignored) is written under the
    // name with "_1" (or the first free "_<n>") appended.
    void BeginLayer(const TFeatureLayer& layer) override;
    // Raises Exception for a geometry with arcs (GeoJSON has none: the caller
    // linearises), a coordinate that is not finite, a count of values other
    // than the layer's columns, or no layer begun; EInOutError when the
    // disk refuses the text.
    void AddFeature(const TFeature& feature) override;
    void Finish() override;

private:
    void CheckWritten();

    std::filesystem::path FPath;
    std::filesystem::path FTemporary;
    std::ofstream FOut;
    bool FFinished = false;
    bool FFirstFeature = true;
    bool FHasLayer = false;
    // The layer's name and its columns' keys, already escaped and quoted.
    std::string FLayerName;
    std::vector<std::string> FColumnKeys;
    // One feature's text, reused so that writing allocates only for growth.
    std::string FText;
};
