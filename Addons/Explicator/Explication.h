#pragma once
// The explication run: for each marked object (a parcel), the area of every
// scheme layer (land category) inside it, the total, and the difference
// between the total and the parcel's own area as error rows; without a
// scheme, one row per object with its area. All geometry (union,
// intersection, buffer zone, area) is the host's geometry library's; areas
// are in square map units.
//
// Rows go into a TExplReport as they are computed. A candidate object that
// cannot be processed is counted and listed, and the run goes on; a marked
// object without geometry-defining shapes gets a row saying so.
//
// Progress is reported before each unit of work at five levels: 0 marked
// objects, 1 scheme layers, 2 scheme items, 3 candidates of an item, 5 the
// shapes of one object. The reporter stops the run by raising; a stop seen
// while an object's shapes are gathered is first that object's error, and
// the next report ends the run.

#include "AddonLib/M2Addon.h"
#include "Addons/Explicator/ExplParams.h"
#include "Addons/Explicator/ExplReport.h"
#include "Addons/Explicator/ExplScheme.h"
#include "Addons/Explicator/ExplStat.h"
#include "Addons/Explicator/LayerCache.h"
#include "Addons/Explicator/StyleCache.h"

#include <chrono>
#include <functional>
#include <optional>

class TProgress;

// level, text, count, 0-based index.
using TReportProgress = std::function<void(int, const std::string&, int, int)>;

class EExplStopped : public Exception {
public:
    EExplStopped() : Exception("Расчет прерван") {}
};

struct TExplHost {
    TM2GISDatabase Db;
    TM2MapObjects Objects;
    TM2GeometryLib Geometry;
};

class TExplication {
public:
    // Elapsed times are measured on a clock that never goes back, so a run
    // across midnight or a clock change still shows its true durations.
    using TClock = std::chrono::steady_clock;

    // The parameters and the report are the caller's, and outlive the run.
    TExplication(TExplHost host, const TExplParams& params, TExplReport& report);

    // Empty outside a run.
    TReportProgress ReportProgress;

    // Explicates the marked objects in order and returns those whose
    // explication found a problem (an error row, an object without
    // geometry). With `view` and more than one object, each object without a
    // problem is unselected there as soon as it is done.
    std::vector<TM2ID> Explicate(const TExplScheme& scheme, const std::vector<TM2ID>& marked,
                                 const TM2MapView* view = nullptr);

    // The object's shapes of geometry-defining styles (of `styleFilter` only,
    // when given), each buffered by `radius` when it is not 0, united; none
    // when no shape qualifies. The host's shapes are not changed.
    std::optional<TM2Contour> BuildObjectContour(const TM2ID& objectID,
                                                 const std::optional<TM2ID>& styleFilter,
                                                 double radius);
    // Raises "Не найдены стили, определяющие геометрию объекта" without an outline.
    double ObjectSquare(const TM2ID& objectID);
    // The label text from the object's semantic data; empty when it is off,
    // not found or unreadable.
    std::string CadastreText(const TM2ID& objectID);

private:
    struct TMarked;

    void Report(int level, const std::string& text, int count, int index) const;
    std::string Label(const TM2ID& objectID, bool schemeRun);
    void SingleRow(TMarked& marked);
    void SchemeRun(TMarked& marked, const TExplScheme& scheme);
    TExplStat SchemeLayer(const TMarked& marked, const TSchemeLayer& layer);
    void SchemeItem(const TMarked& marked, const TSchemeItem& item, TExplStat& stat);

    TExplHost FHost;
    const TExplParams& FParams;
    TExplReport& FReport;
    TLayerCache FLayers;
    TStyleCache FStyles;
};

// The error rows of a marked object of area `objectSquare` whose scheme
// layers add up to `totalSquare`: none while the difference stays within the
// tolerance of AbsErrorPrecision, else "Абсолютная ошибка" (signed) and
// "Относительная ошибка" (a fraction of the object's area; empty for an
// object of area 0, which has none).
std::vector<TReportRow> ErrorRows(double objectSquare, double totalSquare,
                                  const TExplParams& params, const std::string& objectID);

// Reads the view's selection as the marked objects and explicates them; only
// the objects with a problem stay selected.
std::vector<TM2ID> ExplicateSelection(TExplication& explication, const TExplScheme& scheme,
                                      const TM2MapView& view);

// A reporter over a progress object: level 0 is its stage (the marked
// objects), and a stop requested there ends the run at its next report.
TReportProgress ProgressReporter(TProgress& progress);

// The error messages of the run.
inline constexpr const char* kNoGeometryStyles = "Не найдены стили, определяющие геометрию объекта";
inline constexpr const char* kNoMarkedObjects = "Нет выбранных объектов";
