/*
 * Stores a window's position and state as text in the host's user profile and restores it.
 * PlacementText and ParsePlacement convert between TFormPlacement and the text. PlacementOf and
 * ApplyPlacement convert between it and a live widget. The Read and Write functions reach the
 * profile through the add-on manager's application object and swallow failures. KeepFormPlacement
 * ties these together: it reads once, then leaves a TPlacementKeeper on the form that writes
 * whenever the form closes or is hidden by code.
 */
#include "AddonLib/Ui/FormPlacement.h"

#include "AddonLib/M2AddonImp.h"
#include "Sdk/TerrimInterfaces.h"
#include "Platform/ComVariant.h"

#include <QEvent>
#include <QWidget>

#include <array>
#include <cstdio>
#include <sstream>

namespace {

// Ordered as the TPlacementState enumerators, so a state and its index in this array convert both
// ways.
constexpr std::array<const char*, 3> kStates = {"normal", "minimized", "maximized"};
constexpr const char* kRestoreNormal = "restoreToNormal";
constexpr const char* kRestoreMaximized = "restoreToMaximized";

// Null when the add-on manager's object gives no application or the application gives no user
// profile; the callers then skip the profile.
TComPtr<ITerrimUserProfile> UserProfile(const TM2CustomAddon& addon) {
    const auto application =
        TComPtr<IM2AddOnManager>(&addon.AddonManager().Ole()).Query<ITerrimApplication>();
    TComPtr<ITerrimUserProfile> profile;
    if (!application || FAILED(application->Get_UserProfile(profile.Put()))) return {};
    return profile;
}

// Writes the placement when its form closes, or is hidden by its own code
// (a dialog's OK), for as long as the form lives.
class TPlacementKeeper : public QObject {
public:
    // Parented to the form, so Qt deletes the keeper together with it; the add-on it refers to
    // must outlive the form.
    TPlacementKeeper(QWidget& form, const TM2CustomAddon& addon, std::string key)
        : QObject(&form), FForm(form), FAddon(addon), FKey(std::move(key)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Spontaneous hides come from the window system, as on minimizing, and are not closings. A
        // hide called from code, as a dialog's accept does, is a closing.
        const bool closing = event->type() == QEvent::Close ||
                             (event->type() == QEvent::Hide && !event->spontaneous());
        if (watched == &FForm && closing) WriteFormPlacement(FForm, FAddon, FKey);
        // Returns false so the form still gets every event the keeper watches.
        return false;
    }

private:
    QWidget& FForm;
    const TM2CustomAddon& FAddon;
    std::string FKey;
};

} // namespace

std::string PlacementText(const TFormPlacement& p) {
    char text[128];
    // Example: a maximized window whose normal rectangle is 10, 20, 640×480 is written as "10 20
    // 640 480 maximized restoreToNormal".
    std::snprintf(text, sizeof text, "%d %d %d %d %s %s", p.Normal.left(), p.Normal.top(),
                  p.Normal.width(), p.Normal.height(), kStates[static_cast<std::size_t>(p.State)],
                  p.RestoreToMaximized ? kRestoreMaximized : kRestoreNormal);
    return text;
}

std::optional<TFormPlacement> ParsePlacement(const std::string& text) {
    std::istringstream in(text);
    int left, top, width, height;
    std::string state, restore, extra;
    // Left and top may be negative, but a width or height of zero or less rejects the text.
    if (!(in >> left >> top >> width >> height >> state) || width <= 0 || height <= 0)
        return std::nullopt;
    in >> restore;
    // In the five-field form restore stays empty; a seventh token rejects the text.
    if (in >> extra) return std::nullopt;
    TFormPlacement placement;
    placement.Normal = QRect(left, top, width, height);
    std::size_t index = 0;
    while (index < kStates.size() && state != kStates[index])
        ++index;
    // A state word that is not in kStates rejects the text.
    if (index == kStates.size()) return std::nullopt;
    placement.State = static_cast<TPlacementState>(index);
    if (restore == kRestoreMaximized)
        placement.RestoreToMaximized = true;
    else if (!restore.empty() && restore != kRestoreNormal)
        return std::nullopt;
    return placement;
}

TFormPlacement PlacementOf(const QWidget& form) {
    TFormPlacement placement;
    const Qt::WindowStates states = form.windowState();
    // normalGeometry holds the rectangle the window returns to when restored; where it is not
    // valid, the current geometry stands in for it.
    placement.Normal = form.normalGeometry().isValid() ? form.normalGeometry() : form.geometry();
    // Minimized wins when Qt reports both flags. The maximized flag then means the window restores
    // to maximized.
    placement.State = states & Qt::WindowMinimized   ? TPlacementState::psMinimized
                      : states & Qt::WindowMaximized ? TPlacementState::psMaximized
                                                     : TPlacementState::psNormal;
    placement.RestoreToMaximized = (states & Qt::WindowMinimized) && (states & Qt::WindowMaximized);
    return placement;
}

void ApplyPlacement(QWidget& form, const TFormPlacement& placement) {
    // Dropping the state first makes setGeometry set the normal rectangle rather than resize a
    // maximized or minimized window.
    form.setWindowState(Qt::WindowNoState);
    form.setGeometry(placement.Normal);
    Qt::WindowStates states;
    if (placement.State == TPlacementState::psMaximized) states |= Qt::WindowMaximized;
    if (placement.State == TPlacementState::psMinimized) {
        states |= Qt::WindowMinimized;
        // Qt reads minimized together with maximized as a window that comes back maximized.
        if (placement.RestoreToMaximized) states |= Qt::WindowMaximized;
    }
    form.setWindowState(states);
}

bool ApplyPlacementText(QWidget& form, const std::string& text) {
    const std::optional<TFormPlacement> placement = ParsePlacement(text);
    if (placement) ApplyPlacement(form, *placement);
    return placement.has_value();
}

void ReadFormPlacement(QWidget& form, const TM2CustomAddon& addon, const std::string& key) {
    try {
        const TComPtr<ITerrimUserProfile> profile = UserProfile(addon);
        TBStr text;
        // A missing key yields the empty default, which fails to parse, so the window keeps the
        // place it was given.
        if (profile && SUCCEEDED(profile->Get(kprUser, 0, key.c_str(), "", text.Put())))
            ApplyPlacementText(form, text.Str());
    } catch (const std::exception&) {
        // A window without its remembered place still works.
    }
}

void WriteFormPlacement(const QWidget& form, const TM2CustomAddon& addon, const std::string& key) {
    try {
        const TComPtr<ITerrimUserProfile> profile = UserProfile(addon);
        // The result of Put is not checked; a failed write only loses the remembered place.
        if (profile)
            profile->Put(kprUser, 0, key.c_str(), PlacementText(PlacementOf(form)).c_str());
    } catch (const std::exception&) {
        // Nothing to tell the user: the place is only a convenience.
    }
}

void KeepFormPlacement(QWidget& form, const TM2CustomAddon& addon, const std::string& key) {
    ReadFormPlacement(form, addon, key);
    // The keeper is a child of the form, so it and its filter go away with the form without
    // explicit removal.
    form.installEventFilter(new TPlacementKeeper(form, addon, key));
}
