#pragma once
// Maps drawn without a display into PNG files: what `terrim render` does.
// The drawing needs a QGuiApplication (for fonts); EnsureGuiApplication makes
// one on Qt's offscreen platform when the process has none.

#include "Host/Store/StoredGeometry.h"

#include <QImage>

#include <filesystem>
#include <optional>
#include <string>

// Sides above this many pixels are refused: a 16384 x 16384 image already
// takes a gigabyte.
inline constexpr int kMaxImageSide = 16384;

struct TMapImageRequest {
    std::string MapName; // empty: the project's active map (else its first)
    int Width = 1024;
    int Height = 768;
    std::optional<TBounds> Bounds; // nothing: every object of the map, fitted
    double Dpi = 96;
};

// Creates the application object once for the process, on the offscreen
// platform unless QT_QPA_PLATFORM names another.
void EnsureGuiApplication();
// What a program drawing without a display sets before it creates its Qt
// application: the offscreen platform unless QT_QPA_PLATFORM names another,
// and a runtime folder of its own when XDG_RUNTIME_DIR names none (else Qt
// warns on standard error).
void PrepareOffscreenQt();

// Draws the map of the database the request names and writes it to `png`
// (a temporary file beside it, then renamed, so a failure leaves no partial
// file). Returns the number of objects drawn. Raises Exception with a clear
// message for a database that cannot be opened, an unknown map, a size of 0
// or above kMaxImageSide, a bounds box of no area, or an output that cannot
// be written.
std::int64_t RenderMapToPng(const std::filesystem::path& database, const std::filesystem::path& png,
                            const TMapImageRequest& request);

// Writes an image as an opaque PNG through a temporary file beside `png`,
// renamed into place; raises Exception (leaving no file) when it cannot.
void SavePng(const QImage& image, const std::filesystem::path& png);

// The image itself, for tests and callers that do not want a file.
QImage RenderMapImage(const std::filesystem::path& database, const TMapImageRequest& request);
