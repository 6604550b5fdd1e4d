/*
 * Turns the file a user chooses into a batch of DXF drawings and checks that batch before a run.
 * ReadDxfBatch treats a file without the ".xml" extension as a batch of one. An XML file is parsed
 * with pugixml, and each file element becomes an entry. A relative source in an entry is resolved
 * against the XML file's folder, and an optional transform element is folded into one affine
 * matrix by ReadTransform. CheckDxfBatch then turns missing drawings and unknown profiles into
 * messages, so callers read first and check second.
 */
#include "Addons/DxfBridge/DxfBatch.h"

#include <pugixml.hpp>

namespace {

// Each transform element acts on the points after the ones before it. An
// absent shear factor is 0: a shear without attributes changes nothing,
// where 1 would fold the plane onto a line.
TAffineMatrix ReadTransform(const pugi::xml_node& transform) {
    TAffineMatrix m;
    // Starting from the identity means an empty transform element leaves the points where they
    // are.
    m.Identity();
    // Children are applied in document order, and children with any other name are passed over
    // without a message.
    for (const pugi::xml_node& item : transform.children()) {
        const std::string name = item.name();
        const auto number = [&](const char* attr, double deflt) {
            // A missing attribute gives the default passed in, so a scale without "y" keeps that
            // axis at 1.
            return item.attribute(attr).as_double(deflt);
        };
        if (name == "translate")
            m.Translate(number("x", 0), number("y", 0));
        else if (name == "scale")
            m.Scale(number("x", 1), number("y", 1));
        else if (name == "rotate")
            m.Rotate(number("angle", 0));
        else if (name == "reflect")
            m.Reflect(item.attribute("x").as_bool(false), item.attribute("y").as_bool(false));
        else if (name == "shear")
            m.Shear(number("x", 0), number("y", 0));
    }
    return m;
}

} // namespace

bool IsDxfBatchName(const std::filesystem::path& path) {
    return SameText(path.extension().string(), ".xml");
}

TDxfBatch ReadDxfBatch(const std::filesystem::path& chosen) {
    TDxfBatch batch;
    batch.Name = chosen.filename().string();
    if (!IsDxfBatchName(chosen)) {
        // A plain drawing has no profile, is imported normally and has no transform of its own, so
        // the run's chain applies to it.
        batch.Files.push_back({chosen, std::nullopt, false, std::nullopt});
        return batch;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(chosen.c_str());
    if (!parsed)
        throw EInOutError("Не удалось прочитать описание пакета \"" + chosen.string() +
                          "\": " + parsed.description());
    const pugi::xml_node root = doc.child("import-dxf");
    if (!root)
        throw EInOutError("В описании пакета \"" + chosen.string() + "\" нет элемента import-dxf");
    // Entries keep document order. A file element without "source" gives an empty path, which
    // counts as relative and so resolves to the batch folder; CheckDxfBatch then reports it as not
    // a regular file.
    for (const pugi::xml_node& node : root.children("file")) {
        TDxfBatchFile file;
        file.Source = node.attribute("source").as_string();
        if (file.Source.is_relative()) file.Source = chosen.parent_path() / file.Source;
        // An absent attribute leaves Profile empty. A present but empty attribute gives an empty
        // name, which CheckDxfBatch still looks up.
        if (const pugi::xml_attribute profile = node.attribute("profile"))
            file.Profile = profile.as_string();
        file.IgnoreImport = node.attribute("ignore-import").as_bool(false);
        // Only the first transform child is read.
        if (const pugi::xml_node transform = node.child("transform"))
            file.Transform = ReadTransform(transform);
        batch.Files.push_back(std::move(file));
    }
    return batch;
}

std::vector<std::string> CheckDxfBatch(const TDxfBatch& batch, const TDxfSchemeList& schemes) {
    std::vector<std::string> problems;
    for (const TDxfBatchFile& file : batch.Files) {
        // With the error_code overload, a path that cannot be inspected counts as not a regular
        // file instead of throwing.
        std::error_code error;
        if (!std::filesystem::is_regular_file(file.Source, error))
            problems.push_back("Не найден файл \"" + file.Source.string() + "\"");
        // One file can produce both messages: a missing source and an unknown profile.
        if (file.Profile && !schemes.Find(*file.Profile))
            problems.push_back("Не найден профиль \"" + *file.Profile + "\" для файла \"" +
                               file.Source.string() + "\"");
    }
    return problems;
}
