#pragma once
// Draws the map view in the background, so that the window answers the mouse
// while a large map is drawn: a thread of its own reads the database through
// its own connection (SQLite lets it read while the window writes; on a
// server every drawing reads what all sessions have committed), draws
// into an image and hands it over in stages, a stage at least every
// kStageMs, and the whole when it is done. A newer request makes the drawing
// under way stale: it stops at the next object and is never handed over.
//
// The images are transparent where nothing is drawn, so that the window can
// lay a stage over the previous drawing, moved and scaled to the new view.

#include "Host/Model/MapViewState.h"
#include "Host/Store/GisStore.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

class THostSession;

// One drawing asked of the drawer.
struct TDrawingRequest {
    TMapViewState View;
    std::set<TKey> HiddenLayers;
};

class TMapDrawer : public QObject {
    Q_OBJECT
public:
    // Time between the stages a drawing hands over.
    static constexpr int kStageMs = 100;

    explicit TMapDrawer(std::filesystem::path database, QObject* parent = nullptr);
    // Stops the drawing under way and waits for the thread.
    ~TMapDrawer() override;

    // Starts drawing; a drawing under way stops. Returns the drawing's number.
    std::uint64_t Start(TDrawingRequest request);
    // The number of the newest drawing asked for.
    std::uint64_t Newest() const { return FWanted; }

signals:
    // A stage of drawing `number` (whole when `finished`), for `view`. A
    // failed drawing is handed over finished, with its message written on it.
    void drawn(std::uint64_t number, QImage image, TMapViewState view, bool finished);

private:
    void Run();
    void Draw(std::uint64_t number, const TDrawingRequest& request);
    void HandOver(std::uint64_t number, const QImage& image, const TMapViewState& view,
                  bool finished);

    const std::filesystem::path FDatabase;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::optional<TDrawingRequest> FPending;
    std::atomic<std::uint64_t> FWanted{0};
    bool FQuit = false;
    std::unique_ptr<THostSession> FSession; // the thread's own, opened there
    std::thread FThread;
};
