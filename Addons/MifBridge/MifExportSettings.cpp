/*
 * Saves and loads the export wizard's choices as an XML document through pugixml. Every value is
 * stored as attribute text, and an empty string is written as {{null}} so that reading it gives
 * back "absent" and the caller's default. Save writes <source> only when there is something to put
 * in it, then always <params>, then <transform> when set. Load checks the root, clears the source
 * and transform fields of the defaults, and lays each <params> attribute over the default it
 * replaces. GlobalTreeItems and TickGlobalTreeItems convert ticked tree keys to global id texts
 * and back through the active database.
 */
#include "Addons/MifBridge/MifExportSettings.h"

#include "Addons/MifBridge/MifXmlDocument.h"
#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"
#include "Platform/Quoting.h"
#include "TmLib/Parsers.h"
#include "TmLib/Transformer.h"

#include <pugixml.hpp>

#include <algorithm>

namespace {

// What the document holds for an empty value; reading it counts as absent.
constexpr const char* kNullValue = "{{null}}";

// GetSelection rejects any number above this, so it must stay equal to the enum's last value.
constexpr int kLastSelection = int(TMifSelection::msNearSelected);

// ---- writing

void PutText(pugi::xml_node node, const char* name, const std::string& value) {
    // Because an empty value becomes {{null}} and GetText reads that as absent, a saved empty text
    // loads as the caller's fallback, not as an empty string.
    node.append_attribute(name) = value.empty() ? kNullValue : value.c_str();
}

// Written as "1" or "0", the first forms GetBool accepts.
void PutBool(pugi::xml_node node, const char* name, bool value) {
    PutText(node, name, value ? "1" : "0");
}

void PutInt(pugi::xml_node node, const char* name, int value) {
    PutText(node, name, std::to_string(value));
}

// Spaces in the formatted number are removed before storing; GetReal reads the text back through
// StrToRealAnySep.
void PutReal(pugi::xml_node node, const char* name, double value) {
    std::string text = FormatGeneral(value);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    PutText(node, name, text);
}

// ---- reading: an absent attribute or {{null}} gives the default

std::optional<std::string> GetText(pugi::xml_node node, const char* name) {
    const pugi::xml_attribute attribute = node.attribute(name);
    // Absent and {{null}} both give nullopt; any other text, including an empty one, is returned
    // unchanged.
    if (!attribute || std::string_view(attribute.value()) == kNullValue) return std::nullopt;
    return std::string(attribute.value());
}

std::string GetText(pugi::xml_node node, const char* name, const std::string& fallback) {
    return GetText(node, name).value_or(fallback);
}

// Besides "1" and "0", "true" and "false" are accepted through SameText. Any other text raises
// EConvertError instead of using the fallback, so one bad attribute fails the whole load.
bool GetBool(pugi::xml_node node, const char* name, bool fallback) {
    const std::optional<std::string> text = GetText(node, name);
    if (!text) return fallback;
    if (*text == "1" || SameText(*text, "true")) return true;
    if (*text == "0" || SameText(*text, "false")) return false;
    throw EConvertError("Невозможно сконвертировать XStr-строку " + QuotedText(*text) +
                        " в логическое значение.");
}

// The parser's EConvertError is raised again with the attribute's text and the original message
// appended.
int GetInt(pugi::xml_node node, const char* name, int fallback) {
    const std::optional<std::string> text = GetText(node, name);
    if (!text) return fallback;
    try {
        return StrToInt(*text);
    } catch (const EConvertError& e) {
        throw EConvertError("Невозможно сконвертировать XStr-строку " + QuotedText(*text) +
                            " в целое значение.\r\nОшибка: " + e.what());
    }
}

double GetReal(pugi::xml_node node, const char* name, double fallback) {
    const std::optional<std::string> text = GetText(node, name);
    if (!text) return fallback;
    try {
        return StrToRealAnySep(*text);
    } catch (const EConvertError& e) {
        throw EConvertError("Невозможно сконвертировать XStr-строку " + QuotedText(*text) +
                            " в вещественное значение.\r\nОшибка: " + e.what());
    }
}

// An absent method reads as msAll. A number outside 0..kLastSelection is raised in the same
// "cannot convert" wording: "7", for example, names the range 0 to 3.
TMifSelection GetSelection(pugi::xml_node node) {
    const int method = GetInt(node, "selection-method", int(TMifSelection::msAll));
    if (method < 0 || method > kLastSelection)
        throw EConvertError("Невозможно сконвертировать XStr-строку " +
                            QuotedText(std::to_string(method)) +
                            " в целое значение.\r\nОшибка: способ выбора объектов от 0 до " +
                            std::to_string(kLastSelection));
    return TMifSelection(method);
}

// A node key or an item id: the leading id, and the rest from the first "."
// on (a painter's index), which ids never hold.
std::pair<std::string, std::string> SplitKey(const std::string& key) {
    // The dot stays at the front of the rest, so id + rest rebuilds the key: "abc.3" gives {"abc",
    // ".3"}, and "abc" gives {"abc", ""}.
    const std::size_t dot = key.find('.');
    if (dot == std::string::npos) return {key, ""};
    return {key.substr(0, dot), key.substr(dot)};
}

// Collects the text in column 1 of each row the database returns for its id spaces; CheckEResult
// raises on any failing call.
std::vector<std::string> IdSpaces(ITerrimDb& db) {
    TComPtr<ITerrimRows> rows;
    CheckEResult(db.Get_IDSpaces(rows.Put()));
    std::int32_t count = 0;
    CheckEResult(rows->Get_Count(&count));
    std::vector<std::string> spaces;
    for (std::int32_t row = 0; row < count; ++row) {
        TVariant space;
        CheckEResult(rows->GetValue(row, 1, space.Put()));
        spaces.push_back(space.AsText());
    }
    return spaces;
}

} // namespace

