#pragma once
// The DXF reader: drawings in the text form of DXF (a group code line, then a
// value line; binary DXF is refused). Two layers:
//
// - Reading: the group reader, group lists that hold one DXF object each, and
//   the file model of sections, header variables, symbol tables and block
//   positions. Block contents are never held: a block is remembered by the file
//   position of its first entity and re-read at every insertion, so memory is
//   bounded by the header, the tables and the per-layer model whatever the size
//   of the drawing.
// - The drawing model: the scan pass builds, per DXF layer that top-level
//   entities use, the styles and attribute definitions the import dialog maps
//   onto host layers; the import pass turns each top-level entity into one
//   TDxfImportObject of contours and attribute values for a TDxfImportClient.
//   Both passes walk blocks the same way, so they meet the same entities in the
//   same order.
//
// Values are UTF-8 once read. Every byte-to-UTF-8 conversion of the file's text
// happens in TDxfReader::ConvertValue and DecodeText (through the reader's
// code page), so the encoding follows the file: the header, which a drawing
// puts before its tables and entities, sets it before the first name or text.
//
// Errors are EDxfError: a code line or a needed number that does not parse,
// with the line number of the offending group; binary DXF. A drawing cut short
// reads up to its end.

#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"
#include "TmLib/AffineMatrix.h"
#include "TmLib/Complex.h"
#include "TmLib/Parsers.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A DXF text that is not what a group needs; Line is the line number of the
// group's code line (0 when unknown).
class EDxfError : public EConvertError {
public:
    EDxfError(const std::string& message, int64_t line);
    int64_t Line;
};

// The name of an unnamed table entry, block or layer.
inline constexpr const char* kDxfNoName = "Без имени";

// A place in the file: the byte offset of a group's code line and its line
// number, so that errors after a seek still name the right line.
struct TDxfPosition {
    int64_t Offset = 0;
    int64_t Line = 1;
    bool operator==(const TDxfPosition&) const = default;
};

struct TDxfGroup {
    int32_t Code = 0;
    int64_t Line = 0;
    std::string_view Value; // into the text of the list that holds the group
};

// A group's value as a number; a value that is not one raises EDxfError
// naming the group's line.
double FloatOf(const TDxfGroup& group);

class TDxfReader;

// The groups of one DXF object in file order. Codes repeat; the n-th
// occurrence of a code is addressed by n, from 0. A list is reused from entity
// to entity: the values share one text whose storage Clear keeps, so reading
// an entity allocates nothing once the list has grown to the largest one.
class TDxfGroupList {
public:
    TDxfGroupList() = default;
    TDxfGroupList(const TDxfGroupList& other) { Assign(&other); }
    TDxfGroupList& operator=(const TDxfGroupList& other);

    int IndexOf(int32_t code, int n = 0) const;
    int CountOf(int32_t code) const;
    int Count() const { return FCount; }
    const TDxfGroup& Item(int index) const { return FItems[size_t(index)]; }

    std::string GetString(int32_t code, std::string_view def, int n = 0) const;
    // A present value that does not parse raises EDxfError.
    int32_t GetInteger(int32_t code, int32_t def, int n = 0) const;
    // A negative colour (layer switched off) counts as its positive colour.
    int32_t GetColor(int32_t code, int32_t def) const;
    double GetFloat(int32_t code, int n, double def) const;
    // (base + 10, base + 20), both 0 when absent; through OcsPoint with ocs.
    TDPoint GetPoint(int32_t base, int n, bool ocs) const;
    // Extrusion (0, 0, -1) mirrors the x axis; any other counts as +Z.
    bool OcsFlipped() const;
    TDPoint OcsPoint(const TDPoint& p) const;
    double OcsAngle(double angle) const;

    void Add(int32_t code, std::string_view value, int64_t line = 0);
    void Clear() {
        FCount = 0;
        FUsed = 0;
        FCodes.fill(0);
    }
    void Assign(const TDxfGroupList* other);
    // Each overlay group replaces the value of the same code here, or is
    // appended. Repeats of the overlay's first code address successive
    // occurrences; every other code its first occurrence.
    void Merge(const TDxfGroupList& overlay);
    // Appends the reader's groups until the current code is one of stopCodes
    // (or the file ends); the reader stays on that group.
    void ReadGroups(TDxfReader& reader, std::initializer_list<int32_t> stopCodes);

private:
    // A copy of the value after the others in the text.
    std::string_view Store(std::string_view value);
    std::string_view StoreGrown(std::string_view value);

