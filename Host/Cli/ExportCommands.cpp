/*
 * Defines the "db export" verb. Request turns the parsed options into an export request. Export
 * hands that request and the store to ExportLayers, then opens the output file and runs ExportMap,
 * reporting the objects and layers it wrote. A failure in the first step becomes a can't-start
 * error, while a file that cannot be opened becomes a usage error.
 */
#include "Host/Cli/ExportCommands.h"

#include "Host/Export/MapExport.h"

namespace {

TExportRequest Request(const TVerbCall& call) {
    TExportRequest request;
    request.Map = call.Value("--map");
    request.Layers = call.Values("--layer");
    request.Bounds = BoundsOption(call);
    // --tolerance is optional; when it is absent the request keeps whatever tolerance it was built
    // with.
    if (const auto tolerance = call.Value("--tolerance")) request.Tolerance = NumberArg(*tolerance);
    // --curves takes no value (Values = 0), so only its presence counts.
    request.Curves = call.Has("--curves");
    return request;
}

int Export(TVerbCall& call) {
    const TExportRequest request = Request(call);
    // TakeStore moves the store out of the call, and the unique_ptr keeps it alive for both the
    // check and the export.
    const std::unique_ptr<TGisStore> store = call.TakeStore();
    // What the request names is checked before a file is made.
    try {
        ExportLayers(*store, request);
    } catch (const Exception& e) {
        throw ECannotStart(e.what());
    }
    std::unique_ptr<IFeatureSink> file;
    try {
        file = OpenFeatureFile(call.Arg(1), request.Curves);
    } catch (const Exception& e) {
        throw EUsage(e.what());
    }
    // Progress goes to the call's reporter, and the counts come back from ExportMap for the
    // summary line.
    const TExportCounts counts = ExportMap(*store, request, *file, call.Progress);
    call.Out << "Exported " << counts.Objects << " objects of " << counts.Layers << " layers into "
             << call.Arg(1) << "\n";
    return 0;
}

} // namespace

TVerb ExportVerb() {
    using enum TArgKind;
    return {.Words = {"db", "export"},
            .Usage =
                "  terrim db export DB OUT.gpkg|OUT.geojson [--map NAME|ID] [--layer NAME|ID]...\n"
                "        [--bounds X1 Y1 X2 Y2] [--tolerance T] [--curves]\n"
                "                           the map's layers as a GeoPackage or GeoJSON file:\n"
                "                           one feature per object with its one-to-one rows;\n"
                "                           arcs as chords within T map units (0.01), or kept\n"
                "                           as arcs in a GeoPackage with --curves\n",
            .Positional = {akDatabase, akOutput},
            .Options = {{.Name = "--map"},
                        {.Name = "--layer", .Repeats = true},
                        {.Name = "--bounds", .Values = 4, .Needs = "four numbers"},
                        {.Name = "--tolerance"},
                        {.Name = "--curves", .Values = 0}},
            .Long = true,
            .Body = Export};
}
