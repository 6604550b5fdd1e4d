#include "Host/Model/M2MapView.h"

#include "Host/Model/M2Lists.h"

#include <algorithm>
#include <cmath>

namespace {

// Fitting leaves a twentieth of the view free around the objects.
constexpr double kFitMargin = 0.05;
// A point object still gets a view of some extent, in map units.
constexpr double kMinFitExtent = 1.0;

} // namespace

TBounds FitRectangle(const TBounds& b, int deviceWidth, int deviceHeight, double margin) {
    const double cx = (b.X1 + b.X2) / 2;
    const double cy = (b.Y1 + b.Y2) / 2;
    double width = std::max(b.X2 - b.X1, kMinFitExtent) * (1 + 2 * margin);
    double height = std::max(b.Y2 - b.Y1, kMinFitExtent) * (1 + 2 * margin);
    const double aspect = static_cast<double>(deviceWidth) / deviceHeight;
    if (width / height < aspect)
        width = height * aspect;
    else
        height = width / aspect;
    return {cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2};
}

HRESULT TMapViewImpl::i_GetSelectedObjectList(IM2IDsList** objects) {
    return Session().Call("IM2MapView.GetSelectedObjectList", [&] {
        Out(objects) = nullptr;
        *objects =
            TIdsList::Of(SharedSession(), TIdKind::ikObject, Session().View().Selection).Detach();
    });
}

HRESULT TMapViewImpl::i_SelectAloneObject(const TM2ID& objectID) {
    return Session().Call("IM2MapView.SelectAloneObject", [&] {
        const TKey object = KeyOf(TIdKind::ikObject, objectID);
        if (!Store().ObjectExists(object))
            throw EHostError("нет объекта \"" + IdText(objectID) + "\"");
        for (const TKey other : std::vector<TKey>(Session().View().Selection))
            if (other != object) Session().Unselect(other);
        Session().Select(object);
    });
}

HRESULT TMapViewImpl::i_UnselectObject(const TM2ID& objectID) {
    return Session().Call("IM2MapView.UnselectObject",
                          [&] { Session().Unselect(KeyOf(TIdKind::ikObject, objectID)); });
}

HRESULT TMapViewImpl::i_UnselectAllObjects() {
    return Session().Call("IM2MapView.UnselectAllObjects", [&] { Session().UnselectAll(); });
}

HRESULT TMapViewImpl::i_FitObjects() {
    return Session().Call("IM2MapView.FitObjects", [&]() -> HRESULT {
        std::optional<TBounds> all;
        for (const TKey object : Session().View().Selection) {
            const std::optional<TBounds> box = Store().ObjectBounds(object);
            if (!box) continue;
            all = all ? TBounds{std::min(all->X1, box->X1), std::min(all->Y1, box->Y1),
                                std::max(all->X2, box->X2), std::max(all->Y2, box->Y2)}
                      : *box;
        }
        if (!all) return S_FALSE;
        TViewState& view = Session().View();
        view.ZoomRect = FitRectangle(*all, view.DeviceWidth, view.DeviceHeight, kFitMargin);
        return S_OK;
    });
}

HRESULT TMapViewImpl::i_AddEditor(IM2Editor* editor) {
    return Session().Call("IM2MapView.AddEditor", [&] {
        if (!editor) throw EHostError("нет редактора");
        Session().View().Editors.emplace_back(editor);
    });
}

HRESULT TMapViewImpl::i_RemoveEditor(IM2Editor* editor) {
    return Session().Call("IM2MapView.RemoveEditor", [&] {
        std::vector<TComPtr<IM2Editor>>& editors = Session().View().Editors;
        const auto found =
            std::find_if(editors.begin(), editors.end(),
                         [&](const TComPtr<IM2Editor>& e) { return e.Get() == editor; });
        if (found == editors.end()) throw EHostError("этот редактор не подключён к виду");
        // Released after leaving the list: the editor's destructor may call
        // back into the view.
        TComPtr<IM2Editor> last = std::move(*found);
        editors.erase(found);
    });
}

HRESULT TMapViewImpl::i_Invalidate() {
    return Session().Call("IM2MapView.Invalidate", [&] {
        ++Session().View().Invalidations;
        for (const TComPtr<IM2Editor>& editor :
             std::vector<TComPtr<IM2Editor>>(Session().View().Editors))
            editor->i_Paint();
    });
}

HRESULT TMapViewImpl::i_StopHandler() {
    Session().View().HandlerStopped = true;
    return S_OK;
}

HRESULT TMapViewImpl::i_PointToDevice(const TM2Point& point, TPoint* device) {
    return Session().Call("IM2MapView.PointToDevice", [&] {
        const TViewState& v = Session().View();
        const TBounds& z = v.ZoomRect;
        Out(device) = {static_cast<std::int32_t>(
                           std::lround((point.X - z.X1) / (z.X2 - z.X1) * v.DeviceWidth)),
                       static_cast<std::int32_t>(
                           std::lround((z.Y2 - point.Y) / (z.Y2 - z.Y1) * v.DeviceHeight))};
    });
}

HRESULT TMapViewImpl::i_PointFromDevice(TPoint device, TM2Point* point) {
    return Session().Call("IM2MapView.PointFromDevice", [&] {
        const TViewState& v = Session().View();
        const TBounds& z = v.ZoomRect;
        Out(point) = {z.X1 + device.X * (z.X2 - z.X1) / v.DeviceWidth,
                      z.Y2 - device.Y * (z.Y2 - z.Y1) / v.DeviceHeight};
    });
}

HRESULT TMapViewImpl::i_GetZoomRect(TM2Rect* rect) {
    return Session().Call("IM2MapView.GetZoomRect",
                          [&] { Out(rect) = ToRect(Session().View().ZoomRect); });
}

HRESULT TMapViewImpl::i_GetScale(double* scale) {
    return Session().Call("IM2MapView.GetScale", [&] { Out(scale) = Session().View().Scale; });
}

HRESULT TMapViewImpl::i_GetDirections(double* angle1, double* angle2) {
    return Session().Call("IM2MapView.GetDirections", [&] {
        Out(angle1) = Session().View().Direction1;
        Out(angle2) = Session().View().Direction2;
    });
}