    std::vector<TDxfGroup> FItems;
    int FCount = 0;
    std::string FText; // its size is the capacity; the values fill FUsed bytes
    size_t FUsed = 0;
    // The codes present, below kCodeBits: most lookups ask for a code the
    // list lacks (an extrusion, a linetype), and would walk every vertex of a
    // polyline to learn so.
    static constexpr int32_t kCodeBits = 1088;
    std::array<uint64_t, kCodeBits / 64> FCodes{};
    bool MayHave(int32_t code) const {
        return code < 0 || code >= kCodeBits || (FCodes[size_t(code) / 64] >> (code % 64)) & 1;
    }
};

class TDxfFile;

// An owning list of group lists: the ATTRIB or VERTEX entities after an INSERT
// or POLYLINE. Like TDxfGroupList it keeps its items' storage when cleared.
class TDxfGroupListList {
public:
    int Count() const { return FCount; }
    const TDxfGroupList& Item(int index) const { return *FItems[size_t(index)]; }
    TDxfGroupList& Add();
    void Clear() { FCount = 0; }

private:
    std::vector<std::unique_ptr<TDxfGroupList>> FItems;
    int FCount = 0;
};

// ------------------------------------------------------------ insert stack

// One level of block insertion: what BYLAYER and BYBLOCK resolve to inside the
// block, and where the block's coordinates land in its parent.
struct TDxfInsertStackItem {
    int32_t LayerColor = 0;
    int32_t EntityColor = 0;
    std::string LayerLinetype{"CONTINUOUS"};
    std::string EntityLinetype{"CONTINUOUS"};
    std::array<double, 3> Extrusion{0, 0, 0};
    bool ExtrusionMinusZ = false; // of Extrusion, kept for every point mapped
    TAffineMatrix Matrix;
    // Upper-cased name of the block this level expands (the re-entry guard).
    std::string BlockKey;
    // The level's own reflections: a mirroring matrix and a (0, 0, -1) extrusion.
    bool Flips = false;
    // Reflections of this level and all outer ones: arcs turn round when odd.
    bool Mirrored = false;
};

class TDxfInsertStack {
public:
    TDxfInsertStack();

    const TDxfInsertStackItem& Top() const;
    int Depth() const { return int(FItems.size()); }
    bool Empty() const { return FItems.empty(); }
    // Whether a block (upper-cased name) is being expanded at some level.
    bool Expanding(const std::string& blockKey) const;

    void Push(const TDxfGroupList& insert, const TDxfFile& file, const std::string& blockKey);
    void Pop();
    TDPoint ToWorld(const TDPoint& p) const;
    TDPoint ToParentWorld(const TDPoint& p) const;
    // Whether the arcs of the innermost block come out reversed in the drawing.
    bool Mirrored() const { return Top().Mirrored; }
    std::string NextTextFieldName();

    TDPoint UcsOrigin;
    int TextCounter = 0;

private:
    TDPoint MapFrom(size_t levels, TDPoint p) const;

    TDxfInsertStackItem FRoot;
    std::vector<TDxfInsertStackItem> FItems;
};

// ------------------------------------------------------------ encodings

// Where the code page of a drawing's text comes from.
enum class TDxfEncodingSource {
    esVersion,  // $ACADVER AC1021 or later: UTF-8
    esCodePage, // $DWGCODEPAGE of an older drawing
    esDefault,  // an older drawing without a $DWGCODEPAGE we know: 1251
    esOem       // the user's OemToAnsi over an older drawing: 866
};

struct TDxfEncoding {
    TCodePage CodePage = kAnsiCodePage; // of the value lines
    TDxfEncodingSource Source = TDxfEncodingSource::esDefault;
    // The header value behind the choice: $ACADVER for esVersion,
    // $DWGCODEPAGE otherwise (empty when the drawing has none).
    std::string Name;
};

// The code page a $DWGCODEPAGE names (ANSI_1250, ANSI_1251, ANSI_1252,
// ANSI_866, DOS866, case ignored); nothing for any other name.
std::optional<TCodePage> CodePageOfDwgCodePage(std::string_view name);

