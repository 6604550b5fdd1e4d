/*
 * Runs the import's passes. ScanMifFile reads every object once to count it, gather its styles and
 * unite its extents, and RunMifImport hands the choices to a TImportRun. The run checks the files
 * and the project territory, hides the targets' layer views, then parses the pair again. Each
 * object becomes a contour in its target's style, added to a TObjectBatch, and its MID row is
 * queued. Rows are written when the target changes and before each commit of kMifBatchSize
 * objects. Row problems are listed in object order and never stop the run.
 */
#include "Addons/MifBridge/MifImport.h"

#include "AddonLib/ObjectBatch.h"
#include "Addons/MifBridge/MifValues.h"
#include "Platform/Quoting.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace {

// Appends both file positions to a message: "x", 12, 5 gives "x (MIF 12 стр., MID 5 стр.)".
std::string WithCounters(const std::string& message, int mifLine, int midLine) {
    return message + " (MIF " + std::to_string(mifLine) + " стр., MID " + std::to_string(midLine) +
           " стр.)";
}

// Describes how the MID row fitted the header's columns, and gives an empty text for a row that
// fits. ImportObject calls it only for rows that do not fit.
std::string RowFitProblem(const TMIFObject& object) {
    const std::string line = "строка MID " + std::to_string(object.MidLine);
    switch (object.RowFit) {
    case mrfShort:
        return line + ": значений меньше, чем колонок; недостающие пусты";
    case mrfLong:
        return line + ": значений больше, чем колонок; лишние отброшены";
    case mrfMissing:
        return "MID-файл кончился: объект без семантики";
    case mrfFits:
        break;
    }
    return {};
}

// ------------------------------------------------------------------ run

struct TMifObjectSem {
    // One stored object waiting for its row: the host ID from the batch, the MID values (empty
    // without semantic import) and the number used in problem messages.
    TM2ID ID{};
    std::vector<std::string> Values;
    std::int64_t Number = 0; // of the object in the file, from 1
};

// One field a row fills: the index of the MID value and the host field it goes to.
struct TMappingField {
    int Column = 0; // -1: the key field "SIMID"
    std::string FieldName;
};

// The fields one host table receives; Table indexes the layer's Tables.
struct TMappingTable {
    int Table = 0;
    TM2ID TableID{};
    std::vector<TMappingField> Fields;
};

// A layer's tables to fill and the column types its values are read with, built once per layer.
struct TLayerMapping {
    std::vector<TMappingTable> Tables;
    std::vector<TMIFColumnInfo> Columns;
};

// Layer views hidden while the objects go in, shown again when it is over.
class THiddenViews {
public:
    // An empty view makes Hide do nothing and leaves FHidden empty, so the destructor touches no
    // view.
    explicit THiddenViews(const TMifHost& host) : FView(ProjectView(host)) {}
    // Hides the views of the targets' layers, those made since the last call too.
    void Hide(const TMifTargets& targets) {
        if (!FView) return;
        for (const TPropsHolder& target : targets.Targets)
            if (!IsNoID(target.LayerID)) Hide(target.LayerID.Get());
    }
    // Shows again only the layers this object hid. A layer already hidden before the run stays
    // hidden, since Hide never records it.
    ~THiddenViews() {
        for (const std::string& layer : FHidden) {
            TComPtr<ITerrimLayerView> view;
            if (FView->FindLayerView(layer.c_str(), view.Put()) == S_OK && view)
                view->Set_Visible(kHostTrue);
        }
    }
    THiddenViews(const THiddenViews&) = delete;
    THiddenViews& operator=(const THiddenViews&) = delete;

private:
    void Hide(const std::string& layer) {
        // A layer hidden earlier is not looked up again; Hide runs a second time once the new
        // targets exist.
        if (std::find(FHidden.begin(), FHidden.end(), layer) != FHidden.end()) return;
        TComPtr<ITerrimLayerView> view;
        BOOL visible = 0;
        if (FView->FindLayerView(layer.c_str(), view.Put()) != S_OK || !view ||
            FAILED(view->Get_Visible(&visible)) || !visible)
            return;
        // Recorded only once the host has hidden it, so the destructor restores exactly these.
        if (SUCCEEDED(view->Set_Visible(0))) FHidden.push_back(layer);
    }

