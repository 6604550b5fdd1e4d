/*
 * Implements the text import and survey import verbs. Both check their options, take the store
 * into a THost that also holds the automation database, and resolve names to ids through
 * FindByName. They then run the importer with the call's progress and report line and row errors.
 * Text import needs a map, a layer, X and Y columns, styles (one per classify value) and field
 * assignments. Survey import needs a style and takes its layer from it, plus an optional table
 * with name and value fields. A failure, a stop, or any line or row error ends with status 1.
 */
#include "Host/Cli/TextCommands.h"
#include "Host/Cli/CliHost.h"

#include "Addons/ShapeLoader/ShapeFile.h"
#include "Addons/TextLoader/LayerTable.h"
#include "Addons/TextLoader/SurveyImport.h"
#include "Addons/TextLoader/TextImport.h"
#include "Host/Cli/TerminalProgress.h"
#include "Host/Model/AddOnManager.h"
#include "Platform/Quoting.h"

#include <map>
#include <optional>
#include <set>

using namespace TextLoader;

namespace {

std::string Required(const TVerbCall& call, const std::string& option) {
    const std::optional<std::string> value = call.Value(option);
    if (!value) throw EUsage(option + " is required");
    return *value;
}

// None when not given: the file's bytes tell.
std::optional<TCodePage> Encoding(const TVerbCall& a) {
    const std::optional<std::string> name = a.Value("--encoding");
    if (!name) return std::nullopt;
    const std::optional<TCodePage> cp = CodePageFromName(*name);
    if (!cp) throw EUsage("unknown code page " + QuotedText(*name));
    return *cp;
}

// "left=right" split at the first "=".
std::pair<std::string, std::string> Pair(const std::string& option, const std::string& text) {
    // Example: "A=B=C" gives "A" and "B=C"; a text without "=" is a usage error naming the option.
    const std::size_t at = text.find('=');
    if (at == text.npos) throw EUsage(option + " " + QuotedText(text) + ": no \"=\"");
    return {text.substr(0, at), text.substr(at + 1)};
}

// The imports also read the layer's tables through the automation model.
struct THost : TCliHost {
    // The base is built before Automation, so its Manager exists when the automation database is
    // made from it.
    explicit THost(std::unique_ptr<TGisStore> store)
        : TCliHost(std::move(store)), Automation(AutomationDb(*Manager)) {}

