/*
 * Keeps a forward affine matrix and its inverse side by side. Scale, Rotate and Mirror each hand a
 * 2×2 factor to PostMultiply, which multiplies it into the forward matrix, recomputes the whole
 * inverse from the result and reports the change through Changed. The scale factors and the mirror
 * flag are tracked apart from the matrix, because a rotated matrix no longer shows them directly.
 */
#include "Addons/LabelPlacer/MatrixProjection.h"

#include "Platform/Exceptions.h"

#include <cmath>

TDPoint TMatrixProjection::TMatrix::Apply(const TDPoint& p) const {
    return DPoint(A11 * p.x + A12 * p.y + DX, A21 * p.x + A22 * p.y + DY);
}

void TMatrixProjection::Reset() {
    FForward = FBackward = TMatrix{};
    FScaleX = FScaleY = 1;
    FMirrored = false;
    Changed();
}

void TMatrixProjection::Scale(double sx, double sy) {
    if (sx == 0 || sy == 0) throw Exception("Масштаб проекции не может быть равен 0");
    FScaleX *= std::abs(sx);
    FScaleY *= std::abs(sy);
    if ((sx < 0) != (sy < 0)) FMirrored = !FMirrored;
    PostMultiply(sx, 0, 0, sy);
}

void TMatrixProjection::Rotate(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    PostMultiply(c, -s, s, c);
}

void TMatrixProjection::Mirror(bool x, bool y) {
    if (x != y) FMirrored = !FMirrored;
    PostMultiply(x ? -1 : 1, 0, 0, y ? -1 : 1);
}

double TMatrixProjection::ScaleFactor() const {
    // Equal factors are returned as they are; unequal ones give their geometric mean, so factors 2
    // and 8 report 4.
    return FScaleX == FScaleY ? FScaleX : std::sqrt(FScaleX * FScaleY);
}

TDPoint TMatrixProjection::Forward(const TDPoint& point) const {
    return FForward.Apply(point);
}

TDPoint TMatrixProjection::Backward(const TDPoint& point) const {
    return FBackward.Apply(point);
}

void TMatrixProjection::EndUpdate() {
    // OnChange fires only when the count drops back to zero, and only if a handler is set.
    if (--FUpdateCount == 0 && OnChange) OnChange();
}

// M := M·B; the translation, applied after the linear part, stays.
void TMatrixProjection::PostMultiply(double b11, double b12, double b21, double b22) {
    TMatrix& m = FForward;
    m = {m.A11 * b11 + m.A12 * b21,
         m.A11 * b12 + m.A12 * b22,
         m.A21 * b11 + m.A22 * b21,
         m.A21 * b12 + m.A22 * b22,
         m.DX,
         m.DY};
    // Every factor is invertible, so the product is.
    const double det = m.A11 * m.A22 - m.A12 * m.A21;
    TMatrix& inv = FBackward;
    inv.A11 = m.A22 / det;
    inv.A12 = -m.A12 / det;
    inv.A21 = -m.A21 / det;
    inv.A22 = m.A11 / det;
    // The inverse of x ↦ A·x + d is x ↦ A⁻¹·x − A⁻¹·d. After Scale(2, 2) from the identity, det is
    // 4 and the inverse's A11 is 2 / 4 = 0.5.
    inv.DX = -(inv.A11 * m.DX + inv.A12 * m.DY);
    inv.DY = -(inv.A21 * m.DX + inv.A22 * m.DY);
    Changed();
}

void TMatrixProjection::Changed() {
    // A group of its own: outside a group OnChange fires at once, and inside one it waits, because
    // the count stays above zero.
    BeginUpdate();
    EndUpdate();
}
