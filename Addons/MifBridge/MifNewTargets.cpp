/*
 * Creates in the host database the maps, layers, semantic tables and styles that the import's
 * targets still lack. Make runs the steps in an order each one needs: layers need a map id, tables
 * and styles need a layer id. Only non-text styles are made up front; StyleOf makes text styles as
 * objects arrive, one per target and rounded height. Each item made is appended to the caller's
 * created list.
 */
#include "Addons/MifBridge/MifNewTargets.h"

#include "Addons/MifBridge/MifGeometry.h"
#include "Addons/MifBridge/MifPainters.h"
#include "Platform/Quoting.h"

#include <algorithm>

namespace {

// Lengths passed to Utf8Left when a map, layer or table name is cut.
constexpr std::size_t kMapNameLength = 63;
constexpr std::size_t kLayerNameLength = 127;
constexpr std::size_t kTableNameLength = 63;
// Room for the "1".."99" that makes a taken name free.
constexpr std::size_t kTableBaseLength = kTableNameLength - 2;
constexpr int kMaxTableSuffix = 99;

// The SQL type of a new column. A CHAR width below 1 becomes 1, so CHAR(0) is never written;
// DECIMAL columns become FLOAT.
std::string NewTableType(const TMIFColumnInfo& column) {
    switch (column.Type) {
    case mctChar:
        return "CHAR(" + std::to_string(std::max(column.Width, 1)) + ")";
    case mctInteger:
        return "INTEGER";
    case mctSmallInt:
        return "SMALLINT";
    case mctDecimal:
    case mctFloat:
        return "FLOAT";
    case mctDate:
        return "DATETIME";
    case mctLogical:
        return "BOOLEAN";
    }
    // Reached only when Type holds a value outside the cases above.
    throw Exception("Import: Internal error #14");
}

// The fields of a new table for the mapped columns, in column order: names
// made safe for CREATE TABLE and unique (case ignored, the key fields' names
// taken), so that the "Text" field, which comes last, never meets a column
// of the file of that name.
std::vector<std::string> NewFieldNames(const std::vector<TMIFColumnInfo>& columns,
                                       const std::vector<std::size_t>& mapped) {
    // Holds upper-cased names, so "Area" and "AREA" clash. If two columns both clean to "Area",
    // they become "Area" and "Area_1"; a base that is a key field name starts at "_1".
    std::set<std::string> used;
    std::vector<std::string> names;
    for (const std::size_t c : mapped) {
        const std::string base = CleanSqlName(columns[c].Name);
        std::string name = base;
        for (int n = 1; used.count(Utf8UpperCase(name)) || IsKeyField(name); ++n)
            name = base + "_" + std::to_string(n);
        used.insert(Utf8UpperCase(name));
        names.push_back(name);
    }
    return names;
}

} // namespace

// Works byte by byte: quotes, control bytes and DEL become "_", while bytes of 0x80 and above, and
// so multibyte UTF-8 characters, pass unchanged.
std::string CleanSqlName(const std::string& name) {
    std::string clean = name;
    for (char& c : clean)
        if (c == '"' || (unsigned char)c < 0x20 || c == 0x7F) c = '_';
    return clean;
}

TMifNewTargets::TMifNewTargets(TMifTargets& targets, const TMIFInfo& header, const TMifHost& host,
                               const TAffineMatrix& matrix, TProgress& progress,
                               std::vector<std::string>& created)
    : FTargets(targets), FHeader(header), FHost(host), FMatrix(matrix), FProgress(progress),
      FCreated(created) {}

void TMifNewTargets::Make(const std::string& name, bool semantic) {
    FSemantic = semantic;
    FProgress.Start("Подготовка к импорту", 0);
    CreateMapsAndLayers(name);
    if (FSemantic) CreateTables();
    CreateStyles();
}

