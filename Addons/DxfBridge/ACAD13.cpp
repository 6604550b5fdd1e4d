#include "Addons/DxfBridge/ACAD13.h"

#include "Addons/DxfBridge/DxfPasses.h"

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
    FEntities->Clear();
    for (TDxfTableItemRefList& refs : FRefs)
        refs.Clear();
    for (auto it = FSections.begin(); it != FSections.end();)
        if (IsFixedSection(it->first)) {
            it->second->Clear();
            ++it;
        } else {
            it = FSections.erase(it);
        }
    FScanWarnings.clear();
    FEntityCounts.clear();
    FLastLayerName.clear();
    FLastLayerRef = nullptr;
    Extents = Limits = TDRect();
}

void TDxfFile::ClearBlocks() {
    FBlocks->Clear();
}

TDxfSection& TDxfFile::Section(const std::string& name) {
    auto& slot = FSections[name];
    if (!slot) slot = std::make_unique<TDxfSection>();
    return *slot;
}

bool TDxfFile::Read(TDxfReader& reader, TProgress* progress) {
    TScanPass scan(*this, reader, progress);
    FScan = &scan;
    scan.Progress.Start("Чтение чертежа", reader.Size());
    // The default until the header names another; a drawing without a header
    // keeps it.
    reader.SetDrawingCodePage("", "");
    try {
        reader.Next();
        while (!reader.AtEof() && !scan.StopNow()) {
            if (!reader.IsGroup(0, "SECTION")) {
                reader.Next();
                continue;
            }
            reader.Next();
            if (!reader.SkipToCode(2)) break;
            TDxfSection& section = Section(std::string(reader.Value()));
            reader.Next();
            section.Read(reader, *this);
            if (&section == FHeader) reader.InsertStack().UcsOrigin = UcsOrigin();
            scan.Progress.SetDone(reader.Position());
        }
    } catch (...) {
        FScan = nullptr;
        throw;
    }
    FScan = nullptr;
    SetRectangles();
    scan.Progress.Finish();
    return !scan.Stopped;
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
}

int64_t TDxfFile::ScanEntities() {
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
    pass.Run(endCode, endValue);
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
    const std::string_view name = at < 0 ? std::string_view(kDxfNoName) : groups.Item(at).Value;
    // Entities come in runs on one layer: spare the case-folded lookup.
    if (FLastLayerRef && name == FLastLayerName) return *FLastLayerRef;
    const std::string text(name);
    TDxfLayerRef* ref = FEntities->LayerRefs.FindLayerRef(text);
    if (!ref)
        ref = &FEntities->LayerRefs.Add(
            text, std::make_unique<TDxfLayerRef>(*this, Table("LAYER").FindEntry(text), text));
    FLastLayerName = text;
    FLastLayerRef = ref;
    return *ref;
}
