/*
 * Reads and holds the groups of DXF entities, each a code, a line and a value. Value conversions
 * throw EDxfError naming the group and its line. TDxfGroupList copies each value into one text
 * buffer it owns and keeps string_views into it, moving them when the buffer grows. Slots past
 * FCount are reused, and Append sets a bit in FCodes for each code below kCodeBits that MayHave
 * checks before a search. The Ocs helpers test the extrusion groups 210 to 230 for (0, 0, -1),
 * then mirror x or negate angles.
 */
#include "Addons/DxfBridge/DxfGroups.h"

#include "Addons/DxfBridge/DxfReader.h"
#include "TmLib/Parsers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Tolerance of the extrusion test of points: components compare within this.
constexpr double kExtrusionPointTolerance = 1e-10;
// The default floating comparison (relative, and at least as absolute).
constexpr double kFloatTolerance = 1e-12;

bool SameValue(double a, double b) {
    // The tolerance is relative but never below 1e-12 absolute. For 1e6 against 1e6 + 1e-7 the eps
    // is 1e-6, so the two match.
    const double eps =
        std::max(kFloatTolerance, kFloatTolerance * std::max(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= eps;
}

bool IsMinusZ(double x, double y, double z, double tolerance) {
    return std::fabs(x) <= tolerance && std::fabs(y) <= tolerance && std::fabs(z + 1) <= tolerance;
}

} // namespace

bool IsMinusZExtrusion(const std::array<double, 3>& e) {
    return SameValue(e[0], 0) && SameValue(e[1], 0) && SameValue(e[2], -1);
}

std::string DxfKey(std::string_view name) {
    // Names are looked up several times per entity, and nearly all are ASCII.
    if (std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; }))
        return Utf8UpperCase(name);
    // Only a–z change here; a name with any high-bit byte took the Utf8UpperCase path above.
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return key;
}

std::string DxfLineSuffix(int64_t line) {
    return line > 0 ? " (строка " + std::to_string(line) + ")" : std::string();
}

std::string DxfShown(std::string_view text) {
    std::string result;
    for (const char c : text.substr(0, 32))
        result += (c & 0x80) || static_cast<unsigned char>(c) < 32 ? '?' : c;
    if (text.size() > 32) result += "...";
    return result;
}

namespace {

// Apart from FloatOf, whose plain decimals then need no stack frame for the
// message.
[[gnu::noinline]] double OtherFloatOf(const TDxfGroup& g) {
    double value = 0;
    if (!TryStrToRealAnySep(g.Value, value))
        throw EDxfError("Значение \"" + DxfShown(g.Value) + "\" группы " + std::to_string(g.Code) +
                            " не является числом",
                        g.Line);
    return value;
}

} // namespace

// A group's value as a number; the error names the group's line.
double FloatOf(const TDxfGroup& g) {
    double value = 0;
    if (TryPlainDecimal(g.Value, value)) return value;
    return OtherFloatOf(g);
}

int32_t IntegerOf(const TDxfGroup& g) {
    int32_t value = 0;
    if (!TryStrToInt(g.Value, value))
        throw EDxfError("Значение \"" + DxfShown(g.Value) + "\" группы " + std::to_string(g.Code) +
                            " не является целым числом",
                        g.Line);
    return value;
}

EDxfError::EDxfError(const std::string& message, int64_t line)
    : EConvertError(message + DxfLineSuffix(line)), Line(line) {}

// ---------------------------------------------------------------- groups

int TDxfGroupList::IndexOf(int32_t code, int n) const {
    if (!MayHave(code)) return -1;
    for (int i = 0; i < FCount; ++i)
        if (FItems[size_t(i)].Code == code && n-- == 0) return i;
    return -1;
}

int TDxfGroupList::CountOf(int32_t code) const {
    if (!MayHave(code)) return 0;
    int count = 0;
    for (int i = 0; i < FCount; ++i)
        count += FItems[size_t(i)].Code == code;
    return count;
}

std::string TDxfGroupList::GetString(int32_t code, std::string_view def, int n) const {
    const int i = IndexOf(code, n);
    return std::string(i < 0 ? def : std::string_view(FItems[size_t(i)].Value));
}

int32_t TDxfGroupList::GetInteger(int32_t code, int32_t def, int n) const {
    const int i = IndexOf(code, n);
    if (i < 0) return def;
    return IntegerOf(FItems[size_t(i)]);
}

int32_t TDxfGroupList::GetColor(int32_t code, int32_t def) const {
    const int32_t c = GetInteger(code, def, 0);
    // A negative colour reads as its absolute value. INT32_MIN, for which std::abs would overflow,
    // becomes INT32_MAX.
    return c == INT32_MIN ? INT32_MAX : std::abs(c);
}

// Here the default comes after n, while GetInteger takes it before n.
double TDxfGroupList::GetFloat(int32_t code, int n, double def) const {
    const int i = IndexOf(code, n);
    if (i < 0) return def;
    return FloatOf(FItems[size_t(i)]);
}

TDPoint TDxfGroupList::GetPoint(int32_t base, int n, bool ocs) const {
    // Base 0 reads codes 10 and 20, base 1 reads 11 and 21. A missing coordinate is 0.
    const TDPoint p(GetFloat(base + 10, n, 0), GetFloat(base + 20, n, 0));
    return ocs ? OcsPoint(p) : p;
}

bool TDxfGroupList::OcsFlipped() const {
    // Uses an absolute tolerance of 1e-10 per component, unlike the relative test in OcsAngle.
    return IsMinusZ(GetFloat(210, 0, 0), GetFloat(220, 0, 0), GetFloat(230, 0, 0),
                    kExtrusionPointTolerance);
}

