#pragma once
// The DXF import run: from a scanned model whose links say where each DXF
// layer, style and attribute goes, it creates what is missing (a map, layers,
// semantic tables, styles) and imports every top-level entity of each file as
// one host object with its shapes and its attribute row. Everything goes
// through the host interfaces, as an add-on writes.
//
// Objects are stored in batches of at most kDxfBatchSize, each batch one
// update bracket, that is one store transaction: every object is added and
// given its row inside the bracket, so a crash loses at most the batch in
// flight and never leaves an object without its row. A stop, a failed object
// or a failure that ends the run keeps every batch stored before it.
//
// TDxfImportSession is what the wizard and the command drive: scan, apply
// or save a scheme, mark, run.

#include "Addons/DxfBridge/DxfBatch.h"
#include "Addons/DxfBridge/DxfSchemes.h"
#include "Sdk/TerrimInterfaces.h"
#include "TmLib/Progress.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// More than kDxfBatchSize pending objects are stored.
inline constexpr int kDxfBatchSize = 200;

inline constexpr const char* kDxfUnknownProfile = "Не найден профиль: \"%s\"";
inline constexpr const char* kDxfNewFieldInTable =
    "Нельзя в существующую таблицу добавлять новое поле";
inline constexpr const char* kDxfImportDone = "Импорт завершен";
inline constexpr const char* kDxfStoppedText = "Прервано пользователем";
inline constexpr const char* kDxfBadSizesScale =
    "Масштаб, для которого задаются размеры текстов и ширины линий, должен быть больше 0";

// Text sizes are divided by the sizes scale N: it must be a number above 0.
inline bool IsValidSizesScale(double n) {
    return n > 0 && n < std::numeric_limits<double>::infinity();
}

// "Не найден профиль: ..." naming the scheme.
std::string DxfUnknownProfile(const std::string& name);

// The host as the import sees it.
struct TDxfImportHost {
    // The add-on API and the automation database of the manager's host.
    static TDxfImportHost FromManager(IM2AddOnManager& manager);

    TM2GISDatabase Db;
    TM2MapProject Project;
    TM2MapObjects Objects;
    TComPtr<ITerrimDb> Automation;
};

// The character replacement of generated names: blanks and the characters
// that SQL or templates give a meaning become "_"; letters of any alphabet,
// digits, "$", "-", "\", "_", "|" and control characters stay.
std::string DxfReplaceChars(const std::string& name);
// A new field's name: the attribute's name trimmed, "F_" before a key field's
// name ("ID", "SIMID"), otherwise replaced.
std::string DxfFieldName(const std::string& attrName);
// "DXFTABLE_" and the replaced layer name.
std::string DxfTableBaseName(const std::string& layerName);

// DxfBridge's own layer table, apart from the other add-ons' classes of
// that name where one program links several engines.
namespace DxfBridge {

// The fields of one semantic table, without "ID" and "SIMID".
class TLayerTable {
public:
    struct TField {
        std::string Name;
        std::string Caption;
        int32_t DataType = 0;
    };
    TLayerTable(ITerrimDb& db, const std::string& tableID);
    const std::vector<TField>& Fields() const { return FFields; }
    bool HasField(const std::string& name) const;

private:
    std::vector<TField> FFields;
};

} // namespace DxfBridge

// A host object offered as a target in the mapping: the first entry of each
// list stands for a new one ("*").
enum TM2SysObjectKind { sokMap = 0, sokLayer = 1, sokStyle = 2, sokTable = 3 };

struct TM2SysObject {
    TM2SysObjectKind Kind;
    std::string ID;
    std::string Name;
};
using TM2SysObjectList = std::vector<TM2SysObject>;

// The vector maps of the project's territory.
TM2SysObjectList DxfTargetMaps(const TDxfImportHost& host);
// The layers of a map, the styles and the semantic tables (by their names in
// the database) of a layer; only the first entry for "*" or nothing.
TM2SysObjectList DxfTargetLayers(const TDxfImportHost& host, const std::string& mapID);
TM2SysObjectList DxfTargetStyles(const TDxfImportHost& host, const std::string& layerID);
TM2SysObjectList DxfTargetTables(const TDxfImportHost& host, const std::string& layerID);

// What a run made, for the report.
struct TDxfCreated {
    std::string Kind; // "карта", "слой", "стиль", "таблица"
    std::string ID;
    std::string Name;
};

struct TDxfImportResult {
    std::vector<TDxfCreated> Created;
    int64_t Objects = 0; // stored
    int64_t Failed = 0;  // refused by the host
    std::vector<std::string> Errors;
    bool Stopped = false;
    // The failure that ended the run; empty when it ran to its end.
    std::string Error;
};

class TDxfImportSession {
public:
    explicit TDxfImportSession(TDxfImportHost host);

    // The schemes kept in the database, loaded now.
    const TDxfSchemeList& Schemes() const { return FSchemes; }

    // The problems of the batch (see CheckDxfBatch); when there is none, the
    // batch's files are scanned into one model with default links. A read
    // error clears the model and raises; a stop gives false.
    std::vector<std::string> Scan(TDxfBatch batch, bool oemToAnsi, TProgress& progress);
    TDxfFile& File() { return FFile; }
    const TDxfBatch& Batch() const { return FBatch; }

    // Applies the named scheme (its chain and sizes scale too); raises for
    // an unknown name or a damaged scheme.
    void ApplyScheme(const std::string& name);
    // Saves the current mapping under the name (replacing a scheme of that
    // name) and stores the list in the database.
    void SaveScheme(const std::string& name);
    bool HasScheme(const std::string& name) const { return FSchemes.Find(name) != nullptr; }

    // The run's placement and text sizes.
    TDxfSchemeSettings Settings;
    double Tolerance = kDxfCurveTolerance;

    // Mappings the run would refuse: an existing table with a new field.
    std::vector<std::string> CheckMapping() const;

    // Creates what is missing and imports every file not marked to be
    // ignored. `progress` gets "Файл: ..." and the objects of each file, and
    // is polled for a stop between objects.
    TDxfImportResult Run(TProgress& progress);

    // Called after each stored object, between objects.
    std::function<void()> OnObject;

private:
    friend class TDxfImportRun;
    void ReadFile(size_t index, TProgress& progress);

    TDxfImportHost FHost;
    TDxfSchemeList FSchemes;
    TDxfBatch FBatch;
    bool FOemToAnsi = false;
    TDxfFile FFile;
    // The file whose header and blocks the model holds, and the entities each
    // file counted when it was scanned.
    std::optional<size_t> FCurrent;
    std::vector<int64_t> FEntityCounts;
};
