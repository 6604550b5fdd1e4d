/*
 * Tests the host's shape lists and contours through the add-on interfaces. Geometry built with the
 * fixture's helpers is stored as an object, read back with i_GetObjectShapeList, and compared one
 * command at a time. A read hands back a copy that only i_ModifyObject writes back. The list and
 * contour edit calls keep positions in order and answer E_FAIL for a position or command type they
 * refuse.
 */
#include "Host/Model/tests/HostTestFixture.h"

#include "Host/Model/M2Shapes.h"

namespace {

using C = TM2ContourCommand;

// Fields are compared exactly, with no tolerance, so this only suits values that are stored and
// read back unchanged.
bool Same(const C& a, const C& b) {
    return a.CommandType == b.CommandType && a.Point().X == b.Point().X &&
           a.Point().Y == b.Point().Y && a.Convexity() == b.Convexity();
}

class M2Shapes : public HostTest {};

TEST_F(M2Shapes, ObjectRoundTripsCommandByCommandUntilSFalse) {
    // Between them the two shapes use commands of five kinds. The second shape starts with a
    // LineTo before any MoveTo, and the round trip keeps it that way.
    const std::vector<C> ring{C::MoveTo({0, 0}), C::LineTo({10, 0}), C::ArcTo({10, 10}, 0.41421356),
                              C::CloseByArc(-0.25)};
    const std::vector<C> tail{C::LineTo({20, 20}), C::MoveTo({30, 30}), C::CloseByLine()};
    TComPtr<IM2ShapeList> shapes = Shapes(ring, FStyle);
    // Index -1 appends, so the tail becomes shape 1, as the count of 2 and the choice of expected
    // list below require.
    ASSERT_EQ(shapes->i_Add(-1, Contour(tail).Get(), FStyle), S_OK);
    const TM2ID object = AddObject(shapes);

    TComPtr<IM2ShapeList> read;
    ASSERT_EQ(FObjects->i_GetObjectShapeList(object, read.Put()), S_OK);
    std::int32_t count = 0;
    ASSERT_EQ(read->i_GetCount(&count), S_OK);
    ASSERT_EQ(count, 2);
    for (std::int32_t s = 0; s < count; ++s) {
        TComPtr<IM2Contour> contour;
        TM2ID style{};
        ASSERT_EQ(read->i_GetContour(s, contour.Put()), S_OK);
        ASSERT_EQ(read->i_GetStyleID(s, &style), S_OK);
        EXPECT_EQ(style, FStyle);
        const std::vector<C>& expected = s == 0 ? ring : tail;
        C command{};
        std::size_t i = 0;
        // Reading stops at the first result other than S_OK. The check inside catches a contour
        // that runs past the expected list, and the check after the loop catches one that ends
        // early.
        for (HRESULT hr = contour->i_GetFirstCommand(&command); hr == S_OK;
             hr = contour->i_GetNextCommand(&command), ++i) {
            ASSERT_LT(i, expected.size());
            EXPECT_TRUE(Same(command, expected[i])) << "shape " << s << " command " << i;
        }
        EXPECT_EQ(i, expected.size());
        // Asking again after the end must give S_FALSE again rather than start over.
        EXPECT_EQ(contour->i_GetNextCommand(&command), S_FALSE) << "stays at the end";
    }
}

TEST_F(M2Shapes, ReadGeometryIsADetachedCopyUntilModifyObject) {
    const TM2ID object = AddObject(Square(0, 0, 1));
    TComPtr<IM2ShapeList> read;
    ASSERT_EQ(FObjects->i_GetObjectShapeList(object, read.Put()), S_OK);
    TComPtr<IM2Contour> contour;
    ASSERT_EQ(read->i_GetContour(0, contour.Put()), S_OK);
    // The copy read back is edited in place, cleared and left with a single MoveTo at (5, 5).
    ASSERT_EQ(contour->i_Clear(), S_OK);
    ASSERT_EQ(contour->i_AddCommand(C::MoveTo({5, 5})), S_OK);

    TM2Rect bounds{};
    ASSERT_EQ(FObjects->i_GetObjectBounds(object, &bounds), S_OK);
    EXPECT_EQ(bounds.X2, 1) << "the stored object is untouched";

    // The shape list holds the very contour edited, so modifying stores it.
    ASSERT_EQ(FObjects->i_ModifyObject(object, read.Get()), S_OK);
    // After the modify, the object's only point is (5, 5), so both X1 and X2 of its bounds become
    // 5.
    ASSERT_EQ(FObjects->i_GetObjectBounds(object, &bounds), S_OK);
    EXPECT_EQ(bounds.X1, 5);
    EXPECT_EQ(bounds.X2, 5);
}

TEST_F(M2Shapes, ListAndContourEditsKeepOrderAndRejectBadPositions) {
    TComPtr<IM2ShapeList> list = Square(0, 0, 1);
    TComPtr<IM2Contour> extra = Contour({C::MoveTo({7, 7})});
    // Inserting at 0 puts the new contour first. The pointer comparison below shows the list holds
    // that very contour object.
    EXPECT_EQ(list->i_Insert(0, extra.Get(), FStyle), S_OK);
    TComPtr<IM2Contour> first;
    ASSERT_EQ(list->i_GetContour(0, first.Put()), S_OK);
    EXPECT_EQ(first.Get(), extra.Get());
    // The list has only two contours, so 5 is out of range. The failure also leaves error text
    // naming the method.
    EXPECT_EQ(list->i_Delete(5), E_FAIL);
    EXPECT_NE(ErrorText().find("IM2ShapeList.Delete"), std::string::npos) << ErrorText();
    EXPECT_EQ(list->i_Delete(0), S_OK);

    TComPtr<IM2Contour> contour = Contour({C::MoveTo({0, 0}), C::LineTo({1, 1})});
    C bad{};
    bad.CommandType = static_cast<TM2CommandType>(9);
    // A command type of 9 is refused, and the contour keeps its two commands.
    EXPECT_EQ(contour->i_AddCommand(bad), E_FAIL);
    // Deleting command 0 moves the LineTo to position 0, so position 1 now lies past the end.
    EXPECT_EQ(contour->i_DeleteCommand(0), S_OK);
    C command{};
    ASSERT_EQ(contour->i_GetCommand(0, &command), S_OK);
    EXPECT_EQ(command.CommandType, kcmLineTo);
    EXPECT_EQ(contour->i_GetCommand(1, &command), E_FAIL);
}

} // namespace
