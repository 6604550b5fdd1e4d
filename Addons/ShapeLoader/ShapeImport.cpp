#include "Addons/ShapeLoader/ShapeImport.h"

#include "AddonLib/ObjectBatch.h"
#include "Platform/Quoting.h"

#include <algorithm>
#include <cmath>

namespace {

// The table keeps the main file's name with its extension; the host allows
// 63 characters.
constexpr std::size_t kTableNameLength = 63;

// The first layer of the style; empty when the host cannot say, which the
// host then refuses with its own message.
TM2ID TargetLayer(const TM2GISDatabase& db, const TM2ID& styleID) {
    try {
        return db.GetStyle(styleID).GetLayerList().Items(0);
    } catch (const Exception&) {
        return kNoID;
    }
}

// A record whose points are not all finite numbers would be refused by the
// host; it is refused here with the record named, and the import goes on.
bool AllFinite(const std::vector<TM2ContourCommand>& commands) {
    return std::all_of(commands.begin(), commands.end(), [](const TM2ContourCommand& c) {
        return std::isfinite(c.Point().X) && std::isfinite(c.Point().Y);
    });
}

class TImportRun {
public:
    TImportRun(TShapeFile& file, const TM2GISDatabase& db, const TM2MapObjects& objects,
               const TShapeStyleSource& style, const TAffineMatrix& matrix, TProgress& progress,
               const TShapeMessageSink& onMessage)
        : FFile(file), FDb(db), FObjects(objects), FStyleSource(style), FMatrix(matrix),
          FProgress(progress), FOnMessage(onMessage), FWriter(objects) {}

    TShapeImportResult Run();

private:
    void EnsureTarget();
    void CreateTable();
    void ReadRecords();
    void AddRecord(const TShapeRecord& record);
    void WarnOfZOrM(const TShapeRecord& record);
    void Refuse(const std::string& message);
    void StoreBatch();
    void StoreValues();
    void ReadingPhase() {
        FProgress.Start(kShapeReadingPhase, FFile.RecordCount());
        FProgress.SetDone(FResult.RecordsRead);
    }

    TShapeFile& FFile;
    const TM2GISDatabase& FDb;
    const TM2MapObjects& FObjects;
    const TShapeStyleSource& FStyleSource;
    TM2ID FStyle{}; // kNoID until the first object needs it
    const TAffineMatrix& FMatrix;
    TProgress& FProgress;
    const TShapeMessageSink& FOnMessage;
    TShapeImportResult FResult;
    std::vector<int> FFields;  // indices of the imported fields
    std::vector<TM2ID> FBatch; // per record since the last store; kNoID: no object
    int FRow = 0;              // the row of the batch's first record
    bool FZOrMWarned = false;
    TObjectBatch FWriter;
};

TShapeImportResult TImportRun::Run() {
    try {
        if (!FFile.HeaderWarning().empty()) FResult.Warnings.push_back(FFile.HeaderWarning());
        ReadRecords();
    } catch (const std::exception& e) {
        FResult.Error = ExceptionText(e);
    }
    try {
        StoreBatch();
    } catch (const std::exception& e) {
        if (FResult.Error.empty()) FResult.Error = ExceptionText(e);
        FWriter.Abandon();
    }
    FResult.Objects = FWriter.Committed();
    FProgress.Finish();
    return FResult;
}

// The style, its layer and the table are asked for when the first object is
// about to be stored, inside that object's batch: a file of which nothing is
// stored leaves no table (nor the new map, layer and style of a caller that
// makes them on demand), and a batch the host does not store takes them back.
void TImportRun::EnsureTarget() {
    if (!IsNoID(FStyle)) return;
    FStyle = FStyleSource();
    FResult.LayerID = TargetLayer(FDb, FStyle);
    CreateTable();
}

void TImportRun::CreateTable() {
    for (int i = 0; i < FFile.FieldCount(); ++i)
        if (!FFile.Fields()[std::size_t(i)].HostType.empty()) FFields.push_back(i);
    // Geometry only: a table without fields holds nothing.
    if (FFields.empty()) return;
    const std::string def = ShapeTableDef(FFile);
    TM2CreateTableAttrs attrs{};
    attrs.OneToOne = -1;
    attrs.UserTableName.Set(Utf8Left(FFile.FileName().filename().string(), kTableNameLength));
    attrs.TableDef = def.c_str();
    FResult.TableID = FDb.AddTable(FResult.LayerID, attrs);
}

void TImportRun::ReadRecords() {
    FFile.Rewind();
    ReadingPhase();
    FWriter.OpenObjects();
    TShapeRecord record;
    while (FFile.NextRecord(record)) {
        AddRecord(record);
        ++FResult.RecordsRead;
        FProgress.SetDone(FResult.RecordsRead);
        if (FProgress.StopRequested()) {
            FResult.Stopped = true;
            return;
        }
        if (FBatch.size() == std::size_t(kShapeBatchSize)) {
            StoreBatch();
            ReadingPhase();
            FWriter.OpenObjects();
        }
    }
}

void TImportRun::AddRecord(const TShapeRecord& record) {
    if (!record.Readable()) return Refuse(record.Message);
    WarnOfZOrM(record);
    const std::vector<TM2ContourCommand> commands = RecordCommands(record, FMatrix);
    if (!AllFinite(commands))
        return Refuse("Запись " + std::to_string(FResult.RecordsRead + 1) +
                      ": координаты не являются конечными числами");
    EnsureTarget();
    const TM2Contour contour = FObjects.CreateContour();
    for (const TM2ContourCommand& command : commands)
        contour.AddCommand(command);
    const TM2ShapeList shapes = FObjects.CreateShapeList();
    shapes.Add(contour, FStyle);
    // Pushed before the call can fail, so the rows stay aligned.
    FBatch.push_back(kNoID);
    FBatch.back() = FWriter.Add(FResult.LayerID, shapes);
}

// The map is planar: one word for the whole file, not one per record.
void TImportRun::WarnOfZOrM(const TShapeRecord& record) {
    if (FZOrMWarned || !CarriesZOrM(record.ShapeType)) return;
    FZOrMWarned = true;
    FResult.Warnings.push_back("Значения Z и M не импортированы, взяты только X и Y (впервые у "
                               "объекта №" +
                               std::to_string(record.Number) + " типа " +
                               std::to_string(record.ShapeType) + ")");
}

void TImportRun::Refuse(const std::string& message) {
    FBatch.push_back(kNoID);
    ++FResult.Refused;
    FResult.Messages.push_back(message);
    if (FOnMessage) FOnMessage(message);
}

// The objects' bracket closes, then the rows are written in a bracket of
// their own, both inside the batch, which then stores objects and rows as one.
void TImportRun::StoreBatch() {
    FProgress.Start(kShapeStoringPhase, 0);
    FWriter.CloseObjects();
    StoreValues();
    FWriter.Commit();
    FResult.Objects = FWriter.Committed();
}

// Every created object gets its row, whether or not a stop was asked for.
void TImportRun::StoreValues() {
    const std::vector<TM2ID> batch = std::move(FBatch);
    FProgress.Start(kShapeValuesPhase, std::int64_t(batch.size()));
    FBatch.clear();
    const int first = FRow;
    FRow += int(batch.size());
    if (FFields.empty()) return;
    std::vector<TM2Variant> names(FFields.size()), values(FFields.size());
    std::vector<std::string> texts(FFields.size());
    for (std::size_t k = 0; k < FFields.size(); ++k) {
        names[k].vt = VT_BSTR;
        names[k].strVal = FFile.Fields()[std::size_t(FFields[k])].HostName.c_str();
    }
    TUpdateBracket bracket(FObjects);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (IsNoID(batch[i])) continue;
        for (std::size_t k = 0; k < FFields.size(); ++k)
            values[k] = FFile.Value(first + int(i), FFields[k], texts[k]);
        const TM2TableData data{FResult.TableID, names.data(), std::int32_t(names.size()),
                                values.data(), std::int32_t(values.size())};
        FObjects.SetObjectData(batch[i], true, {&data, 1});
        FProgress.SetDone(std::int64_t(i + 1));
    }
    bracket.Close();
}

} // namespace

