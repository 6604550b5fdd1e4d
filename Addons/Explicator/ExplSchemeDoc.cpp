/*
 * Converts a scheme to an XML document and back. Writing turns each scheme layer into a group
 * element. Each item text goes through ParseSchemeItem into a layer or style element, with its
 * local id swapped for the database's global id. Reading maps each global id back to a local one,
 * checks that the layer or style still exists, and rebuilds the item text with SchemeItemText and
 * WithRadius. An item whose id no longer resolves is dropped with a message in Lost, so such items
 * never make a read fail.
 */
#include "Addons/Explicator/ExplSchemeDoc.h"

#include "Addons/Explicator/ExplAutomation.h"
#include "Addons/Explicator/ExplFiles.h"
#include "TmLib/Parsers.h"

#include <pugixml.hpp>

#include <charconv>
#include <sstream>

namespace {

constexpr const char* kUnreadableName = "xxx";

std::string ShortestNumber(double value) {
    char text[32];
    // to_chars without a format gives the shortest text that reads back to the same double, always
    // with '.', whatever the locale: 2.5 becomes "2.5".
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// The name read from the text, or "xxx" when its opening marker is missing.
std::string NameOf(const std::string& text, const char* marker, const std::string& name) {
    // The marker is searched in the whole item text, so an item text without "(" has its map name
    // written as "xxx".
    return text.find(marker) == std::string::npos ? kUnreadableName : name;
}

void WriteItem(pugi::xml_node group, const std::string& text, ITerrimDb& db) {
    const TSchemeItem item = ParseSchemeItem(text);
    // An item with a style id becomes a style element carrying the style's global id; otherwise it
    // becomes a layer element carrying the layer's.
    const bool style = !IsNoID(item.StyleID);
    pugi::xml_node node = group.append_child(style ? "style" : "layer");
    const TGlobalID id = GlobalIDOf(db, (style ? item.StyleID : item.LayerID).Get());
    node.append_attribute("id-space") = id.Space.c_str();
    node.append_attribute("id-number") = id.Number;
    node.append_attribute("map-name") = NameOf(text, "(", item.MapName).c_str();
    node.append_attribute("layer-name") = NameOf(text, ").[", item.LayerName).c_str();
    if (style) node.append_attribute("style-name") = NameOf(text, "].", item.StyleName).c_str();
    // The buffer attribute is left out for radius 0, as the item text leaves out its buffer part.
    if (item.Radius != 0) node.append_attribute("buffer") = ShortestNumber(item.Radius).c_str();
}

std::optional<std::string> LocalID(pugi::xml_node node, ITerrimDb& db) {
    std::int32_t number = 0;
    // An id-number that is missing or not an integer gives no local id, so the element is reported
    // lost, like one the database lacks.
    if (!TryStrToInt(node.attribute("id-number").as_string(), number)) return std::nullopt;
    return LocalIDOf(db, {node.attribute("id-space").as_string(), number});
}

// The item of a "layer" or "style" element; none, with the message in
// `lost`, when the database does not hold it.
std::optional<std::string> ReadItem(pugi::xml_node node, ITerrimDb& db,
                                    std::vector<std::string>& lost) {
    const bool style = std::string_view(node.name()) == "style";
    TSchemeItem item;
    // The names are taken as written in the file; only the ids come from the database.
    item.MapName = node.attribute("map-name").as_string();
    item.LayerName = node.attribute("layer-name").as_string();
    const std::optional<std::string> id = LocalID(node, db);
    if (style) {
        item.StyleName = node.attribute("style-name").as_string();
        if (!id || !StyleExists(db, *id)) {
            lost.push_back("Не найден стиль \"" + item.StyleName +
                           "\". Часть информации будет потеряна.");
            return std::nullopt;
        }
        item.StyleID = M2ID(*id);
        // A style element also gets its layer id from the database, because an item text carries
        // both ids.
        item.LayerID = M2ID(StyleLayerID(db, *id));
    } else {
        if (!id || !LayerExists(db, *id)) {
            lost.push_back("Не найден слой \"" + item.LayerName +
                           "\". Часть информации будет потеряна.");
            return std::nullopt;
        }
        item.LayerID = M2ID(*id);
    }
    std::string text = SchemeItemText(item);
    const std::string buffer = node.attribute("buffer").as_string();
    // A missing or blank buffer attribute, or one that reads as 0, leaves the item without a
    // buffer part.
    if (buffer.find_first_not_of(" \t\r\n") != std::string::npos)
        if (const double radius = StrToRealAnySep(buffer); radius != 0)
            text = WithRadius(text, radius);
    return text;
}

} // namespace

std::string SchemeDocumentText(const TExplScheme& scheme, ITerrimDb& db) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("scheme");
    for (const TSchemeLayer& layer : scheme.Layers) {
        pugi::xml_node group = root.append_child("group");
        group.append_attribute("caption") = layer.Caption.c_str();
        for (const std::string& item : layer.Items)
            WriteItem(group, item, db);
    }
    std::ostringstream text;
    // pugixml writes with a two-space indent and LF line ends; its own declaration is suppressed
    // so that the windows-1251 one can be put first.
    document.save(text, "  ", pugi::format_default | pugi::format_no_declaration);
    std::string lines = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + text.str();
    std::string crlf;
    // Every LF becomes CR LF, including the one after the declaration line.
    for (const char c : lines)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

void WriteSchemeDocument(const TExplScheme& scheme, ITerrimDb& db,
                         const std::filesystem::path& file) {
    WriteAnsiXmlFile(file, SchemeDocumentText(scheme, db));
}

TSchemeDocument ParseSchemeDocument(const std::string& utf8, ITerrimDb& db) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) throw Exception(std::string("Ошибка: ") + parsed.description());
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "scheme")
        throw Exception("Ошибка: ожидается элемент \"scheme\", а получен \"" +
                        std::string(root.name()) + "\"");
    TSchemeDocument result;
    // Only group children of the root are read; each one makes a scheme layer, even when none of
    // its items survive.
    for (const pugi::xml_node group : root.children("group")) {
        TSchemeLayer& layer = result.Scheme.Layers.emplace_back(
            TSchemeLayer{group.attribute("caption").as_string(), {}});
        for (const pugi::xml_node node : group.children()) {
            const std::string_view name = node.name();
            // Comments, text and elements of other names inside a group are ignored.
            if (node.type() != pugi::node_element || (name != "layer" && name != "style")) continue;
            if (std::optional<std::string> item = ReadItem(node, db, result.Lost))
                layer.Items.push_back(std::move(*item));
        }
    }
    return result;
}

TSchemeDocument ReadSchemeDocument(const std::filesystem::path& file, ITerrimDb& db) {
    return ParseSchemeDocument(ReadAnsiFile(file), db);
}