    TComPtr<ITerrimProjectView> FView;
    std::vector<std::string> FHidden;
};

class TImportRun {
public:
    // FNewTargets gets a reference to FResult.Created, so FResult must be built first; it is
    // declared before FNewTargets.
    TImportRun(const TMifImportSource& source, const TMifScanResult& scan, TMifTargets& targets,
               const TMifImportOptions& options, const TMifHost& host, TProgress& progress)
        : FSource(source), FScan(scan), FTargets(targets), FOptions(options), FHost(host),
          FProgress(progress),
          FNewTargets(targets, scan.Header, host, options.Matrix, progress, FResult.Created),
          FWriter(host.Objects) {}

    TMifImportResult Run(const TTerritoryQuestion& question);

private:
    bool CheckProjectTerritory(const TTerritoryQuestion& question);
    void EnsureTargets();
    void ReadObjects();
    void ImportObject(TMIFObject& object);
    TPropsHolder* FindTarget(const TMIFObjectProps& props);
    void AddObject(TPropsHolder& target, TMIFObjectType type, const TMifObjectData& data,
                   const std::vector<std::string>& values);
    void WritePending();
    void FlushSemantics();
    void WriteRows();
    std::vector<TMappingTable> MappingTables(const TMifLayerSemHolder& layer) const;
    void WriteRow(const TMifObjectSem& sem, const std::vector<TMappingTable>& tables,
                  const std::vector<TMIFColumnInfo>& columns);
    void Problem(std::int64_t object, const std::string& text);

    const TMifImportSource& FSource;
    const TMifScanResult& FScan;
    TMifTargets& FTargets;
    const TMifImportOptions& FOptions;
    const TMifHost& FHost;
    TProgress& FProgress;
    TMifImportResult FResult;
    TMifNewTargets FNewTargets;
    // The target whose objects FPending holds; it points into FTargets.Targets.
    TPropsHolder* FCurrent = nullptr;
    TObjectBatch FWriter;
    int FInBatch = 0; // objects in the open bracket
    // Objects stored since the last cache drop; a commit drops the cache once this reaches
    // kMifCacheDropCount.
    int FSinceDrop = 0;
    std::vector<TMifObjectSem> FPending;                 // of the current target
    std::vector<std::optional<TLayerMapping>> FMappings; // per layer
    std::vector<std::int64_t> FProblemObjects;           // the object of each kept problem
    bool FTargetsMade = false;
    // Emplaced only after the territory check, so a cancelled run hides nothing. It is reset
    // before Run returns.
    std::optional<THiddenViews> FHidden;
};

// Two stages, each catching its own errors. The second always flushes the pending batch, so
// objects read before an error or stop are stored with their rows. The first error is the one
// reported. A failed flush abandons the open batch.
TMifImportResult TImportRun::Run(const TTerritoryQuestion& question) {
    try {
        FSource.CheckFiles();
        // An out-of-range count is handed to ParseApproxCount, so the run raises that function's
        // refusal message.
        if (FOptions.ApproxCount < 1 || FOptions.ApproxCount > kMaxApproxCount)
            ParseApproxCount(std::to_string(FOptions.ApproxCount));
        // Cancel returns at once, before any view is hidden or any object is read.
        if (!CheckProjectTerritory(question)) {
            FResult.Cancelled = true;
            return FResult;
        }
        FHidden.emplace(FHost);
        FHidden->Hide(FTargets);
        ReadObjects();
    } catch (const std::exception& e) {
        FResult.Error = ExceptionText(e);
    }
    try {
        FlushSemantics();
    } catch (const std::exception& e) {
        if (FResult.Error.empty()) FResult.Error = ExceptionText(e);
        FWriter.Abandon();
    }
    FResult.Imported = FWriter.Committed();
    // Resetting the optional runs ~THiddenViews, which shows the hidden layers again.
    FHidden.reset();
    FProgress.Finish();
    return FResult;
}

