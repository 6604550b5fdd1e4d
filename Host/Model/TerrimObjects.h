#pragma once
// The automation model's map objects: the object collection with its queries,
// and each object's live shapes, contours and parts over the working copies
// of WorkingGeometry.

#include "Host/Model/HostSession.h"
#include "Sdk/TerrimInterfaces.h"

class TAutoMapObjects : public TComObject<ITerrimMapObjects> {
public:
    explicit TAutoMapObjects(std::shared_ptr<THostSession> session)
        : FSession(std::move(session)) {}

    HRESULT GetObject(const char* id, ITerrimMapObject** object) override;
    HRESULT DeleteObject(const char* id) override;
    HRESULT UpdateChanges() override;
    HRESULT CancelChanges() override;
    HRESULT QueryByLayers(const VARIANT& layers, ITerrimMapObjectsQuery** query) override;
    HRESULT QueryByObject(const char* layerID, const char* objectID, std::int32_t relation,
                          std::int32_t reserved, ITerrimMapObjectsQuery** query) override;
    HRESULT IsObjectExists(const char* id, BOOL* exists) override;
    HRESULT LayerIDFromObjectID(const char* id, BSTR* layerID) override;

private:
    std::shared_ptr<THostSession> FSession;
};

// A contour not tied to any object (for painting), or the contour of a shape.
TComPtr<ITerrimContour> MakeAutoContour(const std::shared_ptr<THostSession>& session,
                                        std::shared_ptr<TWorkingObject> owner,
                                        std::shared_ptr<TAutoShape> shape);
// The parts behind an automation contour made by this host; nothing for a
// contour of another implementation.
const TAutoShape* AutoContourShape(ITerrimContour* contour);
