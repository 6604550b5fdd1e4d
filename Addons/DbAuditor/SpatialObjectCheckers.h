#pragma once
// The checker of map objects' geometry: eleven tests per object, each bound
// to one error type, run in a fixed order (an object with no non-empty shape
// goes no further), and five repairs.
//
// An object is read from the host once per check: every shape's contour is
// copied into a local contour with its bounds, its style's point limits and
// whether it defines the object's geometry, and the tests work on the copy.
//
// A repair computes every new contour of its object before it writes any,
// and stores the object's change on its own (one UpdateChanges, one
// transaction); when anything fails on the way, the host forgets what was
// pending, so no half-repaired object is ever stored, now or by a later
// repair.

#include "Addons/DbAuditor/TerrimDbCheckers.h"
#include "Geometry/Contours.h"

#include <optional>
#include <unordered_map>

class TSpatialObjectsCheckerError : public TCheckerError {
public:
    TSpatialObjectsCheckerError(std::string objectID, std::string message, std::string caption,
                                TRefPtr<TCheckerErrorType> errorType, std::int32_t shapeIndex);

    // The offending shape, from 0; -1 when the error is about the object.
    std::int32_t ShapeIndex;
    // Where the error lies, for a map or a report: a point (a crossing, a
    // repeated point) or a rectangle; none when nothing has a place (an
    // object without shapes).
    std::optional<TDRect> Place;
};

class TSpatialObjectsCheckerOption : public TTerrimDbCheckerOption {
public:
    using TTerrimDbCheckerOption::TTerrimDbCheckerOption;
    double SavedTolerance = 0;

    void Snapshot() override;
    // The window's options dialog; it writes the accepted tolerance.
    bool Edit(TCheckerOptionUi& ui) override;
    void Restore() override;
};

// Where a contour crosses itself: within a closed part, two edges meeting
// elsewhere than at ends they share; between closed parts, a shared stretch
// of boundary or a crossing at a common vertex. Open parts, overlaps and
// tangencies within one part do not count; parts touching at a vertex are
// not an error. None when the contour is sound.
std::optional<TDPoint> FindSelfIntersection(const Contours::TContour& contour);

class TSpatialObjectsChecker : public TCommonDbChecker {
public:
    TSpatialObjectsChecker();

    std::unique_ptr<TTerrimDbCheckerOption> CreateOption() override;
    void Check(TTerrimDb& scope, TTaskExecution& execution) override;
    void Recheck(TTerrimDb& scope, TTaskExecution& execution) override;
    bool ShowError(ITerrimApplication& application, TCheckerError& error) override;

    // Coordinates of consecutive vertices differing by at most this much on
    // each axis make them near.
    double Tolerance() const { return FTolerance; }
    // Never below kMinTolerance.
    void SetTolerance(double tolerance);
    static constexpr double kMinTolerance = 1e-8;
    static constexpr double kDefaultTolerance = 0.1;

    TRefPtr<TCheckerErrorType> DontExistShapes;
    TRefPtr<TCheckerErrorType> ExistEmptyShapes;
    TRefPtr<TCheckerErrorType> ExistSmallShapes;
    TRefPtr<TCheckerErrorType> ExistEqualPoints;
    TRefPtr<TCheckerErrorType> SelfIntersectionShapes;
    TRefPtr<TCheckerErrorType> ShapeExistDifferentParts;
    TRefPtr<TCheckerErrorType> NotExistGeometryShapes;
    TRefPtr<TCheckerErrorType> MinPointCount;
    TRefPtr<TCheckerErrorType> MaxPointCount;
    TRefPtr<TCheckerErrorType> NearPoints;
    TRefPtr<TCheckerErrorType> NotInArea;

private:
    // One shape as the tests see it.
    struct TShapeCopy {
        Contours::TContour Contour;
        std::optional<TDRect> Bounds; // the host's; none for a contour without vertices
        bool DefinesGeometry = false;
        std::int32_t MinPoints = 0;
        std::int32_t MaxPoints = 0;
    };
    struct TObjectCopy {
        std::string ID;
        std::vector<TShapeCopy> Shapes;
        TDRect Bounds;
    };
    // What a failed test reports.
    struct TFinding {
        std::int32_t ShapeIndex = -1;
        std::optional<TDRect> Place;
    };
    using TTest = std::optional<TFinding> (TSpatialObjectsChecker::*)(const TObjectCopy&) const;
    struct TStyleLimits {
        std::int32_t MinPoints, MaxPoints;
    };

