/*
 * Runs the explication one marked object at a time. Explicate uses SingleRow when the scheme is
 * empty and SchemeRun otherwise. SchemeRun walks the scheme layers through SchemeLayer and their
 * items through SchemeItem, which clips each candidate by the marked outline that
 * BuildObjectContour made. Item statistics are merged into layer rows and a total, and each row
 * goes to the report as soon as it is complete. The layer and style caches serve every step, and
 * ReportProgress is called before each unit of work.
 */
#include "Addons/Explicator/Explication.h"

#include "TmLib/Progress.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr const char* kSeparatorRow = "-------------";
constexpr const char* kTotalRow = "ВСЕГО";
constexpr const char* kSchemeLayerIndent = "    ";
// There is no level 4; the reporter from ProgressReporter raises for it, as for any level outside
// 0 to 3 and 5.
constexpr int kLevelMarked = 0, kLevelSchemeLayer = 1, kLevelItem = 2, kLevelCandidate = 3,
              kLevelShapes = 5;
// Areas are sums of many pieces in floating point; a difference counts as
// beyond the tolerance only when it exceeds it by more than that noise.
constexpr double kAreaNoise = 1e-9;

using TClock = TExplication::TClock;

// Converts steady-clock seconds to the fraction of a day that ElapsedText expects; 43200 s gives
// 0.5.
double DaysSince(TClock::time_point start) {
    constexpr double kSecondsPerDay = 86400;
    return std::chrono::duration<double>(TClock::now() - start).count() / kSecondsPerDay;
}

// Cells of a row that has only a name, a value and the marked object's id.
TReportRow ValueRow(std::string name, std::string value, const std::string& objectID) {
    // The cells follow StatRow's order: name, value, then five empty cells for objects, errors,
    // error text, candidates and time, then the id.
    return {std::move(name), std::move(value), "", "", "", "", "", objectID};
}

// Strings are used as they are (a null string gives ""), integers in decimal, booleans as 1 or 0,
// doubles in their shortest round-trip form with '.', and any other variant type gives "".
std::string CellText(const TM2Variant& cell) {
    switch (cell.vt) {
    case VT_BSTR: return cell.strVal ? cell.strVal : "";
    case VT_I2: return std::to_string(cell.iVal);
    case VT_I4: return std::to_string(cell.lVal);
    case VT_BOOL: return cell.boolVal ? "1" : "0";
    case VT_R8: {
        char text[32];
        return {text, std::to_chars(text, text + sizeof text, cell.dblVal).ptr};
    }
    default: return "";
    }
}

// A field piece names a semantic field that is replaced by its value; any other piece is copied
// literally.
struct TFormatPiece {
    std::string Text;
    bool Field;
};

// "Кадастровый номер" is one field; "кв. {Квартал}, уч. {Номер}" literal
// and field pieces; an unclosed brace takes the rest of the text.
std::vector<TFormatPiece> FormatPieces(const std::string& format) {
    if (format.find('{') == std::string::npos) return {{format, true}};
    std::vector<TFormatPiece> pieces;
    for (std::size_t at = 0; at < format.size();) {
        const std::size_t open = std::min(format.find('{', at), format.size());
        if (open > at) pieces.push_back({format.substr(at, open - at), false});
        if (open == format.size()) break;
        const std::size_t close = std::min(format.find('}', open + 1), format.size());
        // Empty braces "{}" give no piece. For an unclosed brace, close is the end of the text, so
        // at becomes size+1 and the loop ends.
        if (close > open + 1) pieces.push_back({format.substr(open + 1, close - open - 1), true});
        at = close + 1;
    }
    return pieces;
}

} // namespace

// State of one marked object. Outline is set only when the object has geometry-defining shapes,
// and Bounds only in SchemeRun once the outline is found. Success is cleared by a failed area in
// SingleRow or by error rows in SchemeRun.
struct TExplication::TMarked {
    TM2ID ID;
    std::optional<TM2Contour> Outline{};
    TM2Rect Bounds{};
    double Square = 0;
    bool Success = true;
};

// The caches are built on FHost.Db; this works because FHost is declared before them and so is
// initialised first.
TExplication::TExplication(TExplHost host, const TExplParams& params, TExplReport& report)
    : FHost(std::move(host)), FParams(params), FReport(report), FLayers(FHost.Db),
      FStyles(FHost.Db) {}

