/*
 * Keeps an affine matrix together with its inverse, the (m00, m11) pair and the mirror flag. Every
 * operation that changes the matrix ends in Changed, which rebuilds those three from the new
 * coefficients. Each elementary map is composed after the current matrix by Append.
 */
#include "TmLib/AffineMatrix.h"

#include <cmath>

void TAffineMatrix::Identity() {
    FMatrix = TAffineCoefficients();
    FInverse = TAffineCoefficients();
    Changed();
}

void TAffineMatrix::Assign(const TAffineCoefficients& m) {
    FMatrix = m;
    Changed();
}

void TAffineMatrix::Translate(double x, double y) {
    Append({1, 0, 0, 1, x, y});
}

void TAffineMatrix::Scale(double sx, double sy) {
    Append({sx, 0, 0, sy, 0, 0});
}

void TAffineMatrix::Rotate(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    Append({c, -s, s, c, 0, 0});
}

void TAffineMatrix::Reflect(bool rx, bool ry) {
    Append({rx ? -1.0 : 1.0, 0, 0, ry ? -1.0 : 1.0, 0, 0});
}

void TAffineMatrix::Shear(double kx, double ky) {
    Append({1, ky, kx, 1, 0, 0});
}

void TAffineMatrix::Append(const TAffineCoefficients& e) {
    const TAffineCoefficients& m = FMatrix;
    // E times M. For example, Scale(3, 3) followed by Translate(2, 0) gives m00 = m11 = 3 and dx =
    // 2, so (1, 1) maps to (5, 3).
    FMatrix =
        TAffineCoefficients{e.m00 * m.m00 + e.m01 * m.m10,      e.m00 * m.m01 + e.m01 * m.m11,
                            e.m10 * m.m00 + e.m11 * m.m10,      e.m10 * m.m01 + e.m11 * m.m11,
                            e.m00 * m.dx + e.m01 * m.dy + e.dx, e.m10 * m.dx + e.m11 * m.dy + e.dy};
    Changed();
}

void TAffineMatrix::Changed() {
    const TAffineCoefficients& m = FMatrix;
    const double det = m.Determinant();
    FPair = TDPoint(m.m00, m.m11);
    FMirrored = det < 0;
    // A singular matrix still updates the pair and the flag but leaves the inverse unchanged.
    if (det == 0) return;
    // The adjugate of the 2x2 part divided by det. The offset is that inverse applied to (dx, dy),
    // negated.
    const double a = m.m11 / det, b = -m.m01 / det, c = -m.m10 / det, d = m.m00 / det;
    FInverse = TAffineCoefficients{a, b, c, d, -(a * m.dx + b * m.dy), -(c * m.dx + d * m.dy)};
}
