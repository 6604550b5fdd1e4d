/*
 * Holds what the view shows as a centre, map units per pixel, and a device size and resolution. It
 * converts between map and device coordinates around the centre, with Y flipped. Fit derives a
 * state that shows given bounds; FitTo applies it at the current size.
 */
#include "Host/Model/MapViewState.h"

#include "Platform/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

void CheckDevice(int width, int height, double dpi) {
    if (width < 1 || height < 1)
        throw Exception("размер вида " + std::to_string(width) + "x" + std::to_string(height) +
                        " меньше одной точки");
    if (!std::isfinite(dpi) || dpi < 1) throw Exception("недопустимое разрешение вида");
}

} // namespace

TMapViewState::TMapViewState(TPlanePoint centre, double unitsPerPixel, int width, int height,
                             double dpi)
    : FCentre(centre), FUnitsPerPixel(unitsPerPixel), FWidth(width), FHeight(height), FDpi(dpi) {
    CheckDevice(width, height, dpi);
    if (!std::isfinite(unitsPerPixel) || unitsPerPixel <= 0 || !std::isfinite(centre.X) ||
        !std::isfinite(centre.Y))
        throw Exception("недопустимый масштаб вида");
}

TMapViewState TMapViewState::Fit(const TBounds& bounds, int width, int height, double margin,
                                 double dpi) {
    CheckDevice(width, height, dpi);
    // kMinFitExtent keeps a point or a line from giving zero units per pixel, which the
    // constructor would reject. For example, 100x50 bounds with margin 0.1 give extents of 120 and
    // 60.
    const double extentX = std::max(bounds.X2 - bounds.X1, kMinFitExtent) * (1 + 2 * margin);
    const double extentY = std::max(bounds.Y2 - bounds.Y1, kMinFitExtent) * (1 + 2 * margin);
    // The larger ratio wins so both extents fit; on a 200x100 view, 120/200 and 60/100 both give
    // 0.6.
    const double unitsPerPixel = std::max(extentX / width, extentY / height);
    return TMapViewState({(bounds.X1 + bounds.X2) / 2, (bounds.Y1 + bounds.Y2) / 2}, unitsPerPixel,
                         width, height, dpi);
}

TBounds TMapViewState::ZoomRect() const {
    const double halfX = FWidth * FUnitsPerPixel / 2;
    const double halfY = FHeight * FUnitsPerPixel / 2;
    return {FCentre.X - halfX, FCentre.Y - halfY, FCentre.X + halfX, FCentre.Y + halfY};
}

double TMapViewState::ScaleDenominator() const {
    return FUnitsPerPixel * PixelsPerMillimetre() * 1000;
}

TPlanePoint TMapViewState::ToDevice(TPlanePoint map) const {
    // Device Y grows downward, so map Y is subtracted. With centre (100,200), 2 units per pixel
    // and 400x300 pixels, map (120,190) becomes device (210,155).
    return {(map.X - FCentre.X) / FUnitsPerPixel + FWidth / 2.0,
            (FCentre.Y - map.Y) / FUnitsPerPixel + FHeight / 2.0};
}

TPlanePoint TMapViewState::FromDevice(TPlanePoint device) const {
    // The exact inverse of ToDevice: (210,155) goes back to (120,190).
    return {FCentre.X + (device.X - FWidth / 2.0) * FUnitsPerPixel,
            FCentre.Y - (device.Y - FHeight / 2.0) * FUnitsPerPixel};
}

void TMapViewState::Resize(int width, int height) {
    CheckDevice(width, height, FDpi);
    FWidth = width;
    FHeight = height;
}

void TMapViewState::FitTo(const TBounds& bounds, double margin) {
    *this = Fit(bounds, FWidth, FHeight, margin, FDpi);
}