std::string ShapeTableName(const TShapeFile& file) {
    return Utf8Left(HostFieldName(file.FileName().filename().string()), kTableNameLength);
}

std::string ShapeTableDef(const TShapeFile& file) {
    std::string fields;
    for (const TShapeField& f : file.Fields()) {
        if (f.HostType.empty()) continue;
        fields += (fields.empty() ? "" : ", ") + QuoteIdentifier(f.HostName) + " " + f.HostType;
    }
    if (fields.empty()) return {};
    return "CREATE TABLE " + QuoteIdentifier(ShapeTableName(file)) + " (" + fields + ")";
}

TShapeImportResult ImportShapeFile(TShapeFile& file, const TM2GISDatabase& db,
                                   const TM2MapObjects& objects, const TShapeStyleSource& style,
                                   const TAffineMatrix& matrix, TProgress& progress,
                                   const TShapeMessageSink& onMessage) {
    return TImportRun(file, db, objects, style, matrix, progress, onMessage).Run();
}

TShapeImportResult ImportShapeFile(TShapeFile& file, const TM2GISDatabase& db,
                                   const TM2MapObjects& objects, const TM2ID& styleID,
                                   const TAffineMatrix& matrix, TProgress& progress,
                                   const TShapeMessageSink& onMessage) {
    return ImportShapeFile(file, db, objects, TShapeStyleSource([styleID] { return styleID; }),
                           matrix, progress, onMessage);
}

TShapeNewTarget NewShapeStyle(const TM2GISDatabase& db, const TM2MapProject& project,
                              const std::filesystem::path& path) {
    TShapeNewTarget made;
    made.Name = path.stem().string();
    TM2MapAttrs map{};
    map.AreaID = project.GetAttrs().AreaID;
    map.Name.Set(made.Name);
    map.MapType = kmtVect;
    made.Map = db.AddMap(map);
    project.AddMap(made.Map);
    TM2LayerAttrs layer{};
    layer.MapID = made.Map;
    layer.Name.Set(made.Name);
    made.Layer = db.AddLayer(layer);
    TM2StyleAttrs style{};
    style.Name.Set(made.Name);
    style.Flags = ksfDefineGeometry;
    // Points, lines and areas alike go into it.
    style.MinPoints = 1;
    made.Style = db.AddStyle(made.Layer, style);
    return made;
}

bool ShapeFitsTerritory(const TShapeFile& file, const TM2GISDatabase& db,
                        const TM2MapProject& project) {
    const TM2Rect area = db.GetAreaAttrs(project.GetAttrs().AreaID).Bounds;
    const TShapeHeader& h = file.Header();
    const double x1 = std::min(area.X1, area.X2), x2 = std::max(area.X1, area.X2);
    const double y1 = std::min(area.Y1, area.Y2), y2 = std::max(area.Y1, area.Y2);
    return h.XMin >= x1 && h.XMax <= x2 && h.YMin >= y1 && h.YMax <= y2;
}