// Nothing is checked without a project territory or a scanned extent. Otherwise the transformed
// extent must lie inside the territory, edges included.
bool TImportRun::CheckProjectTerritory(const TTerritoryQuestion& question) {
    const TComPtr<ITerrimArea> area = ProjectArea(FHost);
    if (!area || !FScan.HasExtent) return true;
    TDRect territory;
    CheckEResult(area->Get_X1(&territory.x1));
    CheckEResult(area->Get_Y1(&territory.y1));
    CheckEResult(area->Get_X2(&territory.x2));
    CheckEResult(area->Get_Y2(&territory.y2));
    territory.Normalized();
    const TDRect& e = FScan.Extent;
    TDRect moved;
    // All four corners are bounded, not two. Under a rotating matrix a turned box can reach past
    // the two transformed diagonal corners.
    moved.AssignPoints(FOptions.Matrix.TransformPoint({e.x1, e.y1}),
                       FOptions.Matrix.TransformPoint({e.x2, e.y2}));
    moved.Expand(FOptions.Matrix.TransformPoint({e.x1, e.y2}));
    moved.Expand(FOptions.Matrix.TransformPoint({e.x2, e.y1}));
    if (territory.x1 <= moved.x1 && territory.y1 <= moved.y1 && moved.x2 <= territory.x2 &&
        moved.y2 <= territory.y2)
        return true;
    // No question callback counts as Yes, so the territory grows without asking. No imports
    // without growing it.
    switch (question ? question() : TTerritoryAnswer::taYes) {
    case TTerritoryAnswer::taCancel:
        return false;
    case TTerritoryAnswer::taNo:
        return true;
    case TTerritoryAnswer::taYes:
        break;
    }
    // The rectangle is grown to whole units outward, written back and updated, then recorded in
    // the result.
    const TDRect grown = EnlargedTerritory(territory, moved);
    CheckEResult(area->Set_X1(grown.x1));
    CheckEResult(area->Set_Y1(grown.y1));
    CheckEResult(area->Set_X2(grown.x2));
    CheckEResult(area->Set_Y2(grown.y2));
    CheckEResult(area->Update());
    FResult.TerritoryGrown = true;
    FResult.Territory = grown;
    return true;
}

// The new maps, layers, tables and styles are made with the first object,
// inside its batch: a file of which nothing is stored leaves none of them, and
// a first batch the host does not store takes them back with its objects.
void TImportRun::EnsureTargets() {
    // Makes the targets once per run, named after the MIF file's stem.
    if (FTargetsMade) return;
    FTargetsMade = true;
    FNewTargets.Make(FSource.MifPath.stem().string(), FSource.ImportSemantic);
    FHidden->Hide(FTargets);
    // Starts the import stage and sets its done count to the objects read so far, the current one
    // included.
    FProgress.Start(kMifImportCaption, FScan.ObjectCount);
    FProgress.SetDone(FResult.ObjectsRead);
}

// Parses the pair a second time into its own header and holds it to the scan. A different column
// count, or more objects than were scanned, raises kMifFileChanged.
void TImportRun::ReadObjects() {
    TMIFInfo header;
    TMIFMIDParser parser(FSource.MifPath, FSource.OemToWin, MifColumnName, header,
                         FSource.MidPath());
    FProgress.Start(kMifImportCaption, FScan.ObjectCount);
    TMIFObject object;
    try {
        if (header.Columns.size() != FScan.Header.Columns.size()) throw Exception(kMifFileChanged);
        while (parser.ReadObject(object)) {
            // Checked before counting, so a file that grew since the scan stops at its first extra
            // object.
            if (FResult.ObjectsRead == FScan.ObjectCount) throw Exception(kMifFileChanged);
            ++FResult.ObjectsRead;
            ImportObject(object);
            FProgress.SetDone(FResult.ObjectsRead);
            // A stop raises like an error, so Run's flush stores what was read; Stopped tells it
            // apart.
            if (FProgress.StopRequested()) {
                FResult.Stopped = true;
                throw Exception(kMifImportStopped);
            }
        }
    } catch (const std::exception& e) {
        // A stop passes through unchanged. Every other error gets both file positions, the MIF
        // line taken one back.
        if (FResult.Stopped) throw;
        throw Exception(
            WithCounters(ExceptionText(e), parser.MifLineNumber() - 1, parser.MidLineNumber()));
    }
}

