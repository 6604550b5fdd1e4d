/*
 * Converts between stored style records and API attributes, and answers IM2Style calls by reading
 * the store afresh for the one style key it holds. Painters are kept as raw byte records that must
 * be exactly the size of TM2PainterAttrs.
 */
#include "Host/Model/M2Style.h"

#include "Host/Model/M2Lists.h"

#include <cstring>

TM2StyleAttrs ToM2(const TStyleRecord& r) {
    TM2StyleAttrs a{};
    a.Name.Set(r.Name);
    a.Flags = r.Flags;
    a.CreationFlags = r.CreationFlags;
    a.BeginCreationType = r.BeginCreationType;
    // On the API side, true is -1 and false is 0.
    a.BeginOrtho = r.BeginOrtho ? -1 : 0;
    a.EndCreationType = r.EndCreationType;
    a.EndOrtho = r.EndOrtho ? -1 : 0;
    a.MinPoints = r.MinPoints;
    a.MaxPoints = r.MaxPoints;
    a.Reserved = r.Reserved;
    return a;
}

TStyleRecord ToRecord(const TM2StyleAttrs& a) {
    // Any nonzero ortho value reads as true, so both 1 and -1 come back as -1 through ToM2.
    return {a.Name.Get(),      a.Flags,           a.CreationFlags, a.BeginCreationType,
            a.BeginOrtho != 0, a.EndCreationType, a.EndOrtho != 0, a.MinPoints,
            a.MaxPoints,       a.Reserved};
}

HRESULT TStyleObject::i_GetAttrs(TM2StyleAttrs* attrs) {
    return FSession->Call("IM2Style.GetAttrs",
                          [&] { Out(attrs) = ToM2(FSession->Store().Style(FStyle)); });
}

HRESULT TStyleObject::i_GetLayerList(IM2IDsList** layers) {
    return FSession->Call("IM2Style.GetLayerList", [&] {
        Out(layers) = nullptr;
        *layers = TIdsList::Of(FSession, TIdKind::ikLayer, FSession->Store().StyleLayers(FStyle))
                      .Detach();
    });
}

HRESULT TStyleObject::i_GetID(TM2ID* id) {
    return FSession->Call("IM2Style.GetID", [&] { Out(id) = IdOf(TIdKind::ikStyle, FStyle); });
}

HRESULT TStyleObject::i_GetPainterCount(std::int32_t* count) {
    return FSession->Call("IM2Style.GetPainterCount",
                          [&] { Out(count) = FSession->Store().PainterCount(FStyle); });
}

HRESULT TStyleObject::i_GetPainterAttrs(std::int32_t index, TM2PainterAttrs* attrs) {
    return FSession->Call("IM2Style.GetPainterAttrs", [&] {
        TM2PainterAttrs& out = Out(attrs);
        const std::vector<std::uint8_t> record = FSession->Store().Painter(FStyle, index);
        // A record of any other length is refused, not partly copied.
        if (record.size() != sizeof out)
            throw EHostError("запись рисовальщика " + std::to_string(index) + " повреждена");
        std::memcpy(&out, record.data(), sizeof out);
    });
}

HRESULT TStyleObject::i_AddPainter(std::int32_t index, const TM2PainterAttrs& attrs) {
    return FSession->Call("IM2Style.AddPainter", [&] {
        // Stores a byte-for-byte copy of the attribute struct; i_GetPainterAttrs copies it back
        // the same way.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&attrs);
        FSession->Store().AddPainter(FStyle, index, {bytes, bytes + sizeof attrs});
    });
}
