#pragma once
// The automation model's plain collections: a fixed list of interfaces,
// walked by Get_Count and Get_Item.

#include "Host/Model/HostSession.h"

#include <vector>

template <class TList, class TItem>
class TInterfaceList : public TComObject<TList> {
public:
    TInterfaceList(std::shared_ptr<THostSession> session, std::vector<TComPtr<TItem>> items)
        : FSession(std::move(session)), FItems(std::move(items)) {}

    HRESULT Get_Count(std::int32_t* count) override {
        return FSession->Call("Get_Count",
                              [&] { Out(count) = static_cast<std::int32_t>(FItems.size()); });
    }
    HRESULT Get_Item(std::int32_t index, TItem** item) override {
        return FSession->Call("Get_Item",
                              [&] { Hand(item, FItems[CheckedIndex(index, FItems.size())]); });
    }

private:
    std::shared_ptr<THostSession> FSession;
    std::vector<TComPtr<TItem>> FItems;
};

// The list of the things of the store with the given keys.
template <class TList, class TItem>
TComPtr<TList> ListOfKeys(const std::shared_ptr<THostSession>& session,
                          const std::vector<TKey>& keys,
                          TComPtr<TItem> (*make)(const std::shared_ptr<THostSession>&, TKey)) {
    std::vector<TComPtr<TItem>> items;
    items.reserve(keys.size());
    for (const TKey key : keys)
        items.push_back(make(session, key));
    return TComPtr<TList>(MakeComObject<TInterfaceList<TList, TItem>>(session, std::move(items)));
}
