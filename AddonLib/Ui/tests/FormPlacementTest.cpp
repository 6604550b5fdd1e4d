/*
 * Tests the window placement text: four integers, a state word and a restore word. It covers
 * parsing and printing that text, applying it to a window, and KeepFormPlacement, which keeps a
 * dialog's placement under a key in the user preferences of the session's store.
 */
#include "AddonLib/Ui/FormPlacement.h"

#include "AddonLib/Ui/tests/UiTestFixture.h"

#include <QDialog>

namespace {

class FormPlacementTest : public UiTest {
protected:
    // The stored user preference for the key, or an empty optional when none is kept.
    std::optional<std::string> Stored(const std::string& key) {
        return FSession->Store().Preference(kprUser, key);
    }
};

TEST(PlacementText, RoundTripsAndRefusesMalformedTexts) {
    const std::string texts[] = {"10 20 300 200 normal restoreToNormal",
                                 "-5 0 640 480 maximized restoreToNormal",
                                 "1 2 3 4 minimized restoreToMaximized"};
    for (const std::string& text : texts) {
        const auto placement = ParsePlacement(text);
        ASSERT_TRUE(placement) << text;
        EXPECT_EQ(PlacementText(*placement), text);
    }
    // A text without the restore word reads as restoreToNormal.
    EXPECT_EQ(PlacementText(*ParsePlacement("1 2 3 4 normal")), "1 2 3 4 normal restoreToNormal");
    // Refused: empty text, too few or too many fields, letters where numbers belong, a zero width,
    // and unknown state or restore words.
    for (const char* bad : {"", "1 2 3 4", "a b c d normal restoreToNormal", "1 2 0 4 normal",
                            "1 2 3 4 big restoreToNormal", "1 2 3 4 normal restoreToSmall",
                            "1 2 3 4 normal restoreToNormal more"})
        EXPECT_FALSE(ParsePlacement(bad)) << bad;
}

TEST_F(FormPlacementTest, AWindowTakesItsPlaceBackAndStates) {
    QDialog first;
    ASSERT_TRUE(ApplyPlacementText(first, "110 120 330 240 normal restoreToNormal"));
    EXPECT_EQ(first.geometry(), QRect(110, 120, 330, 240));
    EXPECT_EQ(PlacementText(PlacementOf(first)), "110 120 330 240 normal restoreToNormal");

    QDialog second;
    // A minimized window to be restored maximized carries both state flags, and PlacementOf reads
    // them back as psMinimized with RestoreToMaximized.
    ASSERT_TRUE(ApplyPlacementText(second, "50 60 300 200 minimized restoreToMaximized"));
    EXPECT_TRUE(second.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(second.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(PlacementOf(second).State, TPlacementState::psMinimized);
    EXPECT_TRUE(PlacementOf(second).RestoreToMaximized);

    const QRect before = first.geometry();
    // A malformed text returns false and leaves the geometry as it was.
    EXPECT_FALSE(ApplyPlacementText(first, "10 20 30 x normal restoreToNormal"));
    EXPECT_EQ(first.geometry(), before);
}

TEST_F(FormPlacementTest, TheProfileKeepsThePlaceBetweenTwoWindows) {
    const std::string key = "TerrimDbChecker_Master";
    {
        QDialog form;
        form.setGeometry(70, 80, 420, 310);
        KeepFormPlacement(form, *FAddon, key);
        EXPECT_EQ(form.geometry(), QRect(70, 80, 420, 310)); // nothing stored yet
        form.show();
        form.accept();
    }
    // Once the shown dialog has been accepted and destroyed, its placement is stored under the
    // key.
    EXPECT_EQ(Stored(key), "70 80 420 310 normal restoreToNormal");

    QDialog again;
    KeepFormPlacement(again, *FAddon, key);
    EXPECT_EQ(again.geometry(), QRect(70, 80, 420, 310));

    // A stored text that does not parse leaves the window's own geometry in place.
    FSession->Store().SetPreference(kprUser, key, "garbage");
    QDialog third;
    third.setGeometry(1, 2, 200, 100);
    KeepFormPlacement(third, *FAddon, key);
    EXPECT_EQ(third.geometry(), QRect(1, 2, 200, 100));
}

} // namespace
