/*
 * Implements TDxfFile, which owns the four fixed sections plus any other section a file names, and
 * runs both passes over a DXF reader. Read is the scan: it finds each SECTION group, lets the
 * named section read itself, records where a cut-short file ends, and fills Extents, Limits and
 * ExtentsSet from the header. Import runs a TImportPass over the entities with the header's code
 * page and UCS origin, and repeats the truncation message the scan stored. While Read runs, FScan
 * points at its pass so that the entities section can call back through ScanEntities and
 * ScanStopped. LayerRefFor caches the last layer it resolved.
 */
#include "Addons/DxfBridge/ACAD13.h"

#include "Addons/DxfBridge/DxfPasses.h"

#include <cmath>
#include <optional>

namespace {

constexpr const char* kDxfEmptyFile = "Файл пуст: это не файл DXF";
constexpr const char* kDxfNoSection = "В файле нет ни одной секции: это не файл DXF";

// Where the file ends short: in the entity it cut, else in a section
// without its ENDSEC, else before EOF.
std::string TruncationText(const TDxfReader& reader, const std::optional<std::string>& section,
                           const std::string& cutEntity, int64_t cutLine) {
    if (!cutEntity.empty())
        return "Файл обрывается внутри примитива " + cutEntity + ": он пропущен" +
               DxfLineSuffix(cutLine);
    if (section)
        return "Файл обрывается в секции" + (section->empty() ? "" : " " + *section) +
               ": нет ENDSEC" + DxfLineSuffix(reader.LastLine());
    return "Файл обрывается: нет группы EOF" + DxfLineSuffix(reader.LastLine());
}

} // namespace

// Each fixed section is owned by FSections and also reached through a typed pointer. Section()
// returns these same objects when a file names them, and Clear only empties them, so the pointers
// stay valid.
TDxfFile::TDxfFile() {
    auto header = std::make_unique<TDxfHeaderSection>();
    auto tables = std::make_unique<TDxfTablesSection>();
    auto blocks = std::make_unique<TDxfBlocksSection>();
    auto entities = std::make_unique<TDxfEntitiesSection>();
    FHeader = header.get();
    FTables = tables.get();
    FBlocks = blocks.get();
    FEntities = entities.get();
    FSections.emplace("HEADER", std::move(header));
    FSections.emplace("TABLES", std::move(tables));
    FSections.emplace("BLOCKS", std::move(blocks));
    FSections.emplace("ENTITIES", std::move(entities));
}

TDxfFile::~TDxfFile() {
    // Layer refs point into the tables and the ref lists: they go first.
    FEntities->Clear();
}

bool TDxfFile::IsFixedSection(const std::string& name) {
    return name == "HEADER" || name == "TABLES" || name == "BLOCKS" || name == "ENTITIES";
}

void TDxfFile::Clear() {
    // The entities go before the ref lists, for the same reason as in the destructor.
    FEntities->Clear();
    for (TDxfTableItemRefList& refs : FRefs)
        refs.Clear();
    // Sections other than the four fixed ones are erased; the fixed ones are emptied in place.
    for (auto it = FSections.begin(); it != FSections.end();)
        if (IsFixedSection(it->first)) {
            it->second->Clear();
            ++it;
        } else {
            it = FSections.erase(it);
        }
    FScanWarnings.clear();
    FTruncation.clear();
    FEntityCounts.clear();
    FLastLayerName.clear();
    // The layer cache is dropped together with the layer refs it points into.
    FLastLayerRef = nullptr;
    Extents = Limits = TDRect();
    ExtentsSet = false;
    EntityBounds.reset();
}

void TDxfFile::ClearBlocks() {
    FBlocks->Clear();
}

TDxfSection& TDxfFile::Section(const std::string& name) {
    // An unknown name gets a plain TDxfSection on first use; a name that appears twice returns the
    // same object.
    auto& slot = FSections[name];
    if (!slot) slot = std::make_unique<TDxfSection>();
    return *slot;
}

bool TDxfFile::Read(TDxfReader& reader, TProgress* progress) {
    TScanPass scan(*this, reader, progress);
    // FScan points at a local pass, so it is reset on the normal exit and on the exceptional one
    // alike.
    FScan = &scan;
    FEntities->Found = false;
    FTruncation.clear();
    scan.Progress.Start("Чтение чертежа", reader.Size());
    // The default until the header names another; a drawing without a header
    // keeps it.
    reader.SetDrawingCodePage("", "");
    try {
        reader.Next();
        if (reader.Ended()) throw EDxfError(kDxfEmptyFile, 0);
        ReadSections(reader, scan);
    } catch (...) {
        FScan = nullptr;
        throw;
    }
    FScan = nullptr;
    SetRectangles();
    scan.Progress.Finish();
    // False only when the user stopped the scan; a cut-short file still returns true and carries a
    // warning.
    return !scan.Stopped;
}

