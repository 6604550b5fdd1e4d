#pragma once
// A transformation of the plane between map coordinates and another frame
// (the printed sheet, for the label placement). Reference counted, so that
// whoever lays things out can share one projection.
//
// Only Forward and Backward are abstract; rectangles and contours are
// carried through them point by point.

#include "TmLib/Complex.h"
#include "TmLib/Geomet.h"
#include "TmLib/RefObjects.h"

class TProjection : public TRefObject {
public:
    // How much a length grows from map to frame.
    virtual double ScaleFactor() const = 0;
    // The frame is a mirror image of the map: arcs turn the other way.
    virtual bool Mirrored() const = 0;
    virtual TDPoint Forward(const TDPoint& point) const = 0;
    virtual TDPoint Backward(const TDPoint& point) const = 0;
    // The bounding rectangle of the four carried corners.
    virtual TDRect ForwardRect(const TDRect& rect) const;
    virtual TDRect BackwardRect(const TDRect& rect) const;
    // Carries every point in place; a mirror negates the arcs' convexities.
    virtual void ForwardContour(TContour& contour) const;
    virtual void BackwardContour(TContour& contour) const;

protected:
    ~TProjection() override = default;
};
