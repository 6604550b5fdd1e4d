/*
 * Tests the shape-walking enumerator over an id list. For each object it calls DoWithOneObject,
 * then NumberOfShapes, then DoWithOneContour for the contours it keeps, and ends with
 * ObjectOperationEnded. TLoggingEnum records every hook and counts real style reads, so the tests
 * can check the call order, which shapes are filtered out, and that styles come from a cache. The
 * fixture initializes a minimal addon before each test and uninitializes it afterwards, because
 * each enumerator is built with that addon.
 */
#include "AddonLib/MObjEnum.h"

#include "AddonLib/M2AddonImp.h"
#include "Host/Model/M2Lists.h"
#include "Host/Model/tests/HostTestFixture.h"

namespace {

constexpr CLSID kEnumClass = MakeGUID("{0D0E0A00-2222-4222-8333-444455556666}");

class TEnumAddon : public TM2CustomAddon {
public:
    TEnumAddon() : TM2CustomAddon(kEnumClass, "Обход", "Обход объектов", 0) {}
};

// Logs every hook; counts how often a style is read from the database.
class TLoggingEnum : public TTMObjectShapeDefineGeometryEnum {
public:
    using TTMObjectShapeDefineGeometryEnum::TTMObjectShapeDefineGeometryEnum;

    std::vector<std::string> FLog;
    int FStyleReads = 0;

protected:
    void DoWithOneObject(const TM2ID& id) override {
        // iObject is the object's zero-based position in the list; the log shows "object 0" and
        // then "object 1".
        FLog.push_back("object " + std::to_string(iObject) + " " + id.Get());
        // The base call runs after logging, so the object line comes before the shape and contour
        // entries this object produces.
        TTMObjectShapeDefineGeometryEnum::DoWithOneObject(id);
    }
    void NumberOfShapes(std::int32_t count) override {
        FLog.push_back("shapes " + std::to_string(count));
    }
    void DoWithOneContour(const TM2Contour& contour) override {
        FLog.push_back("contour " + std::to_string(currentShape) + " of " +
                       std::to_string(contour.Count()) + " commands, points " +
                       std::to_string(minStylePoints));
    }
    void ObjectOperationEnded() override { FLog.push_back("ended"); }
    // Only real reads reach this hook; a style found in aStyleCache does not, so FStyleReads
    // counts distinct styles read.
    TM2StyleAttrs ReadStyleAttrs(const TM2ID& styleID) override {
        ++FStyleReads;
        return TTMObjectShapeDefineGeometryEnum::ReadStyleAttrs(styleID);
    }
};

class MObjEnumTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        FAddon = std::make_unique<TEnumAddon>();
        FAddon->Initialize(TM2AddOnManager(FManager));
    }
    // Undoes SetUp in reverse order: addon first, host fixture last.
    void TearDown() override {
        FAddon->Uninitialize();
        FAddon.reset();
        HostTest::TearDown();
    }

    TM2IDsList Ids(const std::vector<TM2ID>& ids) {
        // Wraps the ids as a host IDs list of the fixture's session.
        return TM2IDsList(TComPtr<IM2IDsList>(MakeComObject<TIdsList>(FSession, ids)));
    }

    std::unique_ptr<TEnumAddon> FAddon;
};

TEST_F(MObjEnumTest, EmptyListCallsNothing) {
    TLoggingEnum walk(Ids({}), FAddon.get());
    walk.Enumerate();
    EXPECT_TRUE(walk.FLog.empty());
}

// The first object has three shapes: the square in FStyle, a one-point contour in the label style,
// and a two-command line in FStyle. Only shapes 0 and 2 reach the contour hook. Styles are read
// twice, FStyle once and the label style once; the cache answers the third shape and the second
// object's square.
TEST_F(MObjEnumTest, OnlyShapesOfGeometryStylesReachTheContourHookAndEachStyleIsReadOnce) {
    TM2StyleAttrs label{};
    label.Name.Set("Подпись");
    label.MinPoints = 1;
    TM2ID labelStyle{};
    ASSERT_EQ(FDatabase->i_AddStyle(FLayer, label, &labelStyle), S_OK);
    using C = TM2ContourCommand;
    TComPtr<IM2ShapeList> shapes = Square(0, 0, 10);
    // This contour uses the label style, which should be filtered out: the log has no "contour 1".
    ASSERT_EQ(shapes->i_Add(-1, Contour({C::MoveTo({5, 5})}).Get(), labelStyle), S_OK);
    ASSERT_EQ(shapes->i_Add(-1, Contour({C::MoveTo({20, 0}), C::LineTo({30, 0})}).Get(), FStyle),
              S_OK);
    const TM2ID first = AddObject(shapes);
    const TM2ID second = AddObject(Square(50, 50, 5));

    TLoggingEnum walk(Ids({first, second}), FAddon.get());
    walk.Enumerate();
    EXPECT_EQ(walk.FLog, (std::vector<std::string>{"object 0 " + first.Get(), "shapes 3",
                                                   "contour 0 of 5 commands, points 3",
                                                   "contour 2 of 2 commands, points 3", "ended",
                                                   "object 1 " + second.Get(), "shapes 1",
                                                   "contour 0 of 5 commands, points 3", "ended"}));
    EXPECT_EQ(walk.FStyleReads, 2);
    EXPECT_EQ(walk.aStyleCache.size(), 2u);
}

TEST_F(MObjEnumTest, HostFailuresEndTheWalk) {
    // An id naming no object makes the host call fail; the EHResultError escapes Enumerate and
    // ends the walk.
    TLoggingEnum walk(Ids({M2ID("нет такого")}), FAddon.get());
    EXPECT_THROW(walk.Enumerate(), EHResultError);
}

} // namespace