// Drawings from AC1021 on are UTF-8 whatever else is set; older ones are
// read in the code page their $DWGCODEPAGE names, unless the user says DOS.
TDxfEncoding ChooseDxfEncoding(std::string_view acadVer, std::string_view dwgCodePage, bool oem);

// ------------------------------------------------------------ reader

// Reads groups through the buffered line reader. The code page of values
// follows the drawing's header (1251 until one is read) and the user's
// OemToAnsi, see ChooseDxfEncoding.
class TDxfReader : public TTextReader {
public:
    TDxfReader(std::istream& stream, uint16_t bufferSize);

    void Next();
    bool IsCode(int32_t code) const { return FCode == code; }
    bool IsGroup(int32_t code, std::string_view value) const {
        return FCode == code && FValue == value;
    }
    bool SkipToCode(int32_t code);
    bool SkipToGroup(int32_t code, std::string_view value);
    bool Consume(int32_t code, std::string_view value);
    // The current group is (0, "EOF") or the stream had no more group.
    bool AtEof() const { return FEnded || IsGroup(0, "EOF"); }
    void SeekGroup(const TDxfPosition& position);

    int32_t Code() const { return FCode; }
    // Valid until the next group is read.
    std::string_view Value() const { return FValue; }
    int64_t Line() const { return FGroupPosition.Line; }
    const TDxfPosition& GroupPosition() const { return FGroupPosition; }

    void SetOemToAnsi(bool value);
    bool OemToAnsi() const { return FOemToAnsi; }
    // $ACADVER and $DWGCODEPAGE of the drawing being read (empty: not given).
    void SetDrawingCodePage(std::string_view acadVer, std::string_view dwgCodePage);
    // The choice in effect for the values read from now on.
    const TDxfEncoding& Encoding() const { return FEncoding; }
    // The code page in which %%nnn of texts is taken: the values' own, except
    // that DOS text converted with OemToAnsi counts as ANSI.
    TCodePage TextCodePage() const;

    // Fired after each group; a progress display follows Position().
    void (*OnGroup)(TDxfReader& reader, void* data) = nullptr;
    void* OnGroupData = nullptr;

    TDxfInsertStack& InsertStack() { return FInsertStack; }

private:
    // Inline in ACAD13.cpp, its only user: it runs twice for every group.
    inline bool ReadDxfLine(std::string_view& line);
    void ConvertValue();
    void ChooseEncoding();
    void End();

    int32_t FCode = 0;
    // Into the reader's buffer, or into FText when the value had to be converted.
    std::string_view FValue;
    std::string FText;
    bool FOemToAnsi = false;
    std::string FAcadVer, FDwgCodePage;
    TDxfEncoding FEncoding;
    TDxfPosition FGroupPosition;
    int64_t FNextLine = 1;
    bool FEnded = false;
    TDxfInsertStack FInsertStack;
};

// Reads the entities of one kind that follow the current entity (VERTEX after
// POLYLINE, ATTRIB after INSERT) up to SEQEND.
void ReadSequence(TDxfReader& reader, std::string_view name, TDxfGroupListList& list);

// Decodes a DXF text value (already UTF-8): \U+XXXX, %%nnn, %%c, %%d, %%p,
// %%o, %%u. \U+XXXX is that Unicode character (a surrogate pair of two
// escapes one character); the byte of %%nnn is taken in `codePage` (as
// U+0000..U+00FF in UTF-8). \M+ escapes name East Asian code pages we do not
// read: they stay as written. A %%nnn beyond 32 bits raises EConvertError.
std::string DecodeText(std::string_view text, TCodePage codePage = kAnsiCodePage);
// Only the \U+XXXX escapes of DecodeText, which the reader decodes in every value.
std::string DecodeUnicodeEscapes(std::string_view text);

// The AutoCAD Color Index: colour number to 0xRRGGBB (entry |c| mod 256).
uint32_t AciToRgb(int32_t color);

// ------------------------------------------------------------ drawing model

// The import dialog's link on a layer, style or attribute; owned by its holder.
class TDxfLink {
public:
    virtual ~TDxfLink() = default;
};

