#pragma once
// The tracing editor in the host's map view: each left click becomes a trace
// point (TGullyTrace), and every repaint draws the zones of the pad's graph,
// the trace and the vertices over the map with the parameters of the user
// profile. The view holds the only reference; the pad keeps a plain pointer
// and learns of the editor's end through its owner link. When the pad goes
// first it detaches the editor, which then ignores everything, and removes
// it from the view.

#include "AddonLib/M2AddonImp.h"
#include "Addons/Trace/TraceEd.h"

// The host application's automation interface, its user profile and its map
// window; each raises when the host has none.
TComPtr<ITerrimApplication> TerrimOf(const TM2CustomAddon& addOn);
TComPtr<ITerrimUserProfile> UserProfileOf(ITerrimApplication& terrim);
TComPtr<ITerrimMapWindow> MapWindowOf(ITerrimApplication& terrim);

// The pad's side of the editor.
class TGullyEditorOwner {
public:
    virtual ~TGullyEditorOwner() = default;
    // The trace changed: the pad's commands follow it.
    virtual void TraceChanged() = 0;
    // The view destroyed the editor.
    virtual void EditorDestroyed() = 0;
};

class TGullyEditor : public TM2CustomEditor {
public:
    // A click within this many pixels of a vertex or trace point takes it.
    static constexpr int kSnapPixels = 8;
    // The host's mouse, keyboard, timer and dragging calls while enabled.
    static constexpr std::int32_t kEnabledOptions = 4628;

    TGullyEditor(const TM2CustomAddon& addOn, TGConnectGraph& graph, TGullyEditorOwner& owner);
    ~TGullyEditor() override;

    std::int32_t GetEditorOptions() override;
    void MouseDown(std::int32_t button, std::int32_t shift, TPoint mouse) override;
    void Paint() override;

    // Disabled, the editor takes no clicks, draws nothing and answers no options.
    void SetDisabled(bool disabled);
    bool Disabled() const { return FDisabled; }
    void SetBoolTrace(bool along) { FBoolTrace = along; }
    void SetCloseCreatingContour(bool close);
    void SetNewObjectStyle(const TM2ID& style, const TM2ID& layer);

    void DeleteLastPoint();
    void DelAllPoints();
    // Stores the trace as a new object of the chosen style in its layer, in
    // one batch, then empties the trace. On failure the trace stays as it was.
    void CreateObject();

    const TGullyTrace& Trace() const { return FTrace; }
    // The pad is going: from now on nothing reaches it or its graph.
    void Detach();

private:
    bool Attached() const { return FOwner != nullptr; }
    void Changed();
    TM2ShapeList ObjectShapes() const;
    void PaintParts(ITerrimApplication& terrim, ITerrimPaintSurface& surface,
                    const std::vector<TPaintPart>& parts);
    void PaintFigure(ITerrimApplication& terrim, ITerrimPaintSurface& surface,
                     const std::vector<TPaintPart>& parts, const TTraceFigure& figure);
    std::vector<TDPoint> Vertices() const;

    const TM2CustomAddon& FAddOn;
    TGConnectGraph* FGraph;
    TGullyEditorOwner* FOwner;
    TGullyTrace FTrace;
    TM2ID FIdNewLayer{};
    TM2ID FIdNewStyle{};
    bool FBoolTrace = true;
    bool FCloseCreatingContour = false;
    bool FDisabled = false;
};
