/*
 * Implements the "db" verbs, which create a database, print its contents as a tree, run its
 * integrity check and list the objects in a rectangle. Each verb body receives a TVerbCall and
 * writes to call.Out; all but create take the already opened store from the call. The tree walks
 * the store top down, area to map to layer to style and table to field, each level indented two
 * spaces deeper. DbVerbs ties each body to its words, usage text and argument kinds.
 */
#include "Host/Cli/DbCommands.h"

#include "Host/Cli/DemoDatabase.h"

#include "Host/Store/GisStore.h"
#include "Platform/Quoting.h"

#include <locale>
#include <sstream>

namespace {

std::string Box(const TBounds& b) {
    std::ostringstream text;
    text << "(" << b.X1 << ", " << b.Y1 << ") - (" << b.X2 << ", " << b.Y2 << ")";
    return text.str();
}

// Map types 2 and 3 have names; any other value is shown as its number, so 5 prints "type 5".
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
    out << "        table " << FormatId(TIdKind::ikTable, table) << " " << QuotedText(t.UserName)
        << ", SQL " << QuotedText(t.TableName) << (t.OneToOne ? ", one-to-one" : ", one-to-many");
    // The catalogue can name an SQL table that the database lacks; that is flagged on the table's
    // line rather than raised as an error.
    if (!store.SqlTableExists(t.TableName)) out << ", SQL TABLE MISSING";
    out << "\n";
    for (const TSemFieldRecord& f : t.Fields) {
        out << "          " << f.Def.Name << " " << f.Def.TypeText << " (type " << f.Def.DataType
            << ")";
        // A field's caption is shown only when it differs from its column name.
        if (f.Caption != f.Def.Name) out << ", caption " << QuotedText(f.Caption);
        out << "\n";
    }
}

void ShowLayer(TGisStore& store, TKey layer, std::ostream& out) {
    const TLayerRecord l = store.Layer(layer);
    out << "      layer " << FormatId(TIdKind::ikLayer, layer) << " " << QuotedText(l.Name) << ": "
        << store.ObjectCount(layer) << " objects\n";
    for (const TKey style : store.Styles(layer)) {
        const TStyleRecord s = store.Style(style);
        out << "        style " << FormatId(TIdKind::ikStyle, style) << " " << QuotedText(s.Name)
            << ", flags " << s.Flags << ", points " << s.MinPoints << ".." << s.MaxPoints << ", "
            << store.PainterCount(style) << " painters\n";
    }
    for (const TKey table : store.Tables(layer))
        ShowTable(store, table, out);
}

void ShowArea(TGisStore& store, TKey area, std::ostream& out) {
    const TAreaRecord a = store.Area(area);
    out << "  area " << FormatId(TIdKind::ikArea, area) << " " << QuotedText(a.Name)
        << ", territory " << Box(a.Bounds) << "\n";
    for (const TKey map : store.Maps(area)) {
        const TMapRecord m = store.Map(map);
        out << "    map " << FormatId(TIdKind::ikMap, map) << " " << QuotedText(m.Name) << ", "
            << MapKind(m.MapType) << "\n";
        for (const TKey layer : store.Layers(map))
            ShowLayer(store, layer, out);
    }
}

// "find FILE LAYER X1 Y1 X2 Y2 [--enclosed]"
int FindObjects(TVerbCall& call) {
    // Arg(0) is the database; the layer must be given as an id, since this verb does not search by
    // name as FindLayer does.
    const std::optional<TKey> layer = ParseId(TIdKind::ikLayer, call.Arg(1));
    if (!layer) throw Exception("\"" + call.Arg(1) + "\" is not a layer id");
    const TBounds rectangle{NumberArg(call.Arg(2)), NumberArg(call.Arg(3)), NumberArg(call.Arg(4)),
                            NumberArg(call.Arg(5))};
    std::unique_ptr<TGisStore> store = call.TakeStore();
    // --enclosed asks for objects inside the rectangle rather than merely meeting it; each hit is
    // listed with its own bounds, or "(no geometry)" when it has none, and then the count follows.
    const std::vector<TKey> found = store->FindObjects(*layer, rectangle, call.Has("--enclosed"));
    for (const TKey object : found) {
        const std::optional<TBounds> box = store->ObjectBounds(object);
        call.Out << FormatId(TIdKind::ikObject, object) << " "
                 << (box ? Box(*box) : "(no geometry)") << "\n";
    }
    call.Out << found.size() << " objects\n";
    return 0;
}

