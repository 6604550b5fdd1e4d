#pragma once
// An object's shapes as the text of a PostGIS geometry, so that PostGIS and
// other GIS programs read the layer as it is drawn. Arcs stay arcs: an arc
// command becomes a CIRCULARSTRING through its middle point, which its ends
// and convexity give exactly (the sagitta is the convexity times half the
// chord).
//
//   a part of one point            POINT
//   an open part                   LINESTRING, or COMPOUNDCURVE with arcs
//   a closed part (4 points up)    a ring: POLYGON, or CURVEPOLYGON with arcs
//   several of the above           GEOMETRYCOLLECTION of them
//
// A ring inside another ring of the same shape is its hole (inside two, an
// island in the hole: a polygon of its own, and so on), so that other
// programs measure a parcel with a courtyard as it is.

#include "Host/Store/StoredGeometry.h"

#include <optional>
#include <string>

// The well-known text, coordinates written so that they read back to the
// same doubles; nothing for shapes without a point.
std::optional<std::string> PostGisText(const TStoredShapes& shapes);
// The same geometry as well-known binary in hex, which the server reads
// several times as fast as the text (the bulk writer's COPY sends it).
std::optional<std::string> PostGisHexWkb(const TStoredShapes& shapes);
