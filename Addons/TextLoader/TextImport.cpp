/*
 * Runs the delimited-text import over a parsed TTextTable. Each data line's X and Y columns give a
 * point, the classifying column picks a style entry, and the object is added through TObjectBatch.
 * Lines are handled in batches of kTextBatchSize. Closing a batch writes the semantic rows of its
 * objects, rereading their lines from the table and following the plan BuildImportPlan made from
 * the field assignments, then commits. Errors on single lines or rows are listed and the run goes
 * on. An error outside them ends the run, after the pending batch is still written.
 */
#include "Addons/TextLoader/TextImport.h"

#include "AddonLib/ObjectBatch.h"
#include "TmLib/Parsers.h"

#include <algorithm>
#include <optional>

namespace {

// ShownMessage's limit, counted in UTF-8 characters, not bytes.
constexpr std::size_t kShownMessageLength = 200;

// An object waiting for its rows, with the line it came from.
struct TPendingRows {
    TM2ID Object{};
    // 1-based; WriteRow rereads table line Line - 1.
    int Line = 0;
};

class TTextImportRun {
public:
    TTextImportRun(const TTextTable& table, const TTextImportChoices& choices,
                   const TM2MapObjects& objects, TProgress& progress)
        : FTable(table), FChoices(choices), FObjects(objects), FProgress(progress),
          FPlan(BuildImportPlan(table, choices.Fields)), FX(table.FindColumn(choices.XColumn)),
          FY(table.FindColumn(choices.YColumn)),
          FClassify(choices.ClassifyColumn == kNoClassifyColumn
                        ? -1
                        : table.FindColumn(choices.ClassifyColumn)),
          FWriter(objects) {}

    TTextImportResult Run();

private:
    void ReadLines();
    void ImportLine(int line);
    std::optional<TM2ID> StyleOf(const std::vector<std::string>& fields) const;
    double Coordinate(const std::vector<std::string>& fields, int column,
                      const std::string& name) const;
    void CloseBatch();
    void WriteRows(const std::vector<TPendingRows>& pending);
    void WriteRow(const TPendingRows& pending);

