/*
 * Walks map objects at three levels, each feeding the next. Enumerate visits ids in list order.
 * The shape level reads each object's shapes from the add-on and calls NumberOfShapes,
 * DoWithOneShape for each shape, then ObjectOperationEnded. The geometry level passes on only
 * shapes whose cached style flags carry ksfDefineGeometry, and the last class drops the style id.
 */
#include "AddonLib/MObjEnum.h"

#include "AddonLib/M2AddonImp.h"

void TTMObjectEnum::Enumerate() {
    const std::int32_t count = idsList.Count();
    for (std::int32_t i = 0; i < count; ++i) {
        // Set before each call, so the hook can read its position.
        iObject = i;
        DoWithOneObject(idsList.Items(i));
    }
}

void TTMObjectShapeEnum::DoWithOneObject(const TM2ID& id) {
    // Reset per object, so currentShape counts from 0 within each object.
    currentShape = 0;
    // gAddOn must be non-null, and its Initialize must have run so that MapObjects is set.
    const TM2ShapeList shapes = gAddOn->MapObjects().GetObjectShapeList(id);
    const std::int32_t count = shapes.Count();
    NumberOfShapes(count);
    for (std::int32_t i = 0; i < count; ++i) {
        const TM2ID styleID = shapes.StyleIDs(i);
        DoWithOneShape(shapes.Contours(i), styleID);
        ++currentShape;
    }
    // Called even for an object with no shapes.
    ObjectOperationEnded();
}

std::int32_t TTMObjectShapeDefineGeometryEnumBase::GetStyleFlags(const TM2ID& styleID) {
    const std::string key = styleID.Get();
    auto found = aStyleCache.find(key);
    // A style met five times is read from the database once, on its first miss.
    if (found == aStyleCache.end()) {
        const TM2StyleAttrs attrs = ReadStyleAttrs(styleID);
        found = aStyleCache
                    .emplace(key, TCacheStyleHolder{attrs.MinPoints, attrs.MaxPoints, attrs.Flags})
                    .first;
    }
    // Updated on cache hits too, so they always describe the last style asked about.
    minStylePoints = found->second.MinPoints;
    maxStylePoints = found->second.MaxPoints;
    return found->second.Flags;
}

TM2StyleAttrs TTMObjectShapeDefineGeometryEnumBase::ReadStyleAttrs(const TM2ID& styleID) {
    return gAddOn->GISDatabase().GetStyle(styleID).GetAttrs();
}

void TTMObjectShapeDefineGeometryEnumBase::DoWithOneShape(const TM2Contour& contour,
                                                          const TM2ID& styleID) {
    if (GetStyleFlags(styleID) & ksfDefineGeometry) DoWithOneContourStyle(contour, styleID);
}

void TTMObjectShapeDefineGeometryEnum::DoWithOneContourStyle(const TM2Contour& contour,
                                                             const TM2ID& /*styleID*/) {
    DoWithOneContour(contour);
}
