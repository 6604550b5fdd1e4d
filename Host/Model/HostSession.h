#pragma once
// What every host object shares: the open GIS database, the last error for
// the add-ons' error info, and the state of the (headless) map view. One
// session belongs to one running host; the host objects hold it by shared
// ownership, so an add-on keeping an interface past shutdown still finds it.

#include "Host/Model/MapViewState.h"
#include "Host/Model/WorkingGeometry.h"
#include "Sdk/M2Interfaces.h"
#include "Host/Store/GisStore.h"
#include "Platform/ComVariant.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

// A failure the host reports to an add-on: the message goes into the error
// info with the source of the call.
class EHostError : public Exception {
public:
    using Exception::Exception;
};

// The headless map view: what is selected and what part of the map a view
// of the given device size shows. The desktop window drives the same state.
struct TViewState {
    std::vector<TKey> Selection;
    // What the view shows; the window and the renderer draw by the same state.
    TMapViewState Shown;
    double Direction1 = 0;
    double Direction2 = 90;
    int Invalidations = 0;
    bool HandlerStopped = false;
    std::vector<TComPtr<IM2Editor>> Editors;
};

// The desktop window that shows the session's map view; none when the host
// runs headless. The add-on API's and the automation model's requests to
// repaint, and the paint surface of the automation model, reach it here.
class TViewWindow {
public:
    virtual ~TViewWindow() = default;
    // The view is to be drawn again; the map too when `mapChanged` (objects
    // may have been added, changed or deleted).
    virtual void Repaint(bool mapChanged) = 0;
    // An editor was installed or removed (TViewState::Editors changed).
    virtual void EditorsChanged() = 0;
    // The paint surface: the pen and brush of the next PaintShape, and a
    // shape drawn on top of the map. Drawing happens only while the view
    // paints its editors (i_Paint, i_ShowDragging); at other times it is
    // dropped, as a window paints only when it is asked to.
    virtual void SetPen(const TM2Pen& pen, std::int32_t copyMode) = 0;
    virtual void SetBrush(const TM2Brush& brush) = 0;
    virtual void PaintShape(const TStoredShape& shape) = 0;
};

class THostSession {
public:
    explicit THostSession(std::unique_ptr<TGisStore> store);
    ~THostSession();

    TGisStore& Store() { return *FStore; }
    TViewState& View() { return FView; }

    // Runs one host call: S_OK (or what the body returns) on success; on any
    // failure the message is kept as the error info with `source`, and the
    // call returns E_FAIL (E_OUTOFMEMORY, E_NOTIMPL where that is the cause).
    template <class F>
    HRESULT Call(const char* source, F&& body) noexcept;

    void SetError(std::string source, std::string message);
    const std::string& ErrorSource() const { return FErrorSource; }
    const std::string& ErrorMessage() const { return FErrorMessage; }
    bool HasError() const { return !FErrorMessage.empty(); }

    // Told of every selection change: advise 16 for a selected object, 32 for
    // one no longer selected (the add-on notices).
    std::function<void(int advise, TKey object)> SelectionListener;
    void Select(TKey object);
    void Unselect(TKey object);
    void UnselectAll();
    bool IsSelected(TKey object) const { return FSelected.contains(object); }
    // Grows with every change of the selection: a view that keeps a drawing
    // of the selection knows when it is out of date.
    std::uint64_t SelectionVersion() const { return FSelectionVersion; }

    // In the desktop host both are QWidget pointers: the main window, the
    // parent of add-on windows, and a hidden window whose title is the
    // application's title (the add-ons' message-box caption).
    TM2WindowHandle MainWindow = 0;
    TM2WindowHandle AppDesktop = 0;
    // The desktop window of the map view; not owned, null when headless.
    TViewWindow* Window = nullptr;
    // Tells the window, when there is one, that the view is to be redrawn.
    void Repaint(bool mapChanged) {
        if (Window) Window->Repaint(mapChanged);
    }

    // What the automation model edits, pending until UpdateChanges.
    TWorkingSet Working;
    // Layers hidden in the project view.
    std::set<TKey> HiddenLayers;
    // What was asked of the headless windows, one line per request, for the
    // desktop host to act on and for tests to read.
    std::vector<std::string> WindowRequests;

private:
    std::unique_ptr<TGisStore> FStore;
    TViewState FView;
    // The objects of FView.Selection, for lookups that stay fast when a band
    // selects a whole layer.
    std::unordered_set<TKey> FSelected;
    std::uint64_t FSelectionVersion = 0;
    std::string FErrorSource;
    std::string FErrorMessage;
};

// A call that cannot be served by this host.
class ENotImplemented : public EHostError {
public:
    using EHostError::EHostError;
};

template <class F>
HRESULT THostSession::Call(const char* source, F&& body) noexcept {
    try {
        if constexpr (std::is_same_v<decltype(body()), HRESULT>) {
            return body();
        } else {
            body();
            return S_OK;
        }
    } catch (const ENotImplemented& e) {
        SetError(source, e.what());
        return E_NOTIMPL;
    } catch (const std::exception& e) {
        SetError(source, e.what());
        return dynamic_cast<const std::bad_alloc*>(&e) ? E_OUTOFMEMORY : E_FAIL;
    } catch (...) {
        SetError(source, "внутренняя ошибка хоста");
        return E_UNEXPECTED;
    }
}

// The base of each implementation part of the host object: the part's access
// to the session it shares with the others.
class THostPart {
public:
    explicit THostPart(std::shared_ptr<THostSession> session) : FSession(std::move(session)) {}

protected:
    THostSession& Session() const { return *FSession; }
    TGisStore& Store() const { return FSession->Store(); }
    const std::shared_ptr<THostSession>& SharedSession() const { return FSession; }

private:
    std::shared_ptr<THostSession> FSession;
};

// ---- Conversions at the boundary -------------------------------------------

// The key of an id of the given kind; EHostError naming the id for anything
// else (the empty id, "*", an id of another kind). Whether the key names
// something is the store's to say.
TKey KeyOf(TIdKind kind, const TM2ID& id);
TM2ID IdOf(TIdKind kind, TKey key);
std::string IdText(const TM2ID& id);

// Out-pointer checks: EHostError for a null out-pointer.
template <class T>
T& Out(T* pointer) {
    if (!pointer) throw EHostError("нулевой указатель результата");
    return *pointer;
}

// Hands an object to the caller through an out-pointer, with its reference.
template <class T>
void Hand(T** out, TComPtr<T> object) {
    Out(out) = nullptr;
    *out = object.Detach();
}

// Hands a text to the caller as a new BSTR.
void HandText(BSTR* out, std::string_view text);

// A text argument that must be there.
std::string_view Arg(const char* text, const char* what);

// An index into a list of `count` items; EHostError when it is outside.
std::size_t CheckedIndex(std::int32_t index, std::size_t count);

// The key of an id given as text; EHostError naming it otherwise.
TKey KeyOfText(TIdKind kind, const char* id);

TBounds ToBounds(const TM2Rect& rect);
TM2Rect ToRect(const TBounds& bounds);

// The database as a title or a list names it to a person: a file by its
// name, a server database by its connection text with no password in it.
std::string DatabaseTitle(const TGisStore& store);