// What distinguishes two uses of one table entry. Which fields count depends
// on the table (see TDxfStyleKind).
struct TDxfStyleKey {
    int32_t Color = 0;
    double Size = 0; // linetype scale or text height
    bool Italic = false;
    std::string FieldName;
};

// Line styles ("LTYPE", key colour and scale), text styles ("STYLE", key
// colour, height, italic, field name), shape and multiline styles (our own
// tables "$TERRIM_SHAPE_STYLE", "$TERRIM_MLINE_STYLE", one ref per entry).
enum class TDxfStyleKind { skLine, skText, skShape, skMLine };
inline constexpr int kDxfStyleKindCount = 4;

// One distinct use of a table entry. Entry points into the file's table.
class TDxfTableItemRef {
public:
    TDxfTableItemRef(TDxfStyleKind kind, const TDxfGroupList* entry, const TDxfStyleKey& key);
    bool SameKey(const TDxfStyleKey& key) const;
    std::string Name() const;

    TDxfStyleKind Kind;
    const TDxfGroupList* Entry;
    TDxfStyleKey Key;
    int UseCount = 0;
};

// The refs of one table, in order of creation, shared by all layers.
class TDxfTableItemRefList {
public:
    TDxfTableItemRef* Find(const TDxfGroupList* entry, const TDxfStyleKey& key) const;
    TDxfTableItemRef& Add(std::unique_ptr<TDxfTableItemRef> ref);
    int Count() const { return int(FItems.size()); }
    const TDxfTableItemRef& Item(int index) const { return *FItems[size_t(index)]; }
    void Clear();

private:
    std::vector<std::unique_ptr<TDxfTableItemRef>> FItems;
    std::unordered_multimap<const TDxfGroupList*, TDxfTableItemRef*> FByEntry;
};

// A table item ref as one layer sees it.
struct TDxfLayerStyle {
    std::string Name;
    TDxfTableItemRef* Ref = nullptr;
    std::unique_ptr<TDxfLink> Link;
};

class TDxfTable;

// The styles of one layer in one table.
class TDxfLayerStyleList {
public:
    TDxfLayerStyleList(TDxfTable& table, TDxfTableItemRefList& refs, TDxfStyleKind kind)
        : FTable(table), FRefs(refs), FKind(kind) {}

    TDxfLayerStyle& FindOrAdd(const std::string& name, const TDxfStyleKey& key);
    TDxfLayerStyle* Find(const std::string& name, const TDxfStyleKey& key) const;
    int Count() const { return int(FItems.size()); }
    const TDxfLayerStyle& Item(int index) const { return *FItems[size_t(index)]; }

private:
    TDxfTable& FTable;
    TDxfTableItemRefList& FRefs;
    TDxfStyleKind FKind;
    std::vector<std::unique_ptr<TDxfLayerStyle>> FItems;
    std::unordered_map<const TDxfTableItemRef*, TDxfLayerStyle*> FByRef;
};

// Candidate types of an attribute, as bits.
enum TDxfAttrType : uint8_t {
    atInteger = 1,
    atFloat = 2,
    atDate = 4,
    atTime = 8,
    atDateTime = 16,
    atBoolean = 32,
    atAll = 63
};

struct TDxfAttrDef {
    std::string Name;
    std::string Caption;
    int Size = 0; // characters
    uint8_t Types = atAll;
    std::string DefaultValue;
    TDxfGroupList Groups;
    int UseCount = 0;
    std::unique_ptr<TDxfLink> Link;

    void Narrow(std::string_view value);
    std::string SqlType() const;
};

class TDxfLayerRef {
public:
    TDxfLayerRef(TDxfFile& file, const TDxfGroupList* layerEntry, const std::string& name);

    std::string Name() const { return Groups.GetString(2, ""); }
    TDxfAttrDef& RegisterAttrDef(const std::string& name, const std::string& value,
                                 const TDxfGroupList* groups);
    TDxfAttrDef& RegisterAttrValue(const std::string& name, const std::string& value);
    TDxfAttrDef* FindAttrDef(const std::string& name) const;
    int AttrDefCount() const { return int(FAttrDefs.size()); }
    const TDxfAttrDef& AttrDef(int index) const { return *FAttrDefs[size_t(index)]; }
    TDxfLayerStyleList& Styles(TDxfStyleKind kind) { return *FStyles[size_t(kind)]; }
    const TDxfLayerStyleList& Styles(TDxfStyleKind kind) const { return *FStyles[size_t(kind)]; }

