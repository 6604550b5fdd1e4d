#pragma once
// What a map view shows: a centre in map units, a scale in map units per
// device pixel, and the device's size in pixels and resolution. The host's
// map view answers the add-ons from this state and the renderer draws by it,
// so the two agree on every pixel. Plain C++: the headless host and the Qt
// renderer share it.
//
// Map y grows upwards, device y downwards. Device (0, 0) is the top-left
// corner of the top-left pixel, so pixel (i, j) covers [i, i + 1) x [j, j + 1)
// and the whole device [0, width) x [0, height).

#include "Host/Store/StoredGeometry.h"

struct TPlanePoint {
    double X = 0;
    double Y = 0;
};

class TMapViewState {
public:
    // Screens without a stated resolution are taken as 96 pixels per inch.
    static constexpr double kDefaultDpi = 96;
    // Fitting leaves a twentieth of the view free around what it shows.
    static constexpr double kFitMargin = 0.05;

    // A 1000 x 800 device showing the map from (0, 0) to (1000, 800).
    TMapViewState() = default;
    // Raises Exception for a size or resolution below 1 pixel, or a scale
    // that is not a positive finite number.
    TMapViewState(TPlanePoint centre, double unitsPerPixel, int width, int height,
                  double dpi = kDefaultDpi);

    // The state that shows `bounds` whole and centred on a device of the
    // given size, with `margin` (a fraction of the extent) free on each side.
    // An extent below kMinFitExtent (a point, a horizontal line) counts as
    // that much.
    static TMapViewState Fit(const TBounds& bounds, int width, int height,
                             double margin = kFitMargin, double dpi = kDefaultDpi);
    // Map units: a point object still gets a view of some extent.
    static constexpr double kMinFitExtent = 1.0;

    TPlanePoint Centre() const { return FCentre; }
    double UnitsPerPixel() const { return FUnitsPerPixel; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    double Dpi() const { return FDpi; }

    // The visible rectangle in map units.
    TBounds ZoomRect() const;
    // The scale denominator: map units are metres and a pixel is 0.0254 / dpi
    // metres of the device.
    double ScaleDenominator() const;
    double PixelsPerMillimetre() const { return FDpi / kMillimetresPerInch; }

    // Exact conversions, in fractional pixels.
    TPlanePoint ToDevice(TPlanePoint map) const;
    TPlanePoint FromDevice(TPlanePoint device) const;

    // Keeps the centre and the scale.
    void Resize(int width, int height);
    // Shows `bounds` whole on the current device (see Fit).
    void FitTo(const TBounds& bounds, double margin = kFitMargin);

private:
    static constexpr double kMillimetresPerInch = 25.4;

    TPlanePoint FCentre{500, 400};
    double FUnitsPerPixel = 1;
    int FWidth = 1000;
    int FHeight = 800;
    double FDpi = kDefaultDpi;
};
