/*
 * Tests object storage: a window search over a grid of squares with and without the enclosed flag,
 * how one failed add inside a BeginUpdate/EndUpdate bracket affects the others, and deletion
 * reaching the view's selection.
 */
#include "Host/Model/tests/HostTestFixture.h"

namespace {

class M2MapObjects : public HostTest {};

TEST_F(M2MapObjects, FindIntersectedObjectsWithAndWithoutTheEnclosedFlag) {
    // A 5 x 5 grid of unit squares, 2 units apart.
    std::vector<std::pair<TM2ID, TM2Rect>> grid;
    ASSERT_EQ(FObjects->i_BeginUpdate(), S_OK);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            grid.push_back({AddObject(Square(2 * i, 2 * j, 1)),
                            TM2Rect{2.0 * i, 2.0 * j, 2.0 * i + 1, 2.0 * j + 1}});
    ASSERT_EQ(FObjects->i_EndUpdate(), S_OK);

    // Worked case: touching the window are squares at x 0, 2, 4 and y 0, 2, six in all; wholly
    // inside is only the square at (2, 2), since x 0 and y 0 start before 0.5 and x 4 ends past
    // 4.5.
    const TM2Rect window{0.5, 0.5, 4.5, 3};
    // The flag is a BOOL: 0 for touching, -1 for enclosed.
    for (const BOOL enclosed : {0, -1}) {
        std::vector<TM2ID> expected;
        // Expected ids follow the grid's order of adding, so the check also fixes the order of the
        // results.
        for (const auto& [id, r] : grid) {
            const bool meets =
                r.X1 <= window.X2 && r.X2 >= window.X1 && r.Y1 <= window.Y2 && r.Y2 >= window.Y1;
            const bool inside =
                r.X1 >= window.X1 && r.X2 <= window.X2 && r.Y1 >= window.Y1 && r.Y2 <= window.Y2;
            if (enclosed ? inside : meets) expected.push_back(id);
        }
        TComPtr<IM2IDsList> found;
        ASSERT_EQ(FObjects->i_FindIntersectedObjects(FLayer, 0, window, enclosed, found.Put()),
                  S_OK);
        EXPECT_EQ(Items(found.Get()), expected) << "enclosed " << enclosed;
    }
}

TEST_F(M2MapObjects, FailedCallInsideABracketLeavesTheRestOfTheBatch) {
    ASSERT_EQ(FObjects->i_BeginUpdate(), S_OK);
    const TM2ID first = AddObject(Square(0, 0, 1));
    TM2ID failed{};
    // A one-point shape with a style id that was never added must fail.
    EXPECT_EQ(FObjects->i_AddObject(
                  FLayer, Shapes({TM2ContourCommand::MoveTo({0, 0})}, M2ID("S999")).Get(), &failed),
              E_FAIL);
    const TM2ID second = AddObject(Square(2, 2, 1));
    ASSERT_EQ(FObjects->i_EndUpdate(), S_OK);

    TComPtr<IM2IDsEnum> all;
    ASSERT_EQ(FObjects->i_GetObjectsEnum(FLayer, all.Put()), S_OK);
    std::vector<TM2ID> ids;
    TM2ID id{};
    while (all->i_Next(&id) == S_OK)
        ids.push_back(id);
    // Both good objects are kept and nothing else, so the failure neither ended the bracket nor
    // undid the first add.
    EXPECT_EQ(ids, (std::vector<TM2ID>{first, second}));
    // The bracket is already closed, so a second EndUpdate fails.
    EXPECT_EQ(FObjects->i_EndUpdate(), E_FAIL) << "no bracket is open";
}

TEST_F(M2MapObjects, DeletedObjectsAreGoneEverywhere) {
    const TM2ID object = AddObject(Square(0, 0, 1));
    // The object is selected first, so the test shows deletion also drops it from the selection.
    ASSERT_EQ(FView->i_SelectAloneObject(object), S_OK);
    ASSERT_EQ(FObjects->i_DeleteObject(object), S_OK);
    TM2ID layer{};
    EXPECT_EQ(FObjects->i_GetObjectLayerID(object, &layer), E_FAIL);
    TComPtr<IM2IDsList> selected;
    ASSERT_EQ(FView->i_GetSelectedObjectList(selected.Put()), S_OK);
    EXPECT_TRUE(Items(selected.Get()).empty());
}

} // namespace