    void CheckLayer(ITerrimMapObjects& objects, ITerrimLayer& layer, std::int32_t position,
                    std::int32_t layerCount);
    // Against the territory of the layer in FTerritory.
    void CheckObject(ITerrimMapObject& object, const std::string& layerID);
    // Runs the test unless its type is switched off; true when it failed.
    bool RunTest(const TRefPtr<TCheckerErrorType>& type, const TObjectCopy& object,
                 const std::string& layerID, const char* message, TTest test);
    // An object that cannot be read or tested becomes an error of the
    // unknown type; the run goes on.
    void CheckObjectSafely(ITerrimMapObjects& objects, const std::string& objectID,
                           const std::string& layerID);
    TObjectCopy ReadObject(ITerrimMapObject& object);
    TStyleLimits LimitsOf(ITerrimShape& shape);
    std::optional<TDRect> TerritoryOf(ITerrimLayer& layer) const;

    // The first shape that passes `test`, placed by its box.
    using TShapeTest = std::function<bool(const TShapeCopy&)>;
    static std::optional<TFinding> FirstShape(const TObjectCopy& object, const TShapeTest& test);
    // The first two consecutive vertices of a part (the last and the first
    // of a closed part are not compared) that pass `test`, placed by their box.
    using TPairTest = std::function<bool(const TDPoint&, const TDPoint&)>;
    static std::optional<TFinding> FirstPair(const TObjectCopy& object, const TPairTest& test);

    std::optional<TFinding> NoShapes(const TObjectCopy& object) const;
    std::optional<TFinding> EmptyShape(const TObjectCopy& object) const;
    std::optional<TFinding> SmallShape(const TObjectCopy& object) const;
    std::optional<TFinding> EqualPoints(const TObjectCopy& object) const;
    std::optional<TFinding> SelfIntersection(const TObjectCopy& object) const;
    std::optional<TFinding> NoGeometryShape(const TObjectCopy& object) const;
    std::optional<TFinding> TooFewPoints(const TObjectCopy& object) const;
    std::optional<TFinding> TooManyPoints(const TObjectCopy& object) const;
    std::optional<TFinding> MixedParts(const TObjectCopy& object) const;
    std::optional<TFinding> NearPointPair(const TObjectCopy& object) const;
    std::optional<TFinding> OutsideTerritory(const TObjectCopy& object) const;

    bool DeleteObject(TCheckerError& error, bool keepWithSemantics);
    bool DeleteEmptyShapes(TCheckerError& error);
    bool DeleteDuplicatePoints(TCheckerError& error);
    bool SimplifySelfIntersections(TCheckerError& error);
    bool DeletePartsOfKind(TCheckerError& error, int kind);
    // Every shape's new contour from `rebuild` (none: the shape stays), all
    // computed before the first is written; then one UpdateChanges.
    bool RebuildContours(
        TCheckerError& error,
        const std::function<std::optional<Contours::TContour>(const Contours::TContour&)>& rebuild);
    TComPtr<ITerrimMapObjects> MapObjects() const;

    double FTolerance = kDefaultTolerance;
    // Per run: the point limits of the styles met, by style id, the
    // territory of the layer being checked and the objects checked so far.
    std::unordered_map<std::string, TStyleLimits> FStyleLimits;
    std::optional<TDRect> FTerritory;
    std::size_t FObjectsSeen = 0;
};
