#pragma once
// A map store for the drawing benchmarks: one map, one layer, one style with
// one painter, and `count` objects whose shapes a generator makes. Built once
// by bare SQLite statements and kept in $TMPDIR/<folder>/ for later runs.
#include "Host/Store/GisStore.h"
#include "bench/FileBenchSupport.h"

#include <functional>
#include <random>
#include <string>

namespace MapBench {

namespace fs = std::filesystem;

// The shapes of the next object, all in the given style.
using TShapeMaker = std::function<TStoredShapes(std::mt19937&, TKey style)>;

// Squares of `side` at random in an extent of `extent` from the origin.
inline TShapeMaker RandomSquares(double extent, double side) {
    return [=](std::mt19937& random, TKey style) -> TStoredShapes {
        std::uniform_real_distribution<double> place(0, extent - side);
        const double x = place(random), y = place(random);
        using T = TStoredCommandType;
        return {{style,
                 {{T::scMoveTo, x, y, 0},
                  {T::scLineTo, x + side, y, 0},
                  {T::scLineTo, x + side, y + side, 0},
                  {T::scLineTo, x, y + side, 0},
                  {T::scCloseByLine, 0, 0, 0}}}};
    };
}

inline void Fill(TGisStore& store, int count, const TM2PainterAttrs& painter,
                 const TShapeMaker& make) {
    constexpr int kBatch = 5000;
    const TKey map = store.AddMap({store.Areas().front(), "Карта", kmtVect, 0, 0});
    store.AddProjectMap(map);
    const TKey layer = store.AddLayer({map, "Объекты", 0, 0});
    store.SetActiveLayer(layer);
    const TKey style = store.AddStyle(layer, {.Name = "Объект"});
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&painter);
    store.AddPainter(style, -1, {bytes, bytes + sizeof painter});

    TSqlDatabase& db = store.Database();
    TSqlStatement object = db.Prepare("INSERT INTO terrim_objects (layer, shapes) VALUES (?1, ?2)");
    TSqlStatement bounds =
        db.Prepare("INSERT INTO " + BoundsTable(layer) + " VALUES (?1, ?2, ?3, ?4, ?5)");
    std::mt19937 random(11);
    for (int start = 0; start < count; start += kBatch) {
        db.Execute("BEGIN");
        for (int i = start; i < std::min(count, start + kBatch); ++i) {
            const TStoredShapes shapes = make(random, style);
            const std::vector<std::uint8_t> blob = EncodeShapes(shapes);
            object.Bind(1, layer).BindBlob(2, blob.data(), blob.size()).Run();
            const TBounds box = *ShapesBounds(shapes);
            bounds.Bind(1, db.LastInsertRowId())
                .Bind(2, box.X1)
                .Bind(3, box.X2)
                .Bind(4, box.Y1)
                .Bind(5, box.Y2)
                .Run();
        }
        db.Execute("COMMIT");
    }
}

// The store `name` in `folder`, built on first use.
inline fs::path Store(const std::string& folder, const std::string& name, int count,
                      const TM2PainterAttrs& painter, const TShapeMaker& make) {
    const fs::path path = FileBench::Folder(folder.c_str()) / (name + ".tgis");
    if (!fs::exists(path)) {
        const fs::path building = path.string() + ".building";
        fs::remove(building);
        Fill(*TGisStore::Create(building), count, painter, make);
        fs::rename(building, path);
    }
    return path;
}

} // namespace MapBench