TDPoint TDxfGroupList::OcsPoint(const TDPoint& p) const {
    // Only x is mirrored, and only for an extrusion of (0, 0, -1). Any other extrusion leaves the
    // point as it is.
    return OcsFlipped() ? TDPoint(-p.x, p.y) : p;
}

double TDxfGroupList::OcsAngle(double angle) const {
    const std::array<double, 3> e{GetFloat(210, 0, 0), GetFloat(220, 0, 0), GetFloat(230, 0, 0)};
    return IsMinusZExtrusion(e) ? -angle : angle;
}

TDxfGroupList& TDxfGroupList::operator=(const TDxfGroupList& other) {
    // Assign adds every group again, so the copy's values live in its own text.
    if (this != &other) Assign(&other);
    return *this;
}

namespace {

// Most values are a few bytes: copies of fixed sizes that compile inline
// spare a call to memcpy for every group.
[[gnu::always_inline]] inline void CopyValue(char* to, const char* from, size_t n) {
    // Two overlapping copies cover every byte: for n = 12 they copy bytes 0–7 and 4–11.
    if (n >= 8 && n <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 16) {
        std::memcpy(to, from, n);
    } else {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

} // namespace

std::string_view TDxfGroupList::Store(std::string_view value) {
    // Stored views stay valid until the text grows, and StoreGrown then moves them.
    if (FUsed + value.size() > FText.size()) return StoreGrown(value);
    char* at = FText.data() + FUsed;
    CopyValue(at, value.data(), value.size());
    FUsed += value.size();
    return std::string_view(at, value.size());
}

std::string_view TDxfGroupList::StoreGrown(std::string_view value) {
    // The values move to a larger text; `value` may be one of them.
    constexpr size_t kFirstSize = 256;
    std::string grown(std::max({kFirstSize, 2 * FText.size(), FUsed + value.size()}), '\0');
    // value is copied before the swap releases the old text, so a value taken from this list
    // survives the move.
    std::memcpy(grown.data(), FText.data(), FUsed);
    if (!value.empty()) std::memcpy(grown.data() + FUsed, value.data(), value.size());
    for (int i = 0; i < FCount; ++i) {
        std::string_view& v = FItems[size_t(i)].Value;
        // Each view keeps its offset from the start of the text.
        v = std::string_view(grown.data() + (v.data() - FText.data()), v.size());
    }
    FText.swap(grown);
    const std::string_view stored(FText.data() + FUsed, value.size());
    FUsed += value.size();
    return stored;
}

// Add, inline in the loops that read every group of a drawing.
[[gnu::always_inline]] inline void TDxfGroupList::Append(int32_t code, std::string_view value,
                                                         int64_t line) {
    const std::string_view stored = Store(value);
    // Slots left over from earlier use are reused, and a new one is added only when all are taken.
    if (size_t(FCount) == FItems.size()) FItems.emplace_back();
    TDxfGroup& g = FItems[size_t(FCount++)];
    g.Code = code;
    g.Line = line;
    g.Value = stored;
    // A code outside 0 to kCodeBits - 1 gets no bit.
    if (code >= 0 && code < kCodeBits) FCodes[size_t(code) / 64] |= uint64_t(1) << (code % 64);
}

void TDxfGroupList::Add(int32_t code, std::string_view value, int64_t line) {
    Append(code, value, line);
}

void TDxfGroupList::Assign(const TDxfGroupList* other) {
    if (other == this) return;
    Clear();
    if (!other) return;
    for (int i = 0; i < other->FCount; ++i) {
        const TDxfGroup& g = other->FItems[size_t(i)];
        Add(g.Code, g.Value, g.Line);
    }
}

void TDxfGroupList::Merge(const TDxfGroupList& overlay) {
    if (overlay.FCount == 0) return;
    // The overlay's first code is matched by occurrence: with overlay codes 10, 20, 10, the first
    // 10 replaces this list's first 10 and the second replaces its second. Every other code
    // replaces the first group of that code, and a group with no match is appended. A replaced
    // value's old bytes stay unused in the text.
    const int32_t first = overlay.FItems[0].Code;
    int firstSeen = 0;
    for (int i = 0; i < overlay.FCount; ++i) {
        const TDxfGroup& g = overlay.FItems[size_t(i)];
        const int at = IndexOf(g.Code, g.Code == first ? firstSeen++ : 0);
        if (at >= 0)
            FItems[size_t(at)].Value = Store(g.Value);
        else
            Add(g.Code, g.Value, g.Line);
    }
}

void TDxfGroupList::ReadGroups(TDxfReader& reader, std::initializer_list<int32_t> stopCodes) {
    // The stop group is left unread for the caller.
    while (!reader.AtEof() &&
           std::find(stopCodes.begin(), stopCodes.end(), reader.Code()) == stopCodes.end()) {
        Append(reader.Code(), reader.Value(), reader.Line());
        reader.NextGroup();
    }
}

void TDxfGroupList::ReadGroupsWithout(TDxfReader& reader,
                                      std::initializer_list<int32_t> skipCodes) {
    // Reads up to the next group of code 0, which stays unread. Skipped codes are passed over, not
    // stored.
    while (!reader.AtEof() && !reader.IsCode(0)) {
        if (std::find(skipCodes.begin(), skipCodes.end(), reader.Code()) == skipCodes.end())
            Append(reader.Code(), reader.Value(), reader.Line());
        reader.NextGroup();
    }
}

TDxfGroupList& TDxfGroupListList::Add() {
    // Lists are held by unique_ptr, so a returned reference stays valid when FItems grows. A
    // reused list is cleared first.
    if (size_t(FCount) == FItems.size()) FItems.push_back(std::make_unique<TDxfGroupList>());
    TDxfGroupList& list = *FItems[size_t(FCount++)];
    list.Clear();
    return list;
}
