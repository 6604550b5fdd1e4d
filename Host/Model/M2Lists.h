#pragma once
// The host's small list objects: id lists and enumerators handed to add-ons,
// and the keyed parameter list sent with notices. Each owns a copy of its
// contents; nothing refers back to the store.

#include "Host/Model/HostSession.h"

#include <map>
#include <memory>
#include <vector>

class TIdsList : public TComObject<IM2IDsList> {
public:
    TIdsList(std::shared_ptr<THostSession> session, std::vector<TM2ID> ids)
        : FSession(std::move(session)), FIds(std::move(ids)) {}
    static TComPtr<IM2IDsList> Of(std::shared_ptr<THostSession> session, TIdKind kind,
                                  const std::vector<TKey>& keys);

    HRESULT i_GetItem(std::int32_t index, TM2ID* id) override;
    HRESULT i_GetCount(std::int32_t* count) override;
    HRESULT i_Add(std::int32_t position, const TM2ID& id) override;
    HRESULT i_Change(std::int32_t index, const TM2ID& id) override;

private:
    std::shared_ptr<THostSession> FSession;
    std::vector<TM2ID> FIds;
};

class TIdsEnum : public TComObject<IM2IDsEnum> {
public:
    TIdsEnum(std::shared_ptr<THostSession> session, std::vector<TM2ID> ids)
        : FSession(std::move(session)), FIds(std::move(ids)) {}

    HRESULT i_Next(TM2ID* id) override;

private:
    std::shared_ptr<THostSession> FSession;
    std::vector<TM2ID> FIds;
    std::size_t FNext = 0;
};

class TParamsList : public TComObject<IM2ParamsList> {
public:
    TParamsList(std::shared_ptr<THostSession> session, std::map<std::int32_t, std::string> values)
        : FSession(std::move(session)), FValues(std::move(values)) {}

    HRESULT i_GetItem(std::int32_t key, TM2Text* value) override;
    HRESULT i_GetCount(std::int32_t* count) override;
    HRESULT i_GetKey(std::int32_t index, std::int32_t* key) override;

private:
    std::shared_ptr<THostSession> FSession;
    std::map<std::int32_t, std::string> FValues;
};