void TDxfFile::ReadSections(TDxfReader& reader, TScanPass& scan) {
    bool any = false;
    std::optional<std::string> cut; // the section the file ends in
    // Groups outside a SECTION are skipped one at a time.
    while (!reader.AtEof() && !scan.StopNow()) {
        if (!reader.IsGroup(0, "SECTION")) {
            reader.Next();
            continue;
        }
        any = true;
        reader.Next();
        // A SECTION whose name group never comes records an unnamed cut and ends the loop.
        if (!reader.SkipToCode(2)) {
            cut = "";
            break;
        }
        const std::string name(reader.Value());
        TDxfSection& section = Section(name);
        reader.Next();
        // A false Read marks this section as the one the file ends in.
        if (!section.Read(reader, *this)) cut = name;
        // The insert stack takes the header's $UCSORG before any later section is read.
        if (&section == FHeader) reader.InsertStack().UcsOrigin = UcsOrigin();
        scan.Progress.SetDone(reader.Position());
    }
    // A stopped scan reports neither a missing section nor a truncation.
    if (scan.Stopped) return;
    if (!any) throw EDxfError(kDxfNoSection, 0);
    // Leaving the loop at an EOF group with no section cut means nothing is missing. A file that
    // ends just after an ENDSEC, with no EOF group, still gets the "no EOF" message.
    if (!cut && !reader.Ended()) return;
    FTruncation = TruncationText(reader, cut, scan.CutEntity, scan.CutLine);
    scan.Warn(FTruncation);
}

TDPoint TDxfFile::HeaderPoint(const std::string& name) const {
    const TDxfGroupList* v = HeaderVariable(name);
    return v ? v->GetPoint(0, 0, false) : TDPoint(0, 0);
}

TDPoint TDxfFile::UcsOrigin() const {
    return HeaderPoint("$UCSORG");
}

void TDxfFile::ApplyEncoding(TDxfReader& reader) const {
    const auto value = [&](const char* name, int32_t code) {
        const TDxfGroupList* v = HeaderVariable(name);
        return v ? v->GetString(code, "") : std::string();
    };
    reader.SetDrawingCodePage(value("$ACADVER", 1), value("$DWGCODEPAGE", 3));
}

void TDxfFile::SetRectangles() {
    const auto rect = [&](const char* from, const char* to) {
        const TDPoint a = HeaderPoint(from), b = HeaderPoint(to);
        return DRect(a.x, a.y, b.x, b.y);
    };
    Extents = rect("$EXTMIN", "$EXTMAX");
    Limits = rect("$LIMMIN", "$LIMMAX");
    // Drawing programs write +-1e20 for extents never computed.
    constexpr double kUnsetExtent = 1e19;
    // A coordinate counts as set only when it is finite and below 1e19 in magnitude, so both 1e20
    // and -1e20 fail; Extents still holds those values as written.
    const auto set = [&](double v) { return std::isfinite(v) && std::abs(v) < kUnsetExtent; };
    ExtentsSet = HeaderVariable("$EXTMIN") && HeaderVariable("$EXTMAX") && set(Extents.x1) &&
                 set(Extents.y1) && set(Extents.x2) && set(Extents.y2);
}

int64_t TDxfFile::ScanEntities() {
    // This works only during Read, while FScan is set. Handled is reset so that the count covers
    // this call alone.
    FScan->Handled = 0;
    FScan->Run(0, "ENDSEC");
    return FScan->Handled;
}

bool TDxfFile::ScanStopped() const {
    return FScan && FScan->Stopped;
}

bool TDxfFile::Import(TDxfReader& reader, int32_t endCode, TDxfImportClient& client,
                      std::string_view endValue, TProgress* progress, double tolerance) {
    TImportPass pass(*this, reader, client, progress);
    pass.Tolerance = tolerance;
    pass.Progress.Start("Импорт объектов", reader.Size());
    // Whatever reader the scan used, both passes read the same names.
    ApplyEncoding(reader);
    reader.InsertStack().UcsOrigin = UcsOrigin();
    // When the last Read found no ENTITIES section, nothing is imported, but the truncation
    // warning can still be given.
    if (FEntities->Found) pass.Run(endCode, endValue);
    // The scan found the end missing: so is what the import would have read there.
    if (!pass.Stopped && !FTruncation.empty()) pass.Warn(FTruncation);
    pass.Progress.Finish();
    return !pass.Stopped;
}

const TDxfBlock* TDxfFile::FindBlock(const std::string& name) const {
    const auto it = FBlocks->Blocks.find(DxfKey(name));
    return it == FBlocks->Blocks.end() ? nullptr : it->second.get();
}

const TDxfGroupList* TDxfFile::HeaderVariable(const std::string& name) const {
    const auto it = FHeader->Items.find(DxfKey(name));
    return it == FHeader->Items.end() ? nullptr : it->second.get();
}

TDxfLayerRef& TDxfFile::LayerRefFor(const TDxfGroupList& groups) {
    const int at = groups.IndexOf(8);
    // Entities without group 8 fall on the layer named kDxfNoName.
    const std::string_view name = at < 0 ? std::string_view(kDxfNoName) : groups.Item(at).Value;
    // Entities come in runs on one layer: spare the case-folded lookup.
    if (FLastLayerRef && name == FLastLayerName) return *FLastLayerRef;
    const std::string text(name);
    TDxfLayerRef* ref = FEntities->LayerRefs.FindLayerRef(text);
    if (!ref)
        ref = &FEntities->LayerRefs.Add(
            text, std::make_unique<TDxfLayerRef>(*this, Table("LAYER").FindEntry(text), text));
    // The cache compares exact text, so a name differing only in case goes through FindLayerRef
    // again.
    FLastLayerName = text;
    FLastLayerRef = ref;
    return *ref;
}
