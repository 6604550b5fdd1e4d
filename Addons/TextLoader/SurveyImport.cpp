/*
 * Runs the survey import over one reader. Points are read one by one, and each becomes a point
 * object of the target style in the target layer, kept with its object id until kSurveyBatchSize
 * are pending. Each batch then closes its object bracket, writes a row per point when a table and
 * a field are chosen, and commits through TObjectBatch. A reading error or a stop ends the loop,
 * but the pending batch is still written; a write failure abandons that batch.
 */
#include "Addons/TextLoader/SurveyImport.h"

#include "AddonLib/ObjectBatch.h"

namespace {

// A created object kept with its point until its row can be written after the bracket closes.
struct TPendingPoint {
    TM2ID Object{};
    TSurveyPoint Point;
};

class TSurveyImportRun {
public:
    TSurveyImportRun(TXYZNumberInput& input, TSurveyKind kind, const TSurveyTarget& target,
                     const TM2MapObjects& objects, TProgress& progress)
        : FInput(input), FKind(kind), FTarget(target), FObjects(objects), FProgress(progress),
          FWriter(objects) {}

    TSurveyImportResult Run();

private:
    void ReadPoints();
    void AddPoint(const TSurveyPoint& point);
    void WriteBatch();
    void WriteRow(const TPendingPoint& pending);

    TXYZNumberInput& FInput;
    TSurveyKind FKind;
    const TSurveyTarget& FTarget;
    const TM2MapObjects& FObjects;
    TProgress& FProgress;
    TSurveyImportResult FResult;
    std::vector<TPendingPoint> FPending;
    TObjectBatch FWriter;
};

TSurveyImportResult TSurveyImportRun::Run() {
    // Progress counts bytes of the file, matched by SetDone(Position()) in ReadPoints.
    FProgress.Start(kSurveyImportText, FInput.Size());
    try {
        ReadPoints();
    } catch (const std::exception& e) {
        FResult.Error = ShownMessage(ExceptionText(e));
    }
    try {
        // Runs after a reading error too, so points already created still get their rows and are
        // committed.
        WriteBatch();
    } catch (const std::exception& e) {
        // A reading error, if any, wins over the write error; Abandon drops the uncommitted batch.
        if (FResult.Error.empty()) FResult.Error = ShownMessage(ExceptionText(e));
        FWriter.Abandon();
    }
    FResult.Objects = FWriter.Committed();
    FProgress.Finish();
    return FResult;
}

void TSurveyImportRun::ReadPoints() {
    TSurveyPoint point;
    // A stop is checked before each point and sets Stopped; the end of the file returns without
    // it.
    while (!FProgress.StopRequested()) {
        if (!FInput.ReadNextPoint(point)) return;
        AddPoint(point);
        FProgress.SetDone(FInput.Position());
        // Every 100 points the batch is written; Run writes the rest.
        if (FPending.size() == std::size_t(kSurveyBatchSize)) WriteBatch();
    }
    FResult.Stopped = true;
}

void TSurveyImportRun::AddPoint(const TSurveyPoint& point) {
    FWriter.OpenObjects();
    const TM2ShapeList shapes = FObjects.CreateShapeList();
    const TM2Contour contour = FObjects.CreateContour();
    contour.AddCommand(TM2ContourCommand::MoveTo({point.X, point.Y}));
    shapes.Add(contour, FTarget.StyleID);
    FPending.push_back({FWriter.Add(FTarget.LayerID, shapes), point});
}

// The points' bracket closes, then their rows are written, both inside the
// batch, which then stores points and rows as one.
void TSurveyImportRun::WriteBatch() {
    FWriter.CloseObjects();
    const std::vector<TPendingPoint> pending = std::move(FPending);
    // clear makes the moved-from vector surely empty for the next batch.
    FPending.clear();
    // Rows are written only with a table and at least one field name; otherwise the points are
    // stored without data.
    if (!IsNoID(FTarget.TableID) && !(FTarget.NameField.empty() && FTarget.ValueField.empty()))
        for (const TPendingPoint& p : pending) {
            try {
                WriteRow(p);
            } catch (const Exception& e) {
                // A refused row is listed by its point's file line, and the rest of the batch goes
                // on.
                FResult.RowErrors.push_back({p.Point.Line, ShownMessage(ExceptionText(e))});
            }
        }
    FWriter.Commit();
    FResult.Objects = FWriter.Committed();
}

void TSurveyImportRun::WriteRow(const TPendingPoint& p) {
    // At most two fields, name and value; count says how many slots of both arrays are used. The
    // strings point into FTarget and the point, which outlive SetObjectData.
    TM2Variant names[2]{}, values[2]{};
    std::int32_t count = 0;
    if (!FTarget.NameField.empty()) {
        names[count].vt = VT_BSTR;
        names[count].strVal = FTarget.NameField.c_str();
        values[count].vt = VT_BSTR;
        values[count].strVal = p.Point.Name.c_str();
        ++count;
    }
    if (!FTarget.ValueField.empty()) {
        names[count].vt = VT_BSTR;
        names[count].strVal = FTarget.ValueField.c_str();
        // PTS points have no elevation, so the value field gets the comment as text; SDR and RPT
        // write Z as a double.
        if (FKind == TSurveyKind::skPts) {
            values[count].vt = VT_BSTR;
            values[count].strVal = p.Point.Comment.c_str();
        } else {
            values[count].vt = VT_R8;
            values[count].dblVal = p.Point.Z;
        }
        ++count;
    }
    const TM2TableData data{FTarget.TableID, names, count, values, count};
    FObjects.SetObjectData(p.Object, true, {&data, 1});
}

} // namespace

TM2ID StyleLayer(const TM2GISDatabase& db, const TM2ID& styleID) {
    // Only the first layer in the style's list is taken.
    return db.GetStyle(styleID).GetLayerList().Items(0);
}

void CheckSurveyChoices(const TM2ID& styleID, const std::filesystem::path& file) {
    if (IsNoID(styleID)) throw Exception("Стиль не задан");
    if (file.empty()) throw Exception("Импортируемый файл не задан");
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) throw Exception("Файл не существует");
    if (!SurveyKindOf(file)) throw Exception("Неизвестный тип файла");
}

TSurveyImportResult ImportSurveyPoints(TXYZNumberInput& input, TSurveyKind kind,
                                       const TSurveyTarget& target, const TM2MapObjects& objects,
                                       TProgress& progress) {
    return TSurveyImportRun(input, kind, target, objects, progress).Run();
}