// A plain join, so the space must already carry its braces: "{A}" and 12 give "{A}12".
std::string GlobalIdText(const std::string& space, std::int32_t number) {
    return space + std::to_string(number);
}

std::pair<std::string, std::int32_t> ParseGlobalIdText(const std::string& text) {
    const std::size_t close = text.find('}');
    std::int32_t number = 0;
    // The space runs up to and including the first "}", and the number is everything after it;
    // "{A}12" gives {"{A}", 12}. The text must be non-empty, start with "{", contain "}" and end
    // in an integer.
    if (text.empty() || text.front() != '{' || close == std::string::npos ||
        !TryStrToInt(std::string_view(text).substr(close + 1), number))
        throw EConvertError("Неправильный формат глобального идентификатора: " + text);
    return {text.substr(0, close + 1), number};
}

void SaveMifExportDocument(const std::filesystem::path& path, const TMifExportDocument& document) {
    pugi::xml_document xml;
    pugi::xml_node root = xml.append_child("root");
    root.append_attribute("signature") = kMifExportSignature;

    // With no source data at all, no <source> element is written, and Load then leaves Selection
    // and OnlyEnclosed empty.
    if (document.HasSource || document.Selection || document.OnlyEnclosed ||
        !document.Items.empty()) {
        pugi::xml_node source = root.append_child("source");
        // Unset options are written as msAll and true, the same values Load falls back to when the
        // attributes are missing.
        PutInt(source, "selection-method", int(document.Selection.value_or(TMifSelection::msAll)));
        PutBool(source, "only-enclosed", document.OnlyEnclosed.value_or(true));
        for (const TMifTreeItem& item : document.Items) {
            pugi::xml_node node = source.append_child("tree-item");
            PutText(node, "id", item.Key);
            PutInt(node, "level", item.Level);
            PutText(node, "caption", item.Caption);
        }
    }

    const TMifWriterSettings& w = document.Writer;
    pugi::xml_node params = root.append_child("params");
    PutText(params, "file-name-format", w.FileNameFormat);
    PutInt(params, "file-name-length-limit", w.FileNameLimit);
    PutBool(params, "file-overwrite-prompt", w.OverwritePrompt);
    PutInt(params, "field-name-length-limit", w.FieldNameLimit);
    PutBool(params, "use-field-caption", w.UseFieldCaptions);
    PutText(params, "date-format", w.DateFormat);
    PutBool(params, "resolve-ref-field", w.ResolveRefFields);
    PutInt(params, "ref-field-size", w.RefFieldSize);
    PutBool(params, "export-styles-names", w.ExportStyleNames);
    PutReal(params, "arc-approximate-fault", w.ArcTolerance);
    PutBool(params, "export-only-first-painter", w.OnlyFirstPainter);
    PutBool(params, "export-text", w.ExportTexts);
    // SkipEmptyLayers belongs to the document rather than Writer, but it is stored among <params>.
    PutBool(params, "dont-create-empty-file", document.SkipEmptyLayers);
    PutBool(params, "dont-warning", w.SuppressWarnings);

    // An empty Transform is stored as {{null}}; Load's fallback "" turns it back into an empty
    // chain rather than an absent one.
    if (document.Transform) PutText(root.append_child("transform"), "params", *document.Transform);
    SaveMifXmlDocument(path, xml);
}

