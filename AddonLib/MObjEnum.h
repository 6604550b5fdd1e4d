#pragma once
// Walks over a list of map objects, their shapes, and the shapes that define
// an object's geometry. A subclass overrides the hook of the level it works
// at. Host failures are not caught here: they end the walk as EHResultError.

#include "AddonLib/M2Addon.h"

#include <cstdint>
#include <map>
#include <string>

class TM2CustomAddon;

class TTMObjectEnum {
public:
    TTMObjectEnum(TM2IDsList ids, TM2CustomAddon* addOn) : idsList(std::move(ids)), gAddOn(addOn) {}
    virtual ~TTMObjectEnum() = default;

    // Calls DoWithOneObject for each id in list order; nothing for an empty list.
    void Enumerate();

    TM2IDsList idsList;
    TM2CustomAddon* gAddOn;
    std::int32_t iObject = 0; // index of the object being visited

protected:
    virtual void DoWithOneObject(const TM2ID& id) = 0;
};

class TTMObjectShapeEnum : public TTMObjectEnum {
public:
    using TTMObjectEnum::TTMObjectEnum;

    std::int32_t currentShape = 0; // index of the shape being visited

protected:
    // Reads the object's shapes from the add-on's map objects and visits each.
    void DoWithOneObject(const TM2ID& id) override;
    virtual void NumberOfShapes(std::int32_t /*count*/) {}
    virtual void DoWithOneShape(const TM2Contour& contour, const TM2ID& styleID) = 0;
    virtual void ObjectOperationEnded() {}
};

struct TCacheStyleHolder {
    std::int32_t MinPoints;
    std::int32_t MaxPoints;
    std::int32_t Flags;
};

// Passes on only the shapes whose style defines the object's geometry. Each
// style's attributes are read from the database once, however often it is met.
class TTMObjectShapeDefineGeometryEnumBase : public TTMObjectShapeEnum {
public:
    using TTMObjectShapeEnum::TTMObjectShapeEnum;

    // The style's flags; also sets minStylePoints and maxStylePoints.
    std::int32_t GetStyleFlags(const TM2ID& styleID);

    std::map<std::string, TCacheStyleHolder> aStyleCache; // by style id
    std::int32_t minStylePoints = 0;
    std::int32_t maxStylePoints = 0;

protected:
    void DoWithOneShape(const TM2Contour& contour, const TM2ID& styleID) override;
    virtual void DoWithOneContourStyle(const TM2Contour& contour, const TM2ID& styleID) = 0;
    // One read of the database per style.
    virtual TM2StyleAttrs ReadStyleAttrs(const TM2ID& styleID);
};

class TTMObjectShapeDefineGeometryEnum : public TTMObjectShapeDefineGeometryEnumBase {
public:
    using TTMObjectShapeDefineGeometryEnumBase::TTMObjectShapeDefineGeometryEnumBase;

protected:
    void DoWithOneContourStyle(const TM2Contour& contour, const TM2ID& styleID) override;
    virtual void DoWithOneContour(const TM2Contour& contour) = 0;
};