// While ReportProgress is empty, reports are dropped, so calls such as ObjectSquare made outside a
// run report nothing.
void TExplication::Report(int level, const std::string& text, int count, int index) const {
    if (ReportProgress) ReportProgress(level, text, count, index);
}

std::vector<TM2ID> TExplication::Explicate(const TExplScheme& scheme,
                                           const std::vector<TM2ID>& marked,
                                           const TM2MapView* view) {
    // Both caches are reset on every call, before the empty-selection check.
    FLayers.ResetCache();
    FStyles.ResetCache();
    if (marked.empty()) throw Exception(kNoMarkedObjects);
    const int count = int(marked.size());
    std::vector<TM2ID> failed;
    for (int i = 0; i < count; ++i) {
        Report(kLevelMarked, "", count, i);
        TMarked object{.ID = marked[std::size_t(i)]};
        if (scheme.Empty())
            SingleRow(object);
        else
            SchemeRun(object, scheme);
        // With a single marked object, a successful object stays selected; a failed object is not
        // unselected.
        if (!object.Success)
            failed.push_back(object.ID);
        else if (view && count > 1)
            view->UnselectObject(object.ID);
    }
    return failed;
}

std::optional<TM2Contour> TExplication::BuildObjectContour(const TM2ID& objectID,
                                                           const std::optional<TM2ID>& styleFilter,
                                                           double radius) {
    const TM2ShapeList shapes = FHost.Objects.GetObjectShapeList(objectID);
    const int count = shapes.Count();
    std::optional<TM2Contour> outline;
    for (int i = 0; i < count; ++i) {
        Report(kLevelShapes, "", count, i);
        const TM2ID style = shapes.StyleIDs(i);
        // A shape counts only when its style defines geometry and, with a filter, is the filter's
        // style.
        if (!FStyles.DefinesGeometry(style) || (styleFilter && !SameID(style, *styleFilter)))
            continue;
        TM2Contour contour = shapes.Contours(i).Clone();
        if (radius != 0) FHost.Geometry.BuildBufferZone(contour, radius);
        // The first qualifying contour starts the outline and later ones are OR-ed into it, so
        // overlapping shapes add their shared area once.
        if (!outline)
            outline = contour;
        else
            FHost.Geometry.ContourOperation(*outline, contour, kcoOr);
    }
    return outline;
}

double TExplication::ObjectSquare(const TM2ID& objectID) {
    const std::optional<TM2Contour> outline = BuildObjectContour(objectID, std::nullopt, 0);
    if (!outline) throw Exception(kNoGeometryStyles);
    return FHost.Geometry.CalcContourSquare(*outline);
}

std::string TExplication::CadastreText(const TM2ID& objectID) {
    if (!FParams.UseCadastreNo) return "";
    try {
        const TM2ObjectData data = FHost.Objects.GetObjectData(objectID, false);
        // The user-visible name of each table the object has rows in, read
        // before any lookup: the data's arrays are the host's until its next call.
        std::vector<std::string> tableNames;
        for (std::int32_t t = 0; t < data.Count; ++t)
            tableNames.push_back(FHost.Db.GetTableAttrs(data.Data[t].TableID).UserTableName.Get());
        // Searches every table whose user-visible name equals CadastreNoTableName and returns the
        // first non-empty value of the field named `field`. An empty or absent value moves the
        // search on to the next table; with no match the result is "".
        const auto answer = [&](const std::string& field) -> std::string {
            for (std::int32_t t = 0; t < data.Count; ++t) {
                const TM2TableData& table = data.Data[t];
                if (tableNames[std::size_t(t)] != FParams.CadastreNoTableName) continue;
                for (std::int32_t f = 0; f < table.FieldCount; ++f)
                    if (CellText(table.FieldNames[f]) == field) {
                        // Field names and values are parallel arrays; a name with no value at the
                        // same index counts as empty.
                        if (f >= table.ElemCount) break;
                        if (std::string value = CellText(table.Data[f]); !value.empty())
                            return value;
                        break;
                    }
            }
            return "";
        };
        std::string text;
        for (const TFormatPiece& piece : FormatPieces(FParams.CadastreNoFields))
            text += piece.Field ? answer(piece.Text) : piece.Text;
        return text;
    } catch (const std::exception&) {
        return "";
    }
}

