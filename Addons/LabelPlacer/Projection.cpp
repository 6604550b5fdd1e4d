/*
 * Carries rectangles and contours through whatever Forward or Backward a subclass gives. Two
 * templates take the point mapping as a lambda, so both directions share one walk.
 */
#include "Addons/LabelPlacer/Projection.h"

namespace {

template <class F>
TDRect CarryRect(const TDRect& rect, F carry) {
    TDRect result;
    result.AssignPoints(carry(DPoint(rect.x1, rect.y1)), carry(DPoint(rect.x2, rect.y2)));
    // All four corners are carried, not just two, because under a rotation the two opposite
    // corners alone would not bound the image.
    result.Expand(carry(DPoint(rect.x1, rect.y2)));
    result.Expand(carry(DPoint(rect.x2, rect.y1)));
    return result;
}

template <class F>
void CarryContour(TContour& contour, bool mirrored, F carry) {
    contour.BeginUpdate();
    for (int i = 0; i < contour.GetCommandCount(); ++i) {
        TContourCommand command = contour.GetCom(i);
        if (CommandsWithPoint.Contains(command.CommandType)) command.Point = carry(command.Point);
        // A reflection reverses the turn of every arc, so its convexity changes sign; the points
        // are carried either way.
        if (mirrored && ArcCommands.Contains(command.CommandType))
            command.Convexity = -command.Convexity;
        contour.SetCom(i, command);
    }
    contour.EndUpdate();
}

} // namespace

TDRect TProjection::ForwardRect(const TDRect& rect) const {
    return CarryRect(rect, [this](const TDPoint& p) { return Forward(p); });
}

TDRect TProjection::BackwardRect(const TDRect& rect) const {
    return CarryRect(rect, [this](const TDPoint& p) { return Backward(p); });
}

void TProjection::ForwardContour(TContour& contour) const {
    CarryContour(contour, Mirrored(), [this](const TDPoint& p) { return Forward(p); });
}

void TProjection::BackwardContour(TContour& contour) const {
    CarryContour(contour, Mirrored(), [this](const TDPoint& p) { return Backward(p); });
}
