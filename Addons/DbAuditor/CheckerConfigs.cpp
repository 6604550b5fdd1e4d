/*
 * Keeps the checkers' settings, meaning which error types are checked and each type's default
 * repair action, as an XML document in the database's addon data. Load reads the stored bytes,
 * converts them from the ANSI code page to UTF-8, parses them with pugixml, and applies each
 * DefaultAction element to the matching error type. Save writes the current settings into the same
 * document and stores it back with a windows-1251 declaration. WriteSettings replaces only
 * DefaultAction children, so other content of the loaded document is kept.
 */
#include "Addons/DbAuditor/CheckerConfigs.h"

#include "AddonLib/M2Addon.h"
#include "Platform/CodePages.h"
#include "Platform/ComStreams.h"

#include <sstream>

namespace {

constexpr const char* kRoot = "options";
constexpr const char* kChecker = "Checker";
constexpr const char* kExtended = "Extended";
constexpr const char* kDefaultAction = "DefaultAction";

pugi::xml_node ChildNamed(pugi::xml_node parent, const char* element, const char* attribute,
                          const std::string& value) {
    // The first child whose attribute matches wins; later duplicates are ignored.
    for (pugi::xml_node child : parent.children(element))
        if (SameText(child.attribute(attribute).value(), value)) return child;
    return {};
}

TRepairAction* ActionNamed(const TCheckerErrorType& type, const std::string& name) {
    for (std::size_t i = 0; i < type.RepairActions.Count(); ++i)
        if (SameText(type.RepairActions.Items(i).Name, name)) return &type.RepairActions.Items(i);
    return nullptr;
}

// Runs only when parsing fails: every error type becomes checked with no default action, instead
// of keeping settings from an earlier load.
void ResetToDefaults(TTerrimDbCheck& registry) {
    for (const auto& checker : registry.Checkers)
        for (const auto& type : checker->ErrorTypes.All()) {
            type->Checked = true;
            type->SetDefaultAction(nullptr);
        }
}

} // namespace

// Missing nodes are created on demand: the root, the checker's element named after it, and an
// empty Extended child. Reading therefore builds this skeleton for every registered checker.
pugi::xml_node TCheckerConfig::CheckerNode(const TTerrimDbChecker& checker) {
    pugi::xml_node root = FDocument.child(kRoot);
    if (!root) root = FDocument.append_child(kRoot);
    pugi::xml_node node = ChildNamed(root, kChecker, "Name", checker.Name);
    if (!node) {
        node = root.append_child(kChecker);
        node.append_attribute("Name") = checker.Name.c_str();
    }
    if (!node.child(kExtended)) node.append_child(kExtended);
    return node;
}

std::string TCheckerConfig::ReadText(const std::string& text, TTerrimDbCheck& registry) {
    FDocument.reset();
    // Empty text, meaning no stored data, is not parsed and does not reset anything: the error
    // types keep their current settings.
    if (!text.empty()) {
        const std::string utf8 = AnsiToUtf8(text);
        const pugi::xml_parse_result parsed = FDocument.load_buffer(
            utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_declaration,
            pugi::encoding_utf8);
        // On a parse error the document is cleared, defaults are restored, and pugixml's
        // description is returned; an empty return means success.
        if (!parsed) {
            FDocument.reset();
            ResetToDefaults(registry);
            return parsed.description();
        }
    }
    for (const auto& checker : registry.Checkers) {
        const pugi::xml_node node = CheckerNode(*checker);
        for (pugi::xml_node saved : node.children(kDefaultAction)) {
            TCheckerErrorType* type =
                checker->ErrorTypes.FindByName(saved.attribute("ErrorTypeName").value());
            // A saved type name the checker no longer has is skipped.
            if (!type) continue;
            // A missing Checked attribute reads as true. The action name is the element's text; an
            // unknown name leaves the type's current default action.
            type->Checked = saved.attribute("Checked").as_bool(true);
            if (TRepairAction* action = ActionNamed(*type, saved.text().get()))
                type->SetDefaultAction(action);
        }
    }
    return {};
}

void TCheckerConfig::WriteSettings(const TTerrimDbCheck& registry) {
    for (const auto& checker : registry.Checkers) {
        pugi::xml_node node = CheckerNode(*checker);
        // Old DefaultAction elements are removed first, so saving twice does not duplicate them.
        while (pugi::xml_node old = node.child(kDefaultAction))
            node.remove_child(old);
        for (const auto& type : checker->ErrorTypes.All()) {
            // A checked type with no default action is the default state and is not written. An
            // unchecked type with no action is written with Checked="false" and no text.
            if (!type->DefaultAction() && type->Checked) continue;
            pugi::xml_node saved = node.append_child(kDefaultAction);
            saved.append_attribute("ErrorTypeName") = type->Name.c_str();
            saved.append_attribute("Checked") = type->Checked;
            if (type->DefaultAction()) saved.text() = type->DefaultAction()->Name.c_str();
        }
    }
}

std::string TCheckerConfig::Text() const {
    std::ostringstream utf8;
    // pugixml's declaration is left out because the UTF-8 output is converted afterwards; the
    // windows-1251 declaration is added by hand to match.
    FDocument.save(utf8, "  ", pugi::format_default | pugi::format_no_declaration);
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n" + Utf8ToAnsiXml(utf8.str());
}

std::string TBaseCheckerConfig::Load(TTerrimDbCheck& registry) {
    const TComPtr<TComMemoryStream> stream = MakeComObject<TComMemoryStream>();
    std::string text;
    // When no addon data comes back, the text stays empty, which ReadText treats as nothing
    // stored.
    if (FDatabase.GetAddonData(kDataName, stream.Get()))
        text.assign(stream->Bytes().begin(), stream->Bytes().end());
    return ReadText(text, registry);
}

void TBaseCheckerConfig::Save(const TTerrimDbCheck& registry) {
    // WriteSettings must update the document before Text serializes it.
    WriteSettings(registry);
    const std::string text = Text();
    const TComPtr<TComMemoryStream> stream =
        MakeComObject<TComMemoryStream>(std::vector<std::uint8_t>(text.begin(), text.end()));
    FDatabase.SetAddonData(kDataName, stream.Get());
}
