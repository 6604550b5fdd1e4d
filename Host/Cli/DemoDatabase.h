#pragma once
// "terrim db demo": a small cadastral map built the way an importer builds
// one, through the add-on API: a map and a layer of parcels, a style with a
// boundary-and-fill painter, a label style whose text painter shows a
// parcel's number (no parcel has a label until "labels place"), a semantic
// table, and a grid of parcels whose north edges bulge as arcs,
// each with its row; and a layer of land categories (arable, forest) that
// cover the parcels, for the explication. The parcel layer is the project's
// active layer.

#include <filesystem>
#include <ostream>

int MakeDemoDatabase(const std::filesystem::path& path, std::ostream& out);