    TDxfGroupList Groups;
    std::unique_ptr<TDxfLink> Link;

private:
    std::vector<std::unique_ptr<TDxfAttrDef>> FAttrDefs;
    std::unordered_map<std::string, TDxfAttrDef*> FByName; // upper-cased
    std::array<std::unique_ptr<TDxfLayerStyleList>, kDxfStyleKindCount> FStyles;
};

// Layer refs in order of first use, found by name with case ignored.
class TDxfLayerRefList {
public:
    TDxfLayerRef* FindLayerRef(const std::string& name) const;
    TDxfLayerRef& Add(const std::string& name, std::unique_ptr<TDxfLayerRef> ref);
    int Count() const { return int(FItems.size()); }
    const TDxfLayerRef& Item(int index) const { return *FItems[size_t(index)]; }
    void Clear();

private:
    std::vector<std::unique_ptr<TDxfLayerRef>> FItems;
    std::unordered_map<std::string, TDxfLayerRef*> FByName;
};

// ------------------------------------------------------------ import objects

struct TDxfImportShape {
    TContour* Contour = nullptr; // from the object's pool
    TDxfLayerStyle* Style = nullptr;
};

struct TDxfImportAttr {
    const TDxfAttrDef* Def = nullptr;
    std::string Value;
};

// One top-level entity as the import sees it; reused from entity to entity.
// Its contours come from a pool of its own that grows to the largest object
// and is cleared, not freed, between entities (a block of thousands of shapes
// is the common case, which the shared contour cache is not made for).
class TDxfImportObject {
public:
    TDxfImportObject() = default;
    TDxfImportObject(const TDxfImportObject&) = delete;
    TDxfImportObject& operator=(const TDxfImportObject&) = delete;

    void Clear();
    TContour& AddShape(TDxfLayerStyle& style);
    // Empty values and names without a definition on the layer are ignored.
    void AddValue(const std::string& name, const std::string& value);

    TDxfLayerRef* LayerRef = nullptr;
    std::vector<TDxfImportShape> Shapes;
    std::vector<TDxfImportAttr> Attrs;

private:
    std::vector<std::unique_ptr<TContour>> FPool;
    size_t FPoolUsed = 0;
};

// The receiver of the import pass. Terminated is tested before each entity.
class TDxfImportClient {
public:
    virtual ~TDxfImportClient() = default;
    // The object is reused after the call: take what is needed now.
    virtual void ObjectRead(TDxfReader& reader, TDxfImportObject& object) = 0;
    // Something of the drawing was left out (a block inserting itself); the
    // import goes on.
    virtual void ErrorFound(const std::string& message) { (void)message; }
    bool Terminated = false;
};

// ------------------------------------------------------------ file model

// A group list per name, found with case ignored (upper-cased keys).
using TDxfGroupListMap = std::map<std::string, std::unique_ptr<TDxfGroupList>>;

class TDxfTable {
public:
    TDxfGroupList* FindEntry(const std::string& name) const;
    // Appends an entry; the index keeps the first entry of a name.
    TDxfGroupList& AddEntry();
    void IndexLast();
    void Clear();
    int EntryCount() const { return int(FEntries.size()); }
    const TDxfGroupList& Entry(int index) const { return *FEntries[size_t(index)]; }

    TDxfGroupList Header;

private:
    std::vector<std::unique_ptr<TDxfGroupList>> FEntries;
    std::unordered_map<std::string, TDxfGroupList*> FIndex;
};

struct TDxfBlock {
    TDxfGroupList Header;
    TDxfPosition EntityPosition;
};

class TDxfSection {
public:
    virtual ~TDxfSection() = default;
    // From the group after the section name up to and past ENDSEC.
    virtual void Read(TDxfReader& reader, TDxfFile& file);
    virtual void Clear() {}
};

class TDxfHeaderSection : public TDxfSection {
public:
    void Read(TDxfReader& reader, TDxfFile& file) override;
    void Clear() override { Items.clear(); }
    TDxfGroupListMap Items;

private:
    static void ReadVariables(TDxfReader& reader, TDxfGroupListMap& items);
};