void TMifNewTargets::CreateMapsAndLayers(const std::string& name) {
    for (TPropsHolder& target : FTargets.Targets) {
        // The first target without a map makes the only new map, because the id is given to every
        // target and layer still without one, and later targets then have it.
        if (IsNoID(target.MapID)) {
            FProgress.Start("Cоздание новой карты", 0);
            TM2MapAttrs map{};
            map.AreaID = FHost.Project.GetAttrs().AreaID;
            map.Name.Set(Utf8Left(name, kMapNameLength));
            map.MapType = kmtVect;
            const TM2ID id = FHost.Db.AddMap(map);
            FHost.Project.AddMap(id);
            for (TPropsHolder& t : FTargets.Targets)
                if (IsNoID(t.MapID)) t.MapID = id;
            for (TMifLayerSemHolder& l : FTargets.Layers)
                if (IsNoID(l.MapID)) l.MapID = id;
            Created("map " + id.Get() + " " + QuotedText(map.Name.Get()));
        }
        // One new layer per map: every target of the same map without a layer gets it, and so does
        // its layer holder.
        if (IsNoID(target.LayerID)) {
            FProgress.Start("Cоздание нового слоя", 0);
            TM2LayerAttrs layer{};
            layer.MapID = target.MapID;
            layer.Name.Set(Utf8Left(name, kLayerNameLength));
            const TM2ID id = FHost.Db.AddLayer(layer);
            for (TPropsHolder& t : FTargets.Targets)
                if (SameID(t.MapID, target.MapID) && IsNoID(t.LayerID)) {
                    t.LayerID = id;
                    FTargets.Layers[t.Layer].LayerID = id;
                }
            Created("layer " + id.Get() + " " + QuotedText(layer.Name.Get()) + " in map " +
                    target.MapID.Get());
        }
    }
}

void TMifNewTargets::CreateTables() {
    FProgress.Start("Подготовка к импорту", 0);
    for (TMifLayerSemHolder& layer : FTargets.Layers) {
        const std::vector<TMIFColumnInfo> columns = LayerColumns(FHeader, layer);
        std::vector<std::size_t> mapped;
        // layer.Fields is indexed by column, so it needs at least as many entries as columns.
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (layer.Fields[c].Table == kNewTable) mapped.push_back(c);
        if (mapped.empty()) continue;
        const std::vector<std::string> names = NewFieldNames(columns, mapped);
        std::string definitions;
        for (std::size_t k = 0; k < mapped.size(); ++k)
            definitions += (k ? ", " : "") + QuoteIdentifier(names[k]) + " " +
                           NewTableType(columns[mapped[k]]);
        FProgress.Start("Создание новой таблицы", 0);
        // Chosen only once the layer is known to have columns mapped to the new table, so no name
        // is taken for nothing.
        const std::string name = MakeUniqueTableName(layer);
        const std::string def = "CREATE TABLE " + QuoteIdentifier(name) + " (" + definitions + ")";
        TM2CreateTableAttrs attrs{};
        attrs.OneToOne = kHostTrue;
        attrs.UserTableName.Set(name);
        // def lives until the end of this iteration, so TableDef stays valid through AddTable.
        attrs.TableDef = def.c_str();
        const TM2ID id = FHost.Db.AddTable(layer.LayerID, attrs);
        layer.Tables.push_back(ReadLayerTable(FHost, id));
        const int table = int(layer.Tables.size()) - 1;
        // The mapped fields are repointed to the table just appended, with field k taken as the
        // k-th field of the table read back, which is the order of the CREATE TABLE.
        for (std::size_t k = 0; k < mapped.size(); ++k)
            layer.Fields[mapped[k]] = {table, int(k)};
        Created("table " + id.Get() + " " + QuotedText(name) + " of layer " + layer.LayerID.Get());
    }
}

