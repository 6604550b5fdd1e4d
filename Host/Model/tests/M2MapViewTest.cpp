/*
 * Tests the map view and the session selection it works on: per-object selection notices through
 * the session's SelectionListener, how the selection version counts changes, fitting the zoom to
 * the selection and converting device points, and an editor's lifetime when the view holds its
 * only reference.
 */
#include "Host/Model/tests/HostTestFixture.h"

namespace {

class M2MapView : public HostTest {};

TEST_F(M2MapView, SelectionChangesAreNoticedOneByOne) {
    std::vector<std::pair<int, TKey>> notices;
    // The listener gets the advise code and the session key of each object that changes.
    FSession->SelectionListener = [&](int advise, TKey object) {
        notices.push_back({advise, object});
    };
    const TM2ID a = AddObject(Square(0, 0, 1));
    const TM2ID b = AddObject(Square(5, 5, 1));
    // ParseId turns a string object id into the session key that notices carry.
    const TKey ka = *ParseId(TIdKind::ikObject, a.Get()), kb = *ParseId(TIdKind::ikObject, b.Get());

    ASSERT_EQ(FView->i_SelectAloneObject(a), S_OK);
    ASSERT_EQ(FView->i_SelectAloneObject(b), S_OK);
    ASSERT_EQ(FView->i_UnselectAllObjects(), S_OK);
    // Selecting b alone first unselects a, so a's unselect comes before b's select; UnselectAll
    // then reports b alone.
    EXPECT_EQ(notices,
              (std::vector<std::pair<int, TKey>>{
                  {kadvSelect, ka}, {kadvUnselect, ka}, {kadvSelect, kb}, {kadvUnselect, kb}}));
    EXPECT_EQ(FView->i_SelectAloneObject(M2ID("O999")), E_FAIL);
}

// Selecting twice or unselecting what is not selected changes nothing; the
// selection keeps the order objects were selected in.
TEST_F(M2MapView, TheSelectionChangesOnlyWhenItsObjectsDo) {
    THostSession& session = *FSession;
    const std::uint64_t start = session.SelectionVersion();
    // Worked case: 3, 1, 3, 2 gives {3, 1, 2} and three version steps, since the second 3 changes
    // nothing; unselecting 7, never selected, adds none.
    for (const TKey object : {TKey(3), TKey(1), TKey(3), TKey(2)})
        session.Select(object);
    session.Unselect(7);
    EXPECT_EQ(session.View().Selection, (std::vector<TKey>{3, 1, 2}));
    EXPECT_EQ(session.SelectionVersion(), start + 3);
    session.Unselect(1);
    EXPECT_FALSE(session.IsSelected(1));
    EXPECT_TRUE(session.IsSelected(2));
    session.UnselectAll();
    EXPECT_TRUE(session.View().Selection.empty());
    EXPECT_FALSE(session.IsSelected(3));
    // Unselect(1) adds one step and UnselectAll two more, one per removed object: 3 + 1 + 2 = 6.
    EXPECT_EQ(session.SelectionVersion(), start + 6);
}

TEST_F(M2MapView, FitShowsTheSelectionAndDevicePointsRoundTrip) {
    // S_FALSE, not a failure, when there is nothing to fit.
    EXPECT_EQ(FView->i_FitObjects(), S_FALSE) << "nothing selected";
    const TM2ID object = AddObject(Square(100, 200, 50));
    ASSERT_EQ(FView->i_SelectAloneObject(object), S_OK);
    ASSERT_EQ(FView->i_FitObjects(), S_OK);
    TM2Rect zoom{};
    ASSERT_EQ(FView->i_GetZoomRect(&zoom), S_OK);
    EXPECT_LE(zoom.X1, 100);
    EXPECT_GE(zoom.X2, 150);
    EXPECT_LE(zoom.Y1, 200);
    EXPECT_GE(zoom.Y2, 250);

    TPoint device{};
    // The square spans 100..150 by 200..250, so its centre is (125, 225); it lands on (500, 400),
    // the middle of a 1000 by 800 device area.
    ASSERT_EQ(FView->i_PointToDevice({125, 225}, &device), S_OK);
    EXPECT_EQ(device.X, 500) << "the centre of the selection is the centre of the view";
    EXPECT_EQ(device.Y, 400);
    TM2Point back{};
    // Device (0, 0) is the top-left corner, so it maps to X1 and Y2 of the zoom rectangle.
    ASSERT_EQ(FView->i_PointFromDevice({0, 0}, &back), S_OK);
    EXPECT_DOUBLE_EQ(back.X, zoom.X1);
    EXPECT_DOUBLE_EQ(back.Y, zoom.Y2) << "device y grows downwards";
}

// An editor that counts its paints and knows when it dies.
class TProbeEditor : public TComObject<IM2Editor> {
public:
    // The counters are the test's locals; they outlive the editor, which dies at RemoveEditor
    // inside the test.
    TProbeEditor(int* paints, int* deaths) : FPaints(paints), FDeaths(deaths) {}
    HRESULT i_GetEditorOptions(std::int32_t* o) override { return *o = 0, S_OK; }
    HRESULT i_HideDragging() override { return S_OK; }
    HRESULT i_ShowDragging(TPoint) override { return S_OK; }
    HRESULT i_MouseDown(TM2MouseButton, TM2ShiftState, TPoint) override { return S_OK; }
    HRESULT i_MouseMove(TM2ShiftState, TPoint) override { return S_OK; }
    HRESULT i_MouseUp(TM2MouseButton, TM2ShiftState, TPoint) override { return S_OK; }
    HRESULT i_KeyDown(std::uint16_t, TM2ShiftState) override { return S_OK; }
    HRESULT i_KeyUp(std::uint16_t, TM2ShiftState) override { return S_OK; }
    HRESULT i_Timer() override { return S_OK; }
    HRESULT i_Notification(std::int32_t) override { return S_OK; }
    HRESULT i_GetContextMacroList(IM2ContextMacroAttrsList** l, TPoint) override {
        return *l = nullptr, E_NOTIMPL;
    }
    HRESULT i_ExecuteMacro(std::int32_t, std::int32_t) override { return S_OK; }
    HRESULT i_Cancel() override { return S_OK; }
    // The comma operator counts the paint, then returns S_OK.
    HRESULT i_Paint() override { return ++*FPaints, S_OK; }

protected:
    // Protected, so only the last Release can destroy it; each destruction is counted.
    ~TProbeEditor() override { ++*FDeaths; }

private:
    int* FPaints;
    int* FDeaths;
};

TEST_F(M2MapView, TheViewsLastReleaseDestroysTheEditorOnce) {
    int paints = 0, deaths = 0;
    IM2Editor* editor = new TProbeEditor(&paints, &deaths);
    editor->AddRef();
    ASSERT_EQ(FView->i_AddEditor(editor), S_OK);
    // After this Release, the editor lives only as long as the view keeps it.
    editor->Release(); // the add-on lets go; the view holds the only reference
    EXPECT_EQ(deaths, 0);
    ASSERT_EQ(FView->i_Invalidate(), S_OK);
    EXPECT_EQ(paints, 1);
    // The raw pointer is still usable here because the view holds the editor; removal drops that
    // last reference, so deaths becomes 1.
    ASSERT_EQ(FView->i_RemoveEditor(editor), S_OK);
    EXPECT_EQ(deaths, 1);
    // The removed editor is no longer painted, so paints stays at 1.
    EXPECT_EQ(FView->i_Invalidate(), S_OK);
    EXPECT_EQ(paints, 1);
}

} // namespace
