/*
 * Tests the numbered cursor table. InitResCursors gives the 23 resource cursors the numbers 1 to
 * 23 and turns crCross into a bitmap. RegisterResCursors gives a list of names the next free
 * numbers and returns the first of them.
 */
#include "AddonLib/Ui/Cursors.h"

#include "AddonLib/Ui/tests/UiTestFixture.h"

#include <QImage>

#include <set>

namespace {

class CursorsTest : public UiTest {};

TEST_F(CursorsTest, TheTwentyThreeCursorsTakeOneToTwentyThreeAndReplaceTheCross) {
    EXPECT_EQ(ScreenCursor(crCross).shape(), Qt::CrossCursor);
    EXPECT_EQ(InitResCursors(), 1);
    EXPECT_EQ(ScreenCursor(crCross).shape(), Qt::BitmapCursor);
    EXPECT_EQ(ScreenCursor(23).shape(), Qt::BitmapCursor);
    EXPECT_EQ(ScreenCursor(24).shape(), Qt::ArrowCursor);
    EXPECT_EQ(RegisterResCursors({"CR_HAND", "FIND_OBJECT"}), 24);
    EXPECT_EQ(RegisterResCursors({}), 26);
    // An unknown name fails the whole call: CR_HAND gets no number either, as the next call shows.
    EXPECT_THROW(RegisterResCursors({"CR_HAND", "CR_NONE"}), Exception);
    EXPECT_EQ(RegisterResCursors({"CR_HAND"}), 26); // a failed call takes no number
}

TEST_F(CursorsTest, EachCursorIsADrawingOfItsOwnWithTheHotSpotInside) {
    std::set<QByteArray> drawings;
    for (const std::string_view name : kResCursorNames) {
        const QCursor cursor = ResCursor(name);
        const QImage image = cursor.pixmap().toImage();
        ASSERT_EQ(image.size(), QSize(kCursorSide, kCursorSide)) << name;
        EXPECT_TRUE(QRect(0, 0, kCursorSide, kCursorSide).contains(cursor.hotSpot())) << name;
        // Each image's raw bytes go into a set, so a set as large as the name list means no two
        // cursors share a drawing.
        drawings.insert(
            QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(drawings.size(), kResCursorNames.size());
}

} // namespace
