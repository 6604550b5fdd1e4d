#pragma once
// A style of the add-on API: a view of one stored style, read afresh at every
// call, so that it agrees with changes made through any other object.

#include "Host/Model/HostSession.h"

#include <memory>

class TStyleObject : public TComObject<IM2Style> {
public:
    TStyleObject(std::shared_ptr<THostSession> session, TKey style)
        : FSession(std::move(session)), FStyle(style) {}

    HRESULT i_GetAttrs(TM2StyleAttrs* attrs) override;
    HRESULT i_GetLayerList(IM2IDsList** layers) override;
    HRESULT i_GetID(TM2ID* id) override;
    HRESULT i_GetPainterCount(std::int32_t* count) override;
    HRESULT i_GetPainterAttrs(std::int32_t index, TM2PainterAttrs* attrs) override;
    HRESULT i_AddPainter(std::int32_t index, const TM2PainterAttrs& attrs) override;

private:
    std::shared_ptr<THostSession> FSession;
    TKey FStyle;
};

TM2StyleAttrs ToM2(const TStyleRecord& record);
TStyleRecord ToRecord(const TM2StyleAttrs& attrs);
