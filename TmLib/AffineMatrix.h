#pragma once
// The affine map that places imported geometry: the whole transformation chain
// of an import, and the insertion of a DXF block, become one of these.
//
//   x' = m00 x + m01 y + dx
//   y' = m10 x + m11 y + dy
//
// Each operation appends its elementary map E, so the matrix M becomes E o M
// (E applied after everything before it): identity, Scale, Rotate, Translate
// maps p to T + R (S p). The inverse, the pair (m00, m11) and the mirror flag
// are kept up to date after every change.

#include "TmLib/Geomet.h"

struct TAffineCoefficients {
    double m00 = 1, m01 = 0, m10 = 0, m11 = 1, dx = 0, dy = 0;

    TDPoint Apply(const TDPoint& p) const {
        return TDPoint(m00 * p.x + m01 * p.y + dx, m10 * p.x + m11 * p.y + dy);
    }
    double Determinant() const { return m00 * m11 - m01 * m10; }
};

class TAffineMatrix {
public:
    void Identity();
    void Assign(const TAffineCoefficients& m);

    void Translate(double x, double y);
    void Scale(double sx, double sy);
    // Radians, counter-clockwise.
    void Rotate(double angle);
    // A true flag mirrors that axis (the coordinate changes sign).
    void Reflect(bool rx, bool ry);
    // x' = x + ky y, y' = kx x + y.
    void Shear(double kx, double ky);
    // E o M.
    void Append(const TAffineCoefficients& e);

    TDPoint TransformPoint(const TDPoint& p) const { return FMatrix.Apply(p); }
    // A mirror reverses the sense of every arc, so the convexity changes sign.
    double TransformConvexity(double convexity) const { return FMirrored ? -convexity : convexity; }

    const TAffineCoefficients& Matrix() const { return FMatrix; }
    // Stale after a change that made the matrix singular (determinant exactly
    // 0): it keeps the last invertible state's inverse.
    const TAffineCoefficients& Inverse() const { return FInverse; }
    // (m00, m11): the scales along the axes when there is no rotation.
    TDPoint Pair() const { return FPair; }
    bool Mirrored() const { return FMirrored; }

private:
    void Changed();

    TAffineCoefficients FMatrix;
    TAffineCoefficients FInverse;
    TDPoint FPair{1, 1};
    bool FMirrored = false;
};
