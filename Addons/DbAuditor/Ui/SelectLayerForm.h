#pragma once
// The layers a "Выборочно ..." check visits: every layer of every vector map
// of the active database, ticked in a tree under its map.

#include "AddonLib/Ui/DllForm.h"
#include "Sdk/TerrimInterfaces.h"

#include <string>
#include <vector>

class QPushButton;
class TXTreeNode;
class TXTreeView;

class TSelectLayerForm : public TM2AddonForm {
public:
    // Reads the tree from the host and ticks the layers of `selectedLayerIDs`;
    // "OK" writes the ticked ones back into it.
    TSelectLayerForm(ITerrimApplication& application, std::vector<std::string>& selectedLayerIDs,
                     QWidget* parent = DllFormsMainWidget());

    // The node of a layer; none when the tree does not show it.
    TXTreeNode* LayerNode(const std::string& layerID) const;
    // The ids of the ticked layers, in the tree's order.
    std::vector<std::string> TickedLayerIDs() const;

    TXTreeView* LayerTree = nullptr;
    QPushButton* SearchButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void accept() override;

private:
    void FillTree(ITerrimApplication& application);
    void Search();

    std::vector<std::string>& FSelectedLayerIDs;
};
