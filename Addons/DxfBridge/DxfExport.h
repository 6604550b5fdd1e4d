#pragma once
// The DXF export: the objects of chosen host layers that meet a view
// rectangle, written to an AC1009 drawing (DxfWriter.h) either as one block
// per object with an insertion of it (optionally carrying the object's
// semantic values as attributes) or as plain entities, with colours and text
// heights taken from the host styles as drawn at a chosen scale. Everything
// is read through the host interfaces, as an add-on reads.
//
// Text heights are the exact inverse of the import's: a font of S points
// whose ForZoomScale is F is S points on paper at 1 : F, that is
// S * 0.0254 / 72 * F map units; a font without a scale is taken at the
// export's scale. A drawing imported and exported again keeps its heights.

#include "AddonLib/M2Addon.h"
#include "TmLib/Progress.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The characters that the default naming replaces in layer names.
inline constexpr const char* kDxfDefaultSubstitution = " []{}()<>+*/=&^%#@~`!?.,;:\"'";

struct TDxfExportOptions {
    std::filesystem::path Path;
    std::vector<TM2ID> Layers; // in the order they are written
    TM2Rect View{};            // objects meeting it, and runs meeting it, are written
    double Scale = 0;          // the styles are taken at 1 : Scale (0: every range holds)
    char DecimalSeparator = '.';
    bool OemText = false; // code page 866 instead of 1251
    bool AsBlocks = true; // a block per object with an INSERT
    bool WithData = true; // semantic values as attributes (blocks only)
    std::string NameFormat = "%m-%l";
    std::string Substitution = kDxfDefaultSubstitution;
    char SubstituteWith = '_';
    int NameLimit = 31; // 0 or below: no limit
    // The map view's axis directions in degrees (the header's UCS axes).
    std::pair<double, double> Directions{0, 90};
};

struct TDxfExportResult {
    int Layers = 0;
    int Objects = 0;
    std::int64_t Entities = 0;
    std::vector<std::string> Errors; // one per object that could not be written
};

// The host as the export reads it.
struct TDxfExportHost {
    static TDxfExportHost FromManager(IM2AddOnManager& manager);
    TM2GISDatabase Db;
    TM2MapProject Project;
    TM2MapObjects Objects;
};

// "%m" / "%M" the map's name, "%l" / "%L" the layer's; "%" and another
// character gives that character; a final "%" stays.
std::string DxfFormatLayerName(const std::string& format, const std::string& map,
                               const std::string& layer);
// Each character of `set` becomes `with`; pairs of `with` go (while the
// name is longer than 2); then one leading and one trailing `with` (while
// longer than 1); then the name is cut to `limit` characters (none for 0 or
// below).
std::string DxfSubstituteName(const std::string& name, const std::string& set, char with,
                              int limit);

// Writes the drawing; raises Exception when the file cannot be made or
// written (nothing is left under its name then) and when stopped through
// `progress`. An object that cannot be read is left out and reported.
TDxfExportResult RunDxfExport(const TDxfExportHost& host, const TDxfExportOptions& options,
                              TProgress& progress);
