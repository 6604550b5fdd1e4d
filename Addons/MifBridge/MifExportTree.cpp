/*
 * Builds the wizard's tree from the host project and answers tick queries on it. Read walks maps
 * (raster maps skipped), layers, styles and painters in the host's order. Only leaves keep their
 * own Ticked flag; State derives an inner node's state recursively from its leaves, which is why
 * ticking sets a whole subtree through SetTicked. Choices and TickedItems both rely on these
 * derived states: Choices turns them into the layers to export, and TickedItems into the smallest
 * set of wholly ticked nodes.
 */
#include "Addons/MifBridge/MifExportTree.h"

#include "TmLib/Transformer.h"

#include <array>

namespace {

// The wizard lists the paint methods in the host's order, 0..8.
constexpr std::array<const char*, 9> kPaintMethodCaptions = {
    "в вершинах",
    "тиражировать вдоль линии",
    "тиражировать внутри",
    "на входе в вершины",
    "на выходе из вершин",
    "на выходе из первой вершины",
    "на входе в последнюю вершину",
    "вписать в прямоугольник",
    "вдоль линии с пропорциями",
};

// A visibility bound is a scale (1/2000); the caption shows its denominator.
std::string ScaleDenominator(double scale) {
    // A bound of 0 means no bound and is shown as "0"; a scale of 0.0005 is shown as 2000.
    return scale == 0 ? std::string("0") : FormatGeneral(1 / scale);
}

// Depth-first search that checks a node before its children and returns the first match. A const
// and a non-const overload exist so that Find and FindNode can share the logic.
template <class Node>
Node* FindIn(std::vector<Node>& nodes, const std::string& key) {
    for (Node& node : nodes) {
        if (node.Key == key) return &node;
        if (Node* found = FindIn(node.Children, key)) return found;
    }
    return nullptr;
}

template <class Node>
const Node* FindIn(const std::vector<Node>& nodes, const std::string& key) {
    for (const Node& node : nodes) {
        if (node.Key == key) return &node;
        if (const Node* found = FindIn(node.Children, key)) return found;
    }
    return nullptr;
}

void SetTicked(TMifTreeNode& node, bool ticked) {
    node.Ticked = ticked;
    for (TMifTreeNode& child : node.Children)
        SetTicked(child, ticked);
}

TMifTreeNode StyleNode(const TM2GISDatabase& db, const TM2ID& styleID) {
    const TM2Style style = db.GetStyle(styleID);
    // Styles are level 2 and start unticked, like every node Read creates.
    TMifTreeNode node{styleID.Get(), 2, style.GetAttrs().Name.Get(), {}, false};
    const std::int32_t painters = style.PainterCount();
    for (std::int32_t i = 0; i < painters; ++i) {
        // A painter's key is the style key, a dot and its index ("S" gives "S.0", "S.1"); SplitKey
        // in the settings code separates on that dot.
        const std::string key = node.Key + "." + std::to_string(i);
        node.Children.push_back({key, 3, MifPainterCaption(style.GetPainterAttrs(i)), {}, false});
    }
    return node;
}

} // namespace

std::string MifPaintMethodCaption(std::int32_t method) {
    // Methods outside 0..8 get an empty caption.
    return method >= 0 && method < std::int32_t(kPaintMethodCaptions.size())
               ? kPaintMethodCaptions[std::size_t(method)]
               : "";
}

std::string MifPainterCaption(const TM2PainterAttrs& painter) {
    std::string caption = painter.Name.Get() + "(";
    const TM2PainterType type = painter.PainterType;
    // Painter types other than these three add nothing after "(".
    if (type == kptSimple)
        caption += "Стандартный";
    else if (type == kptText)
        caption += "Текстовый:" + painter.Text().Text.Get();
    else if (type == kptSymbol)
        caption += "Символьный:" + MifPaintMethodCaption(painter.Symbol().PaintMethod);
    const double visibleMin = painter.VisibleMin, visibleMax = painter.VisibleMax;
    // The range is shown when either bound is non-zero; 1/2000 and 0 give " 2000-0".
    if (visibleMin != 0 || visibleMax != 0)
        caption += " " + ScaleDenominator(visibleMin) + "-" + ScaleDenominator(visibleMax);
    return caption + ")";
}

