#pragma once
// The import of a MIF/MID pair into the map database, in the order the tuning
// wizard walks it: the scan (styles, count, extent), the targets (each style
// into a host map, layer and style, existing or to be created), the semantic
// mapping (each MID column into a field of a table of the target layer), and
// the run, which creates what was asked to be new and writes every object
// with its row through the host interfaces, as an add-on writes.
//
// The wizard only gathers the choices these functions take, and the terrim
// command takes the wizard's defaults; neither the scan nor the run holds more
// than one object and one batch of rows.
//
// Objects are created inside update brackets of at most kMifBatchSize objects
// of one target, and the rows of the batch are written before its bracket
// closes, so that objects and rows are stored together; a batch is always
// closed before an error or a stop is reported, so every object in the
// database has its row. A row that does not fit (short, long, missing,
// a value its type cannot read) never stops the run: the object is imported
// with what could be read and the problem is listed.
//
// The parts the run is made of have units of their own, which this header
// brings to its users: MifHost (the host's interfaces and a layer's tables),
// MifTargets (the wizard's choices), MifNewTargets (the maps, layers, tables
// and styles a run makes), MifPainters (painters from MIF pens, brushes and
// fonts), MifGeometry (the objects as contours) and MifValues (MID values as
// cells, used by the run alone).

#include "Addons/MifBridge/MIFMID.h"
#include "Addons/MifBridge/MifGeometry.h"
#include "Addons/MifBridge/MifHost.h"
#include "Addons/MifBridge/MifNewTargets.h"
#include "Addons/MifBridge/MifPainters.h"
#include "Addons/MifBridge/MifTargets.h"
#include "TmLib/AffineMatrix.h"
#include "TmLib/Progress.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kMifBatchSize = 200;
inline constexpr int kMifCacheDropCount = 2000;
// Problems beyond this many are counted, not kept.
inline constexpr std::size_t kMifProblemsKept = 1000;

// The "new" items of the wizard's choice lists and of the reports.
inline constexpr const char* kNewMapItem = "[Новая карта]";
inline constexpr const char* kNewLayerItem = "[Новый слой]";
inline constexpr const char* kNewStyleItem = "[Новый стиль]";
inline constexpr const char* kNewTableItem = "[Новая таблица]";
inline constexpr const char* kIgnoreColumnItem = "[Игнорировать]";
inline constexpr const char* kNewFieldItem = "[Новое поле]";

// The stages of the progress the scan and the run report; a window shows
// the run's last stage with a bar and the ones before it as a wait.
inline constexpr const char* kMifScanCaption = "Сканирование MIF файла";
inline constexpr const char* kMifImportCaption = "Импорт MIF файла";

inline constexpr const char* kMifScanStopped = "Процесс был остановлен";
inline constexpr const char* kMifImportStopped = "Процесс был прерван пользователем";
inline constexpr const char* kMifFileChanged = "MIF файл был изменен";
inline constexpr const char* kTerritoryWarningTitle = "Предупреждение";
inline constexpr const char* kTerritoryQuestion =
    "Объекты из файла не умещаются в территорию проекта\r\nИзменить размеры текущей территории?";
inline constexpr const char* kImportDone = "Импорт завершен";

// ------------------------------------------------------------------ scan

struct TMifImportSource {
    std::filesystem::path MifPath;
    bool ImportSemantic = true;
    bool OemToWin = false;

    // Beside the MIF file with the extension ".mid"; empty without semantic import.
    std::filesystem::path MidPath() const;
    // "Не найден файл \"%s\"" for the first of the files that is missing.
    void CheckFiles() const;
};

// A column named "ID" (any case) would take the host's key field: "_ID".
std::string MifColumnName(const std::string& name);

struct TMifScanResult {
    TMIFInfo Header;
    TMIFPropsList Styles;
    std::int64_t ObjectCount = 0;
    bool HasExtent = false;
    TDRect Extent;
};

// The first pass. Errors come back as "%s (MIF %d стр., MID %d стр.)"; a stop
// raises kMifScanStopped.
TMifScanResult ScanMifFile(const TMifImportSource& source, TProgress& progress);

// ------------------------------------------------------------------ targets

// Every style into a new style of a new layer of a new map.
std::vector<TMifStyleChoice> DefaultStyleChoices(const TMifScanResult& scan);

// ------------------------------------------------------------------ run

struct TMifImportOptions {
    int ApproxCount = kDefaultApproxCount;
    TAffineMatrix Matrix; // identity unless set
    TMifImportOptions() { Matrix.Identity(); }
};

enum class TTerritoryAnswer { taYes, taNo, taCancel };
// Asked when the transformed extent leaves the project's territory.
using TTerritoryQuestion = std::function<TTerritoryAnswer()>;

struct TMifImportResult {
    std::vector<std::string> Created; // "map 3 \"name\"", ... in the order made
    std::int64_t ObjectsRead = 0;
    std::int64_t Imported = 0;         // host objects stored (of committed batches)
    std::int64_t Skipped = 0;          // objects whose style has no target
    std::vector<std::string> Problems; // the first kMifProblemsKept, in object order
    std::int64_t ProblemCount = 0;
    bool Cancelled = false; // the territory question was answered Cancel
    bool TerritoryGrown = false;
    TDRect Territory; // as grown
    bool Stopped = false;
    std::string Error; // empty when the run got to the end
};

// The run. An error from the files or the host ends it after the pending
// batch is written; it comes back in Error, as does a stop (Stopped). The
// layer views hidden for the run are shown again in every case.
TMifImportResult RunMifImport(const TMifImportSource& source, const TMifScanResult& scan,
                              TMifTargets& targets, const TMifImportOptions& options,
                              const TMifHost& host, TProgress& progress,
                              const TTerritoryQuestion& question);

// ------------------------------------------------------------------ pieces

// The territory grown to hold `extent`, on whole units outward.
TDRect EnlargedTerritory(const TDRect& territory, const TDRect& extent);
