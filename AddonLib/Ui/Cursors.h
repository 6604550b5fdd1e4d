#pragma once
// The mouse cursors of the add-ons' map editors, drawn by us (32 pixels
// square, black on white so they read on any map) and kept in a cursor table
// numbered as the editors ask for them: InitResCursors puts the 23 cursors of
// kResCursorNames at 1 to 23 in a fresh module and replaces the standard
// cross with ours.

#include <QCursor>

#include <array>
#include <string_view>
#include <vector>

inline constexpr std::array<std::string_view, 23> kResCursorNames = {
    "CR_CROSS_PLUS",  "CR_CROSS_MINUS",      "CR_HAND",          "CR_FIGURE_COPY",
    "CR_ARROW_FRAME", "CR_ARROW_FRAME_PLUS", "CR_FIGURE_SELECT", "CR_ARROW_VERTEX",
    "CR_FIGURE_MOVE", "CR_VERTEX",           "CR_VERTEX_MOVE",   "CR_ARROW_CONNECTIONPOINT",
    "CR_CROSS_ARC",   "CR_CROSS_CURVE",      "CR_CROSS_ELLIPSE", "CR_CROSS_LINE",
    "CR_CROSS_RECT",  "CR_CROSS_STAMP",      "CR_CROSS_TEXT",    "CR_ORTO_ROTATE",
    "CR_ROTATE_EX",   "CR_ROTATE_CENTER",    "FIND_OBJECT",
};

// The standard cross's number in the cursor table.
inline constexpr int crCross = -3;
inline constexpr int kCursorSide = 32;

// The named cursor of the library ("CR_CROSS" and the names above); an
// Exception for another name.
QCursor ResCursor(std::string_view name);
// Puts the named cursors at consecutive numbers from the next free one (1 at
// start) and returns the first.
int RegisterResCursors(const std::vector<std::string_view>& names);
// Replaces the cross and registers kResCursorNames; the first number.
int InitResCursors();
// The cursor of a number; the arrow for a number nobody registered.
QCursor ScreenCursor(int number);
