/*
 * Implements the view calls against the session's view state. Selection is edited through the
 * session, fitting and coordinate conversion go through the view's shown state, and editors live
 * in the view's list, with the window told of changes when one exists. Every call except
 * i_StopHandler runs inside Session().Call under its API name.
 */
#include "Host/Model/M2MapView.h"

#include "Host/Model/M2Lists.h"

#include <algorithm>
#include <cmath>

HRESULT TMapViewImpl::i_GetSelectedObjectList(IM2IDsList** objects) {
    return Session().Call("IM2MapView.GetSelectedObjectList", [&] {
        // The out pointer is cleared before the list is built, so it stays null if building
        // throws.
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
        // Iterates a copy because Unselect changes the selection. The target is skipped, so an
        // object that was already selected is never unselected first.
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
        // Objects without bounds are skipped. The union takes the min of the low corners and the
        // max of the high ones, so (0,0,10,10) and (5,-2,20,8) give (0,-2,20,10).
        for (const TKey object : Session().View().Selection) {
            const std::optional<TBounds> box = Store().ObjectBounds(object);
            if (!box) continue;
            all = all ? TBounds{std::min(all->X1, box->X1), std::min(all->Y1, box->Y1),
                                std::max(all->X2, box->X2), std::max(all->Y2, box->Y2)}
                      : *box;
        }
        // S_FALSE when no selected object has bounds, including an empty selection; the view is
        // left as it was.
        if (!all) return S_FALSE;
        Session().View().Shown.FitTo(*all);
        Session().Repaint(false);
        return S_OK;
    });
}

HRESULT TMapViewImpl::i_AddEditor(IM2Editor* editor) {
    return Session().Call("IM2MapView.AddEditor", [&] {
        if (!editor) throw EHostError("нет редактора");
        Session().View().Editors.emplace_back(editor);
        if (Session().Window) Session().Window->EditorsChanged();
    });
}

HRESULT TMapViewImpl::i_RemoveEditor(IM2Editor* editor) {
    return Session().Call("IM2MapView.RemoveEditor", [&] {
        std::vector<TComPtr<IM2Editor>>& editors = Session().View().Editors;
        // Editors are matched by raw pointer identity, and only the first match is removed.
        const auto found =
            std::find_if(editors.begin(), editors.end(),
                         [&](const TComPtr<IM2Editor>& e) { return e.Get() == editor; });
        if (found == editors.end()) throw EHostError("этот редактор не подключён к виду");
        // Released after leaving the list: the editor's destructor may call
        // back into the view.
        TComPtr<IM2Editor> last = std::move(*found);
        editors.erase(found);
        if (Session().Window) Session().Window->EditorsChanged();
    });
}

HRESULT TMapViewImpl::i_Invalidate() {
    return Session().Call("IM2MapView.Invalidate", [&] {
        // Counted on every call, whether painting goes through the window or through the editors.
        ++Session().View().Invalidations;
        // A window paints its editors when it draws itself.
        if (Session().Window) {
            Session().Window->Repaint(true);
            return;
        }
        // Iterates a copy, since an editor's paint may add or remove editors.
        for (const TComPtr<IM2Editor>& editor :
             std::vector<TComPtr<IM2Editor>>(Session().View().Editors))
            editor->i_Paint();
    });
}

HRESULT TMapViewImpl::i_StopHandler() {
    // Sets the flag directly, outside Session().Call.
    Session().View().HandlerStopped = true;
    return S_OK;
}

HRESULT TMapViewImpl::i_PointToDevice(const TM2Point& point, TPoint* device) {
    return Session().Call("IM2MapView.PointToDevice", [&] {
        const TPlanePoint p = Session().View().Shown.ToDevice({point.X, point.Y});
        // Device coordinates are rounded to the nearest integer with halves away from zero, so
        // 10.5 becomes 11 and -10.5 becomes -11.
        Out(device) = {static_cast<std::int32_t>(std::lround(p.X)),
                       static_cast<std::int32_t>(std::lround(p.Y))};
    });
}

HRESULT TMapViewImpl::i_PointFromDevice(TPoint device, TM2Point* point) {
    return Session().Call("IM2MapView.PointFromDevice", [&] {
        const TPlanePoint p =
            Session().View().Shown.FromDevice({double(device.X), double(device.Y)});
        Out(point) = {p.X, p.Y};
    });
}

HRESULT TMapViewImpl::i_GetZoomRect(TM2Rect* rect) {
    return Session().Call("IM2MapView.GetZoomRect",
                          [&] { Out(rect) = ToRect(Session().View().Shown.ZoomRect()); });
}

HRESULT TMapViewImpl::i_GetScale(double* scale) {
    return Session().Call("IM2MapView.GetScale",
                          [&] { Out(scale) = Session().View().Shown.ScaleDenominator(); });
}

HRESULT TMapViewImpl::i_GetDirections(double* angle1, double* angle2) {
    return Session().Call("IM2MapView.GetDirections", [&] {
        Out(angle1) = Session().View().Direction1;
        Out(angle2) = Session().View().Direction2;
    });
}