    const TTextTable& FTable;
    const TTextImportChoices& FChoices;
    const TM2MapObjects& FObjects;
    TProgress& FProgress;
    TImportDataInfo FPlan;
    int FX, FY, FClassify;
    TTextImportResult FResult;
    std::vector<TPendingRows> FPending;
    int FBatchLines = 0;
    TObjectBatch FWriter;
};

TTextImportResult TTextImportRun::Run() {
    try {
        ReadLines();
    } catch (const std::exception& e) {
        FResult.Error = ShownMessage(ExceptionText(e));
    }
    // Runs even after ReadLines failed, so objects already added get their rows and are committed.
    // A write failure abandons the batch and keeps the first error.
    try {
        CloseBatch();
    } catch (const std::exception& e) {
        if (FResult.Error.empty()) FResult.Error = ShownMessage(ExceptionText(e));
        FWriter.Abandon();
    }
    FResult.Objects = FWriter.Committed();
    FProgress.Finish();
    return FResult;
}

void TTextImportRun::ReadLines() {
    const int count = int(FTable.Lines().size());
    FProgress.Start(kGraphicsPhase, count);
    // Lines before FirstDataLine are not imported. Progress counts all table lines, so it starts
    // partway when such lines exist.
    for (int line = FTable.FirstDataLine(); line < count; ++line) {
        if (FProgress.StopRequested()) {
            FResult.Stopped = true;
            return;
        }
        FWriter.OpenObjects();
        try {
            ImportLine(line);
        } catch (const Exception& e) {
            // A failing line is listed 1-based and the loop goes on; LinesRead counts it too.
            FResult.LineErrors.push_back({line + 1, ShownMessage(ExceptionText(e))});
        }
        ++FResult.LinesRead;
        FProgress.SetDone(line + 1);
        // Every 500 lines the batch closes. WriteRows restarts progress for its semantic phase, so
        // the graphics phase is started again and set back to this line.
        if (++FBatchLines == kTextBatchSize) {
            CloseBatch();
            FProgress.Start(kGraphicsPhase, count);
            FProgress.SetDone(line + 1);
        }
    }
}

void TTextImportRun::ImportLine(int line) {
    const std::vector<std::string> fields = FTable.Fields(line);
    // Coordinates are converted before the style is looked up, so a bad number on a line without a
    // style is a line error, not Unstyled.
    const double x = Coordinate(fields, FX, FChoices.XColumn);
    const double y = Coordinate(fields, FY, FChoices.YColumn);
    const std::optional<TM2ID> style = StyleOf(fields);
    if (!style) {
        ++FResult.Unstyled;
        return;
    }
    const TM2Contour contour = FObjects.CreateContour();
    contour.AddCommand(TM2ContourCommand::MoveTo({x, y}));
    const TM2ShapeList shapes = FObjects.CreateShapeList();
    shapes.Add(contour, *style);
    const TM2ID object = FWriter.Add(FChoices.LayerID, shapes);
    // Objects get pending rows only when the plan has a table to write.
    if (!FPlan.empty()) FPending.push_back({object, line + 1});
}

std::optional<TM2ID> TTextImportRun::StyleOf(const std::vector<std::string>& fields) const {
    const TImportStyle* entry = nullptr;
    // Without a classifying column the first entry, kAllValues as StyleEntries makes it, styles
    // every line.
    if (FClassify < 0) {
        if (!FChoices.Styles.empty()) entry = &FChoices.Styles.front();
    } else {
        // A line too short for the classifying column matches an entry whose value is empty. The
        // first entry with an exactly equal value wins.
        const std::string value =
            std::size_t(FClassify) < fields.size() ? fields[std::size_t(FClassify)] : "";
        for (const TImportStyle& s : FChoices.Styles)
            if (s.Value == value) {
                entry = &s;
                break;
            }
    }
    // An entry without a style skips the line, which ImportLine counts as Unstyled.
    if (!entry || IsNoID(entry->StyleID)) return std::nullopt;
    return entry->StyleID;
}

double TTextImportRun::Coordinate(const std::vector<std::string>& fields, int column,
                                  const std::string& name) const {
    // A negative column wraps to a huge size_t and lands here too; ReadLines lists the
    // EConvertError as a line error.
    if (std::size_t(column) >= fields.size())
        throw EConvertError("в строке нет поля \"" + name + "\"");
    return StrToRealAnySep(fields[std::size_t(column)]);
}

// The objects' bracket closes, then the rows are written in a bracket of
// their own, both inside the batch, which then stores objects and rows as one.
void TTextImportRun::CloseBatch() {
    FBatchLines = 0;
    FWriter.CloseObjects();
    // Moved out and cleared so the next batch starts empty.
    const std::vector<TPendingRows> pending = std::move(FPending);
    FPending.clear();
    // With no rows pending, only the object bracket is committed.
    if (!pending.empty()) WriteRows(pending);
    FWriter.Commit();
    FResult.Objects = FWriter.Committed();
}

void TTextImportRun::WriteRows(const std::vector<TPendingRows>& pending) {
    FProgress.Start(kSemanticsPhase, std::int64_t(pending.size()));
    // The rows get an update bracket of their own, opened after the objects' bracket closed.
    TUpdateBracket bracket(FObjects);
    for (const TPendingRows& p : pending) {
        try {
            WriteRow(p);
        } catch (const Exception& e) {
            FResult.RowErrors.push_back({p.Line, ShownMessage(ExceptionText(e))});
        }
        FProgress.Step();
    }
    bracket.Close();
}

void TTextImportRun::WriteRow(const TPendingRows& p) {
    const std::vector<std::string> fields = FTable.Fields(p.Line - 1);
    // names and values must stay unchanged until SetObjectData, because TM2TableData keeps raw
    // pointers into them. Each inner vector is filled completely before its data() is taken.
    std::vector<std::vector<TM2Variant>> names(FPlan.size()), values(FPlan.size());
    std::vector<TM2TableData> tables;
    for (std::size_t t = 0; t < FPlan.size(); ++t) {
        for (const TImportFieldInfo& f : FPlan[t].Fields) {
            TM2Variant name{}, value{};
            name.vt = VT_BSTR;
            // The field is named by its caption, as the plan holds it.
            name.strVal = f.Caption.c_str();
            value.vt = VT_BSTR;
            value.strVal =
                std::size_t(f.Column) < fields.size() ? fields[std::size_t(f.Column)].c_str() : "";
            names[t].push_back(name);
            values[t].push_back(value);
        }
        tables.push_back({FPlan[t].TableID, names[t].data(), std::int32_t(names[t].size()),
                          values[t].data(), std::int32_t(values[t].size())});
    }
    FObjects.SetObjectData(p.Object, true, {tables.data(), std::int32_t(tables.size())});
}

} // namespace

