/*
 * Unit tests for a notification list: clients added with the last flag are visited after the
 * others, a repeated Add does not duplicate a client, changes made during a walk take effect in a
 * defined order, and a client or list that is destroyed first leaves the other usable.
 */
#include "TmLib/NotifyLists.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

// The name records visit order and the optional callback lets a test change the list in the middle
// of a walk.
struct TClient : TNotifyClient {
    TClient(std::string name, bool last = false) : TNotifyClient(last), Name(std::move(name)) {}
    std::string Name;
    std::function<void()> OnNotify;
};

struct TList : TNotifyList {
    std::string Notify() {
        std::string order;
        Walk([&](TNotifyClient& c) {
            // The cast holds because only TClient objects are ever added to these lists.
            auto& client = static_cast<TClient&>(c);
            order += client.Name;
            if (client.OnNotify) client.OnNotify();
        });
        return order;
    }
};

TEST(NotifyListsTest, OrderingFlagPutsClientsLast) {
    TList list;
    TClient a("a"), z("z", true), b("b");
    list.Add(a);
    list.Add(z);
    list.Add(b);
    list.Add(a);
    // a is added twice but visited once, and z comes after b although it was added before it,
    // because it was created with the last flag.
    EXPECT_EQ(list.Notify(), "abz");
}

// During a walk, an added client waits for the walk's end; a removed one is
// skipped at once.
TEST(NotifyListsTest, ChangesDuringAWalk) {
    TList list;
    TClient a("a"), b("b"), c("c"), d("d");
    list.Add(a);
    list.Add(b);
    list.Add(c);
    a.OnNotify = [&] {
        list.Add(d);
        list.Remove(b);
    };
    // d is held back until the walk ends and b is skipped at once, so only a and c are visited;
    // the next walk includes d, leaving three clients.
    EXPECT_EQ(list.Notify(), "ac");
    a.OnNotify = nullptr;
    EXPECT_EQ(list.Notify(), "acd");
    EXPECT_EQ(list.Count(), 3u);
}

TEST(NotifyListsTest, ClientsAndListsLetEachOtherGo) {
    TList list;
    TClient a("a");
    {
        TClient gone("g");
        list.Add(gone);
        list.Add(a);
    }
    // gone is destroyed at the end of its block while still registered, and the list no longer
    // visits it.
    EXPECT_EQ(list.Notify(), "a");
    {
        TList shortLived;
        shortLived.Add(a);
    }
    // shortLived was destroyed while a was registered in it; a can still be removed from list
    // afterwards, which leaves it empty.
    list.Remove(a);
    EXPECT_EQ(list.Count(), 0u);
}

} // namespace
