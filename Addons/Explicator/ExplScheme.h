#pragma once
// The explication scheme: named scheme layers (the land categories), each
// made of items that name one map layer or one style of a map layer, with
// an optional buffer radius.
//
// An item is kept as the text the scheme tree shows and the files store:
//
//   (map).[layer].style {layer id}{style id} <БЗ radius БЗ>
//
// style and style id empty for a whole layer; the buffer part only when the
// radius is not 0, after one more blank. Names may contain the markers, ids
// cannot: the ids and the radius are read from the end of the text, so a
// name such as "Лес {старый}" shifts nothing.
//
// Tree text (".exs" files, the clipboard copy of the scheme): one line per
// node, depth first, a scheme layer at column 0 and each of its items after
// one TAB; windows-1251, CR LF.

#include "Sdk/M2Records.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

struct TSchemeItem {
    std::string MapName, LayerName, StyleName;
    TM2ID LayerID{}, StyleID{};
    double Radius = 0; // map units; 0: no buffer zone
};

struct TSchemeLayer {
    std::string Caption;
    std::vector<std::string> Items; // item texts
};

struct TExplScheme {
    std::vector<TSchemeLayer> Layers;
    bool Empty() const { return Layers.empty(); }
};

std::string SchemeItemText(const TSchemeItem& item);
TSchemeItem ParseSchemeItem(const std::string& text);
// The text with its buffer part replaced by one of `radius` (removed for 0).
std::string WithRadius(const std::string& text, double radius);

// Tree text; an item line before any scheme layer, or indented deeper than
// one TAB, has no parent in the tree and is skipped; so is an empty line.
std::string SchemeTreeText(const TExplScheme& scheme);
TExplScheme ParseSchemeTreeText(std::string_view text);
// The ".exs" file; a file that cannot be read or written raises EInOutError
// naming it.
void WriteSchemeFile(const TExplScheme& scheme, const std::filesystem::path& file);
TExplScheme ReadSchemeFile(const std::filesystem::path& file);
