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

#include "AddonLib/M2Addon.h"
#include "Addons/MifBridge/MIFMID.h"
#include "Sdk/TerrimInterfaces.h"
#include "TmLib/AffineMatrix.h"
#include "TmLib/Progress.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kMifBatchSize = 200;
inline constexpr int kMifCacheDropCount = 2000;
inline constexpr int kDefaultApproxCount = 100;
// Beyond it a turn of 2π/N no longer advances the angle reliably.
inline constexpr int kMaxApproxCount = 10000;
inline constexpr int kTextColumnWidth = 127;
// Problems beyond this many are counted, not kept.
inline constexpr std::size_t kMifProblemsKept = 1000;

// The "new" items of the wizard's choice lists and of the reports.
inline constexpr const char* kNewMapItem = "[Новая карта]";
inline constexpr const char* kNewLayerItem = "[Новый слой]";
inline constexpr const char* kNewStyleItem = "[Новый стиль]";
inline constexpr const char* kNewTableItem = "[Новая таблица]";
inline constexpr const char* kIgnoreColumnItem = "[Игнорировать]";
inline constexpr const char* kNewFieldItem = "[Новое поле]";
inline constexpr const char* kNewStyleName = "Новый стиль";

// The stages of the progress the scan and the run report; a window shows
// the run's last stage with a bar and the ones before it as a wait.
inline constexpr const char* kMifScanCaption = "Сканирование MIF файла";
inline constexpr const char* kMifImportCaption = "Импорт MIF файла";

inline constexpr const char* kMifScanStopped = "Процесс был остановлен";
inline constexpr const char* kMifImportStopped = "Процесс был прерван пользователем";
inline constexpr const char* kMifFileChanged = "MIF файл был изменен";
inline constexpr const char* kNewFieldInExistingTable =
    "Нельзя в существующую таблицу добавлять новое поле";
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

// The "Text" pseudo-column of layers that receive text objects.
TMIFColumnInfo TextColumn();

// ------------------------------------------------------------------ host

// What the import talks to: the add-on API and the automation application
// (which may be absent: then the territory is not checked, no view is hidden
// and the cache is not dropped).
struct TMifHost {
    TM2GISDatabase Db;
    TM2MapProject Project;
    TM2MapObjects Objects;
    TComPtr<ITerrimApplication> Application;

    static TMifHost FromManager(const TComPtr<IM2AddOnManager>& manager);
};

// ------------------------------------------------------------------ targets

// One distinct style as the style page leaves it: empty ids are "new".
struct TMifStyleChoice {
    TMIFObjectProps Props;
    bool NoImport = false;
    TM2ID MapID{};
    TM2ID LayerID{};
    TM2ID StyleID{};
};

// Every style into a new style of a new layer of a new map.
std::vector<TMifStyleChoice> DefaultStyleChoices(const TMifScanResult& scan);

struct TLayerTableField {
    std::string Caption;
    std::string FieldName;
    std::int32_t DataType = 0; // the host's code: 10 string, 20, 22, 30, 40, 42, 50
};

// One semantic table of a layer, without its key fields "ID" and "SIMID".
struct TLayerTable {
    TM2ID TableID{};
    std::string TableName;
    std::string UserTableName;
    bool OneToOne = true;
    std::vector<TLayerTableField> Fields;
};

inline constexpr int kIgnoreColumn = -2;
inline constexpr int kNewTable = -1;
inline constexpr int kNewField = -1;

struct TMifSemField {
    int Table = kNewTable; // kIgnoreColumn, kNewTable or an index into the layer's tables
    int Field = kNewField; // kNewField or an index into that table's fields
};

// One target layer: its tables and where each column goes. Fields holds one
// entry per column, and one more for the "Text" pseudo-column when a text
// target uses the layer.
struct TMifLayerSemHolder {
    TM2ID MapID{};
    TM2ID LayerID{};
    std::string NewTableName;
    std::vector<TLayerTable> Tables;
    std::vector<TMifSemField> Fields;
};

struct TPropsHolder {
    TMIFObjectProps Props;
    TMIFGeometryKind Kind = mgkNone;
    TM2ID MapID{};
    TM2ID LayerID{};
    // A new text style is made by the run for each height of its texts: this
    // is then the style of the first.
    TM2ID StyleID{};
    std::size_t Layer = 0; // index into TMifTargets::Layers
};

struct TMifTargets {
    std::vector<TPropsHolder> Targets;
    std::vector<TMifLayerSemHolder> Layers;
};

// The targets of the choices in the style tree's order (points, lines,
// polygons, texts; styles without geometry and those not to import give
// none), and their layers: every new layer of one map is one layer, and an
// existing layer's tables are read from the host.
TMifTargets BuildTargets(const std::vector<TMifStyleChoice>& choices, const TMIFInfo& header,
                         const TMifHost& host);

// The columns a layer's Fields describe: the file's, then "Text" when it has one.
std::vector<TMIFColumnInfo> LayerColumns(const TMIFInfo& header, const TMifLayerSemHolder& layer);

// Whether a field of the host's data type can hold values of the column's type.
bool FieldAcceptsColumn(std::int32_t dataType, TMIFColumnType type);

// The wizard's table choice for a column: kIgnoreColumn, kNewTable or a
// table; an existing table's field of the column's name (any case) whose type
// accepts the column is chosen, otherwise a new field.
void ChooseTable(TMifLayerSemHolder& layer, const std::vector<TMIFColumnInfo>& columns,
                 std::size_t column, int table);
// A field of the chosen table; one whose type does not accept the column is refused.
void ChooseField(TMifLayerSemHolder& layer, const std::vector<TMIFColumnInfo>& columns,
                 std::size_t column, int field);

// Leaving the semantic page: a column mapped into an existing table needs one
// of its fields (kNewFieldInExistingTable).
void CheckSemanticMapping(const TMifTargets& targets, const TMIFInfo& header);

// ------------------------------------------------------------------ run

// The approximation count as typed: a whole number from 1 to kMaxApproxCount,
// anything else refused with the coordinates page's message.
int ParseApproxCount(const std::string& text);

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

// 0xRRGGBB to the host's 0x00BBGGRR.
std::int32_t HostColor(std::int32_t mifColor);
TM2PenStyle HostPenStyle(std::int32_t mifPattern);
TM2BrushStyle HostBrushStyle(std::int32_t mifPattern);
// The painter of a new style; textReference is "{table.field}" or empty. A
// text's font is 10 points at 1:10 000 until SizeTextFont sizes it.
TM2PainterAttrs BuildPainter(const TPropsHolder& target, const std::string& textReference);
// The font drawn `height` map units (metres) tall at every scale: the size in
// points holds at the scale 1 : ForZoomScale, which is kept at 1 or above as
// the host reads one below 1 as its inverse. A height below one point (0.35 mm)
// draws one point tall.
void SizeTextFont(TM2Font& font, double height);
// The host commands of one object of one geometry (not a collection).
std::vector<TM2ContourCommand> ConvertGeometry(TMIFObjectType type, const TMifObjectData& data,
                                               const TAffineMatrix& matrix, int approxCount);
// A name from the file made safe inside a double-quoted SQL name.
std::string CleanSqlName(const std::string& name);
// The territory grown to hold `extent`, on whole units outward.
TDRect EnlargedTerritory(const TDRect& territory, const TDRect& extent);
