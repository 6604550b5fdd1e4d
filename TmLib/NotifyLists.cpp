/*
 * Keeps each notify list and its clients linked both ways: a client records in FLists every list
 * it joined, and each list records its clients in FClients. FWalkDepth counts nested walks. While
 * it is above zero, Add queues clients in FPending and Remove sets their entries to nullptr, so
 * the positions a walk is stepping through stay valid. When the outermost walk ends, Sweep drops
 * the blanked entries and inserts the queued clients.
 */
#include "TmLib/NotifyLists.h"

#include <algorithm>
#include <utility>

TNotifyClient::~TNotifyClient() {
    // Remove edits FLists, so walk a copy.
    const std::vector<TNotifyList*> lists = FLists;
    for (TNotifyList* list : lists)
        list->Remove(*this);
}

TNotifyList::~TNotifyList() {
    assert(FWalkDepth == 0 && "a notify list destroyed while it is being walked");
    for (TNotifyClient* client : FClients)
        if (client) std::erase(client->FLists, this);
    // Queued clients have already recorded this list in their FLists.
    for (TNotifyClient* client : FPending)
        std::erase(client->FLists, this);
}

void TNotifyList::Add(TNotifyClient& client) {
    // FLists covers both inserted and queued clients, so one check prevents duplicates in both.
    if (std::ranges::find(client.FLists, this) != client.FLists.end()) return;
    client.FLists.push_back(this);
    if (FWalkDepth > 0)
        FPending.push_back(&client);
    else
        Insert(client);
}

void TNotifyList::Insert(TNotifyClient& client) {
    // Clients without the ordering flag go before the first one that has it.
    auto at = FClients.end();
    // For example, with [A, B(last)], a new client C without the flag gives [A, C, B], and a new
    // last client D then goes to the end. Blanked entries are skipped.
    if (!client.Last())
        at = std::ranges::find_if(FClients, [](const TNotifyClient* c) { return c && c->Last(); });
    FClients.insert(at, &client);
}

void TNotifyList::Remove(TNotifyClient& client) {
    std::erase(client.FLists, this);
    std::erase(FPending, &client);
    const auto it = std::ranges::find(FClients, &client);
    if (it == FClients.end()) return;
    // The entry is blanked instead of erased, so the positions of the entries after it do not
    // shift under a running walk.
    if (FWalkDepth > 0)
        *it = nullptr;
    else
        FClients.erase(it);
}

bool TNotifyList::Contains(const TNotifyClient& client) const {
    return std::ranges::find(FClients, &client) != FClients.end() ||
           std::ranges::find(FPending, &client) != FPending.end();
}

std::size_t TNotifyList::Count() const {
    return static_cast<std::size_t>(std::ranges::count_if(FClients, [](auto* c) { return c; }));
}

void TNotifyList::Walk(const std::function<void(TNotifyClient&)>& visit) {
    ++FWalkDepth;
    // The guard's destructor also runs when visit throws, so the depth is restored and the sweep
    // still happens.
    struct TLeave {
        TNotifyList& List;
        ~TLeave() {
            if (--List.FWalkDepth == 0) List.Sweep();
        }
    } leave{*this};
    // Entries appended later belong to a later walk; blanked ones are skipped.
    const std::size_t present = FClients.size();
    for (std::size_t i = 0; i < present && i < FClients.size(); ++i)
        if (TNotifyClient* client = FClients[i]) visit(*client);
}

void TNotifyList::Sweep() {
    std::erase(FClients, nullptr);
    // Queued clients are inserted in the order they were added. A client removed while it was
    // queued has already been taken out of FPending by Remove.
    const std::vector<TNotifyClient*> pending = std::exchange(FPending, {});
    for (TNotifyClient* client : pending)
        Insert(*client);
}