std::string TExplication::Label(const TM2ID& objectID, bool schemeRun) {
    const std::string cadastre = CadastreText(objectID);
    // Gives "№ 12" when there is cadastre text, else "Граница" in a scheme run or "Объект" without
    // a scheme; the object's layer name follows in brackets.
    const std::string name =
        !cadastre.empty() ? "№ " + cadastre : schemeRun ? "Граница" : "Объект";
    return name + " [" + FLayers.Name(FHost.Objects.GetObjectLayerID(objectID)) + "]";
}

void TExplication::SingleRow(TMarked& marked) {
    const TClock::time_point start = TClock::now();
    std::string error;
    try {
        marked.Square = ObjectSquare(marked.ID);
    } catch (const std::exception& e) {
        error = ExceptionText(e);
        marked.Square = 0;
        marked.Success = false;
    }
    const double elapsed = DaysSince(start);
    // The object count is 1 and the error count 1 or 0; a failed area shows as 0 next to its
    // message.
    FReport.AddReportRow({Label(marked.ID, false), RoundText(marked.Square, FParams.SquarePrecision),
                          "1", error.empty() ? "0" : "1", error, "", ElapsedText(elapsed),
                          marked.ID.Get()});
}

void TExplication::SchemeRun(TMarked& marked, const TExplScheme& scheme) {
    TClock::time_point start = TClock::now();
    std::string error;
    try {
        // The outline is kept in the TMarked so that every scheme item is intersected with the
        // same contour. On any failure it is reset, which skips every scheme layer below and
        // leaves the total at 0.
        marked.Outline = BuildObjectContour(marked.ID, std::nullopt, 0);
        if (!marked.Outline) throw Exception(kNoGeometryStyles);
        marked.Bounds = FHost.Objects.GetObjectBounds(marked.ID);
        marked.Square = FHost.Geometry.CalcContourSquare(*marked.Outline);
    } catch (const std::exception& e) {
        error = ExceptionText(e);
        marked.Outline.reset();
        marked.Square = 0;
    }
    const double elapsed = DaysSince(start);
    const std::string id = marked.ID.Get();
    if (FParams.IncludeBorderSquare)
        FReport.AddReportRow({Label(marked.ID, true),
                              RoundText(marked.Square, FParams.SquarePrecision), "1",
                              error.empty() ? "0" : "1", error, "", ElapsedText(elapsed), id});
    TExplStat total{.RowName = kTotalRow};
    if (marked.Outline) {
        const int count = int(scheme.Layers.size());
        for (int j = 0; j < count; ++j) {
            const TSchemeLayer& layer = scheme.Layers[std::size_t(j)];
            Report(kLevelSchemeLayer, layer.Caption, count, j);
            const TExplStat stat = SchemeLayer(marked, layer);
            // A layer with no area gets a row only with IncludeZeroSquare, but is merged into the
            // total either way.
            if (stat.Square > 0 || FParams.IncludeZeroSquare)
                FReport.AddReportRow(StatRow(stat, FParams, id));
            MergeStat(total, stat);
        }
    }
    if (FParams.IncludeTotalSquare) {
        FReport.AddReportRow(ValueRow(kSeparatorRow, "", id));
        // The total row shows no error text, but keeps the error ids gathered from all layers.
        total.ErrorText.clear();
        FReport.AddReportRow(StatRow(total, FParams, id));
        if (FParams.IncludeErrorSquare)
            for (TReportRow& row : ErrorRows(marked.Square, total.Square, FParams, id)) {
                // Any error row marks the object as having a problem, so Explicate returns it and
                // leaves it selected.
                marked.Success = false;
                FReport.AddReportRow(std::move(row));
            }
    }
    if (FParams.IncludeObjectSeparator) FReport.AddReportRow(ValueRow("", "", id));
}

TExplStat TExplication::SchemeLayer(const TMarked& marked, const TSchemeLayer& layer) {
    const TClock::time_point start = TClock::now();
    TExplStat stat{.RowName = kSchemeLayerIndent + layer.Caption};
    const int count = int(layer.Items.size());
    for (int k = 0; k < count; ++k) {
        const TSchemeItem item = ParseSchemeItem(layer.Items[std::size_t(k)]);
        // The row name is "layer.style"; for a whole layer it ends in a bare dot.
        const std::string name = item.LayerName + "." + item.StyleName;
        Report(kLevelItem, name, count, k);
        TExplStat itemStat{.RowName = name};
        SchemeItem(marked, item, itemStat);
        MergeStat(stat, itemStat);
    }
    // Elapsed is measured over the whole layer, item work included, and replaces the merged item
    // times.
    stat.Elapsed = DaysSince(start);
    return stat;
}