    TComPtr<ITerrimDb> Automation;
};

// The one item of `ids` whose name is `wanted` (any case) or whose id it is.
TM2ID FindByName(const std::vector<TM2ID>& ids, const std::string& wanted, const char* what,
                 const std::function<std::string(const TM2ID&)>& name) {
    // Every match is collected so that an ambiguous name is refused rather than resolved to the
    // first: two layers both named "Roads" give "more than one layer". Ids match exactly, names
    // match without regard to case.
    std::vector<TM2ID> found;
    for (const TM2ID& id : ids)
        if (id.Get() == wanted || SameText(name(id), wanted)) found.push_back(id);
    if (found.empty()) throw EUsage(std::string("no ") + what + " " + QuotedText(wanted));
    if (found.size() > 1)
        throw EUsage(std::string("more than one ") + what + " " + QuotedText(wanted) +
                     ": give its id");
    return found.front();
}

void ReportLines(const char* what, const std::vector<TLineError>& errors, std::ostream& out) {
    for (const TLineError& e : errors)
        out << "  строка " << e.Line << ": " << what << e.Message << "\n";
}

// ---- text import -------------------------------------------------------------------

struct TTextTarget {
    TM2ID Map{}, Layer{};
    TLayerTableList2 Tables;
};

// The layer is searched only among the chosen map's layers, so --layer must name a layer of the
// --map given.
TTextTarget FindLayer(const THost& host, const TVerbCall& a) {
    TTextTarget t;
    t.Map = FindByName(host.Project.GetMapList().ToVector(), Required(a, "--map"), "map",
                       [&](const TM2ID& id) { return host.Db.GetMapAttrs(id).Name.Get(); });
    t.Layer = FindByName(host.Db.GetLayerList(t.Map).ToVector(), Required(a, "--layer"), "layer",
                         [&](const TM2ID& id) { return host.Db.GetLayerAttrs(id).Name.Get(); });
    t.Tables = ReadLayerTables(host.Db, *host.Automation, t.Layer);
    return t;
}

std::string Column(const TTextTable& table, const std::string& name) {
    // Returns the name unchanged when the table has that column; otherwise the error lists all the
    // column names, quoted and separated by commas.
    if (table.FindColumn(name) >= 0) return name;
    std::string names;
    for (const std::string& n : table.ColumnNames())
        names += (names.empty() ? "" : ", ") + QuotedText(n);
    throw EUsage("no column " + QuotedText(name) + "; the columns are " + names);
}

std::vector<TImportStyle> Styles(const THost& host, const TTextTarget& target,
                                 const TTextTable& table, const TVerbCall& a,
                                 const std::string& classify) {
    // Styles are looked up only within the target layer, by id or by name.
    const auto style = [&](const std::string& name) {
        return FindByName(host.Db.GetStyleList(target.Layer).ToVector(), name, "style in the layer",
                          [&](const TM2ID& id) { return StyleName(host, id); });
    };
    std::vector<TImportStyle> entries = StyleEntries(table, classify);
    const std::vector<std::string>& given = a.Values("--style");
    if (given.empty()) throw EUsage("--style is required");
    // Without --classify exactly one --style is allowed, and it sets the style of the first entry.
    if (classify == kNoClassifyColumn) {
        if (given.size() > 1) throw EUsage("one --style STYLE without --classify");
        entries[0].StyleID = style(given[0]);
        return entries;
    }
    // With --classify each --style is VALUE=STYLE: "forest=Trees" sets the entry whose Value is
    // "forest", and a value no entry has is refused.
    for (const std::string& text : given) {
        const auto [value, name] = Pair("--style", text);
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const TImportStyle& e) { return e.Value == value; });
        if (entry == entries.end()) throw EUsage("no line has the value " + QuotedText(value));
        entry->StyleID = style(name);
    }
    return entries;
}

std::vector<TImportField> Fields(const TTextTarget& target, const TTextTable& table,
                                 const TVerbCall& a) {
    std::vector<TImportField> fields = FieldAssignments(table);
    // Each --field is COLUMN=TABLE.CAPTION: "depth=Wells.Depth" looks for a layer table whose user
    // name, followed by a dot, prefixes the text (compared without regard to case) and that has
    // the caption "Depth". When several tables match, the last one in the list wins.
    for (const std::string& text : a.Values("--field")) {
        const auto [column, field] = Pair("--field", text);
        const int index = table.FindColumn(Column(table, column));
        const TLayerTable* chosen = nullptr;
        std::string caption;
        for (const TLayerTable& t : target.Tables) {
            const std::string prefix = t.UserTableName + ".";
            // The strict length test keeps the caption after the prefix from being empty.
            if (field.size() > prefix.size() && SameText(field.substr(0, prefix.size()), prefix) &&
                t.FindCaption(field.substr(prefix.size())) >= 0) {
                chosen = &t;
                caption = t.Fields[std::size_t(t.FindCaption(field.substr(prefix.size())))].Caption;
            }
        }
        if (!chosen) throw EUsage("no field " + QuotedText(field) + " in the layer's tables");
        // Replaces the default assignment of that column, keeping its column name and taking the
        // table id and the table's own spelling of the caption.
        fields[std::size_t(index)] = {fields[std::size_t(index)].ColumnName, chosen->TableID,
                                      caption};
    }
    return fields;
}

