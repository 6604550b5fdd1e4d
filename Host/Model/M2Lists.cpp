/*
 * Implements the list objects. Each method runs its body through FSession->Call together with the
 * interface method's name; a body either returns nothing or gives its own HRESULT, such as S_FALSE
 * for "no more" or "no such key".
 */
#include "Host/Model/M2Lists.h"

// Store keys are turned into public ids of the given kind in the order they come, so a list
// mirrors the order the store gave.
TComPtr<IM2IDsList> TIdsList::Of(std::shared_ptr<THostSession> session, TIdKind kind,
                                 const std::vector<TKey>& keys) {
    std::vector<TM2ID> ids;
    ids.reserve(keys.size());
    for (const TKey key : keys)
        ids.push_back(IdOf(kind, key));
    return TComPtr<IM2IDsList>(MakeComObject<TIdsList>(std::move(session), std::move(ids)));
}

HRESULT TIdsList::i_GetItem(std::int32_t index, TM2ID* id) {
    return FSession->Call("IM2IDsList.GetItem", [&] {
        CheckedIndex(index, FIds.size());
        Out(id) = FIds[static_cast<std::size_t>(index)];
    });
}

HRESULT TIdsList::i_GetCount(std::int32_t* count) {
    return FSession->Call("IM2IDsList.GetCount",
                          [&] { Out(count) = static_cast<std::int32_t>(FIds.size()); });
}

HRESULT TIdsList::i_Add(std::int32_t position, const TM2ID& id) {
    return FSession->Call("IM2IDsList.Add", [&] {
        // Position -1 or the current count appends. With three ids, position 3 appends, position 1
        // inserts before the old second item, and position 4 is refused by CheckedIndex.
        if (position == -1 || position == static_cast<std::int32_t>(FIds.size())) {
            FIds.push_back(id);
            return;
        }
        CheckedIndex(position, FIds.size());
        FIds.insert(FIds.begin() + position, id);
    });
}

HRESULT TIdsList::i_Change(std::int32_t index, const TM2ID& id) {
    return FSession->Call("IM2IDsList.Change", [&] {
        CheckedIndex(index, FIds.size());
        FIds[static_cast<std::size_t>(index)] = id;
    });
}

HRESULT TIdsEnum::i_Next(TM2ID* id) {
    return FSession->Call("IM2IDsEnum.Next", [&]() -> HRESULT {
        // Once the end is reached, every further call returns S_FALSE with kNoID, because the
        // enumerator has no way back to the start.
        if (FNext >= FIds.size()) {
            Out(id) = kNoID;
            return S_FALSE;
        }
        Out(id) = FIds[FNext++];
        return S_OK;
    });
}

HRESULT TParamsList::i_GetItem(std::int32_t key, TM2Text* value) {
    return FSession->Call("IM2ParamsList.GetItem", [&]() -> HRESULT {
        // The text is reset before the lookup, so a missing key still leaves defined, empty output
        // alongside S_FALSE.
        TM2Text& text = Out(value) = TM2Text{};
        const auto found = FValues.find(key);
        if (found == FValues.end()) return S_FALSE;
        text.Set(found->second);
        return S_OK;
    });
}

HRESULT TParamsList::i_GetCount(std::int32_t* count) {
    return FSession->Call("IM2ParamsList.GetCount",
                          [&] { Out(count) = static_cast<std::int32_t>(FValues.size()); });
}

HRESULT TParamsList::i_GetKey(std::int32_t index, std::int32_t* key) {
    return FSession->Call("IM2ParamsList.GetKey", [&] {
        CheckedIndex(index, FValues.size());
        // The map is ordered by key, so index i gives the i-th smallest key. For keys {5, 2, 9},
        // index 0 gives 2 and index 2 gives 9. std::next walks i nodes, so reading every key in
        // turn costs quadratic time.
        Out(key) = std::next(FValues.begin(), index)->first;
    });
}
