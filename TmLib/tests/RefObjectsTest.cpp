#include "TmLib/RefObjects.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TItem : TRefObject {
    explicit TItem(int& alive) : Alive(alive) { ++Alive; }
    ~TItem() override { --Alive; }
    int& Alive;
};

struct TWatchedList : TRefObjectList<TItem> {
    std::string Log;

protected:
    void Notify(TItem& item, TListNotification action) override {
        Log += std::to_string(item.RefCount()) + "axd"[static_cast<int>(action)];
    }
};

// The list holds a reference per item; deleting drops it (the item dies with
// the last), extracting hands it over; each change is announced while the
// item is still alive.
TEST(RefObjectsTest, CountedListTakesHandsOverAndDrops) {
    int alive = 0;
    TRefPtr<TItem> extracted;
    {
        TWatchedList list;
        list.Add(MakeRef<TItem>(alive));
        list.Add(MakeRef<TItem>(alive));
        list.Add(MakeRef<TItem>(alive));
        EXPECT_EQ(alive, 3);
        extracted = list.Extract(list.Items(1));
        EXPECT_EQ(extracted->RefCount(), 1u);
        EXPECT_EQ(list.Extract(extracted.Get()), nullptr);
        list.Delete(0);
        EXPECT_EQ(alive, 2);
        list.Clear();
        EXPECT_EQ(list.Log, "1a1a1a1x1d1d");
        EXPECT_EQ(list.Count(), 0u);
    }
    EXPECT_EQ(alive, 1);
    extracted.Reset();
    EXPECT_EQ(alive, 0);
}

} // namespace
