#pragma once
// The insert stack: while a pass expands a block, one level per INSERT being
// expanded, with what BYLAYER and BYBLOCK mean inside it and the matrix that
// takes its coordinates to the drawing's.

#include "Addons/DxfBridge/DxfGroups.h"
#include "TmLib/AffineMatrix.h"

#include <array>
#include <string>
#include <vector>

class TDxfFile;

// One level of block insertion: what BYLAYER and BYBLOCK resolve to inside the
// block, and where the block's coordinates land in its parent.
struct TDxfInsertStackItem {
    int32_t LayerColor = 0;
    int32_t EntityColor = 0;
    std::string LayerLinetype{"CONTINUOUS"};
    std::string EntityLinetype{"CONTINUOUS"};
    std::array<double, 3> Extrusion{0, 0, 0};
    bool ExtrusionMinusZ = false; // of Extrusion, kept for every point mapped
    TAffineMatrix Matrix;
    // Upper-cased name of the block this level expands (the re-entry guard).
    std::string BlockKey;
    // The level's own reflections: a mirroring matrix and a (0, 0, -1) extrusion.
    bool Flips = false;
    // Reflections of this level and all outer ones: arcs turn round when odd.
    bool Mirrored = false;
};

class TDxfInsertStack {
public:
    TDxfInsertStack();

    const TDxfInsertStackItem& Top() const;
    int Depth() const { return int(FItems.size()); }
    bool Empty() const { return FItems.empty(); }
    // Whether a block (upper-cased name) is being expanded at some level.
    bool Expanding(const std::string& blockKey) const;

    void Push(const TDxfGroupList& insert, const TDxfFile& file, const std::string& blockKey);
    void Pop();
    TDPoint ToWorld(const TDPoint& p) const;
    TDPoint ToParentWorld(const TDPoint& p) const;
    // Whether the arcs of the innermost block come out reversed in the drawing.
    bool Mirrored() const { return Top().Mirrored; }
    std::string NextTextFieldName();

    TDPoint UcsOrigin;
    int TextCounter = 0;

private:
    TDPoint MapFrom(size_t levels, TDPoint p) const;

    TDxfInsertStackItem FRoot;
    std::vector<TDxfInsertStackItem> FItems;
};
