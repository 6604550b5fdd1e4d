#include "Host/Cli/DbCommands.h"

#include "Host/Cli/DemoDatabase.h"

#include "Host/Store/GisStore.h"

#include <locale>
#include <map>
#include <sstream>

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Box(const TBounds& b) {
    std::ostringstream text;
    text << "(" << b.X1 << ", " << b.Y1 << ") - (" << b.X2 << ", " << b.Y2 << ")";
    return text.str();
}

std::string MapKind(int mapType) {
    switch (mapType) {
    case 2:
        return "raster";
    case 3:
        return "vector";
    default:
        return "type " + std::to_string(mapType);
    }
}

void ShowTable(TGisStore& store, TKey table, std::ostream& out) {
    const TSemTableRecord t = store.Table(table);
    out << "        table " << FormatId(TIdKind::ikTable, table) << " " << Quoted(t.UserName)
        << ", SQL " << Quoted(t.TableName) << (t.OneToOne ? ", one-to-one" : ", one-to-many");
    if (!store.Database().TableExists(t.TableName)) out << ", SQL TABLE MISSING";
    out << "\n";
    for (const TSemFieldRecord& f : t.Fields) {
        out << "          " << f.Def.Name << " " << f.Def.TypeText << " (type " << f.Def.DataType
            << ")";
        if (f.Caption != f.Def.Name) out << ", caption " << Quoted(f.Caption);
        out << "\n";
    }
}

void ShowLayer(TGisStore& store, TKey layer, std::ostream& out) {
    const TLayerRecord l = store.Layer(layer);
    out << "      layer " << FormatId(TIdKind::ikLayer, layer) << " " << Quoted(l.Name) << ": "
        << store.ObjectCount(layer) << " objects\n";
    for (const TKey style : store.Styles(layer)) {
        const TStyleRecord s = store.Style(style);
        out << "        style " << FormatId(TIdKind::ikStyle, style) << " " << Quoted(s.Name)
            << ", flags " << s.Flags << ", points " << s.MinPoints << ".." << s.MaxPoints << ", "
            << store.PainterCount(style) << " painters\n";
    }
    for (const TKey table : store.Tables(layer))
        ShowTable(store, table, out);
}

// "find FILE LAYER X1 Y1 X2 Y2 [--enclosed]"
int FindObjects(const std::vector<std::string>& args, std::ostream& out) {
    const std::optional<TKey> layer = ParseId(TIdKind::ikLayer, args[2]);
    if (!layer) throw Exception("\"" + args[2] + "\" is not a layer id");
    double corner[4];
    for (int i = 0; i < 4; ++i) {
        std::istringstream number(args[3 + i]);
        number.imbue(std::locale::classic());
        if (!(number >> corner[i]) || !number.eof())
            throw Exception("\"" + args[3 + i] + "\" is not a number");
    }
    const bool enclosed = args.size() == 8;
    if (enclosed && args[7] != "--enclosed") throw Exception("unknown option " + args[7]);
    std::unique_ptr<TGisStore> store = TGisStore::Open(args[1]);
    const std::vector<TKey> found =
        store->FindObjects(*layer, {corner[0], corner[1], corner[2], corner[3]}, enclosed);
    for (const TKey object : found) {
        const std::optional<TBounds> box = store->ObjectBounds(object);
        out << FormatId(TIdKind::ikObject, object) << " " << (box ? Box(*box) : "(no geometry)")
            << "\n";
    }
    out << found.size() << " objects\n";
    return 0;
}

} // namespace

int RunDbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    using TFileVerb = int (*)(const std::filesystem::path&, std::ostream&);
    static const std::map<std::string, TFileVerb> fileVerbs{{"create", CreateDatabase},
                                                            {"demo", MakeDemoDatabase},
                                                            {"info", ShowDatabase},
                                                            {"check", CheckDatabase}};
    const bool fileVerb = args.size() == 2 && fileVerbs.contains(args[0]);
    const bool find = (args.size() == 7 || args.size() == 8) && args[0] == "find";
    if (!fileVerb && !find) {
        err << "usage:\n" << kDbUsage;
        return 2;
    }
    try {
        return fileVerb ? fileVerbs.at(args[0])(args[1], out) : FindObjects(args, out);
    } catch (const std::exception& e) {
        err << "terrim: " << e.what() << "\n";
        return 1;
    }
}

int CreateDatabase(const std::filesystem::path& path, std::ostream& out) {
    TGisStore::Create(path);
    out << "Created " << path.string() << "\n";
    return 0;
}

int ShowDatabase(const std::filesystem::path& path, std::ostream& out) {
    std::unique_ptr<TGisStore> store = TGisStore::Open(path);
    out << path.string() << " (schema " << TGisStore::kSchemaVersion << ", id space "
        << store->IdSpaces().front() << ")\n";
    for (const TKey area : store->Areas()) {
        const TAreaRecord a = store->Area(area);
        out << "  area " << FormatId(TIdKind::ikArea, area) << " " << Quoted(a.Name)
            << ", territory " << Box(a.Bounds) << "\n";
        for (const TKey map : store->Maps(area)) {
            const TMapRecord m = store->Map(map);
            out << "    map " << FormatId(TIdKind::ikMap, map) << " " << Quoted(m.Name) << ", "
                << MapKind(m.MapType) << "\n";
            for (const TKey layer : store->Layers(map))
                ShowLayer(*store, layer, out);
        }
    }
    const TProjectRecord p = store->Project();
    out << "  project " << FormatId(TIdKind::ikProject, p.Key) << " " << Quoted(p.Name) << ", area "
        << FormatId(TIdKind::ikArea, p.AreaKey) << ", maps";
    for (const TKey map : store->ProjectMaps())
        out << " " << FormatId(TIdKind::ikMap, map);
    if (p.ActiveLayerKey) out << ", active layer " << FormatId(TIdKind::ikLayer, p.ActiveLayerKey);
    out << "\n";
    return 0;
}

int CheckDatabase(const std::filesystem::path& path, std::ostream& out) {
    std::unique_ptr<TGisStore> store = TGisStore::Open(path);
    const std::vector<std::string> problems = store->CheckIntegrity();
    for (const std::string& problem : problems)
        out << problem << "\n";
    out << path.string() << ": "
        << (problems.empty() ? "no problems found" : std::to_string(problems.size()) + " problems")
        << "\n";
    return problems.empty() ? 0 : 1;
}
