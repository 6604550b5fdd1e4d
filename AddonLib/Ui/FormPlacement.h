#pragma once
// Windows that remember where they were. The placement is kept as text in
// the host's user profile (user scope) under a key the window's owner names,
// read when the window is made and written when it closes:
//
//   "%d %d %d %d %s %s"   left, top, width and height of the normal position,
//                         "normal" | "minimized" | "maximized",
//                         "restoreToNormal" | "restoreToMaximized"
//
// The older five-field form (no restore flag) is read as restoreToNormal. A
// text that is missing or malformed, and any failure of the profile, is
// ignored: the window keeps the place it was given.

#include <QRect>

#include <optional>
#include <string>

class QWidget;
class TM2CustomAddon;

enum class TPlacementState { psNormal, psMinimized, psMaximized };

struct TFormPlacement {
    QRect Normal;
    TPlacementState State = TPlacementState::psNormal;
    bool RestoreToMaximized = false;
};

std::string PlacementText(const TFormPlacement& placement);
std::optional<TFormPlacement> ParsePlacement(const std::string& text);

TFormPlacement PlacementOf(const QWidget& form);
void ApplyPlacement(QWidget& form, const TFormPlacement& placement);
// Applies a placement text; false (and nothing changed) when it is malformed.
bool ApplyPlacementText(QWidget& form, const std::string& text);

// The profile's side; failures are ignored.
void ReadFormPlacement(QWidget& form, const TM2CustomAddon& addon, const std::string& key);
void WriteFormPlacement(const QWidget& form, const TM2CustomAddon& addon, const std::string& key);
// Reads now and writes whenever the form closes or is hidden by its code.
void KeepFormPlacement(QWidget& form, const TM2CustomAddon& addon, const std::string& key);
