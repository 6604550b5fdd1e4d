/*
 * Draws a map without a display. Draw checks the request, makes sure a Qt application exists,
 * opens a session on the database, picks the map and works out the view, either from the requested
 * bounds or from the map's extent. It then renders one image on a white ground. RenderMapImage
 * returns that image. RenderMapToPng also writes it through SavePng and returns the count of
 * objects the renderer read.
 */
#include "Host/App/MapImage.h"

#include "Host/App/MapRenderer.h"
#include "Host/Store/ObjectCursor.h"
#include "Platform/Exceptions.h"
#include "Platform/TemporaryFiles.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void CheckRequest(const TMapImageRequest& r) {
    // Both ends are allowed. For example, 1 and 16384 pass, while 0 and 16385 are refused.
    const auto badSide = [](int side) { return side < 1 || side > kMaxImageSide; };
    if (badSide(r.Width) || badSide(r.Height))
        throw Exception("image size " + std::to_string(r.Width) + "x" + std::to_string(r.Height) +
                        ": each side must be 1 to " + std::to_string(kMaxImageSide) + " pixels");
    // isfinite is needed because a NaN fails both comparisons and would otherwise pass.
    if (!std::isfinite(r.Dpi) || r.Dpi < 1 || r.Dpi > 10000)
        throw Exception("resolution must be 1 to 10000 dpi");
    if (r.Bounds) {
        const TBounds& b = *r.Bounds;
        for (const double v : {b.X1, b.Y1, b.X2, b.Y2})
            if (!std::isfinite(v)) throw Exception("the bounds must be finite numbers");
        // Reversed corners are allowed, since ViewFor orders them. Only a box with zero width or
        // zero height is refused.
        if (b.X1 == b.X2 || b.Y1 == b.Y2) throw Exception("the bounds box has no area");
    }
}

TKey ChooseMap(TGisStore& store, const std::string& name) {
    const std::vector<TKey> maps = store.ProjectMaps();
    // With no name, the project's active map is used when its key is nonzero; otherwise the first
    // project map is used.
    if (name.empty()) {
        const TKey active = store.Project().ActiveMapKey;
        if (active) return active;
        if (maps.empty()) throw Exception("the project has no map to draw");
        return maps.front();
    }
    for (const TKey map : maps)
        if (store.Map(map).Name == name || FormatId(TIdKind::ikMap, map) == name) return map;
    throw Exception("the project has no map \"" + name + "\"");
}

// Every object of the map; the territory when the map is empty.
std::optional<TBounds> MapExtent(TGisStore& store, TKey map) {
    std::optional<TBounds> all;
    for (const TKey layer : store.Layers(map)) {
        const std::optional<TBounds> box = store.LayerExtent(layer);
        // Layers with no extent, such as empty ones, add nothing to the union.
        if (!box) continue;
        all = all ? TBounds{std::min(all->X1, box->X1), std::min(all->Y1, box->Y1),
                            std::max(all->X2, box->X2), std::max(all->Y2, box->Y2)}
                  : *box;
    }
    if (all) return all;
    const TBounds territory = store.Area(store.Map(map).AreaKey).Bounds;
    // The territory is used only when it has a positive width and height; otherwise there is
    // nothing to fit.
    if (territory.X2 > territory.X1 && territory.Y2 > territory.Y1) return territory;
    return std::nullopt;
}

TMapViewState ViewFor(TGisStore& store, TKey map, const TMapImageRequest& r) {
    if (r.Bounds) {
        const TBounds& b = *r.Bounds;
        // Corners are put in order and fitted with no margin, so the requested box fills the
        // image. A fitted extent instead gets kFitMargin.
        return TMapViewState::Fit({std::min(b.X1, b.X2), std::min(b.Y1, b.Y2), std::max(b.X1, b.X2),
                                   std::max(b.Y1, b.Y2)},
                                  r.Width, r.Height, 0, r.Dpi);
    }
    const std::optional<TBounds> extent = MapExtent(store, map);
    return extent ? TMapViewState::Fit(*extent, r.Width, r.Height, TMapViewState::kFitMargin, r.Dpi)
                  : TMapViewState({0, 0}, 1, r.Width, r.Height, r.Dpi);
}

struct TDrawing {
    QImage Image;
    std::int64_t Objects = 0;
};

TDrawing Draw(const fs::path& database, const TMapImageRequest& request) {
    CheckRequest(request);
    EnsureGuiApplication();
    THostSession session(TGisStore::Open(database));
    const TKey map = ChooseMap(session.Store(), request.MapName);
    const TMapViewState view = ViewFor(session.Store(), map, request);
    TMapRenderer renderer(session);
    // The count is read after Render because the renderer counts objects while it draws. It counts
    // objects read from the cursors, not only those that show.
    TDrawing drawing{renderer.Render(view, {map}), 0};
    drawing.Objects = renderer.ObjectsRead();
    return drawing;
}

} // namespace

void EnsureGuiApplication() {
    // An existing application, such as the desktop window's or a test's, is reused as it is.
    if (QCoreApplication::instance()) return;
    PrepareOffscreenQt();
    // argc and argv are static because QGuiApplication keeps referring to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "terrim";
    static char* argv[] = {name, nullptr};
    // Lives as long as the process: Qt must not be torn down by static
    // destructors.
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

void PrepareOffscreenQt() {
    // The platform is set only when none is named, so a caller's choice stands.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a runtime folder Qt warns on standard error and falls back to
    // this very folder; naming it ourselves keeps the program's errors its own.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const std::string runtime = "/tmp/runtime-" + std::to_string(::getuid());
        // An existing folder (EEXIST) is accepted. On any other failure the variable stays unset
        // and Qt falls back on its own.
        if (::mkdir(runtime.c_str(), 0700) == 0 || errno == EEXIST)
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    }
}

QImage RenderMapImage(const fs::path& database, const TMapImageRequest& request) {
    return Draw(database, request).Image;
}

std::int64_t RenderMapToPng(const fs::path& database, const fs::path& png,
                            const TMapImageRequest& request) {
    const TDrawing drawing = Draw(database, request);
    SavePng(drawing.Image, png);
    return drawing.Objects;
}

void SavePng(const QImage& image, const fs::path& png) {
    const fs::path temporary = TemporaryBeside(png);
    // Converting to RGB32 drops the alpha channel, so the PNG is opaque.
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    std::error_code error;
    if (!opaque.save(QString::fromStdString(temporary.string()), "PNG")) {
        // The error_code overload keeps a failed cleanup from throwing over the write error.
        fs::remove(temporary, error);
        throw Exception("cannot write " + png.string());
    }
    // The finished file replaces the PNG in one rename, so a reader never sees a partial image.
    fs::rename(temporary, png, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw Exception("cannot write " + png.string() + ": " + error.message());
    }
}
