/*
 * Implements the automation application's project-view, selection, navigator, paint-surface,
 * projection, window and user-profile objects as thin wrappers over one shared THostSession. Each
 * TApplicationImpl getter builds a new wrapper around the same session, so wrappers keep no state
 * of their own beyond a key. Two wrappers for the same layer therefore see the same hidden-layer
 * set, selection and view. Most methods run their body through the session's Call under an
 * interface-qualified name. Window actions are either appended as text lines to the session's
 * WindowRequests or, when the session has a Window, forwarded to it.
 */
#include "Host/Model/TerrimApplication.h"

#include "Host/Model/M2MapView.h"
#include "Host/Model/TerrimDatabase.h"
#include "Host/Model/TerrimObjects.h"

#include <algorithm>
#include <sstream>

namespace {

// Appends in call order, so the desktop host can replay requests in the sequence the add-on made
// them.
void Request(THostSession& session, const std::string& request) {
    session.WindowRequests.push_back(request);
}

// ---- Project and views ---------------------------------------------------------

class TAutoLayerView : public TComObject<ITerrimLayerView> {
public:
    // Holds only the layer key; whether the layer is visible is read from the session on every
    // call.
    TAutoLayerView(std::shared_ptr<THostSession> session, TKey layer)
        : FSession(std::move(session)), FLayer(layer) {}
    TKey Layer() const { return FLayer; }

