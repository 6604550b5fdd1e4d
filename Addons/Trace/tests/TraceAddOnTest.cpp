/*
 * Tests of the trace add-on as the host sees it: the one macro it lists, the selection notices it
 * passes to an attached pad, and the bitmap it writes to a stream. A probe pad logs each select
 * and unselect it receives, and a map-backed parameter list supplies the parameters that go with a
 * notice.
 */
#include "Addons/Trace/TraceAddOn.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class TProbePad : public TTracePadLink {
public:
    // Logs "+id" on select and "-id" on unselect, so one vector shows both the order and the kind
    // of every notice the pad received.
    void ObjectSelected(const TM2ID& id) override { FLog.push_back("+" + id.Get()); }
    void ObjectUnselected(const TM2ID& id) override { FLog.push_back("-" + id.Get()); }
    std::vector<std::string> FLog;
};

class TParams final : public TComObject<IM2ParamsList> {
public:
    explicit TParams(std::map<std::int32_t, std::string> values) : FValues(std::move(values)) {}
    // The output is cleared first, so a missing key yields an empty text with S_FALSE rather than
    // leftover content.
    HRESULT i_GetItem(std::int32_t key, TM2Text* value) override {
        *value = TM2Text{};
        const auto found = FValues.find(key);
        if (found == FValues.end()) return S_FALSE;
        value->Set(found->second);
        return S_OK;
    }
    HRESULT i_GetCount(std::int32_t* count) override {
        *count = static_cast<std::int32_t>(FValues.size());
        return S_OK;
    }
    // Returns E_NOTIMPL, so this list serves only the count and lookups by key.
    HRESULT i_GetKey(std::int32_t, std::int32_t*) override { return E_NOTIMPL; }

private:
    std::map<std::int32_t, std::string> FValues;
};

TEST(TraceAddOnTest, CommandListIsTheBaseListPlusTrace) {
    TTraceAddOn addon;
    TM2MacroAttrsList list;
    addon.GetMacroList(list);
    // The add-on lists exactly one entry, the trace command, and it has command number 0.
    ASSERT_EQ(list.Count(), 1);
    const TM2MacroAttrs trace = list.Items(0);
    EXPECT_EQ(trace.Command, 0);
    EXPECT_EQ(trace.Name.Get(), "Trace");
    EXPECT_EQ(trace.Hint.Get(), "Трассировка");
    EXPECT_EQ(trace.MenuPath.Get(), "С&ервис\\Трассировка");
    EXPECT_EQ(trace.MenuShortCut, 0);
    EXPECT_EQ(trace.ToolbarName.Get(), "Сервис");
    EXPECT_EQ(trace.ToolbarGroup.Get(), "Сервис");
    EXPECT_NE(trace.Bitmap, 0);
    // The macro's bitmap handle must be non-zero and must be the same handle the add-on reports
    // through Bitmap().
    EXPECT_EQ(trace.Bitmap, addon.Bitmap());
}

TEST(TraceAddOnTest, SelectionNoticesGoToThePadOnlyWhenItIsOpen) {
    TTraceAddOn addon;
    const TM2ParamsList params(MakeComObject<TParams>(
        std::map<std::int32_t, std::string>{{kparObjectID, "17"}, {3, "other"}}));
    addon.Notify(kadvSelect, params); // no pad: nothing happens
    TProbePad pad;
    addon.SetPad(&pad);
    addon.Notify(kadvSelect, params);
    addon.Notify(kadvUnselect, params);
    // 64 is neither of the two selection codes, so like the notice sent before the pad was set it
    // must leave the log untouched.
    addon.Notify(64, params);
    EXPECT_EQ(pad.FLog, (std::vector<std::string>{"+17", "-17"}));
}

TEST(TraceAddOnTest, GetBitmapWritesOnlyForANonZeroHandle) {
    TTraceAddOn addon;
    const TComPtr<TComMemoryStream> stream = MakeComObject<TComMemoryStream>();
    // A zero handle is rejected before anything is written, so the stream stays empty.
    EXPECT_FALSE(addon.GetBitmap(stream.Get(), 0));
    EXPECT_TRUE(stream->Bytes().empty());
    EXPECT_TRUE(addon.GetBitmap(stream.Get(), addon.Bitmap()));
    // At least a 54-byte header must follow four leading bytes, and the "BM" signature at offsets
    // 4 and 5 shows that the bitmap begins after those four.
    ASSERT_GT(stream->Bytes().size(), 4u + 54u);
    EXPECT_EQ(stream->Bytes()[4], 'B');
    EXPECT_EQ(stream->Bytes()[5], 'M');
}

} // namespace
