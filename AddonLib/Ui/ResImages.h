#pragma once
// The images the add-ons' windows name (check boxes, cursors, the number
// edit's error sign): small drawings of our own, made once on first use and
// looked up by their resource names.

#include <QPixmap>

#include <string_view>

// The named image; an Exception for a name the library does not hold.
QPixmap ResImage(std::string_view name);

// The check box images: 13 pixels square, as the standard boxes.
inline constexpr int kCheckImageSide = 13;
// The number edit's error sign, drawn at this size and scaled to the edit.
inline constexpr int kErrorImageSide = 16;
