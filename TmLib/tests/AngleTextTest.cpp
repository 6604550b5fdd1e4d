/*
 * Tests the conversion between angles in radians and degree, minute and second text. Degrees
 * builds radians from the three parts. The writing test covers rounding of seconds, carries into
 * minutes and degrees, and wrapping into one turn, in both the short form and the signed
 * three-digit form. The reading test covers marks, blanks, comma or point decimals and the
 * rejected texts with their exact message. The last test writes and reads back a range of angles.
 */
#include "TmLib/AngleText.h"

#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

double Degrees(double d, double m = 0, double s = 0) {
    // For example, Degrees(30, 15) is 30.25 * pi / 180.
    return (d + m / 60 + s / 3600) * pi / 180;
}

TEST(AngleText, WritingTruncatesRoundsSecondsToEvenAndCarries) {
    struct TCase {
        double Angle;
        const char* Caption;
        const char* DegreesView;
    };
    // The short form drops trailing zero fields but keeps zero minutes when seconds follow;
    // negative and larger angles wrap into one turn, so -90° reads 270° and 725° reads 5°.
    const TCase cases[] = {
        {0, "0°", "+000°"},
        {Degrees(30), "30°", "+030°"},
        {Degrees(30, 15), "30°15'", "+030°15'"},
        {Degrees(30, 0, 5), "30°00'05\"", "+030°00'05\""},
        {Degrees(12, 34, 56), "12°34'56\"", "+012°34'56\""},
        {Degrees(1, 0, 0.5), "1°", "+001°"},               // half a second rounds to even 0
        {Degrees(1, 0, 1.5), "1°00'02\"", "+001°00'02\""}, // and 1.5 to 2
        {Degrees(1, 0, 2.5), "1°00'02\"", "+001°00'02\""},
        {Degrees(1, 0, 2.51), "1°00'03\"", "+001°00'03\""},
        {Degrees(10, 59, 59.7), "11°", "+011°"}, // 60 s carry into 60 min, into a degree
        {Degrees(359, 59, 59.9), "0°", "+000°"}, // and 360 degrees are 0
        {-Degrees(90), "270°", "+270°"},
        {Degrees(725), "5°", "+005°"},
        {pi, "180°", "+180°"},
    };
    for (const TCase& c : cases) {
        // Streaming the angle names the failing case.
        EXPECT_EQ(AngleToStr(c.Angle), c.Caption) << c.Angle;
        EXPECT_EQ(AngleToStr(c.Angle, atfDegreesView), c.DegreesView) << c.Angle;
    }
}

TEST(AngleText, ReadingTakesMarksBlanksAndEitherSeparator) {
    struct TCase {
        const char* Text;
        double Angle;
    };
    const TCase cases[] = {
        {"30", Degrees(30)},
        {"30°15'10\"", Degrees(30, 15, 10)},
        {"30°15'10''", Degrees(30, 15, 10)},
        {"+030°15'10\"", Degrees(30, 15, 10)},
        {"30 15 10", Degrees(30, 15, 10)},
        {"30°15'", Degrees(30, 15)},
        {"30°10''", Degrees(30, 0, 10)},
        {"12,5°", Degrees(12.5)},
        {"12.5° 30,5'", Degrees(12.5, 30.5)},
        {"-10°30'", Degrees(-10, 30)},
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(StrToAngle(c.Text), c.Angle, 1e-12) << c.Text;
    for (const char* bad : {"", "abc", "30°x'", "30°15'10\" more", "1,2,3"})
        EXPECT_THROW(
            {
                try {
                    // The catch checks the message and rethrows, so that EXPECT_THROW still sees
                    // the exception type.
                    StrToAngle(bad);
                } catch (const EConvertError& e) {
                    EXPECT_STREQ(e.what(), "Некорректное значение угла");
                    throw;
                }
            },
            EConvertError)
            << bad;
}

TEST(AngleText, WrittenTextReadsBackToTheSecond) {
    // A step of 0.0137 over [-7, 7) gives 1022 angles, negative ones and ones past a full turn
    // among them.
    for (double a = -7; a < 7; a += 0.0137) {
        const double back = StrToAngle(AngleToStr(a, atfDegreesView));
        // Written text is always within one turn, so the difference is folded into [-pi, pi]; a =
        // -1 reads back near 5.283, a difference of 2pi that folds to about 0.
        const double turn = std::remainder(back - a, 2 * pi);
        // Half a second plus rounding noise, since writing rounds to the nearest second.
        EXPECT_NEAR(turn, 0, Degrees(0, 0, 0.5) + 1e-12) << a;
    }
}

} // namespace
