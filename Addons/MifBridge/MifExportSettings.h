#pragma once
// The export wizard's choices as an XML document (its "scheme"), in code page
// 1251:
//
//   <root signature="veltra mifmid export schema">
//     <source selection-method="0" only-enclosed="1">
//       <tree-item id="{space}12.3" level="3" caption="..."/>
//     </source>
//     <params file-name-format="..." .../>
//     <transform params="<T(...)...>"/>
//   </root>
//
// A tree item's id is the node key with its leading id as a global id (the
// id space in braces followed by the number), so that a document saved in
// one database ticks the same nodes in a copy of it and nothing in another.

#include "Addons/MifBridge/MifExport.h"
#include "Addons/MifBridge/MifExportTree.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kMifExportSignature = "veltra mifmid export schema";

struct TMifExportDocument {
    // <source>: none when the document has none.
    std::optional<TMifSelection> Selection;
    std::optional<bool> OnlyEnclosed;
    bool HasSource = false;
    std::vector<TMifTreeItem> Items; // keys as global id texts
    // <params>: read over the options given to Load, so that what is absent
    // keeps its value.
    TMifWriterSettings Writer;
    bool SkipEmptyLayers = true;
    // <transform>: none when absent, empty to clear the chain.
    std::optional<std::string> Transform;
};

// A global id as text: "{space}number".
std::string GlobalIdText(const std::string& space, std::int32_t number);
// Raises "Неправильный формат глобального идентификатора: text".
std::pair<std::string, std::int32_t> ParseGlobalIdText(const std::string& text);

// Writes the document; raises Exception with the reason.
void SaveMifExportDocument(const std::filesystem::path& path, const TMifExportDocument& document);
// Reads a document over `defaults` (for <params>); raises the loader's
// messages and "Файл \"path\" не является схемой экспорта".
TMifExportDocument LoadMifExportDocument(const std::filesystem::path& path,
                                         const TMifExportDocument& defaults);

// The tree's ticked nodes with their keys as global ids, and back: the
// nodes of the items whose id space the database knows are ticked (after
// every map is unticked); the others are skipped silently.
std::vector<TMifTreeItem> GlobalTreeItems(const TMifHost& host, const TMifExportTree& tree);
void TickGlobalTreeItems(const TMifHost& host, const std::vector<TMifTreeItem>& items,
                         TMifExportTree& tree);
