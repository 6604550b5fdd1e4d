/*
 * Implements the session's constructor, error recording and selection bookkeeping, and the helpers
 * that convert ids, texts and rectangles at the add-on boundary. The selection is kept twice:
 * FView.Selection holds the order and FSelected allows fast lookups. Select and Unselect keep the
 * two in step, raise the version and tell SelectionListener. The conversion helpers throw
 * EHostError, which Call turns into error info.
 */
#include "Host/Model/HostSession.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

// The error info holds at most 255 characters of each text.
constexpr std::size_t kErrorTextLimit = 255;

} // namespace

THostSession::THostSession(std::unique_ptr<TGisStore> store) : FStore(std::move(store)) {
    // A new view shows the territory, when it has an extent.
    const std::vector<TKey> areas = FStore->Areas();
    // Only the first area is used. An area with zero or negative width or height leaves the
    // default view.
    if (!areas.empty()) {
        const TBounds territory = FStore->Area(areas.front()).Bounds;
        if (territory.X2 > territory.X1 && territory.Y2 > territory.Y1)
            FView.Shown.FitTo(territory, 0);
    }
}

THostSession::~THostSession() = default;

void THostSession::SetError(std::string source, std::string message) {
    // Each text is cut to kErrorTextLimit by Utf8Left before it is stored.
    FErrorSource = Utf8Left(source, kErrorTextLimit);
    FErrorMessage = Utf8Left(message, kErrorTextLimit);
}

void THostSession::Select(TKey object) {
    // Selecting an object that is already selected changes nothing: no version bump and no notice.
    if (!FSelected.insert(object).second) return;
    FView.Selection.push_back(object);
    ++FSelectionVersion;
    if (SelectionListener) SelectionListener(kadvSelect, object);
}

void THostSession::Unselect(TKey object) {
    if (FSelected.erase(object) == 0) return;
    // From the back: UnselectAll takes the newest first.
    const auto found = std::find(FView.Selection.rbegin(), FView.Selection.rend(), object);
    FView.Selection.erase(std::next(found).base());
    ++FSelectionVersion;
    if (SelectionListener) SelectionListener(kadvUnselect, object);
}

void THostSession::UnselectAll() {
    // Each pass removes the last element through Unselect, so the listener hears of objects newest
    // first, once each.
    while (!FView.Selection.empty())
        Unselect(FView.Selection.back());
}

TKey KeyOf(TIdKind kind, const TM2ID& id) {
    return KeyOfText(kind, id.Get().c_str());
}

TKey KeyOfText(TIdKind kind, const char* id) {
    // A null pointer is parsed as empty text.
    const std::string text = id ? id : "";
    if (const std::optional<TKey> key = ParseId(kind, text)) return *key;
    throw EHostError(std::string("неверный идентификатор ") + IdKindGenitive(kind) + " \"" + text +
                     "\"");
}

std::size_t CheckedIndex(std::int32_t index, std::size_t count) {
    // Negative indexes are rejected before the cast, so -1 cannot wrap to a huge size. For count
    // 3, the indexes 0 to 2 pass and 3 throws.
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        throw EHostError("индекс " + std::to_string(index) + " вне списка из " +
                         std::to_string(count));
    return static_cast<std::size_t>(index);
}

void HandText(BSTR* out, std::string_view text) {
    // Out rejects a null pointer and clears the target before anything is allocated.
    Out(out) = nullptr;
    *out = SysAllocString(text);
}

std::string_view Arg(const char* text, const char* what) {
    if (!text) throw EHostError(std::string("нет ") + what);
    return text;
}

TM2ID IdOf(TIdKind kind, TKey key) {
    return M2ID(FormatId(kind, key));
}

std::string IdText(const TM2ID& id) {
    return id.Get();
}

TBounds ToBounds(const TM2Rect& r) {
    return {r.X1, r.Y1, r.X2, r.Y2};
}

TM2Rect ToRect(const TBounds& b) {
    return {b.X1, b.Y1, b.X2, b.Y2};
}

std::string DatabaseTitle(const TGisStore& store) {
    const std::string location = store.Path().string();
    // A file database shows only its file name; a server location goes through ShownLocation.
    return IsServerLocation(location) ? ShownLocation(location) : store.Path().filename().string();
}
