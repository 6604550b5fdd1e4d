/*
 * Converts scheme items between their text form and TSchemeItem, and whole schemes between tree
 * text and TExplScheme. An item reads "(map).[layer].style {layerID}{styleID} ", optionally
 * followed by a buffer part "<БЗ radius БЗ>". Parsing works from the end: first the buffer part,
 * then the style id after the last "}{", then the layer id after the " {" before it, and finally
 * the names. In tree text, each layer caption starts a line, and its items follow on lines that
 * begin with one TAB.
 */
#include "Addons/Explicator/ExplScheme.h"

#include "Addons/Explicator/ExplFiles.h"
#include "TmLib/Parsers.h"

#include <charconv>
#include <sstream>

namespace {

constexpr std::string_view kBufferOpen = "<БЗ ";
constexpr std::string_view kBufferClose = " БЗ>";

// to_chars gives the shortest text that reads back as the same value, for example 2.5 as "2.5" and
// 10 as "10"; 32 bytes is enough for any double.
std::string ShortestNumber(double value) {
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

std::string BufferPart(double radius) {
    return std::string(kBufferOpen) + ShortestNumber(radius) + std::string(kBufferClose);
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Where the buffer part that ends the text starts; npos when there is none.
std::size_t BufferStart(std::string_view text) {
    const std::string_view trimmed = TrimRight(text);
    if (!trimmed.ends_with(kBufferClose)) return std::string_view::npos;
    // The search starts before the closing marker, so the opening marker found must come before
    // it. Trailing blanks after " БЗ>" are ignored.
    return trimmed.rfind(kBufferOpen, trimmed.size() - kBufferClose.size());
}

// The text after the first `open` (all of it when absent), cut at the first
// `close` after that.
std::string Between(std::string_view text, std::string_view open, std::string_view close) {
    if (const std::size_t at = text.find(open); at != std::string_view::npos)
        text.remove_prefix(at + open.size());
    // When close is absent, the whole rest of the text is kept.
    return std::string(text.substr(0, text.find(close)));
}

void ReadNames(std::string_view head, TSchemeItem& item) {
    // For "(Map).[Roads].Main", this gives MapName "Map", LayerName "Roads" and StyleName "Main".
    item.MapName = Between(head, "(", ").[");
    item.LayerName = Between(head, ").[", "].");
    const std::size_t layerAt = head.find(").[");
    const std::string_view afterMap =
        layerAt == std::string_view::npos ? head : head.substr(layerAt + 3);
    const std::size_t styleAt = afterMap.find("].");
    // The style name is whatever follows the first "]." after the layer marker; without that
    // marker it is empty.
    item.StyleName = styleAt == std::string_view::npos ? "" : afterMap.substr(styleAt + 2);
}

} // namespace

std::string SchemeItemText(const TSchemeItem& item) {
    std::string text = "(" + item.MapName + ").[" + item.LayerName + "]." + item.StyleName + " {" +
                       item.LayerID.Get() + "}{" + item.StyleID.Get() + "} ";
    // The text already ends in a blank, so a buffer part follows two blanks: radius 2.5 gives "...
    // {L}{S}  <БЗ 2.5 БЗ>".
    return item.Radius != 0 ? text + " " + BufferPart(item.Radius) : text;
}

TSchemeItem ParseSchemeItem(const std::string& text) {
    TSchemeItem item;
    std::string_view body = text;
    if (const std::size_t buffer = BufferStart(text); buffer != std::string_view::npos) {
        const std::string_view trimmed = TrimRight(text);
        const std::string_view number = trimmed.substr(
            buffer + kBufferOpen.size(),
            trimmed.size() - kBufferClose.size() - buffer - kBufferOpen.size());
        // A radius that does not parse as a number is read as 0.
        if (!TryStrToRealAnySep(number, item.Radius)) item.Radius = 0;
        // body keeps the blanks before "<БЗ"; they do not reach the ids, which are read between
        // braces.
        body = body.substr(0, buffer);
    }
    const std::size_t styleOpen = body.rfind("}{");
    // Without "}{", the whole body is taken as names only, and both ids stay empty.
    if (styleOpen == std::string_view::npos) {
        ReadNames(body, item);
        return item;
    }
    const std::string_view styleID = body.substr(styleOpen + 2);
    // From "S}  ", this reads "S".
    item.StyleID = M2ID(styleID.substr(0, styleID.find('}')));
    const std::size_t layerOpen = body.rfind(" {", styleOpen);
    // With a style id but no " {" before it, no names are read, and the item keeps only the style
    // id and the radius.
    if (layerOpen == std::string_view::npos) return item;
    item.LayerID = M2ID(body.substr(layerOpen + 2, styleOpen - layerOpen - 2));
    // The names come only from the part before the layer id's brace.
    ReadNames(body.substr(0, layerOpen), item);
    return item;
}

std::string WithRadius(const std::string& text, double radius) {
    const std::size_t buffer = BufferStart(text);
    // Without a buffer part, a blank and the new part are appended: "(M).[L].S {a}{b} " with
    // radius 3 gives "(M).[L].S {a}{b}  <БЗ 3 БЗ>", the same text SchemeItemText writes.
    if (buffer == std::string::npos) return text + " " + (radius != 0 ? BufferPart(radius) : "");
    const std::string head = text.substr(0, buffer);
    // head keeps the blanks before the old part, so a new radius replaces it in place. Radius 0
    // removes it and leaves the single trailing blank that SchemeItemText writes for radius 0.
    return radius != 0 ? head + BufferPart(radius) : std::string(TrimRight(head)) + " ";
}

std::string SchemeTreeText(const TExplScheme& scheme) {
    std::string text;
    for (const TSchemeLayer& layer : scheme.Layers) {
        text += layer.Caption + "\r\n";
        for (const std::string& item : layer.Items)
            text += "\t" + item + "\r\n";
    }
    return text;
}

TExplScheme ParseSchemeTreeText(std::string_view text) {
    TExplScheme scheme;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with('\r')) line.pop_back();
        // depth counts the leading TABs; an empty line, or one made only of TABs, gets depth equal
        // to its size and is skipped.
        const std::size_t depth = std::min(line.find_first_not_of('\t'), line.size());
        if (depth == line.size()) continue;
        // Lines nested deeper than one TAB, and items that come before any layer line, are
        // dropped.
        if (depth == 0)
            scheme.Layers.push_back({line, {}});
        else if (depth == 1 && !scheme.Layers.empty())
            scheme.Layers.back().Items.push_back(line.substr(1));
    }
    return scheme;
}

void WriteSchemeFile(const TExplScheme& scheme, const std::filesystem::path& file) {
    WriteAnsiFile(file, SchemeTreeText(scheme));
}

TExplScheme ReadSchemeFile(const std::filesystem::path& file) {
    return ParseSchemeTreeText(ReadAnsiFile(file));
}