// Pads or cuts the values to the header's column count, then appends one extra value. It holds a
// text object's text, and is empty for any other object or collection. Rows that fit badly are
// listed only with semantic import.
void TImportRun::ImportObject(TMIFObject& object) {
    if (FSource.ImportSemantic && object.RowFit != mrfFits)
        Problem(FResult.ObjectsRead, RowFitProblem(object));
    std::vector<std::string>& values = object.Values;
    values.resize(FScan.Header.Columns.size());
    if (object.ObjectType == motCollection) {
        // Each part becomes an object of its own style, with the row of the whole.
        values.emplace_back();
        bool imported = false;
        for (const TMIFCollectionPart& part : object.DataAs<TMifObjectCollectionData>().Parts)
            if (TPropsHolder* target = FindTarget(part)) {
                AddObject(*target, part.ObjectType, *part.Data, values);
                imported = true;
            }
        // A collection counts once, and only when none of its parts found a target.
        FResult.Skipped += !imported;
        return;
    }
    values.push_back(object.ObjectType == motText ? object.DataAs<TMifObjectTextData>().Text
                                                  : std::string());
    if (TPropsHolder* target = FindTarget(object))
        AddObject(*target, object.ObjectType, *object.Data, values);
    else
        ++FResult.Skipped;
}

// The current target is tried first, which spares the list walk while objects keep one target.
// Otherwise the first match in list order wins, or none.
TPropsHolder* TImportRun::FindTarget(const TMIFObjectProps& props) {
    if (FCurrent && FCurrent->Props.Matches(props)) return FCurrent;
    for (TPropsHolder& target : FTargets.Targets)
        if (target.Props.Matches(props)) return &target;
    return nullptr;
}

// A change of target first writes the previous target's pending rows. The targets are made only
// after the batch is opened, so a first batch the host does not store takes them back. A full
// batch is flushed with its rows.
void TImportRun::AddObject(TPropsHolder& target, TMIFObjectType type, const TMifObjectData& data,
                           const std::vector<std::string>& values) {
    if (&target != FCurrent) {
        WritePending();
        FCurrent = &target;
    }
    const std::vector<TM2ContourCommand> commands =
        ConvertGeometry(type, data, FOptions.Matrix, FOptions.ApproxCount);
    FWriter.Open();
    EnsureTargets();
    const TM2ID style = FNewTargets.StyleOf(target, data);
    const TM2Contour contour = FHost.Objects.CreateContour();
    for (const TM2ContourCommand& command : commands)
        contour.AddCommand(command);
    const TM2ShapeList shapes = FHost.Objects.CreateShapeList();
    shapes.Add(contour, style);
    const TM2ID id = FWriter.Add(target.LayerID, shapes);
    // Every part of a collection gets the same number, ObjectsRead, in its problem messages.
    FPending.push_back(
        {id, FSource.ImportSemantic ? values : std::vector<std::string>(), FResult.ObjectsRead});
    if (++FInBatch == kMifBatchSize) FlushSemantics();
}

// The rows of the current target's objects: written when the target changes
// (a layer's rows need its own mapping) and before the bracket closes.
void TImportRun::WritePending() {
    if (!FPending.empty() && FSource.ImportSemantic) WriteRows();
    // Stored objects count towards the cache drop even when no rows are written.
    FSinceDrop += int(FPending.size());
    FPending.clear();
}

// The rows go in before the bracket closes: a batch's objects and their rows
// are stored together, in one commit, or not at all. The bracket spans
// kMifBatchSize objects whatever their targets, as a commit per target change
// would cost a disk flush for nearly every object of a file of mixed styles.
void TImportRun::FlushSemantics() {
    WritePending();
    FInBatch = 0;
    FWriter.Commit();
    // Imported follows each commit, so a later failure still reports the objects already stored.
    FResult.Imported = FWriter.Committed();
    // With full batches of 200 objects and a drop count of 2000, the cache is dropped at every
    // 10th commit.
    if (FSinceDrop >= kMifCacheDropCount) {
        FSinceDrop = 0;
        DropCache(FHost);
    }
}

