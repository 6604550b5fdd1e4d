#pragma once
// The MIF objects as host contours: each object kind of one geometry (not a
// collection) into the commands of one contour, through the import's affine
// matrix. Arcs and ellipses become chords, so many to a turn; a rounded
// rectangle keeps true arcs at its corners; a text becomes the baseline of its
// first line, along its box's bottom edge turned by its angle.

#include "AddonLib/M2Addon.h"
#include "Addons/MifBridge/MIFMID.h"
#include "TmLib/AffineMatrix.h"

#include <string>
#include <vector>

inline constexpr int kDefaultApproxCount = 100;
// Beyond it a turn of 2π/N no longer advances the angle reliably.
inline constexpr int kMaxApproxCount = 10000;

// The approximation count as typed: a whole number from 1 to kMaxApproxCount,
// anything else refused with the coordinates page's message.
int ParseApproxCount(const std::string& text);

// The host commands of one object of one geometry (not a collection); arcs
// and ellipses in approxCount chords to a full turn.
std::vector<TM2ContourCommand> ConvertGeometry(TMIFObjectType type, const TMifObjectData& data,
                                               const TAffineMatrix& matrix, int approxCount);

// The height of a text's line on the map (map units): its share of the box's
// side edge, turned and mapped as the box is.
double TextHeight(const TMifObjectTextData& text, const TAffineMatrix& matrix);

// The height to kTextHeightDigits significant digits, so that texts of
// nearly one height share a style; 0 for a box of no height.
double RoundedHeight(double height);
