#pragma once
// What the import pass hands over: one top-level entity as contours with
// their layer styles and attribute values, and the client that takes it.

#include "Addons/DxfBridge/DxfLayers.h"
#include "TmLib/Complex.h"

#include <memory>
#include <string>
#include <vector>

class TDxfReader;

struct TDxfImportShape {
    TContour* Contour = nullptr; // from the object's pool
    TDxfLayerStyle* Style = nullptr;
};

struct TDxfImportAttr {
    const TDxfAttrDef* Def = nullptr;
    std::string Value;
};

// One top-level entity as the import sees it; reused from entity to entity.
// Its contours come from a pool of its own that grows to the largest object
// and is cleared, not freed, between entities (a block of thousands of shapes
// is the common case, which the shared contour cache is not made for).
class TDxfImportObject {
public:
    TDxfImportObject() = default;
    TDxfImportObject(const TDxfImportObject&) = delete;
    TDxfImportObject& operator=(const TDxfImportObject&) = delete;

    void Clear();
    TContour& AddShape(TDxfLayerStyle& style);
    // Empty values and names without a definition on the layer are ignored.
    void AddValue(const std::string& name, const std::string& value);

    TDxfLayerRef* LayerRef = nullptr;
    std::vector<TDxfImportShape> Shapes;
    std::vector<TDxfImportAttr> Attrs;

private:
    std::vector<std::unique_ptr<TContour>> FPool;
    size_t FPoolUsed = 0;
};

// The receiver of the import pass.
class TDxfImportClient {
public:
    virtual ~TDxfImportClient() = default;
    // The object is reused after the call: take what is needed now.
    virtual void ObjectRead(TDxfReader& reader, TDxfImportObject& object) = 0;
    // Something of the drawing was left out (a block inserting itself); the
    // import goes on.
    virtual void ErrorFound(const std::string& message) { (void)message; }
};
