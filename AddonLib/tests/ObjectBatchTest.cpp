#include "AddonLib/ObjectBatch.h"

#include "AddonLib/tests/AddonTestFixture.h"

#include <sqlite3.h>

namespace {

class ObjectBatchTest : public AddonTest {
protected:
    std::size_t Stored() {
        return FSession->Store().LayerObjects(KeyOf(TIdKind::ikLayer, FLayer)).size();
    }
    TM2ShapeList Line(double x) {
        return TM2ShapeList(
            Shapes({TM2ContourCommand::MoveTo({x, 0}), TM2ContourCommand::LineTo({x, 1})}, FStyle));
    }
};

// As a std::bad_alloc did when it left a batch: the bracket must not stay
// open for every later write to nest in.
TEST_F(ObjectBatchTest, AnExceptionLeavingABatchTakesItsObjectsBackAndClosesTheBracket) {
    const TM2MapObjects objects(FObjects);
    try {
        TObjectBatch batch(objects);
        TUpdateBracket inner(objects); // the importer's own bracket, nested
        for (int i = 0; i < 3; ++i)
            batch.Add(FLayer, Line(i));
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_FALSE(FSession->Store().InBatch());
    EXPECT_EQ(Stored(), 0u);
    objects.AddObject(FLayer, Line(9));
    EXPECT_FALSE(FSession->Store().Database().InTransaction()) << "a later write commits at once";
    EXPECT_EQ(Stored(), 1u);
}

TEST_F(ObjectBatchTest, ObjectsCountOnceCommittedAndALostBatchSaysHowManyItHeld) {
    const TM2MapObjects objects(FObjects);
    TObjectBatch batch(objects);
    for (int i = 0; i < 3; ++i)
        batch.Add(FLayer, Line(i));
    EXPECT_EQ(batch.Committed(), 0);
    batch.Commit();
    EXPECT_EQ(batch.Committed(), 3);

    batch.Add(FLayer, Line(3));
    batch.Add(FLayer, Line(4));
    // The COMMIT fails, as on a full disk: SQLite rolls the transaction back.
    sqlite3_commit_hook(
        FSession->Store().Database().Handle(), [](void*) { return 1; }, nullptr);
    try {
        batch.Commit();
        ADD_FAILURE() << "committed";
    } catch (const EObjectBatchLost& e) {
        EXPECT_NE(std::string(e.what()).find("пакет из 2 объектов не сохранён"), std::string::npos)
            << e.what();
    }
    sqlite3_commit_hook(FSession->Store().Database().Handle(), nullptr, nullptr);
    EXPECT_EQ(batch.Committed(), 3);
    EXPECT_EQ(Stored(), 3u);
    EXPECT_FALSE(FSession->Store().InBatch());
}

// A placement changes objects that are there already: they count with the
// batch, and a lost batch leaves them as they were.
TEST_F(ObjectBatchTest, ChangedObjectsCountWithTheirBatchAndALostOneKeepsThemAsTheyWere) {
    const TM2MapObjects objects(FObjects);
    const TM2ID first = objects.AddObject(FLayer, Line(0));
    const TM2ID second = objects.AddObject(FLayer, Line(1));
    const auto firstX = [&] {
        return objects.GetObjectShapeList(first).Contours(0).GetCommand(0).Arguments.Point.X;
    };
    TObjectBatch batch(objects);
    batch.Modify(first, Line(5));
    batch.Add(FLayer, Line(2));
    EXPECT_EQ(batch.Pending(), 2);
    batch.Commit();
    EXPECT_EQ(batch.Committed(), 2);
    EXPECT_EQ(firstX(), 5);

    batch.Modify(first, Line(7));
    batch.Modify(second, Line(8));
    sqlite3_commit_hook(
        FSession->Store().Database().Handle(), [](void*) { return 1; }, nullptr);
    try {
        batch.Commit();
        ADD_FAILURE() << "committed";
    } catch (const EObjectBatchLost& e) {
        EXPECT_NE(std::string(e.what()).find("пакет из 2 объектов не сохранён"), std::string::npos)
            << e.what();
    }
    sqlite3_commit_hook(FSession->Store().Database().Handle(), nullptr, nullptr);
    EXPECT_EQ(batch.Committed(), 2);
    EXPECT_EQ(firstX(), 5);
}

} // namespace
