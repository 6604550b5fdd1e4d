/*
 * Saves the transformation chain's text as the params attribute of a transform element under a
 * signed root element, and loads it back. Loading refuses any document whose root name or
 * signature differs, and it does so before it looks at the transform.
 */
#include "Addons/MifBridge/MifImportSettings.h"

#include "Addons/MifBridge/MifXmlDocument.h"
#include "Platform/Exceptions.h"
#include "Platform/Quoting.h"
#include "Platform/Registry.h"

#include <pugixml.hpp>

std::filesystem::path MifImportSettingsPath() {
    return TerrimHome() / kMifImportSettingsFile;
}

void SaveMifImportSettings(const std::filesystem::path& path, const std::string& transform) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    // The signature is written on the root so that loading can tell this file from any other XML
    // document saved at the same path.
    root.append_attribute("signature") = kMifImportSignature;
    root.append_child("transform").append_attribute("params") = transform.c_str();
    SaveMifXmlDocument(path, doc);
}

std::optional<std::string> LoadMifImportSettings(const std::filesystem::path& path) {
    pugi::xml_document doc;
    LoadMifXmlDocument(path, doc);
    const pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "root" ||
        std::string(root.attribute("signature").value()) != kMifImportSignature)
        throw Exception("Файл " + QuotedText(path.string()) + " не является схемой импорта");
    const pugi::xml_node transform = root.child("transform");
    if (!transform) return std::nullopt;
    return std::string(transform.attribute("params").value());
}