// Groups the layer's mapped columns by table, in the order the tables first appear. A table that
// is not one-to-one gets SIMID first. Columns 0 and 2 mapped to such a table give SIMID, then
// column 0, then column 2. Ignored columns are skipped, and a column still marked for a new table
// raises.
std::vector<TMappingTable> TImportRun::MappingTables(const TMifLayerSemHolder& layer) const {
    std::vector<TMappingTable> tables;
    for (std::size_t c = 0; c < layer.Fields.size(); ++c) {
        const TMifSemField& f = layer.Fields[c];
        if (f.Table == kIgnoreColumn) continue;
        if (f.Table == kNewTable) throw Exception("Internal error #16");
        CheckIndexes(layer, f);
        const TLayerTable& table = layer.Tables[std::size_t(f.Table)];
        auto mt = std::find_if(tables.begin(), tables.end(),
                               [&](const TMappingTable& t) { return t.Table == f.Table; });
        if (mt == tables.end()) {
            tables.push_back({f.Table, table.TableID, {}});
            mt = tables.end() - 1;
            if (!table.OneToOne) mt->Fields.push_back({-1, "SIMID"});
        }
        mt->Fields.push_back({int(c), table.Fields[std::size_t(f.Field)].FieldName});
    }
    return tables;
}

// The tables are all made before the first object: each layer's mapping is
// built once.
void TImportRun::WriteRows() {
    const std::size_t index = FCurrent->Layer;
    // Sized to the layer count on first need; each slot is filled lazily.
    if (FMappings.size() <= index) FMappings.resize(FTargets.Layers.size());
    if (!FMappings[index]) {
        const TMifLayerSemHolder& layer = FTargets.Layers[index];
        FMappings[index] = TLayerMapping{MappingTables(layer), LayerColumns(FScan.Header, layer)};
    }
    const TLayerMapping& mapping = *FMappings[index];
    // A layer with no mapped columns writes no rows.
    if (mapping.Tables.empty()) return;
    for (const TMifObjectSem& sem : FPending)
        WriteRow(sem, mapping.Tables, mapping.Columns);
}

// Builds a name array and a cell array per table in one field order, then writes all of the
// object's tables in one call. The variants point into field names, value strings and ids. ids is
// reserved to the table count, at most one SIMID each, so push_back never moves the strings
// already pointed at.
void TImportRun::WriteRow(const TMifObjectSem& sem, const std::vector<TMappingTable>& tables,
                          const std::vector<TMIFColumnInfo>& columns) {
    std::vector<std::vector<TM2Variant>> names(tables.size()), cells(tables.size());
    std::vector<std::string> ids;
    ids.reserve(tables.size());
    std::vector<TM2TableData> data;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        for (const TMappingField& f : tables[t].Fields) {
            TM2Variant name{};
            name.vt = VT_BSTR, name.strVal = f.FieldName.c_str();
            names[t].push_back(name);
            TM2Variant cell{};
            if (f.Column < 0) {
                // Each SIMID cell gets a new unique ID from the host.
                ids.push_back(FHost.Db.GetUniqueID().Get());
                cell.vt = VT_BSTR, cell.strVal = ids.back().c_str();
            } else if (const std::string& value = sem.Values[std::size_t(f.Column)];
                       !ValueCell(value, columns[std::size_t(f.Column)].Type, cell)) {
                Problem(
                    sem.Number,
                    "значение " + QuotedText(value) + " колонки " +
                        QuotedText(columns[std::size_t(f.Column)].Name) + " не читается как " +
                        std::string(kMIFColumnTypes[columns[std::size_t(f.Column)].Type].Caption) +
                        ": записано пустым");
            }
            cells[t].push_back(cell);
        }
        data.push_back({tables[t].TableID, names[t].data(), std::int32_t(names[t].size()),
                        cells[t].data(), std::int32_t(cells[t].size())});
    }
    // A host refusal for one object is listed, not raised, so the batch goes on.
    try {
        FHost.Objects.SetObjectData(sem.ID, true, {data.data(), std::int32_t(data.size())});
    } catch (const std::exception& e) {
        Problem(sem.Number, "семантика не записана: " + ExceptionText(e));
    }
}

// Rows are read before their values are written: the list is kept in object order.
void TImportRun::Problem(std::int64_t object, const std::string& text) {
    ++FResult.ProblemCount;
    // Past the kept limit only the count grows.
    if (FResult.Problems.size() == kMifProblemsKept) return;
    // Inserts after any earlier problem of the same object, keeping object order and the order
    // raised. Problems for objects 3, 7, then 5 are kept as 3, 5, 7.
    const auto at = std::upper_bound(FProblemObjects.begin(), FProblemObjects.end(), object);
    FResult.Problems.insert(FResult.Problems.begin() + (at - FProblemObjects.begin()),
                            "объект " + std::to_string(object) + ": " + text);
    FProblemObjects.insert(at, object);
}

} // namespace

