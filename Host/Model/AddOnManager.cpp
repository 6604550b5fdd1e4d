/*
 * Implements the manager, error-info and preferences parts of the host object, and the factory
 * that builds the whole object over a session. Each part reaches the shared session through
 * THostPart. Most calls run their body inside Session().Call, which turns a thrown error into an
 * HRESULT and records it as the error info. i_SetInfo and i_GetInfo work on that same error state
 * directly.
 */
#include "Host/Model/AddOnManager.h"

HRESULT TManagerImpl::i_GetMainWindow(TM2WindowHandle* window) {
    return Session().Call("IM2AddOnManager.GetMainWindow",
                          [&] { Out(window) = Session().MainWindow; });
}

HRESULT TManagerImpl::i_GetAppDesktop(TM2WindowHandle* window) {
    return Session().Call("IM2AddOnManager.GetAppDesktop",
                          [&] { Out(window) = Session().AppDesktop; });
}

// Skips Call, so it always returns S_OK. The session truncates both texts, and an empty message
// makes HasError false, so a later i_GetInfo answers S_FALSE.
HRESULT TErrorInfoImpl::i_SetInfo(const TM2Text& source, const TM2Text& message) {
    Session().SetError(source.Get(), message.Get());
    return S_OK;
}

HRESULT TErrorInfoImpl::i_GetInfo(TM2Text* source, TM2Text* message) {
    // Not run through Call: a null pointer returns E_POINTER without touching the error info. Both
    // outputs are cleared first, so an S_FALSE answer leaves them empty.
    if (!source || !message) return E_POINTER;
    *source = TM2Text{};
    *message = TM2Text{};
    if (!Session().HasError()) return S_FALSE;
    source->Set(Session().ErrorSource());
    message->Set(Session().ErrorMessage());
    return S_OK;
}

HRESULT TPreferencesImpl::i_GetString(TM2PreferenceScope scope, const char* key, IStream* value) {
    return Session().Call("IM2Preferences.GetString", [&]() -> HRESULT {
        // Out runs before the lookup, so a null stream fails even when the key has no value.
        IStream& out = Out(value);
        const std::optional<std::string> text = Store().Preference(scope, Arg(key, "ключа"));
        // A missing preference writes nothing to the stream and is reported as S_FALSE, not as an
        // error.
        if (!text) return S_FALSE;
        WriteAll(out, text->data(), text->size());
        return S_OK;
    });
}

HRESULT TPreferencesImpl::i_SetString(TM2PreferenceScope scope, const char* key,
                                      const char* value) {
    return Session().Call("IM2Preferences.SetString", [&] {
        Store().SetPreference(scope, Arg(key, "ключа"), Arg(value, "значения"));
    });
}

TComPtr<IM2AddOnManager> CreateAddOnManager(const std::shared_ptr<THostSession>& session) {
    return TComPtr<IM2AddOnManager>(MakeComObject<TAddOnManager>(session));
}