TMifExportDocument LoadMifExportDocument(const std::filesystem::path& path,
                                         const TMifExportDocument& defaults) {
    pugi::xml_document xml;
    LoadMifXmlDocument(path, xml);
    const pugi::xml_node root = xml.document_element();
    // Both the root's name and its signature must match before anything else is read.
    if (std::string_view(root.name()) != "root" ||
        std::string_view(root.attribute("signature").value()) != kMifExportSignature)
        throw Exception("Файл " + QuotedText(path.string()) + " не является схемой экспорта");

    // Only <params> reads over the defaults. The source fields and transform are cleared so they
    // show exactly what this file holds.
    TMifExportDocument document = defaults;
    document.Selection.reset();
    document.OnlyEnclosed.reset();
    document.HasSource = false;
    document.Items.clear();
    document.Transform.reset();

    if (const pugi::xml_node source = root.child("source")) {
        document.HasSource = true;
        document.Selection = GetSelection(source);
        document.OnlyEnclosed = GetBool(source, "only-enclosed", true);
        for (const pugi::xml_node node : source.children("tree-item")) {
            // An item without an id, or with {{null}}, fails the whole load.
            const std::optional<std::string> id = GetText(node, "id");
            if (!id)
                throw Exception("Не найден атрибут " + QuotedText("id") + " у элемента " +
                                QuotedText(node.name()));
            // Level and caption only describe the item: what is ticked is found by its id.
            std::int32_t level = 0;
            // Unlike <params>, a level that cannot be parsed is quietly read as 0.
            if (!TryStrToInt(GetText(node, "level", "0"), level)) level = 0;
            document.Items.push_back({*id, level, GetText(node, "caption", "")});
        }
    }

    if (const pugi::xml_node params = root.child("params")) {
        TMifWriterSettings& w = document.Writer;
        // Each attribute is read over the current value, so an absent one keeps the default.
        w.FileNameFormat = GetText(params, "file-name-format", w.FileNameFormat);
        w.FileNameLimit = GetInt(params, "file-name-length-limit", w.FileNameLimit);
        w.OverwritePrompt = GetBool(params, "file-overwrite-prompt", w.OverwritePrompt);
        w.FieldNameLimit = GetInt(params, "field-name-length-limit", w.FieldNameLimit);
        w.UseFieldCaptions = GetBool(params, "use-field-caption", w.UseFieldCaptions);
        w.DateFormat = GetText(params, "date-format", w.DateFormat);
        w.ResolveRefFields = GetBool(params, "resolve-ref-field", w.ResolveRefFields);
        w.RefFieldSize = GetInt(params, "ref-field-size", w.RefFieldSize);
        w.ExportStyleNames = GetBool(params, "export-styles-names", w.ExportStyleNames);
        w.ArcTolerance = GetReal(params, "arc-approximate-fault", w.ArcTolerance);
        w.OnlyFirstPainter = GetBool(params, "export-only-first-painter", w.OnlyFirstPainter);
        w.ExportTexts = GetBool(params, "export-text", w.ExportTexts);
        document.SkipEmptyLayers =
            GetBool(params, "dont-create-empty-file", document.SkipEmptyLayers);
        w.SuppressWarnings = GetBool(params, "dont-warning", w.SuppressWarnings);
    }

    if (const pugi::xml_node transform = root.child("transform"))
        document.Transform = GetText(transform, "params", "");
    return document;
}

// Keys come from TickedItems. The leading id of each is converted by the database and the painter
// suffix is appended again; local "12.3" with space "{A}" and number 40 becomes "{A}40.3". The
// first id the database refuses raises and ends the call.
std::vector<TMifTreeItem> GlobalTreeItems(const TMifHost& host, const TMifExportTree& tree) {
    const TComPtr<ITerrimDb> db = ActiveDb(host);
    std::vector<TMifTreeItem> items = tree.TickedItems();
    for (TMifTreeItem& item : items) {
        const auto [id, rest] = SplitKey(item.Key);
        TBStr space;
        std::int32_t number = 0;
        CheckEResult(db->LocalIDToGlobalID(id.c_str(), space.Put(), &number));
        item.Key = GlobalIdText(space.Str(), number) + rest;
    }
    return items;
}

void TickGlobalTreeItems(const TMifHost& host, const std::vector<TMifTreeItem>& items,
                         TMifExportTree& tree) {
    const TComPtr<ITerrimDb> db = ActiveDb(host);
    // The known spaces are fetched once, before the loop.
    const std::vector<std::string> spaces = IdSpaces(*db);
    // Everything is unticked first, so only the document's items remain ticked.
    tree.TickAll(false);
    for (const TMifTreeItem& item : items) {
        const auto [globalId, rest] = SplitKey(item.Key);
        // A malformed id raises here, leaving the items before it already ticked.
        const std::pair<std::string, std::int32_t> global = ParseGlobalIdText(globalId);
        const std::string& space = global.first;
        // Spaces are compared with SameText.
        if (std::none_of(spaces.begin(), spaces.end(),
                         [&space](const std::string& known) { return SameText(known, space); }))
            continue;
        // A number the database never gave out names nothing here: skipped
        // like a space it does not know.
        TBStr local;
        if (FAILED(db->GlobalIDToLocalID(space.c_str(), global.second, local.Put()))) continue;
        // Tick's result is ignored, so a key with no node in this tree ticks nothing.
        tree.Tick(local.Str() + rest, true);
    }
}
