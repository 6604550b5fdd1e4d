#pragma once
// An ordered list of subscribers that may change while it is being walked: a
// subscriber notified about a change may subscribe others or unsubscribe
// itself. Additions made during a walk take effect when the outermost walk
// ends; removals blank the entry in place, so the walk skips it, and the
// blanks are swept when the outermost walk ends.
//
// A client remembers every list it joined and leaves all of them when it is
// destroyed; a list destroyed outside a walk lets all its clients go.
// Clients created with `last` set come after every client without it.

#include <cassert>
#include <functional>
#include <vector>

class TNotifyList;

class TNotifyClient {
public:
    explicit TNotifyClient(bool last = false) : FLast(last) {}
    TNotifyClient(const TNotifyClient&) = delete;
    TNotifyClient& operator=(const TNotifyClient&) = delete;
    virtual ~TNotifyClient();

    bool Last() const { return FLast; }

private:
    friend class TNotifyList;
    const bool FLast;
    std::vector<TNotifyList*> FLists;
};

class TNotifyList {
public:
    TNotifyList() = default;
    TNotifyList(const TNotifyList&) = delete;
    TNotifyList& operator=(const TNotifyList&) = delete;
    virtual ~TNotifyList();

    // A client already in the list is not added twice.
    void Add(TNotifyClient& client);
    void Remove(TNotifyClient& client);
    bool Contains(const TNotifyClient& client) const;
    // Clients present (not blanked), in order; pending additions excluded.
    std::size_t Count() const;

protected:
    // Calls `visit` for each client present when the walk starts, in order.
    void Walk(const std::function<void(TNotifyClient&)>& visit);

private:
    void Insert(TNotifyClient& client);
    void Sweep();

    std::vector<TNotifyClient*> FClients; // nullptr: removed during a walk
    std::vector<TNotifyClient*> FPending; // added during a walk
    int FWalkDepth = 0;
};
