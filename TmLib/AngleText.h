#pragma once
// Angles as people write them: degrees, minutes and seconds with their marks.
// The rotation caption of the transformation chain and the degrees view of the
// angle editor both go through here; neither form knows about windows.

#include <string>
#include <string_view>

enum TAngleTextForm {
    atfCaption,    // 30°15'05"
    atfDegreesView // +030°15'05", the text of the editor's degrees mask
};

// Radians to text. The angle is brought into [0, 2 pi) by whole turns; degrees
// and minutes are truncated, seconds rounded to whole seconds (a half to the
// even number), 60 seconds carry into a minute and 60 minutes into a degree,
// and the degrees are taken modulo 360. Minutes appear only when not zero or
// when seconds follow.
std::string AngleToStr(double angle, TAngleTextForm form = atfCaption);

// Text to radians: degrees up to "°" (or the first blank), minutes up to "'"
// (or the next blank), seconds up to a double quote or "''"; a missing part is
// 0 and each number may use "." or "," as the decimal separator. The value is
// (degrees + minutes / 60 + seconds / 3600) in radians, the parts added as
// written (so "-10°30'" is -9.5 degrees). Unreadable text raises EConvertError
// "Некорректное значение угла".
double StrToAngle(std::string_view text);
