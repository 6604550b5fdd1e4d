#pragma once
// Scheme documents (".exm"): the scheme as XML in windows-1251, with the
// database's global ids, so that a scheme survives a change of local ids
// and can be carried to another copy of the database:
//
//   <?xml version="1.0" encoding="windows-1251"?>
//   <scheme>
//     <group caption="Лес">                       one per scheme layer
//       <layer id-space="S" id-number="7" map-name=".." layer-name=".." [buffer="2.5"]/>
//       <style id-space="S" id-number="9" map-name=".." layer-name=".." style-name=".."
//              [buffer=".."]/>
//     </group>
//   </scheme>
//
// "id-space"/"id-number" are the global form of the layer id (layer
// elements) or the style id (style elements); a name that cannot be read
// from an item text is written as "xxx"; "buffer" is the radius when it is
// not 0, in its shortest form with ".".

#include "Addons/Explicator/ExplScheme.h"
#include "Sdk/TerrimInterfaces.h"

#include <filesystem>
#include <string>
#include <vector>

// The document's text (UTF-8; written in windows-1251).
std::string SchemeDocumentText(const TExplScheme& scheme, ITerrimDb& db);
void WriteSchemeDocument(const TExplScheme& scheme, ITerrimDb& db,
                         const std::filesystem::path& file);

struct TSchemeDocument {
    TExplScheme Scheme;
    // One message per layer or style the database does not hold; its item
    // is left out, the rest of the scheme is kept.
    std::vector<std::string> Lost;
};

// Raises "Ошибка: " and the parser's reason for a text that does not parse,
// and "Ошибка: ожидается элемент \"scheme\", а получен \"ROOT\"" for another
// root element.
TSchemeDocument ParseSchemeDocument(const std::string& utf8, ITerrimDb& db);
TSchemeDocument ReadSchemeDocument(const std::filesystem::path& file, ITerrimDb& db);