TMifExportTree TMifExportTree::Read(const TMifHost& host, TProgress& progress) {
    TMifExportTree tree;
    for (const TM2ID& mapID : host.Project.GetMapList().ToVector()) {
        const TM2MapAttrs map = host.Db.GetMapAttrs(mapID);
        const TM2MapType mapType = map.MapType;
        if (mapType == kmtRaster) continue;
        TMifTreeNode mapNode{mapID.Get(), 0, map.Name.Get(), {}, false};
        // Each map starts a new progress stage, and Finish is called once after the last one.
        progress.Start("Загрузка\r\nКарта: " + mapNode.Caption, 0);
        for (const TM2ID& layerID : host.Db.GetLayerList(mapID).ToVector()) {
            TMifTreeNode layerNode{
                layerID.Get(), 1, host.Db.GetLayerAttrs(layerID).Name.Get(), {}, false};
            for (const TM2ID& styleID : host.Db.GetStyleList(layerID).ToVector())
                layerNode.Children.push_back(StyleNode(host.Db, styleID));
            mapNode.Children.push_back(std::move(layerNode));
        }
        tree.FMaps.push_back(std::move(mapNode));
    }
    progress.Finish();
    return tree;
}

const TMifTreeNode* TMifExportTree::Find(const std::string& key) const {
    return FindIn(FMaps, key);
}

TMifTreeNode* TMifExportTree::FindNode(const std::string& key) {
    return FindIn(FMaps, key);
}

TMifTick TMifExportTree::State(const TMifTreeNode& node) const {
    // A node without children, including a style with no painters, answers with its own flag.
    if (node.Children.empty()) return node.Ticked ? TMifTick::mtTicked : TMifTick::mtUnticked;
    bool anyTicked = false, anyUnticked = false;
    for (const TMifTreeNode& child : node.Children) {
        const TMifTick state = State(child);
        // A partly ticked child counts as both ticked and unticked, so on its own it makes the
        // parent partly ticked; the loop stops as soon as both kinds are seen.
        anyTicked |= state != TMifTick::mtUnticked;
        anyUnticked |= state != TMifTick::mtTicked;
        if (anyTicked && anyUnticked) return TMifTick::mtPartly;
    }
    return anyTicked ? TMifTick::mtTicked : TMifTick::mtUnticked;
}

TMifTick TMifExportTree::State(const std::string& key) const {
    const TMifTreeNode* node = Find(key);
    // An unknown key reads as unticked.
    return node ? State(*node) : TMifTick::mtUnticked;
}

bool TMifExportTree::Tick(const std::string& key, bool ticked) {
    TMifTreeNode* node = FindNode(key);
    if (!node) return false;
    SetTicked(*node, ticked);
    return true;
}

void TMifExportTree::TickAll(bool ticked) {
    for (TMifTreeNode& map : FMaps)
        SetTicked(map, ticked);
}

std::vector<TMifLayerChoice> TMifExportTree::Choices() const {
    std::vector<TMifLayerChoice> choices;
    for (const TMifTreeNode& map : FMaps)
        for (const TMifTreeNode& layer : map.Children) {
            const TMifTick layerState = State(layer);
            if (layerState == TMifTick::mtUnticked) continue;
            // No style filter (nullopt) means the layer is exported whole.
            TMifLayerChoice choice{M2ID(layer.Key), std::nullopt};
            if (layerState == TMifTick::mtPartly) {
                choice.Styles.emplace();
                for (const TMifTreeNode& style : layer.Children) {
                    if (State(style) == TMifTick::mtUnticked) continue;
                    // Flags follow painter order. A ticked style with no painters gets an empty
                    // vector.
                    std::vector<bool>& exported = (*choice.Styles)[style.Key];
                    for (const TMifTreeNode& painter : style.Children)
                        exported.push_back(painter.Ticked);
                }
            }
            choices.push_back(std::move(choice));
        }
    return choices;
}

namespace {

// Wholly ticked nodes are recorded without descending, partly ticked ones are descended into, and
// unticked ones are skipped. A map with every leaf ticked therefore yields a single item.
void CollectTicked(const TMifExportTree& tree, const std::vector<TMifTreeNode>& nodes,
                   std::vector<TMifTreeItem>& items) {
    for (const TMifTreeNode& node : nodes) {
        const TMifTick state = tree.State(node);
        if (state == TMifTick::mtTicked)
            items.push_back({node.Key, node.Level, node.Caption});
        else if (state == TMifTick::mtPartly)
            CollectTicked(tree, node.Children, items);
    }
}

} // namespace

std::vector<TMifTreeItem> TMifExportTree::TickedItems() const {
    std::vector<TMifTreeItem> items;
    CollectTicked(*this, FMaps, items);
    return items;
}
