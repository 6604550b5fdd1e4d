/*
 * Draws map views on a thread of its own. Start puts the newest request in FPending and raises
 * FWanted under the mutex, then wakes Run. Run takes the request and calls Draw, which paints into
 * a transparent image and hands over copies at intervals from inside the renderer's keep-going
 * callback. The drawing stops as soon as FWanted moves past its number. HandOver queues the drawn
 * signal onto the object's thread and checks the number both before queuing and on arrival. The
 * destructor sets FQuit, makes the current drawing stale and joins the thread.
 */
#include "Host/App/MapDrawer.h"

#include "Host/App/MapRenderer.h"
#include "Host/Model/HostSession.h"

#include <QPainter>

#include <chrono>

// FThread is the last member declared, so it starts only after the path, mutex, condition and
// counters above it are built.
TMapDrawer::TMapDrawer(std::filesystem::path database, QObject* parent)
    : QObject(parent), FDatabase(std::move(database)), FThread([this] { Run(); }) {}

TMapDrawer::~TMapDrawer() {
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
        // Raising FWanted makes a drawing under way stale, so its keep-going callback returns
        // false at the next object and the join does not wait for a whole map.
        ++FWanted;
    }
    FWake.notify_one();
    FThread.join();
}

std::uint64_t TMapDrawer::Start(TDrawingRequest request) {
    std::uint64_t number;
    {
        std::lock_guard lock(FMutex);
        // A request that Run has not yet taken is replaced. For example, two Starts in quick
        // succession return 1 and 2, Run takes only the second, and drawing 1 never runs.
        FPending = std::move(request);
        number = ++FWanted;
    }
    FWake.notify_one();
    return number;
}

void TMapDrawer::Run() {
    for (;;) {
        TDrawingRequest request;
        std::uint64_t number;
        {
            std::unique_lock lock(FMutex);
            // The predicate covers spurious wakeups. Quitting wins over a pending request.
            FWake.wait(lock, [this] { return FQuit || FPending; });
            if (FQuit) break;
            request = std::move(*FPending);
            FPending.reset();
            // FPending and FWanted change together under the lock, so this is the number Start
            // returned for this request.
            number = FWanted;
        }
        Draw(number, request);
    }
    // The connection is the thread's: it closes here.
    FSession.reset();
}

void TMapDrawer::Draw(std::uint64_t number, const TDrawingRequest& request) {
    const TMapViewState& view = request.View;
    QImage image(view.Width(), view.Height(), QImage::Format_ARGB32_Premultiplied);
    // An image that cannot be allocated, such as one with a zero side, ends the drawing with
    // nothing handed over.
    if (image.isNull()) return;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    try {
        // The session is opened lazily on this thread and then kept for later drawings.
        if (!FSession) FSession = std::make_unique<THostSession>(TGisStore::OpenForReading(FDatabase));
        FSession->HiddenLayers = request.HiddenLayers;
        TMapRenderer renderer(*FSession);
        using TClock = std::chrono::steady_clock;
        TClock::time_point nextStage = TClock::now() + std::chrono::milliseconds(kStageMs);
        renderer.SetKeepGoing([&] {
            if (FWanted != number) return false;
            if (TClock::now() >= nextStage) {
                // A copy is handed over so the painter can go on drawing into the original while
                // the stage waits in the queue.
                HandOver(number, image.copy(), view, false);
                nextStage = TClock::now() + std::chrono::milliseconds(kStageMs);
            }
            return true;
        });
        renderer.Draw(painter, view, FSession->Store().ProjectMaps());
        // A stopped renderer means a newer request exists. This drawing is dropped.
        if (!renderer.Finished()) return;
    } catch (const std::exception& e) {
        // A connection that failed may be broken: the next drawing opens anew.
        FSession.reset();
        painter.setPen(Qt::red);
        painter.drawText(image.rect().adjusted(8, 8, -8, -8), Qt::TextWordWrap,
                         QString::fromStdString(e.what()));
    }
    painter.end();
    HandOver(number, image, view, true);
}

void TMapDrawer::HandOver(std::uint64_t number, const QImage& image, const TMapViewState& view,
                          bool finished) {
    // This first check spares the copy and the queued call for a drawing that is already stale.
    if (FWanted != number) return;
    QMetaObject::invokeMethod(
        this,
        [this, number, image, view, finished] {
            // Checked again on arrival: a newer request may have come since.
            if (number == FWanted) emit drawn(number, image, view, finished);
        },
        Qt::QueuedConnection);
}
