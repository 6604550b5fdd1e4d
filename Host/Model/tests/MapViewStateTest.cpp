/*
 * Checks TMapViewState's conversions between map coordinates and device pixels over scales from
 * very fine to very coarse. It also checks how a bounds rectangle is fitted into a device, the
 * scale denominator taken from the device resolution, and the refusal of an empty device or a
 * non-positive scale. Views are built by value and only queried.
 */
#include "Host/Model/MapViewState.h"

#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// One view: the map point at the device's centre, map units per device pixel, and the device size
// in pixels.
struct TViewCase {
    TPlanePoint Centre;
    double UnitsPerPixel;
    int Width, Height;
};

// From a building plan to a country: the conversions hold at every scale.
const TViewCase kViews[] = {
    {{0, 0}, 0.001, 640, 480},
    {{500, 400}, 1, 1000, 800},
    {{7412345.5, 5923456.25}, 2.5, 1920, 1080},
    {{-3000, 12000}, 750, 333, 1},
};

TEST(MapViewState, DeviceAndMapPointsRoundTripAtEveryScale) {
    for (const TViewCase& c : kViews) {
        const TMapViewState view(c.Centre, c.UnitsPerPixel, c.Width, c.Height);
        const TBounds zoom = view.ZoomRect();
        // The zoom rectangle's top-left corner is the device's origin, its
        // bottom-right corner the device's far corner: device y grows down.
        const TPlanePoint topLeft = view.ToDevice({zoom.X1, zoom.Y2});
        // The map's top-left corner is (X1, Y2) because map y grows up while device y grows down.
        const TPlanePoint bottomRight = view.ToDevice({zoom.X2, zoom.Y1});
        EXPECT_NEAR(topLeft.X, 0, 1e-6);
        EXPECT_NEAR(topLeft.Y, 0, 1e-6);
        EXPECT_NEAR(bottomRight.X, c.Width, 1e-6);
        EXPECT_NEAR(bottomRight.Y, c.Height, 1e-6);
        // The sample points include fractional pixels and a point near the far corner, so the
        // round trip is not checked only at whole pixels.
        for (const TPlanePoint device : {TPlanePoint{0, 0}, TPlanePoint{c.Width / 3.0, 0.5},
                                         TPlanePoint{c.Width - 0.25, c.Height * 0.9}}) {
            const TPlanePoint map = view.FromDevice(device);
            const TPlanePoint back = view.ToDevice(map);
            EXPECT_NEAR(back.X, device.X, 1e-6) << c.UnitsPerPixel;
            EXPECT_NEAR(back.Y, device.Y, 1e-6) << c.UnitsPerPixel;
        }
        const TPlanePoint above = view.ToDevice({c.Centre.X, c.Centre.Y + c.UnitsPerPixel});
        // Moving one pixel's worth of units up from the centre lands one row above the centre row.
        // For the 640 by 480 view that is row 240 - 1 = 239.
        EXPECT_NEAR(above.Y, c.Height / 2.0 - 1, 1e-6) << "one unit per pixel up is one row up";
    }
}

TEST(MapViewState, FitShowsTheBoundsWholeAndCentred) {
    // The bounds are 200 wide and 50 high. A margin of 0.05 on each side widens 200 to 220, and
    // over 400 pixels that gives 0.55 units per pixel. The zoom then spans X from 90 to 310, while
    // y stays centred on (200 + 250) / 2 = 225.
    const TMapViewState view = TMapViewState::Fit({100, 200, 300, 250}, 400, 400, 0.05);
    const TBounds zoom = view.ZoomRect();
    EXPECT_DOUBLE_EQ(view.UnitsPerPixel(), 200 * 1.1 / 400) << "the wider side decides";
    EXPECT_DOUBLE_EQ(zoom.X1, 90);
    EXPECT_DOUBLE_EQ(zoom.X2, 310);
    EXPECT_DOUBLE_EQ((zoom.Y1 + zoom.Y2) / 2, 225);
    // A bounds of zero size falls back to kMinFitExtent. On a 100 by 50 device the 50-pixel height
    // limits a square extent, hence the division by 50.
    const TMapViewState point = TMapViewState::Fit({5, 5, 5, 5}, 100, 50, 0);
    EXPECT_DOUBLE_EQ(point.UnitsPerPixel(), TMapViewState::kMinFitExtent / 50);
}

TEST(MapViewState, ScaleDenominatorFollowsTheDeviceResolution) {
    // One metre per pixel on a 96 dpi screen: a pixel is 0.0254 / 96 m.
    EXPECT_NEAR(TMapViewState({0, 0}, 1, 10, 10).ScaleDenominator(), 96 / 0.0254, 1e-9);
    // The sixth argument is the resolution; at 300 the denominator becomes 300 / 0.0254.
    EXPECT_NEAR(TMapViewState({0, 0}, 1, 10, 10, 300).ScaleDenominator(), 300 / 0.0254, 1e-9);
}

TEST(MapViewState, RefusesAnEmptyDeviceOrScale) {
    // Zero width, zero scale, and a negative height passed to Fit each throw.
    EXPECT_THROW(TMapViewState({0, 0}, 1, 0, 10), Exception);
    EXPECT_THROW(TMapViewState({0, 0}, 0, 10, 10), Exception);
    EXPECT_THROW(TMapViewState::Fit({0, 0, 1, 1}, 10, -1), Exception);
}

} // namespace