// The base name comes from the wizard's trimmed NewTableName, then from the layer's name, then
// "NewTable" if the layer cannot be read. It is cut to leave room for a suffix and tried as it is,
// then as base1 to base99; with "Roads" and "Roads1" taken, the result is "Roads2".
std::string TMifNewTargets::MakeUniqueTableName(const TMifLayerSemHolder& layer) {
    std::string base = CleanSqlName(std::string(TrimBlanks(layer.NewTableName)));
    if (base.empty()) try {
            base = CleanSqlName(FHost.Db.GetLayerAttrs(layer.LayerID).Name.Get());
        } catch (const Exception&) {
            base = "NewTable";
        }
    base = Utf8Left(base, kTableBaseLength);
    std::vector<std::string> taken;
    const TM2GISDatabase& db = FHost.Db;
    // Table names of every layer of every map of every area, upper-cased so the check ignores
    // case.
    for (const TM2ID& area : db.GetAreaList().ToVector())
        for (const TM2ID& map : db.GetMapList(area).ToVector())
            for (const TM2ID& l : db.GetLayerList(map).ToVector())
                for (const TM2ID& table : db.GetTableList(l).ToVector())
                    taken.push_back(Utf8UpperCase(db.GetTableAttrs(table).TableName.Get()));
    // A table whose description was deleted keeps its SQL table, and its name.
    TComPtr<ITerrimSemDbTables> sqlTables;
    // The SQL table list is consulted only when an application object is present; without one only
    // the descriptions are checked.
    if (FHost.Application) CheckEResult(ActiveDb(FHost)->Get_SemDbTables(sqlTables.Put()));
    const auto isFree = [&](const std::string& name) {
        BOOL exists = 0;
        if (sqlTables) CheckEResult(sqlTables->Exists(name.c_str(), &exists));
        return !exists && std::find(taken.begin(), taken.end(), Utf8UpperCase(name)) == taken.end();
    };
    for (int suffix = 0; suffix <= kMaxTableSuffix; ++suffix) {
        const std::string name = suffix ? base + std::to_string(suffix) : base;
        if (isFree(name)) return name;
    }
    // Raised after all 100 candidates are taken.
    throw Exception("Невозможно создать новую таблицу: таблица " + QuotedText(base) +
                    " уже существует");
}

// "{Table.Field}" for a text target in a semantic import whose text column, the last field entry,
// is mapped to a table. It is empty otherwise, and also when that entry still holds a negative
// index.
std::string TMifNewTargets::TextReference(const TPropsHolder& target) const {
    const TMifLayerSemHolder& layer = FTargets.Layers[target.Layer];
    if (target.Kind != mgkText || !FSemantic || !HasTextField(layer, FHeader)) return {};
    const TMifSemField& f = layer.Fields.back();
    if (f.Table < 0 || f.Field < 0) return {};
    const TLayerTable& table = layer.Tables[std::size_t(f.Table)];
    return "{" + table.UserTableName + "." + table.Fields[std::size_t(f.Field)].FieldName + "}";
}

// Only targets without a style are handled here. Text targets are recorded and left without a
// style until StyleOf sees their texts.
void TMifNewTargets::CreateStyles() {
    for (TPropsHolder& target : FTargets.Targets) {
        if (!IsNoID(target.StyleID)) continue;
        if (target.Kind == mgkText) {
            FSizedTexts.insert(&target);
            continue;
        }
        FProgress.Start("Cоздание нового стиля", 0);
        target.StyleID = AddStyle(target, BuildPainter(target, {}));
    }
}

TM2ID TMifNewTargets::AddStyle(const TPropsHolder& target, const TM2PainterAttrs& painter) {
    TM2StyleAttrs style{};
    style.Name.Set(kNewStyleName);
    style.Flags = ksfDefineGeometry;
    style.EndCreationType = 2;
    style.MinPoints = 1;
    // A point style takes exactly one point; other kinds get 0 as the maximum.
    style.MaxPoints = target.Kind == mgkPoint ? 1 : 0;
    const TM2ID id = FHost.Db.AddStyle(target.LayerID, style);
    FHost.Db.GetStyle(id).AddPainter(painter);
    Created("style " + id.Get() + " " + QuotedText(kNewStyleName) + " of layer " +
            target.LayerID.Get());
    return id;
}

// The target's first text height gives it its style id; each further height
// a style of its own.
TM2ID TMifNewTargets::StyleOf(TPropsHolder& target, const TMifObjectData& data) {
    // Targets not recorded in CreateStyles keep the style they already have.
    if (!FSizedTexts.count(&target)) return target.StyleID;
    const double height =
        RoundedHeight(TextHeight(dynamic_cast<const TMifObjectTextData&>(data), FMatrix));
    // The key is target plus rounded height, so texts whose heights round alike share one style.
    const auto [style, added] = FTextStyles.try_emplace({&target, height});
    if (!added) return style->second;
    TM2PainterAttrs painter = BuildPainter(target, TextReference(target));
    SizeTextFont(painter.Text().Font, height);
    style->second = AddStyle(target, painter);
    if (IsNoID(target.StyleID)) target.StyleID = style->second;
    return style->second;
}