int ImportTextFile(TVerbCall& a) {
    std::ostream& out = a.Out;
    if (a.Value("--delimiter") && a.Has("--tab"))
        throw EUsage("--delimiter and --tab exclude each other");
    const std::string delimiter =
        DelimiterOf(!a.Value("--delimiter"), a.Value("--delimiter").value_or(""));
    const std::optional<TCodePage> encoding = Encoding(a);
    const std::string& file = a.Arg(1);
    // Option errors and the encoding are checked before the store is taken.
    THost host(a.TakeStore());
    const TTextTarget target = FindLayer(host, a);
    TTextLines text = ReadTextLines(file, encoding);
    // Only the lines are moved out; text.CodePage stays valid and is printed below as the encoding
    // actually used.
    const TTextTable table(std::move(text.Lines), delimiter, a.Has("--captions"));
    if (table.Lines().empty()) throw Exception("файл пуст");
    TTextImportChoices c;
    c.MapID = target.Map;
    c.LayerID = target.Layer;
    c.XColumn = Column(table, Required(a, "--x"));
    c.YColumn = Column(table, Required(a, "--y"));
    if (const auto classify = a.Value("--classify")) c.ClassifyColumn = Column(table, *classify);
    c.Styles = Styles(host, target, table, a, c.ClassifyColumn);
    c.Fields = Fields(target, table, a);
    out << file << " -> layer " << target.Layer.Get() << " "
        << QuotedText(host.Db.GetLayerAttrs(target.Layer).Name.Get()) << " of map "
        << QuotedText(host.Db.GetMapAttrs(target.Map).Name.Get()) << "\n";
    out << "  encoding " << CodePageName(text.CodePage) << "\n";
    const TTextImportResult r = ImportText(table, c, host.Objects, a.Progress);
    ReportLines("", r.LineErrors, out);
    ReportLines("семантика не записана: ", r.RowErrors, out);
    if (r.Unstyled) out << "  строк без стиля: " << r.Unstyled << "\n";
    out << TextImportDoneMessage(r.Objects) << "\n";
    if (!r.Error.empty()) {
        a.Err << "terrim: " << file << ": " << r.Error << "\n";
        return 1;
    }
    if (r.Stopped) {
        a.Err << "terrim: " << file << ": " << kStoppedByUser << "\n";
        return 1;
    }
    // Line or row errors give status 1 even though the other lines were imported.
    return r.LineErrors.empty() && r.RowErrors.empty() ? 0 : 1;
}

// ---- survey import -----------------------------------------------------------------

// The style named by id, or by name in exactly one layer of the project's maps.
TM2ID FindStyle(const THost& host, const std::string& wanted) {
    // Gathers the styles of every layer of every map, so a name used in two layers must be given
    // by its id.
    std::vector<TM2ID> styles;
    for (const TM2ID& map : host.Project.GetMapList().ToVector())
        for (const TM2ID& layer : host.Db.GetLayerList(map).ToVector())
            for (const TM2ID& style : host.Db.GetStyleList(layer).ToVector())
                styles.push_back(style);
    return FindByName(styles, wanted, "style",
                      [&](const TM2ID& id) { return StyleName(host, id); });
}

// The field of `table` captioned `caption`; empty when `required` is false
// and there is none.
std::string FieldNamed(const TLayerTable& table, const std::string& caption, bool required) {
    // Returns an empty name when the caption is missing and not required.
    const int index = table.FindCaption(caption);
    if (index >= 0) return table.Fields[std::size_t(index)].FieldName;
    if (required)
        throw EUsage("no field " + QuotedText(caption) + " in table " +
                     QuotedText(table.UserTableName));
    return {};
}