int CreateDatabase(TVerbCall& call) {
    try {
        TGisStore::Create(call.Arg(0));
    } catch (const EStoreError& e) {
        // A server database that is not empty, or cannot be reached: as a
        // file that exists, nothing was written.
        throw ECannotStart(e.what());
    }
    call.Out << "Created " << call.Arg(0) << "\n";
    return 0;
}

int ShowDatabase(TVerbCall& call) {
    std::unique_ptr<TGisStore> store = call.TakeStore();
    // The header line reports the first of the store's id spaces.
    call.Out << call.Arg(0) << " (schema " << TGisStore::kSchemaVersion << ", id space "
             << store->IdSpaces().front() << ")\n";
    for (const TKey area : store->Areas())
        ShowArea(*store, area, call.Out);
    const TProjectRecord p = store->Project();
    call.Out << "  project " << FormatId(TIdKind::ikProject, p.Key) << " " << QuotedText(p.Name)
             << ", area " << FormatId(TIdKind::ikArea, p.AreaKey) << ", maps";
    for (const TKey map : store->ProjectMaps())
        call.Out << " " << FormatId(TIdKind::ikMap, map);
    // The active layer is printed only when its key is non-zero.
    if (p.ActiveLayerKey)
        call.Out << ", active layer " << FormatId(TIdKind::ikLayer, p.ActiveLayerKey);
    call.Out << "\n";
    return 0;
}

int CheckDatabase(TVerbCall& call) {
    // The store taken here is a temporary, so it is destroyed once the problem list is gathered
    // and before anything is printed.
    const std::vector<std::string> problems = call.TakeStore()->CheckIntegrity();
    for (const std::string& problem : problems)
        call.Out << problem << "\n";
    call.Out << call.Arg(0) << ": "
             << (problems.empty() ? "no problems found"
                                  : std::to_string(problems.size()) + " problems")
             << "\n";
    // The status follows the list: 0 when it is empty, 1 when it holds any problem.
    return problems.empty() ? 0 : 1;
}

} // namespace

// Each entry's Positional list fixes the argument kinds; find takes the database and then five
// texts (the layer id and four coordinates) that FindObjects parses itself.
std::vector<TVerb> DbVerbs() {
    using enum TArgKind;
    return {
        {.Words = {"db", "create"},
         .Usage = "  terrim db create FILE|URI\n"
                  "                           a new GIS database: one area, one project (URI:\n"
                  "                           postgresql://... or service=NAME, an existing empty\n"
                  "                           database with PostGIS on a server)\n",
         .Positional = {akNewDatabase},
         .Body = CreateDatabase},
        {.Words = {"db", "demo"},
         .Usage = "  terrim db demo FILE      a new GIS database with a map of parcels, made "
                  "through the add-on API\n",
         .Positional = {akNewDatabase},
         .Body = [](TVerbCall& call) { return MakeDemoDatabase(call.Arg(0), call.Out); }},
        {.Words = {"db", "info"},
         .Usage = "  terrim db info FILE|URI  what the database holds, as a tree\n",
         .Positional = {akDatabase},
         .Body = ShowDatabase},
        {.Words = {"db", "check"},
         .Usage = "  terrim db check FILE     SQLite integrity and our own invariants\n",
         .Positional = {akDatabase},
         .Body = CheckDatabase},
        {.Words = {"db", "find"},
         .Usage = "  terrim db find FILE LAYER X1 Y1 X2 Y2 [--enclosed]\n"
                  "                           the layer's objects meeting (or inside) the "
                  "rectangle\n",
         .Positional = {akDatabase, akText, akText, akText, akText, akText},
         .Options = {{.Name = "--enclosed", .Values = 0}},
         .Body = FindObjects},
    };
}
