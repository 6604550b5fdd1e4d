// The desktop map view on a layer of 270 000 polylines, driven on Qt's
// offscreen platform as a person drives it: a whole drawing at full extent,
// then wheel notches in and out and a pan by the middle button, while a 1 ms
// timer measures how long the event loop is kept from running.
//
//   CanvasBench --benchmark_filter=Canvas
//
// full_redraw_ms: from asking a drawing of the full extent to having it whole
// (median of 5). max_block_ms: the longest the event loop went without
// running its timer during the zooms and the pan. sync_draw_ms: the same
// full drawing made on the calling thread, which is how long a view that
// draws in its paint event blocks for each move.
#include "Host/App/HostMessages.h"
#include "Host/App/MapCanvas.h"
#include "Host/App/MapImage.h"
#include "Host/App/MapRenderer.h"
#include "bench/MapBenchStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kPolylines = 270000;
constexpr double kExtent = 20000; // metres
constexpr double kStep = 8;       // metres between vertices
constexpr int kVertices = 6;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

TM2PainterAttrs RoadPainter() {
    TM2PainterAttrs p{};
    p.PainterType = kptSimple;
    p.Simple().Pen = {kpsSolid, 0.3, 0, 0x00303090};
    p.Simple().Brush = {kbsClear, 0, 0, 0};
    return p;
}

// A short random walk somewhere in the extent.
TStoredShapes Polyline(std::mt19937& random, TKey style) {
    std::uniform_real_distribution<double> place(0, kExtent), turn(-kStep, kStep);
    TStoredShape shape{style, {}};
    double x = place(random), y = place(random);
    shape.Commands.push_back({TStoredCommandType::scMoveTo, x, y, 0});
    for (int i = 1; i < kVertices; ++i) {
        x += turn(random);
        y += turn(random);
        shape.Commands.push_back({TStoredCommandType::scLineTo, x, y, 0});
    }
    return {shape};
}

QApplication& Application() {
    PrepareOffscreenQt();
    static int argc = 1;
    static char name[] = "CanvasBench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop for `ms`, and returns the longest gap between two ticks
// of a 1 ms timer in that time.
double LongestBlock(int ms) {
    QElapsedTimer clock, sinceTick;
    clock.start();
    sinceTick.start();
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    tick.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::max(longest, sinceTick.nsecsElapsed() / 1e6);
}

// Wheel notches and a middle-button pan, posted as the window system would
// post them, while the event loop's blocks are measured.
double DriveAndMeasure(TMapCanvas& canvas) {
    const QPointF centre(kWidth / 2.0, kHeight / 2.0);
    int at = 0;
    const auto later = [&](int ms, auto post) { QTimer::singleShot(at += ms, &canvas, post); };
    for (const int notch : {120, 120, 120, -120, -120, -120, -120})
        later(120, [&canvas, centre, notch] {
            QApplication::postEvent(
                &canvas, new QWheelEvent(centre, centre, {}, {0, notch}, Qt::NoButton,
                                         Qt::NoModifier, Qt::NoScrollPhase, false));
        });
    later(200, [&canvas, centre] {
        QApplication::postEvent(&canvas, new QMouseEvent(QEvent::MouseButtonPress, centre, centre,
                                                         Qt::MiddleButton, Qt::MiddleButton,
                                                         Qt::NoModifier));
    });
    // A 0.7 s pan: a move every 16 ms, as a mouse reports them.
    for (int i = 1; i <= 44; ++i)
        later(16, [&canvas, centre, i] {
            const QPointF to = centre + QPointF(6 * i, 3 * i);
            QApplication::postEvent(&canvas,
                                    new QMouseEvent(QEvent::MouseMove, to, to, Qt::NoButton,
                                                    Qt::MiddleButton, Qt::NoModifier));
        });
    later(16, [&canvas, centre] {
        const QPointF to = centre + QPointF(6 * 44, 3 * 44);
        QApplication::postEvent(&canvas, new QMouseEvent(QEvent::MouseButtonRelease, to, to,
                                                         Qt::MiddleButton, Qt::NoButton,
                                                         Qt::NoModifier));
    });
    return LongestBlock(at + 500);
}

void Canvas(benchmark::State& state) {
    const std::filesystem::path path = MapBench::Store(
        "terrim-canvas-bench", "polylines-" + std::to_string(kPolylines), kPolylines,
        RoadPainter(), Polyline);
    Application();
    auto session = std::make_shared<THostSession>(TGisStore::Open(path));
    TDialogMessages messages;
    TMapCanvas canvas(session, messages);
    canvas.resize(kWidth, kHeight);
    canvas.show();
    canvas.FitAll();
    std::vector<double> full, blocks, sync;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            canvas.Repaint(true);
            const auto start = std::chrono::steady_clock::now();
            if (!canvas.WaitForDrawing()) state.SkipWithError("the drawing did not end");
            full.push_back(std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - start)
                               .count());
        }
        blocks.push_back(DriveAndMeasure(canvas));
        canvas.FitAll();
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        const auto start = std::chrono::steady_clock::now();
        TMapRenderer(*session).Draw(painter, session->View().Shown, session->Store().ProjectMaps());
        sync.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.counters["full_redraw_ms"] = Median(full);
    state.counters["max_block_ms"] = *std::max_element(blocks.begin(), blocks.end());
    state.counters["sync_draw_ms"] = Median(sync);
}

BENCHMARK(Canvas)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