TSurveyTarget SurveyTarget(const THost& host, const TVerbCall& a, TSurveyKind kind) {
    TSurveyTarget t;
    t.StyleID = FindStyle(host, Required(a, "--style"));
    t.LayerID = StyleLayer(host.Db, t.StyleID);
    const TLayerTableList2 tables = ReadLayerTables(host.Db, *host.Automation, t.LayerID);
    const std::optional<std::string> tableName = a.Value("--table");
    // The name and value fields only make sense with an explicit table.
    if (!tableName && (a.Value("--name-field") || a.Value("--value-field")))
        throw EUsage("--name-field and --value-field go with --table");
    const TLayerTable* table = nullptr;
    if (tableName) {
        // Matches a table by user name or table name without regard to case, or by exact id; when
        // several match, the last one wins.
        for (const TLayerTable& candidate : tables)
            if (SameText(candidate.UserTableName, *tableName) ||
                SameText(candidate.TableName, *tableName) || candidate.TableID.Get() == *tableName)
                table = &candidate;
        if (!table) throw EUsage("no table " + QuotedText(*tableName) + " in the style's layer");
    } else if (!tables.empty()) {
        table = &tables.front();
    }
    if (!table) return t;
    const bool named = tableName.has_value();
    t.TableID = table->TableID;
    // Required is called only with --table; otherwise a missing default caption leaves the field
    // empty instead of failing.
    t.NameField = FieldNamed(*table, named ? Required(a, "--name-field") : "Номер", named);
    t.ValueField = FieldNamed(*table,
                              named ? Required(a, "--value-field")
                                    : (kind == TSurveyKind::skPts ? "Примечание" : "Высота"),
                              named);
    // When neither default caption exists, the table is dropped and the import stores geometry
    // only.
    if (t.NameField.empty() && t.ValueField.empty()) t.TableID = kNoID;
    return t;
}

int ImportSurveyFile(TVerbCall& a) {
    std::ostream& out = a.Out;
    const std::optional<TCodePage> encoding = Encoding(a);
    const std::string& file = a.Arg(1);
    // The kind comes from the file name, so an unknown type fails before the store is taken.
    const std::optional<TSurveyKind> kind = SurveyKindOf(file);
    if (!kind) throw EUsage("Неизвестный тип файла: " + QuotedText(file));
    THost host(a.TakeStore());
    const TSurveyTarget target = SurveyTarget(host, a, *kind);
    CheckSurveyChoices(target.StyleID, file);
    out << file << " -> style " << target.StyleID.Get() << " "
        << QuotedText(StyleName(host, target.StyleID)) << " of layer " << target.LayerID.Get();
    if (IsNoID(target.TableID))
        out << ", geometry only\n";
    else
        out << ", table " << QuotedText(host.Db.GetTableAttrs(target.TableID).UserTableName.Get())
            << " (" << QuotedText(target.NameField) << ", " << QuotedText(target.ValueField)
            << ")\n";
    const auto input = OpenSurveyFile(file, *kind, encoding);
    // Prints the input's code page, whether it came from --encoding or from reading the file.
    out << "  encoding " << CodePageName(input->CodePage()) << "\n";
    const TSurveyImportResult r =
        ImportSurveyPoints(*input, *kind, target, host.Objects, a.Progress);
    ReportLines("семантика не записана: ", r.RowErrors, out);
    out << TextImportDoneMessage(r.Objects) << "\n";
    if (!r.Error.empty()) {
        a.Err << "terrim: " << file << ": " << r.Error << "\n";
        return 1;
    }
    if (r.Stopped) {
        a.Err << "terrim: " << file << ": " << kStoppedByUser << "\n";
        return 1;
    }
    // Row errors alone give status 1, after the objects have been imported and the count printed.
    return r.RowErrors.empty() ? 0 : 1;
}

} // namespace

std::vector<TVerb> TextVerbs() {
    using enum TArgKind;
    return {
        {.Words = {"text", "import"},
         .Usage = kTextUsage,
         .Positional = {akDatabase, akInput},
         .Options = {{.Name = "--map"},
                     {.Name = "--layer"},
                     {.Name = "--x"},
                     {.Name = "--y"},
                     {.Name = "--delimiter"},
                     {.Name = "--tab", .Values = 0},
                     {.Name = "--captions", .Values = 0},
                     {.Name = "--encoding"},
                     {.Name = "--classify"},
                     {.Name = "--style", .Repeats = true},
                     {.Name = "--field", .Repeats = true}},
         .Long = true,
         .Body = ImportTextFile},
        {.Words = {"survey", "import"},
         .Usage = kSurveyUsage,
         .Positional = {akDatabase, akInput},
         .Options = {{.Name = "--style"},
                     {.Name = "--table"},
                     {.Name = "--name-field"},
                     {.Name = "--value-field"},
                     {.Name = "--encoding"}},
         .Long = true,
         .Body = ImportSurveyFile},
    };
}
