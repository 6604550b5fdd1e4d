#pragma once
// The insert stack: while a pass expands a block, one level per INSERT being
// expanded, with what BYLAYER and BYBLOCK mean inside it and the matrix that
// takes its coordinates to the drawing's.

#include "Addons/DxfBridge/DxfGroups.h"
#include "TmLib/AffineMatrix.h"

#include <array>
#include <string>
#include <vector>

class TDxfTable;

// Where one insertion puts its block: the block's base point (group 10 of its
// header) lands on the insertion point, moved by the offset of the array cell
// for a MINSERT (already turned by the insertion's rotation, not scaled).
// Relative difference of the scales along two directions below which an
// insertion counts as keeping circles round: far below what a drawing shows.
inline constexpr double kDxfConformalTolerance = 1e-12;

// The layer whose entities inside a block take the inserting entity's layer.
inline constexpr const char* kDxfBlockLayer = "0";

struct TDxfPlacement {
    TDPoint Base;
    TDPoint CellOffset;
};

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
    // The linear part of the whole map from this level's coordinates to the
    // drawing's (matrices and extrusion flips of this and all outer levels).
    TAffineCoefficients Linear;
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
    // Whether an entity's BYLAYER takes the layer of the INSERT placing it:
    // inside a block, an entity on layer "0" does, as in every CAD program.
    bool OnInsertLayer(const TDxfGroupList& entity) const {
        if (FItems.empty()) return false;
        const int at = entity.IndexOf(8);
        return at >= 0 && entity.Item(at).Value == kDxfBlockLayer;
    }

    // A block point p lands at T + R(S (p - base)) in the parent.
    void Push(const TDxfGroupList& insert, const TDxfTable* layers, const std::string& blockKey,
              const TDxfPlacement& placement);
    void Pop();
    TDPoint ToWorld(const TDPoint& p) const;
    TDPoint ToParentWorld(const TDPoint& p) const;
    // Whether the arcs of the innermost block come out reversed in the drawing.
    bool Mirrored() const { return Top().Mirrored; }
    // Whether the innermost block reaches the drawing with equal scales in
    // every direction (circles stay circles), to kDxfConformalTolerance.
    bool Conformal() const;
    // The linear part of ToWorld: where a direction of the innermost block goes.
    TDPoint MapDirection(const TDPoint& v) const {
        const TAffineCoefficients& m = Top().Linear;
        return TDPoint(m.m00 * v.x + m.m01 * v.y, m.m10 * v.x + m.m11 * v.y);
    }
    std::string NextTextFieldName();

    TDPoint UcsOrigin;
    int TextCounter = 0;

private:
    TDPoint MapFrom(size_t levels, TDPoint p) const;

    TDxfInsertStackItem FRoot;
    std::vector<TDxfInsertStackItem> FItems;
};
