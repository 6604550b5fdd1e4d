#pragma once
// The label placement: every chosen object gets a label shape, a two-point
// baseline in a text style, at a fixed offset from the first vertex of its
// last base shape (a shape of one of the base styles). Offsets and length
// are millimetres of the sheet printed at 1:N, laid out in the frame of the
// map view: turned by its first direction angle, mirrored in y first when
// the first angle exceeds the second.
//
// With base point B, N, and h, v, L in metres of the sheet (millimetres /
// 1000), the frame P = Forward(B) = (1/N)·My·R(a1)·B, and the baseline runs
// from Backward(P + (h, v)) to Backward(P + (h + L, v)): in map units
// B + N·R(−a1)·My·(h, v) to B + N·R(−a1)·My·(h + L, v).
//
// The walk of one object's shapes, in index order: a base shape sets the
// base point; a label-style shape met after a base shape is the object's
// label, rebuilt in place (or left as it is when existing labels are kept),
// and ends the walk; otherwise a new label shape is appended when a base
// shape was seen. A label shape before every base shape is not the
// object's label. An object without a base shape is left alone.
//
// Writes go through the batch writer, 500 objects to a transaction. A
// failure stops the run; the objects stored before it stay, their batch is
// committed, and the counts say what was committed.

#include "AddonLib/M2Addon.h"
#include "AddonLib/ObjectBatch.h"
#include "Addons/LabelPlacer/MatrixProjection.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TProgress;

struct TLabelSettings {
    std::vector<TM2ID> BaseStyles{};
    TM2ID LabelStyle{};                              // kNoID: none chosen
    double Scale = 1;                                // the N of 1:N; negative is accepted
    double HorIndent = 1, VerIndent = 1, Length = 1; // millimetres of the sheet
    bool ReplaceExisting = true;
    // The map view's direction angles in degrees, in the order it gives them.
    double Direction1 = 0, Direction2 = 0;
};

enum class TLabelOutcome { loLabelled, loRelabelled, loLeftAlone };

struct TLabelCounts {
    std::int64_t Labelled = 0, Relabelled = 0, LeftAlone = 0;
    void Add(TLabelOutcome outcome);
    void Add(const TLabelCounts& other);
};

// Objects per transaction.
inline constexpr int kLabelBatch = 500;

class TLabelPlacement {
public:
    // Checks the settings, in this order, raising the dialog's messages:
    // no label style, no base style, a zero scale. Nothing is written.
    TLabelPlacement(TM2MapObjects objects, const TLabelSettings& settings);

    // Labels the objects in order, reporting each to `progress` and ending
    // at the next object once a stop is requested.
    void Place(const std::vector<TM2ID>& objects, TProgress& progress);
    // What the committed batches did; valid after Place returns or raises.
    const TLabelCounts& Counts() const { return FCounts; }

    // The two map points of the baseline of base point `base`.
    std::pair<TDPoint, TDPoint> Baseline(const TDPoint& base) const;
    const TMatrixProjection& Projection() const { return *FProjection; }

private:
    TLabelOutcome PlaceLabel(const TM2ID& object, TObjectBatch& batch);
    bool IsBaseStyle(const TM2ID& style) const;
    void BuildBaseline(const TM2Contour& contour, const TDPoint& base) const;
    void CommitBatch(TObjectBatch& batch, TLabelCounts& pending);

    TM2MapObjects FObjects;
    TLabelSettings FSettings;
    TRefPtr<TMatrixProjection> FProjection;
    double FHorIndent, FVerIndent, FLength; // metres of the sheet
    TLabelCounts FCounts;
};

// A style of a layer as the dialog lists it.
struct TLayerStyle {
    TM2ID ID{};
    std::string Name;
    bool HasTextPainter = false; // may be a label style
};
// The styles of the layer in the host's order.
std::vector<TLayerStyle> LayerStyles(const TM2GISDatabase& db, const TM2ID& layer);

// Which objects a run labels: the items of the dialog's scope group.
enum class TObjectScope { osSelected = 0, osVisible = 1, osAll = 2 };

struct TLabelHost {
    TM2GISDatabase Db;
    TM2MapProject Project;
    TM2MapObjects Objects;
    TM2MapView View;
};
// The view's selection; or the objects of the active layer that meet the
// view's visible rectangle, or the rectangle of the project's area. Raises
// kNoObjectsText when there are none.
std::vector<TM2ID> ScopeObjects(const TLabelHost& host, TObjectScope scope);

inline constexpr const char* kNoLabelStyleText = "Необходимо задать стиль метки";
inline constexpr const char* kNoBaseStyleText = "Необходимо выбрать хотя бы один базовый стиль";
inline constexpr const char* kZeroScaleText = "Масштаб размеров не может быть равен 0";
inline constexpr const char* kNoObjectsText = "Нет объектов для выполнения операции";
inline constexpr const char* kCloseFirstText = "Первая команда в форме не должна быть 'Замкнуть'";
inline constexpr const char* kProgressText = "Расстановка меток";
