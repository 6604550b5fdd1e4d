#pragma once
// A projection by an affine matrix, built up from the identity by scalings,
// rotations and mirrors, each applied after (post-multiplied to) the ones
// before it: Scale(s) then Rotate(a) carries a point p to S·R·p, so the
// rotation acts on the point first. The inverse is recomputed with every
// change, so Backward is always the exact counterpart of Forward.
//
// Mirrored() tells whether the frame is a mirror image of the map: it flips
// with every reflection of one axis (a negative scale factor, a mirror of
// exactly one axis); a mirror of both axes is a half turn and flips nothing.

#include "Addons/LabelPlacer/Projection.h"

#include <functional>

class TMatrixProjection : public TProjection {
public:
    TMatrixProjection() { Reset(); }

    // Identity, scale factors 1 and 1, not mirrored.
    void Reset();
    // Raises for a zero factor, which no inverse could undo.
    void Scale(double sx, double sy);
    // Counter-clockwise by `angle` radians.
    void Rotate(double angle);
    // Negates the x axis, the y axis, or both.
    void Mirror(bool x, bool y);

    double ScaleFactor() const override;
    bool Mirrored() const override { return FMirrored; }
    TDPoint Forward(const TDPoint& point) const override;
    TDPoint Backward(const TDPoint& point) const override;

    // Groups changes: OnChange fires once, when the outermost EndUpdate
    // closes the group (and after every change made outside a group).
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    std::function<void()> OnChange;

private:
    // x' = A11·x + A12·y + DX, y' = A21·x + A22·y + DY.
    struct TMatrix {
        double A11 = 1, A12 = 0, A21 = 0, A22 = 1, DX = 0, DY = 0;
        TDPoint Apply(const TDPoint& p) const;
    };

    void PostMultiply(double b11, double b12, double b21, double b22);
    void Changed();

    TMatrix FForward, FBackward;
    double FScaleX = 1, FScaleY = 1;
    bool FMirrored = false;
    int FUpdateCount = 0;
};