class TDxfTablesSection : public TDxfSection {
public:
    TDxfTablesSection();
    void Read(TDxfReader& reader, TDxfFile& file) override;
    void Clear() override;
    TDxfTable& Table(const std::string& name);
    const TDxfTable* FindTable(const std::string& name) const;

private:
    void ReadTable(TDxfReader& reader);
    std::map<std::string, std::unique_ptr<TDxfTable>> FTables;
};

class TDxfBlocksSection : public TDxfSection {
public:
    void Read(TDxfReader& reader, TDxfFile& file) override;
    void Clear() override { Blocks.clear(); }
    std::map<std::string, std::unique_ptr<TDxfBlock>> Blocks; // upper-cased names
};

class TDxfEntitiesSection : public TDxfSection {
public:
    void Read(TDxfReader& reader, TDxfFile& file) override;
    void Clear() override;
    TDxfPosition EntitiesPosition;
    int64_t EntityCount = 0;
    TDxfLayerRefList LayerRefs;
};

// Nesting and multiplication limits of block insertion: a hostile drawing may
// nest blocks without end or make a few blocks insert each other billions of
// times.
inline constexpr int kDxfMaxInsertDepth = 64;
inline constexpr int64_t kDxfMaxBlockEntities = 1000000; // per top-level entity

class TDxfFile {
public:
    TDxfFile();
    ~TDxfFile();
    TDxfFile(const TDxfFile&) = delete;
    TDxfFile& operator=(const TDxfFile&) = delete;

    void Clear();
    void ClearBlocks();
    void ClearHeader() { FHeader->Clear(); }
    // The scan pass over a whole file.
    void Read(TDxfReader& reader);
    // The import pass from the reader's group until (endCode, endValue), the
    // end of the file or the client's Terminated.
    void Import(TDxfReader& reader, int32_t endCode, TDxfImportClient& client,
                std::string_view endValue);

    const TDxfBlock* FindBlock(const std::string& name) const;
    const TDxfGroupList* HeaderVariable(const std::string& name) const;
    TDxfTable& Table(const std::string& name) { return FTables->Table(name); }
    const TDxfTable* FindTable(const std::string& name) const { return FTables->FindTable(name); }
    TDxfLayerRef& LayerRefFor(const TDxfGroupList& groups);
    const TDxfLayerRefList& LayerRefs() const { return FEntities->LayerRefs; }
    TDxfTableItemRefList& Refs(TDxfStyleKind kind) { return FRefs[size_t(kind)]; }
    const TDxfTableItemRefList& Refs(TDxfStyleKind kind) const { return FRefs[size_t(kind)]; }
    int64_t EntityCount() const { return FEntities->EntityCount; }
    const TDxfPosition& EntitiesPosition() const { return FEntities->EntitiesPosition; }
    // Messages about what the scan left out (the import reports to its client).
    const std::vector<std::string>& ScanWarnings() const { return FScanWarnings; }

    // Groups 10/20 of a header variable, (0, 0) without it.
    TDPoint HeaderPoint(const std::string& name) const;
    TDPoint UcsOrigin() const;
    // Gives the reader the code page the header names (the default without one).
    void ApplyEncoding(TDxfReader& reader) const;

    // From $EXTMIN/$EXTMAX and $LIMMIN/$LIMMAX as written (not normalised).
    TDRect Extents;
    TDRect Limits;

private:
    friend class TDxfEntitiesSection;
    struct TPass;
    struct TScanPass;
    struct TImportPass;

    // The entity scan of one top-level entity (called by the ENTITIES loop).
    bool ScanTopLevel(TDxfReader& reader, const std::string& type, int64_t line,
                      const TDxfGroupList& groups);
    static bool IsFixedSection(const std::string& name);
    TDxfSection& Section(const std::string& name);
    void SetRectangles();

    std::map<std::string, std::unique_ptr<TDxfSection>> FSections;
    TDxfHeaderSection* FHeader;
    TDxfTablesSection* FTables;
    TDxfBlocksSection* FBlocks;
    TDxfEntitiesSection* FEntities;
    std::array<TDxfTableItemRefList, kDxfStyleKindCount> FRefs;
    std::vector<std::string> FScanWarnings;
    TScanPass* FScan = nullptr; // during Read
    std::string FLastLayerName;
    TDxfLayerRef* FLastLayerRef = nullptr;
};
