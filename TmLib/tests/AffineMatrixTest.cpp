#include "TmLib/AffineMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

void ExpectPoint(const TDPoint& p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
}

TEST(AffineMatrix, IdentityHasIdentityInversePairOneOneAndNoMirror) {
    TAffineMatrix m;
    m.Scale(3, 4);
    m.Identity();
    ExpectPoint(m.TransformPoint({5, 6}), 5, 6);
    ExpectPoint(m.Inverse().Apply({5, 6}), 5, 6);
    EXPECT_EQ(m.Pair().x, 1);
    EXPECT_EQ(m.Pair().y, 1);
    EXPECT_FALSE(m.Mirrored());
}

// Each operation acts after the ones before it: S, then R, then T.
TEST(AffineMatrix, OperationsAppendInOrder) {
    TAffineMatrix m;
    m.Scale(2, 3);
    m.Rotate(pi / 2);
    m.Translate(10, 20);
    ExpectPoint(m.TransformPoint({1, 1}), 10 - 3, 20 + 2);
    // The inverse undoes it.
    ExpectPoint(m.Inverse().Apply(m.TransformPoint({-7, 4})), -7, 4);

    TAffineMatrix shear;
    shear.Shear(0.5, 2);
    ExpectPoint(shear.TransformPoint({1, 1}), 3, 1.5);
}

TEST(AffineMatrix, AMirrorTurnsConvexitiesAround) {
    TAffineMatrix m;
    m.Reflect(true, false);
    EXPECT_TRUE(m.Mirrored());
    EXPECT_EQ(m.TransformConvexity(0.4), -0.4);
    m.Reflect(false, true); // two mirrors are a rotation
    EXPECT_FALSE(m.Mirrored());
    EXPECT_EQ(m.TransformConvexity(0.4), 0.4);
    TAffineMatrix scale;
    scale.Scale(-1, 1);
    EXPECT_EQ(scale.TransformConvexity(1), -1);
}

TEST(AffineMatrix, ASingularMatrixStillMapsButKeepsTheLastInverse) {
    TAffineMatrix m;
    m.Translate(5, 0);
    m.Scale(0, 1);
    ExpectPoint(m.TransformPoint({3, 7}), 0, 7);
    // The inverse of the translation alone, from before the collapse.
    ExpectPoint(m.Inverse().Apply({5, 0}), 0, 0);
}

} // namespace
