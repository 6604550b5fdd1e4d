/*
 * Tests the list classes: a sorted TLongintList that keeps order by bisection and treats
 * duplicates by mode, an unsorted record list that appends and compares raw bytes, and switching
 * sorting on for a list already filled inside an update bracket.
 */
#include "TmLib/XLists.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two unsigned bytes, so a byte-wise comparison of records can be checked.
struct TRec {
    uint8_t A;
    uint8_t B;
};

TEST(XLists, SortedListBisectsAndHandlesDuplicatesByMode) {
    TLongintList list;
    list.SetSorted(true);
    for (int v : {5, -3, 9, 0, 7})
        list.Add(v);
    ASSERT_EQ(list.Count(), 5);
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LT(list[i - 1], list[i]);
    // Sorted as -3, 0, 5, 7, 9, so 7 is at index 3.
    EXPECT_EQ(list.IndexOf(7), 3);
    EXPECT_EQ(list.IndexOf(8), -1);

    EXPECT_EQ(list.Add(9), 4); // dupIgnore: the index of the one present
    EXPECT_EQ(list.Count(), 5);
    list.SetDuplicates(dupAccept);
    list.Add(9);
    EXPECT_EQ(list.Count(), 6);
    list.SetDuplicates(dupError);
    try {
        // Under dupError a value already present raises EListError instead of being added.
        list.Add(0);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "Значение уже имеется в списке");
    }
}

TEST(XLists, UnsortedListAppendsAndComparesBytesUnsigned) {
    TTypedRecList<TRec> list;
    list.Add({1, 200});
    list.Add({1, 2});
    list.Add({1, 2});
    EXPECT_EQ(list.IndexOf({1, 2}), 1); // the first equal record
    EXPECT_EQ(list.IndexOf({2, 1}), -1);
    EXPECT_GT(list.Compare(&list[0], &list[1]), 0); // 200 > 2 as unsigned bytes
    list.Delete(0);
    EXPECT_EQ(list[0].B, 2);
    list.Insert(0, {9, 9});
    EXPECT_EQ(list[0].A, 9);
    // The list holds three records here, so index 3 is out of range.
    EXPECT_THROW(list.Delete(3), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
}

TEST(XLists, SwitchingSortOnSortsExistingRecordsAndChangeEventsWaitForEndUpdate) {
    TLongintList list;
    int changes = 0;
    list.FOnChange = [&](TListBase&) { ++changes; };
    list.BeginUpdate();
    for (int i = 100; i > 0; --i)
        list.Add(i * 7 % 101);
    EXPECT_EQ(changes, 0);
    // The hundred additions raise a single change event, at EndUpdate.
    list.EndUpdate();
    EXPECT_EQ(changes, 1);
    list.SetSorted(true);
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LE(list[i - 1], list[i]);
    // Once sorted the list holds 1..100, so 14 is at index 13.
    EXPECT_EQ(list.IndexOf(14), 13);
}

} // namespace