void TExplication::SchemeItem(const TMarked& marked, const TSchemeItem& item, TExplStat& stat) {
    // The search rectangle is widened by the radius so that candidates whose buffer zone reaches
    // the object are found; bounds (0,0,10,10) with radius 2 give (-2,-2,12,12).
    TM2Rect rect = marked.Bounds;
    if (item.Radius != 0)
        rect = {rect.X1 - item.Radius, rect.Y1 - item.Radius, rect.X2 + item.Radius,
                rect.Y2 + item.Radius};
    const std::vector<TM2ID> candidates =
        FHost.Objects.FindIntersectedObjects(item.LayerID, rect, false).ToVector();
    // Whether to filter by style is decided by the style name being empty, not by the style id.
    const std::optional<TM2ID> filter =
        item.StyleName.empty() ? std::nullopt : std::optional<TM2ID>(item.StyleID);
    const int count = int(candidates.size());
    stat.CandidateCount = count;
    for (int c = 0; c < count; ++c) {
        const TM2ID& candidate = candidates[std::size_t(c)];
        Report(kLevelCandidate, "", count, c);
        try {
            const std::optional<TM2Contour> outline =
                BuildObjectContour(candidate, filter, item.Radius);
            // A candidate with no qualifying shapes is skipped; it counts only in CandidateCount.
            if (!outline) continue;
            FHost.Geometry.ContourOperation(*outline, *marked.Outline, kcoAnd);
            const double area = FHost.Geometry.CalcContourSquare(*outline);
            // Pieces that only touch the marked object, or lie outside it, have area 0 and are
            // counted neither in objects nor in area.
            if (area > 0) {
                ++stat.ObjectCount;
                stat.Square += area;
            }
        } catch (const std::exception& e) {
            // A failure on one candidate adds to the error count, appends its id after ';' and
            // keeps the latest message; the loop goes on with the next candidate.
            ++stat.ErrorCount;
            stat.ErrorIDs += (stat.ErrorIDs.empty() ? "" : ";") + candidate.Get();
            stat.ErrorText = ExceptionText(e);
        }
    }
}

std::vector<TReportRow> ErrorRows(double objectSquare, double totalSquare,
                                  const TExplParams& params, const std::string& objectID) {
    const double difference = totalSquare - objectSquare;
    const double noise = kAreaNoise * std::max({1.0, objectSquare, totalSquare});
    // The difference is total minus object, so a shortfall is negative. With object 100, total
    // 99.7 and a tolerance of 0.5, |-0.3| - 0.5 is not above the noise of 1e-7, so no rows result.
    // With a tolerance of 0.1 the rows show -0.3 and 0.003 at their precisions.
    if (std::fabs(difference) - PatternTolerance(params.AbsErrorPrecision) <= noise) return {};
    const std::string relative =
        objectSquare > 0 ? RoundText(std::fabs(difference) / objectSquare, params.RelErrorPrecision)
                         : "";
    return {ValueRow("Абсолютная ошибка", RoundText(difference, params.AbsErrorPrecision), objectID),
            ValueRow("Относительная ошибка", relative, objectID)};
}

std::vector<TM2ID> ExplicateSelection(TExplication& explication, const TExplScheme& scheme,
                                      const TM2MapView& view) {
    return explication.Explicate(scheme, view.GetSelectedObjectList().ToVector(), &view);
}

TReportProgress ProgressReporter(TProgress& progress) {
    return [&progress](int level, const std::string&, int count, int index) {
        if (level == kLevelMarked) {
            // The stage starts at the first marked object, when count is known; SetDone(index)
            // counts the objects finished before this one.
            if (index == 0) progress.Start("Помеченные объекты", count);
            progress.SetDone(index);
        }
        // The stop check runs at every level, so a request is acted on within the current loop of
        // shapes or candidates.
        if (progress.StopRequested()) throw EExplStopped();
        if ((level < kLevelMarked || level > kLevelCandidate) && level != kLevelShapes)
            throw Exception(std::to_string(level) + " - неизвестный индекс уровня экспликации");
    };
}