std::vector<TImportStyle> StyleEntries(const TTextTable& table, const std::string& classifyColumn) {
    const int column = classifyColumn == kNoClassifyColumn ? -1 : table.FindColumn(classifyColumn);
    // No classifying column, or one not found, gives the single entry kAllValues without a style.
    if (column < 0) return {{kAllValues, kNoID}};
    std::vector<TImportStyle> entries;
    for (std::string& value : table.DistinctValues(column))
        entries.push_back({std::move(value), kNoID});
    return entries;
}

std::vector<TImportField> FieldAssignments(const TTextTable& table) {
    std::vector<TImportField> fields;
    for (const std::string& name : table.ColumnNames())
        fields.push_back({name, kNoID, {}});
    return fields;
}

TImportDataInfo BuildImportPlan(const TTextTable& table, const std::vector<TImportField>& fields) {
    TImportDataInfo plan;
    for (const TImportField& f : fields) {
        // Assignments without a table or a caption are left out of the plan.
        if (IsNoID(f.TableID) || f.FieldCaption.empty()) continue;
        auto found = std::find_if(plan.begin(), plan.end(), [&](const TImportTableInfo& t) {
            return SameID(t.TableID, f.TableID);
        });
        // Tables are grouped in the order first named: A→T1, B→T2, C→T1 gives T1 with A and C,
        // then T2 with B.
        if (found == plan.end()) found = plan.insert(plan.end(), {f.TableID, {}});
        found->Fields.push_back({table.FindColumn(f.ColumnName), f.FieldCaption});
    }
    return plan;
}

void CheckTextImportChoices(const TTextImportChoices& c) {
    if (c.XColumn.empty()) throw Exception("Не задано поле с X координатами");
    if (c.YColumn.empty()) throw Exception("Не задано поле с Y координатами");
    if (IsNoID(c.MapID)) throw Exception("Не задана карта");
    if (IsNoID(c.LayerID)) throw Exception("Не задан слой");
}

TTextImportResult ImportText(const TTextTable& table, const TTextImportChoices& choices,
                             const TM2MapObjects& objects, TProgress& progress) {
    CheckTextImportChoices(choices);
    // Both columns are checked before any object is made, so a wrong name raises once instead of
    // failing every line.
    for (const std::string& column : {choices.XColumn, choices.YColumn})
        if (table.FindColumn(column) < 0) throw Exception("Нет столбца \"" + column + "\"");
    return TTextImportRun(table, choices, objects, progress).Run();
}

std::string TextImportDoneMessage(std::int64_t objects) {
    return "Процесс завершен. Импортировано " + std::to_string(objects) + " объектов.";
}

std::string ShownMessage(std::string_view message) {
    std::string shown = Utf8Left(message, kShownMessageLength);
    // Every byte below 32, tabs and line breaks included, becomes "?". Bytes of multi-byte UTF-8
    // characters are 128 or more and stay.
    for (char& ch : shown)
        if (uint8_t(ch) < 32) ch = '?';
    // Sizes are in bytes. The text is shorter only when Utf8Left cut it, and then "…" marks the
    // cut.
    if (shown.size() < message.size()) shown += "…";
    return shown;
}