// ------------------------------------------------------------------ scan

std::filesystem::path TMifImportSource::MidPath() const {
    // Tries three spellings of the extension in turn. When none exists it falls back to ".mid", so
    // CheckFiles names that file as missing.
    if (!ImportSemantic) return {};
    for (const char* extension : {".mid", ".MID", ".Mid"}) {
        std::filesystem::path mid = MifPath;
        mid.replace_extension(extension);
        if (std::filesystem::exists(mid)) return mid;
    }
    std::filesystem::path mid = MifPath;
    return mid.replace_extension(".mid");
}

void TMifImportSource::CheckFiles() const {
    // An empty MID path, meaning no semantic import, is not checked.
    for (const std::filesystem::path& file : {MifPath, MidPath()})
        if (!file.empty() && !std::filesystem::is_regular_file(file))
            throw Exception("Не найден файл " + QuotedText(file.string()));
}

std::string MifColumnName(const std::string& name) {
    // The test ignores case, as IsKeyField does: "id" becomes "_ID".
    return SameText(name, "ID") ? "_ID" : name;
}

// Reads every object once, counting it, adding each of its styles to the list once, and uniting
// the extents of those that have one. Progress follows the MIF file position. A stop ends the loop
// and is raised only after progress is finished.
TMifScanResult ScanMifFile(const TMifImportSource& source, TProgress& progress) {
    source.CheckFiles();
    TMifScanResult result;
    std::unique_ptr<TMIFMIDParser> parser;
    try {
        parser = std::make_unique<TMIFMIDParser>(source.MifPath, source.OemToWin, MifColumnName,
                                                 result.Header, source.MidPath());
        progress.Start(kMifScanCaption, parser->MifSize());
        for (TMIFObject object; parser->ReadObject(object);) {
            ++result.ObjectCount;
            ForEachStyle(object,
                         [&](const TMIFObjectProps& style) { result.Styles.FindOrAdd(style); });
            if (object.Data->HasExtent) {
                if (result.HasExtent)
                    DRectUnionWith(result.Extent, object.Data->Extent);
                else
                    result.Extent = object.Data->Extent;
                result.HasExtent = true;
            }
            progress.SetDone(parser->MifPosition());
            if (progress.StopRequested()) break;
        }
    } catch (const EMIFHeaderError& e) {
        throw Exception(WithCounters(e.what(), e.MifLine, 0));
    } catch (const EInOutError&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(
            WithCounters(ExceptionText(e), parser->MifLineNumber(), parser->MidLineNumber()));
    }
    progress.Finish();
    if (progress.StopRequested()) throw Exception(kMifScanStopped);
    return result;
}

// ------------------------------------------------------------------ targets

std::vector<TMifStyleChoice> DefaultStyleChoices(const TMifScanResult& scan) {
    // One choice per scanned style, in the list's order, each built from the style alone.
    std::vector<TMifStyleChoice> choices;
    for (int i = 0; i < scan.Styles.Count(); ++i)
        choices.push_back({scan.Styles.Items(i)});
    return choices;
}

// ------------------------------------------------------------------ run

TMifImportResult RunMifImport(const TMifImportSource& source, const TMifScanResult& scan,
                              TMifTargets& targets, const TMifImportOptions& options,
                              const TMifHost& host, TProgress& progress,
                              const TTerritoryQuestion& question) {
    // The run object lives only for this call and borrows every argument by reference.
    return TImportRun(source, scan, targets, options, host, progress).Run(question);
}

// ------------------------------------------------------------------ pieces

TDRect EnlargedTerritory(const TDRect& territory, const TDRect& extent) {
    // The low corner is floored and the high corner ceiled before the union. An extent from 10.4
    // to 99.2 makes the territory reach at least 10 to 100.
    TDRect grown = territory;
    DRectUnionWith(grown, DRect(std::floor(extent.x1), std::floor(extent.y1), std::ceil(extent.x2),
                                std::ceil(extent.y2)));
    return grown;
}