    HRESULT Get_Layer(ITerrimLayer** layer) override {
        return FSession->Call("ITerrimLayerView.Get_Layer",
                              [&] { Hand(layer, MakeAutoLayer(FSession, FLayer)); });
    }
    HRESULT Get_Visible(BOOL* visible) override {
        return FSession->Call("ITerrimLayerView.Get_Visible", [&] {
            // Automation booleans: -1 for true, 0 for false. A layer is visible unless its key is
            // in the session's HiddenLayers.
            Out(visible) = FSession->HiddenLayers.contains(FLayer) ? 0 : -1;
        });
    }
    // Runs outside Call and checks neither the key nor the layer's existence. Every view of this
    // layer sees the change, because the set lives in the session.
    HRESULT Set_Visible(BOOL visible) override {
        if (visible)
            FSession->HiddenLayers.erase(FLayer);
        else
            FSession->HiddenLayers.insert(FLayer);
        return S_OK;
    }

private:
    std::shared_ptr<THostSession> FSession;
    TKey FLayer;
};

class TAutoMapView : public TComObject<ITerrimMapView> {
public:
    TAutoMapView(std::shared_ptr<THostSession> session, TKey map)
        : FSession(std::move(session)), FMap(map) {}
    HRESULT Get_Map(ITerrimMap** map) override {
        return FSession->Call("ITerrimMapView.Get_Map",
                              [&] { Hand(map, MakeAutoMap(FSession, FMap)); });
    }

private:
    std::shared_ptr<THostSession> FSession;
    TKey FMap;
};

class TAutoProject : public TComObject<ITerrimProject> {
public:
    explicit TAutoProject(std::shared_ptr<THostSession> session) : FSession(std::move(session)) {}
    HRESULT Get_Name(BSTR* name) override {
        return FSession->Call("ITerrimProject.Get_Name",
                              [&] { HandText(name, FSession->Store().Project().Name); });
    }
    HRESULT Get_Area(ITerrimArea** area) override {
        return FSession->Call("ITerrimProject.Get_Area", [&] {
            Hand(area, MakeAutoArea(FSession, FSession->Store().Project().AreaKey));
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
};

// Linear search: every project map's layer list is fetched and scanned until the key is found.
bool InProject(TGisStore& store, TKey layer) {
    for (const TKey map : store.ProjectMaps()) {
        const std::vector<TKey> layers = store.Layers(map);
        if (std::find(layers.begin(), layers.end(), layer) != layers.end()) return true;
    }
    return false;
}

class TAutoProjectView : public TComObject<ITerrimProjectView> {
public:
    explicit TAutoProjectView(std::shared_ptr<THostSession> session)
        : FSession(std::move(session)) {}

    HRESULT Get_ActiveMapView(ITerrimMapView** view) override {
        return FSession->Call("ITerrimProjectView.Get_ActiveMapView", [&]() -> HRESULT {
            // The out-parameter is cleared first, so when no map is active (key 0) the lambda
            // answers S_FALSE with a null view instead of leaving the caller's pointer untouched.
            Out(view) = nullptr;
            const TKey map = FSession->Store().Project().ActiveMapKey;
            if (!map) return S_FALSE;
            Hand(view, TComPtr<ITerrimMapView>(MakeComObject<TAutoMapView>(FSession, map)));
            return S_OK;
        });
    }
    HRESULT Get_ActiveLayerView(ITerrimLayerView** view) override {
        return FSession->Call("ITerrimProjectView.Get_ActiveLayerView", [&]() -> HRESULT {
            Out(view) = nullptr;
            const TKey layer = FSession->Store().Project().ActiveLayerKey;
            if (!layer) return S_FALSE;
            Hand(view, TComPtr<ITerrimLayerView>(MakeComObject<TAutoLayerView>(FSession, layer)));
            return S_OK;
        });
    }
    // Goes through the view's layer and its ID text, then back to a key with KeyOfText. Any
    // ITerrimLayerView whose layer reports a layer ID can therefore be used, not only views made
    // here.
    HRESULT Set_ActiveLayerView(ITerrimLayerView* view) override {
        return FSession->Call("ITerrimProjectView.Set_ActiveLayerView", [&] {
            TComPtr<ITerrimLayer> layer;
            // A null view and a failing Get_Layer both end in the same EHostError.
            if (!view || FAILED(view->Get_Layer(layer.Put()))) throw EHostError("нет вида слоя");
            TBStr id;
            layer->Get_ID(id.Put());
            FSession->Store().SetActiveLayer(KeyOfText(TIdKind::ikLayer, id.Str().c_str()));
        });
    }
    // Answers S_FALSE with a null view for a layer that exists but lies in no map of the project,
    // as InProject decides.
    HRESULT FindLayerView(const char* layerID, ITerrimLayerView** view) override {
        return FSession->Call("ITerrimProjectView.FindLayerView", [&]() -> HRESULT {
            Out(view) = nullptr;
            const TKey layer = KeyOfText(TIdKind::ikLayer, layerID);
            if (!InProject(FSession->Store(), layer)) return S_FALSE;
            Hand(view, TComPtr<ITerrimLayerView>(MakeComObject<TAutoLayerView>(FSession, layer)));
            return S_OK;
        });
    }
    HRESULT Get_Project(ITerrimProject** project) override {
        return FSession->Call("ITerrimProjectView.Get_Project", [&] {
            Hand(project, TComPtr<ITerrimProject>(MakeComObject<TAutoProject>(FSession)));
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
};

// ---- Selection, windows, painting ------------------------------------------------------

class TAutoSelection : public TComObject<ITerrimSelection> {
public:
    explicit TAutoSelection(std::shared_ptr<THostSession> session) : FSession(std::move(session)) {}
    // The second argument is ignored. The object must exist in the session's Working data,
    // otherwise an EHostError names the ID.
    HRESULT SelectAlone(const char* objectID, std::int32_t) override {
        return FSession->Call("ITerrimSelection.SelectAlone", [&] {
            const TKey object = KeyOfText(TIdKind::ikObject, objectID);
            if (!FSession->Working.Exists(FSession->Store(), object))
                throw EHostError("нет объекта \"" + std::string(objectID) + "\"");
            // Iterates a copy of Selection, since Unselect changes it. Example: selection {A, B},
            // SelectAlone(B) unselects A and then selects B again, leaving {B}.
            for (const TKey other : std::vector<TKey>(FSession->View().Selection))
                if (other != object) FSession->Unselect(other);
            FSession->Select(object);
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
};

class TAutoNavigator : public TComObject<ITerrimNavigator> {
public:
    explicit TAutoNavigator(std::shared_ptr<THostSession> session) : FSession(std::move(session)) {}
    // Corners may come in any order: (10, 50, 0, 20) fits the rectangle (0, 20)-(10, 50). The fit
    // uses a zero margin.
    HRESULT FitWorldBounds(double x1, double y1, double x2, double y2, std::int32_t mode) override {
        return FSession->Call("ITerrimNavigator.FitWorldBounds", [&] {
            const TBounds wanted{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                 std::max(y1, y2)};
            FSession->View().Shown.FitTo(wanted, 0);
            FSession->Repaint(false);
            // The recorded request keeps the corners as given, not normalised, together with
            // `mode`, which the fit itself does not use.
            std::ostringstream request;
            request << "FitWorldBounds " << x1 << " " << y1 << " " << x2 << " " << y2 << " "
                    << mode;
            Request(*FSession, request.str());
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
};

// Headless, the surface records what it is asked; under the desktop window
// it draws on the map view.
class TAutoSurface : public TComObject<ITerrimPaintSurface> {
public:
    explicit TAutoSurface(std::shared_ptr<THostSession> session) : FSession(std::move(session)) {}
    // Not wrapped in Call. With a window the pen goes straight to it; without one the arguments
    // are only recorded as a "SetPen" request.
    HRESULT SetPen(std::int32_t style, double widthMM, double scale, std::int32_t color,
                   std::int32_t copyMode) override {
        if (FSession->Window) {
            FSession->Window->SetPen({static_cast<TM2PenStyle>(style), widthMM, scale, color},
                                     copyMode);
            return S_OK;
        }
        std::ostringstream request;
        request << "SetPen " << style << " " << widthMM << " " << scale << " " << color << " "
                << copyMode;
        Request(*FSession, request.str());
        return S_OK;
    }
    // Same pattern as SetPen: forwarded to the window if there is one, otherwise recorded.
    HRESULT SetBrush(std::int32_t style, std::int32_t backColor, std::int32_t hatchColor,
                     std::int32_t transparency) override {
        if (FSession->Window) {
            FSession->Window->SetBrush(
                {static_cast<TM2BrushStyle>(style), backColor, hatchColor, transparency});
            return S_OK;
        }
        std::ostringstream request;
        request << "SetBrush " << style << " " << backColor << " " << hatchColor << " "
                << transparency;
        Request(*FSession, request.str());
        return S_OK;
    }
    HRESULT PaintContour(ITerrimContour* contour) override {
        return FSession->Call("ITerrimPaintSurface.PaintContour", [&] {
            const TAutoShape* shape = AutoContourShape(contour);
            // Only contours whose shape AutoContourShape can recover are accepted; any other
            // ITerrimContour raises an EHostError.
            if (!shape) throw EHostError("контур не создан этим хостом");
            if (FSession->Window) {
                FSession->Window->PaintShape({shape->StyleKey, CommandsFromParts(shape->Parts)});
                return;
            }
            // The headless record keeps just the part count and the total vertex count. Two parts
            // of 4 and 5 vertices give "PaintContour 2 9".
            std::size_t vertices = 0;
            for (const auto& part : shape->Parts)
                vertices += part->Vertices.size();
            Request(*FSession, "PaintContour " + std::to_string(shape->Parts.size()) + " " +
                                   std::to_string(vertices));
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
};

class TAutoProjection : public TComObject<ITerrimProjection> {
public:
    explicit TAutoProjection(std::shared_ptr<THostSession> session)
        : FSession(std::move(session)) {}
    HRESULT Get_ZoomScale(double* scale) override {
        return FSession->Call("ITerrimProjection.Get_ZoomScale", [&] {
            // Pixels per map unit.
            Out(scale) = 1 / FSession->View().Shown.UnitsPerPixel();
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
};

class TAutoMapWindow : public TComObject<ITerrimMapWindow> {
public:
    explicit TAutoMapWindow(std::shared_ptr<THostSession> session) : FSession(std::move(session)) {}
    HRESULT Get_Navigator(ITerrimNavigator** navigator) override {
        return FSession->Call("ITerrimMapWindow.Get_Navigator", [&] {
            Hand(navigator, TComPtr<ITerrimNavigator>(MakeComObject<TAutoNavigator>(FSession)));
        });
    }
    HRESULT Get_Surface(ITerrimPaintSurface** surface) override {
        return FSession->Call("ITerrimMapWindow.Get_Surface", [&] {
            Hand(surface, TComPtr<ITerrimPaintSurface>(MakeComObject<TAutoSurface>(FSession)));
        });
    }
    HRESULT Get_Projection(ITerrimProjection** projection) override {
        return FSession->Call("ITerrimMapWindow.Get_Projection", [&] {
            Hand(projection, TComPtr<ITerrimProjection>(MakeComObject<TAutoProjection>(FSession)));
        });
    }
    // Not wrapped in Call. It bumps the view's invalidation counter before asking the session to
    // repaint.
    HRESULT Invalidate() override {
        ++FSession->View().Invalidations;
        FSession->Repaint(true);
        return S_OK;
    }

private:
    std::shared_ptr<THostSession> FSession;
};

class TAutoMainWindow : public TComObject<ITerrimMainWindow> {
public:
    explicit TAutoMainWindow(std::shared_ptr<THostSession> session)
        : FSession(std::move(session)) {}
    HRESULT Get_Handle(TM2WindowHandle* handle) override {
        return FSession->Call("ITerrimMainWindow.Get_Handle",
                              [&] { Out(handle) = FSession->MainWindow; });
    }
    HRESULT Get_MapWindow(ITerrimMapWindow** window) override {
        return FSession->Call("ITerrimMainWindow.Get_MapWindow", [&] {
            Hand(window, TComPtr<ITerrimMapWindow>(MakeComObject<TAutoMapWindow>(FSession)));
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
};

class TAutoUserProfile : public TComObject<ITerrimUserProfile> {
public:
    explicit TAutoUserProfile(std::shared_ptr<THostSession> session)
        : FSession(std::move(session)) {}
    // The second argument is ignored. A missing stored value yields `deflt`, and a null `deflt`
    // yields empty text.
    HRESULT Get(std::int32_t scope, std::int32_t, const char* key, const char* deflt,
                BSTR* value) override {
        return FSession->Call("ITerrimUserProfile.Get", [&] {
            const std::optional<std::string> stored =
                FSession->Store().Preference(scope, Arg(key, "ключа"));
            HandText(value, stored ? *stored : std::string(deflt ? deflt : ""));
        });
    }
    HRESULT Put(std::int32_t scope, std::int32_t, const char* key, const char* value) override {
        return FSession->Call("ITerrimUserProfile.Put", [&] {
            // A null value is stored as empty text; only the key goes through Arg.
            FSession->Store().SetPreference(scope, Arg(key, "ключа"), value ? value : "");
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
};

} // namespace

// A fresh database wrapper on every call; the wrappers all share this session.
HRESULT TApplicationImpl::Get_ActiveDb(ITerrimDb** db) {
    return Session().Call("ITerrimApplication.Get_ActiveDb",
                          [&] { Hand(db, MakeAutoDb(SharedSession())); });
}

HRESULT TApplicationImpl::Get_ActiveProjectView(ITerrimProjectView** view) {
    return Session().Call("ITerrimApplication.Get_ActiveProjectView", [&] {
        Hand(view, TComPtr<ITerrimProjectView>(MakeComObject<TAutoProjectView>(SharedSession())));
    });
}

HRESULT TApplicationImpl::Get_Selection(ITerrimSelection** selection) {
    return Session().Call("ITerrimApplication.Get_Selection", [&] {
        Hand(selection, TComPtr<ITerrimSelection>(MakeComObject<TAutoSelection>(SharedSession())));
    });
}

HRESULT TApplicationImpl::Get_MainWindow(ITerrimMainWindow** window) {
    return Session().Call("ITerrimApplication.Get_MainWindow", [&] {
        Hand(window, TComPtr<ITerrimMainWindow>(MakeComObject<TAutoMainWindow>(SharedSession())));
    });
}

HRESULT TApplicationImpl::Get_UserProfile(ITerrimUserProfile** profile) {
    return Session().Call("ITerrimApplication.Get_UserProfile", [&] {
        Hand(profile,
             TComPtr<ITerrimUserProfile>(MakeComObject<TAutoUserProfile>(SharedSession())));
    });
}

HRESULT TApplicationImpl::OpenWindow(const char* kind, const char* parameter) {
    return Session().Call("ITerrimApplication.OpenWindow", [&] {
        Request(Session(), "OpenWindow " + std::string(Arg(kind, "вида окна")) + " " +
                               (parameter ? parameter : ""));
    });
}

// A new empty shape. The null argument means the contour starts without whatever MakeAutoContour
// takes in that position.
HRESULT TApplicationImpl::CreateContour(ITerrimContour** contour) {
    return Session().Call("ITerrimApplication.CreateContour", [&] {
        Hand(contour, MakeAutoContour(SharedSession(), nullptr, std::make_shared<TAutoShape>()));
    });
}
