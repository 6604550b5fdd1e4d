#pragma once
// Groups, what a DXF file is made of: a code line and a value line. A group
// list holds one DXF object (an entity, a table entry, a header variable, a
// block header) in file order, and answers the lookups every entity makes:
// a value by code and occurrence, as text, integer, colour, number or point.

#include "Platform/Exceptions.h"
#include "TmLib/Geomet.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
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

// The key under which a name (of a block, layer, table entry, header
// variable) is found with case ignored: the name upper-cased.
std::string DxfKey(std::string_view name);
// " (строка N)" after a message, nothing for line 0 (not known).
std::string DxfLineSuffix(int64_t line);
// A piece of a damaged line for a message: ASCII only, and short.
std::string DxfShown(std::string_view text);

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
// A group's value as a 32-bit integer; one that is not raises EDxfError.
int32_t IntegerOf(const TDxfGroup& group);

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
    // Appends the reader's groups up to the next code 0 (or the end of the
    // file), leaving out those with one of `skipCodes`.
    void ReadGroupsWithout(TDxfReader& reader, std::initializer_list<int32_t> skipCodes);

private:
    inline void Append(int32_t code, std::string_view value, int64_t line);
    // A copy of the value after the others in the text.
    inline std::string_view Store(std::string_view value);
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

// Whether an extrusion direction is (0, 0, -1) within the default floating
// tolerance: the one reflection a DXF object space makes that we follow.
bool IsMinusZExtrusion(const std::array<double, 3>& extrusion);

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
