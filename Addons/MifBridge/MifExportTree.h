#pragma once
// What the export wizard's tree offers and what is ticked in it, without Qt:
// maps (but raster maps), their layers, the layers' styles and the styles'
// painters, each node keyed by its id ("styleid.n" for the n-th painter).
// A node with children is ticked when all of them are, partly ticked when
// some are; ticking a node ticks its subtree. The window mirrors this model,
// the command fills it from options or a settings document, and both turn it
// into the layers to export.

#include "Addons/MifBridge/MifMidWriter.h"
#include "TmLib/Progress.h"

#include <string>
#include <vector>

enum class TMifTick { mtUnticked, mtPartly, mtTicked };

struct TMifTreeNode {
    std::string Key;     // map, layer or style id; "styleid.n" for a painter
    int Level = 0;       // 0 map, 1 layer, 2 style, 3 painter
    std::string Caption;
    std::vector<TMifTreeNode> Children;
    bool Ticked = false; // of a node without children
};

// One entry of a saved selection: a fully ticked node.
struct TMifTreeItem {
    std::string Key;
    int Level = 0;
    std::string Caption;
};

class TMifExportTree {
public:
    // Reads the project's maps, layers, styles and painters; `progress` gets
    // a stage per map ("Загрузка\r\nКарта: name").
    static TMifExportTree Read(const TMifHost& host, TProgress& progress);

    const std::vector<TMifTreeNode>& Maps() const { return FMaps; }
    const TMifTreeNode* Find(const std::string& key) const;
    TMifTick State(const TMifTreeNode& node) const;
    TMifTick State(const std::string& key) const;

    // Ticks or unticks the node with its subtree; false when no node has the key.
    bool Tick(const std::string& key, bool ticked);
    void TickAll(bool ticked);

    // Ticked or partly ticked layers in tree order, each with its style
    // filter: none when the layer is wholly ticked, else the ticked or
    // partly ticked styles with their painters' flags.
    std::vector<TMifLayerChoice> Choices() const;
    // The wholly ticked nodes from the top, not descending into them.
    std::vector<TMifTreeItem> TickedItems() const;

private:
    TMifTreeNode* FindNode(const std::string& key);
    std::vector<TMifTreeNode> FMaps;
};

// The caption of a painter in the tree: "Name(Стандартный)", "Name(Текстовый:{T.F})",
// "Name(Символьный:в вершинах)", with " 1/min-1/max" scale range when set.
std::string MifPainterCaption(const TM2PainterAttrs& painter);
// The caption of a symbol painter's paint method, "в вершинах" ...; empty
// for a method beyond 8.
std::string MifPaintMethodCaption(std::int32_t method);
