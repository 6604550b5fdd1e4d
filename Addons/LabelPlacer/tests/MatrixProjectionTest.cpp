/*
 * Checks TMatrixProjection as a client sees it. The cases cover the order in which queued
 * operations reach a point, Backward undoing Forward, ScaleFactor and Reset, and Mirrored agreeing
 * with the sign of the determinant. They also cover rectangles and contour arcs carried through a
 * mirror, and OnChange firing once for a group of changes made between BeginUpdate and EndUpdate.
 */
#include "Addons/LabelPlacer/MatrixProjection.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Absolute tolerance for coordinates that pass through sines and cosines, where a quarter turn
// leaves residues near 1e-16 instead of exact zeros.
constexpr double kTolerance = 1e-12;

void ExpectPoint(const TDPoint& actual, double x, double y) {
    EXPECT_NEAR(actual.x, x, kTolerance);
    EXPECT_NEAR(actual.y, y, kTolerance);
}

TEST(MatrixProjectionTest, OperationsApplyToThePointInReverseOrderAndBackwardUndoesThem) {
    TRefPtr<TMatrixProjection> p(new TMatrixProjection);
    p->Scale(2, 3);
    p->Rotate(std::numbers::pi / 2);
    // Rotated first: (1, 0) -> (0, 1), then scaled: (0, 3).
    ExpectPoint(p->Forward(DPoint(1, 0)), 0, 3);
    ExpectPoint(p->Backward(DPoint(0, 3)), 1, 0);
    ExpectPoint(p->Backward(p->Forward(DPoint(-7.5, 12.25))), -7.5, 12.25);
    // Scales of 2 and 3 give sqrt(2 * 3) = sqrt(6), the geometric mean of the axis factors; the
    // rotation does not change it.
    EXPECT_NEAR(p->ScaleFactor(), std::sqrt(6.0), kTolerance);
    p->Reset();
    ExpectPoint(p->Forward(DPoint(4, 5)), 4, 5);
    p->Scale(-0.5, -0.5);
    // A factor of -0.5 on both axes still gives 0.5: only the magnitude counts, so the sign is
    // left to Mirrored.
    EXPECT_EQ(p->ScaleFactor(), 0.5);
    // A zero factor would collapse an axis and leave nothing for Backward to invert, so Scale is
    // expected to refuse it.
    EXPECT_THROW(p->Scale(0, 1), Exception);
}

TEST(MatrixProjectionTest, MirroredOnlyAfterAnOddNumberOfAxisReflections) {
    const struct {
        const char* Name;
        void (*Apply)(TMatrixProjection&);
        bool Mirrored;
    } cases[] = {
        {"nothing", [](TMatrixProjection&) {}, false},
        {"y mirrored", [](TMatrixProjection& p) { p.Mirror(false, true); }, true},
        {"x mirrored", [](TMatrixProjection& p) { p.Mirror(true, false); }, true},
        {"both: a half turn", [](TMatrixProjection& p) { p.Mirror(true, true); }, false},
        {"negative x scale", [](TMatrixProjection& p) { p.Scale(-2, 2); }, true},
        {"negative scales", [](TMatrixProjection& p) { p.Scale(-2, -2); }, false},
        {"y mirrored twice",
         [](TMatrixProjection& p) {
             // Two reflections with any rotation between them amount to a rotation, so the result
             // is not mirrored.
             p.Mirror(false, true);
             p.Rotate(1);
             p.Mirror(false, true);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRefPtr<TMatrixProjection> p(new TMatrixProjection);
        c.Apply(*p);
        EXPECT_EQ(p->Mirrored(), c.Mirrored);
        // The sign of the determinant says the same.
        const TDPoint o = p->Forward(DPoint(0, 0)), x = p->Forward(DPoint(1, 0)),
                      y = p->Forward(DPoint(0, 1));
        // Determinant of the linear part, built from the images of the unit vectors less the image
        // of the origin; Mirror(false, true) sends (1, 0) to (1, 0) and (0, 1) to (0, -1), giving
        // 1 * -1 - 0 * 0 = -1.
        const double det = (x.x - o.x) * (y.y - o.y) - (x.y - o.y) * (y.x - o.x);
        EXPECT_EQ(det < 0, c.Mirrored);
    }
}

TEST(MatrixProjectionTest, RectanglesAndContoursAreCarriedPointByPoint) {
    TRefPtr<TMatrixProjection> p(new TMatrixProjection);
    p->Mirror(false, true);
    p->Scale(2, 2);
    // (1, 1) maps to (2, -2) and (3, 2) to (6, -4), so the corners come back reordered to keep y1
    // below y2.
    const TDRect r = p->ForwardRect(DRect(1, 1, 3, 2));
    EXPECT_EQ(std::vector<double>({r.x1, r.y1, r.x2, r.y2}), std::vector<double>({2, -4, 6, -2}));
    TContour contour;
    contour.AddMoveTo(DPoint(0, 0));
    contour.AddArcTo(DPoint(2, 0), 0.5);
    contour.AddCloseByArc(0.25);
    // A mirror reverses the turning direction, so each arc's convexity changes sign while its end
    // point is carried like any point: (2, 0) becomes (4, 0).
    p->ForwardContour(contour);
    ExpectPoint(contour.GetCom(1).Point, 4, 0);
    EXPECT_EQ(contour.GetCom(1).Convexity, -0.5);
    EXPECT_EQ(contour.GetCom(2).Convexity, -0.25);
    p->BackwardContour(contour);
    ExpectPoint(contour.GetCom(1).Point, 2, 0);
    EXPECT_EQ(contour.GetCom(1).Convexity, 0.5);
}

TEST(MatrixProjectionTest, AGroupOfChangesIsAnnouncedOnce) {
    TRefPtr<TMatrixProjection> p(new TMatrixProjection);
    int changes = 0;
    // Outside an update each operation announces itself at once; inside BeginUpdate and EndUpdate
    // the three changes are announced together, once, at EndUpdate.
    p->OnChange = [&] { ++changes; };
    p->Rotate(1);
    EXPECT_EQ(changes, 1);
    p->BeginUpdate();
    p->Reset();
    p->Scale(2, 2);
    p->Mirror(false, true);
    EXPECT_EQ(changes, 1);
    p->EndUpdate();
    EXPECT_EQ(changes, 2);
}

} // namespace
