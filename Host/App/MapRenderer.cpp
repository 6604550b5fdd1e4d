/*
 * Turns stored shapes into Qt paths in device pixels and draws maps layer by layer.
 * TMapRenderer::Draw walks each map's layers and skips hidden ones and those outside their scale
 * range. It reads each remaining layer's objects through a cursor limited to the view's rectangle.
 * For every shape it builds a TShapeGeometry with TShapeBuilder and applies its style's painters
 * (simple, text or symbol), which PaintersOf prepares once per style within a Draw. After each
 * object the keep-going callback may stop the drawing, and Finished then stays false. Render wraps
 * Draw around a white image of the view's size.
 */
#include "Host/App/MapRenderer.h"

#include "Host/Model/TerrimSemantics.h"
#include "Host/Store/ObjectCursor.h"
#include "TmLib/Geomet.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// An arc that bulges less than this many pixels off its chord looks like the
// chord; drawing it as one spares Qt a curve of an enormous radius.
constexpr double kFlatArcPixels = 0.01;
// A symbol's figure: a circle of this diameter at scale 1, in millimetres.
constexpr double kSymbolMillimetres = 2;
// A lone point drawn without a painter: a square of this side, in pixels.
constexpr double kBarePointPixels = 3;

struct TArc {
    TPlanePoint Centre;
    double Sweep; // radians, counter-clockwise positive
};

// The one place that asks the geometry core for an arc's centre and sweep;
// nothing for an edge that is to be drawn straight.
std::optional<TArc> ArcOf(TPlanePoint from, TPlanePoint to, double convexity) {
    TArcGeometry arc;
    // When there is no arc geometry, or its centre or sweep is not finite, the edge is drawn as a
    // straight line.
    if (!GetArcGeometry(TDPoint(from.X, from.Y), TDPoint(to.X, to.Y), convexity, arc))
        return std::nullopt;
    if (!std::isfinite(arc.Center.x) || !std::isfinite(arc.Center.y) || !std::isfinite(arc.Sweep))
        return std::nullopt;
    return TArc{{arc.Center.x, arc.Center.y}, arc.Sweep};
}

double Degrees(double radians) {
    return radians * 180 / std::numbers::pi;
}

QPointF Device(const TMapViewState& view, TPlanePoint map) {
    const TPlanePoint p = view.ToDevice(map);
    return {p.X, p.Y};
}

class TShapeBuilder {
public:
    explicit TShapeBuilder(const TMapViewState& view) : FView(view) {
        // Even-odd filling lets an inner part, such as a hole, cut through the area around it.
        FResult.Fill.setFillRule(Qt::OddEvenFill);
        FResult.Outline.setFillRule(Qt::OddEvenFill);
    }

    TShapeGeometry Build(const TStoredShape& shape) {
        for (const TStoredCommand& c : shape.Commands)
            Add(c);
        FinishPart();
        // The result is moved out, so each builder serves one Build.
        return std::move(FResult);
    }

private:
    void Add(const TStoredCommand& c) {
        const TPlanePoint point{c.X, c.Y};
        // A MoveTo, or any command while no part is open, starts a new part. A LineTo or ArcTo
        // given first becomes the part's starting point.
        if (c.Type == TStoredCommandType::scMoveTo || FVertices.empty()) {
            FinishPart();
            if (c.Type == TStoredCommandType::scCloseByLine ||
                c.Type == TStoredCommandType::scCloseByArc)
                return; // nothing to close
            FPart.moveTo(Device(FView, point));
            FStart = FLast = point;
            // FVertices holds device points for symbol places and for spotting lone points. Arc
            // interiors are not among them.
            FVertices.push_back(FPart.currentPosition());
            return;
        }
        switch (c.Type) {
        case TStoredCommandType::scLineTo:
            FPart.lineTo(Device(FView, point));
            break;
        case TStoredCommandType::scArcTo:
            AddArc(point, c.Convexity);
            break;
        case TStoredCommandType::scCloseByArc:
            // A close by arc bows back to the start and then closes the subpath like a close by
            // line.
            AddArc(FStart, c.Convexity);
            [[fallthrough]];
        default: // close by line
            FPart.closeSubpath();
            FClosed = true;
            FLast = FStart;
            return;
        }
        FLast = point;
        FVertices.push_back(Device(FView, point));
    }

    void AddArc(TPlanePoint to, double convexity) {
        const std::optional<TArc> arc = ArcOf(FLast, to, convexity);
        if (arc) {
            const double radius = std::hypot(FLast.X - arc->Centre.X, FLast.Y - arc->Centre.Y);
            // The bulge is the sagitta r·(1−cos(sweep/2)) in pixels. For example, a radius of 1000
            // units, a sweep of 0.001 rad and 1 unit per pixel give about 1.25e-4 px, below
            // kFlatArcPixels, so that arc becomes a line.
            const double bulge = radius * (1 - std::cos(arc->Sweep / 2)) / FView.UnitsPerPixel();
            if (bulge >= kFlatArcPixels) {
                const QPointF centre = Device(FView, arc->Centre);
                const double r = radius / FView.UnitsPerPixel();
                // Map angles run counter-clockwise with y up, as Qt's run on
                // the upright picture, so they carry over unchanged.
                const double start = std::atan2(FLast.Y - arc->Centre.Y, FLast.X - arc->Centre.X);
                // arcTo takes the circle's bounding rectangle, a start angle and a sweep, all
                // angles in degrees.
                FPart.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), Degrees(start),
                            Degrees(arc->Sweep));
                return;
            }
        }
        // This line also serves any arc that ArcOf cannot resolve.
        FPart.lineTo(Device(FView, to));
    }

    void FinishPart() {
        if (FVertices.empty()) return;
        // A part is closed either by a close command or by a first vertex equal to its last, for
        // example a square whose fifth vertex repeats the first. A part of only two vertices is
        // never treated as closed.
        const bool closed =
            FClosed || (FVertices.size() > 2 && FVertices.front() == FVertices.back());
        FResult.Outline.addPath(FPart);
        // Every part is outlined, but only closed parts are filled.
        if (closed) FResult.Fill.addPath(FPart);
        FResult.Parts.push_back(std::move(FVertices));
        // Parts and Closed stay index for index, and SymbolPlaces relies on that.
        FResult.Closed.push_back(closed);
        FPart = QPainterPath();
        FVertices.clear();
        FClosed = false;
    }

    const TMapViewState& FView;
    TShapeGeometry FResult;
    QPainterPath FPart;
    std::vector<QPointF> FVertices;
    TPlanePoint FStart, FLast;
    bool FClosed = false;
};

// Where a symbol painter puts its figure. Placements along or inside the
// line, and fitted ones, put it at every vertex as the single placement does.
std::vector<QPointF> SymbolPlaces(const TShapeGeometry& g, TM2SymbolPlacement placement) {
    std::vector<QPointF> places;
    for (std::size_t i = 0; i < g.Parts.size(); ++i) {
        const std::vector<QPointF>& part = g.Parts[i];
        const std::size_t n = part.size();
        switch (placement) {
        case kspVertexIn: // the end of every edge
            // For an open A,B,C this gives B,C. For a closed square A,B,C,D the closing edge ends
            // at A, so all four vertices are used.
            for (std::size_t k = g.Closed[i] ? 0 : 1; k < n; ++k)
                places.push_back(part[k]);
            break;
        case kspVertexOut: // the start of every edge
            // For an open A,B,C this gives A,B. For a closed part every vertex starts an edge.
            for (std::size_t k = 0; k + (g.Closed[i] ? 0 : 1) < n; ++k)
                places.push_back(part[k]);
            break;
        case kspVertexFirst:
            places.push_back(part.front());
            break;
        case kspVertexLast:
            places.push_back(part.back());
            break;
        default:
            // All other placements put a figure on every vertex of every part.
            places.insert(places.end(), part.begin(), part.end());
            break;
        }
    }
    return places;
}

void DrawSymbols(QPainter& painter, const TM2PainterAttrs::TSymbol& symbol, const TShapeGeometry& g,
                 const TDeviceMetrics& metrics) {
    // A non-positive or non-finite scale counts as 1.
    const double scale = symbol.Scale > 0 && std::isfinite(symbol.Scale) ? symbol.Scale : 1;
    // For example, at 96 dpi (about 3.78 px/mm) and scale 1, the radius is 2·1·3.78/2 ≈ 3.78 px,
    // and it is capped at kMaxFontPixels.
    const double radius = std::min(kSymbolMillimetres * scale * metrics.PixelsPerMillimetre / 2,
                                   double(kMaxFontPixels));
    // A pen width of 0 is Qt's cosmetic one-pixel pen at any transform.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::white);
    for (const QPointF& place : SymbolPlaces(g, symbol.PaintMethod))
        painter.drawEllipse(place, radius, radius);
    // The brush is reset so that later painters of the object are not filled white.
    painter.setBrush(Qt::NoBrush);
}

// What an object without a painter gets: its outline in a thin black pen,
// and a small square for a lone point.
void DrawBare(QPainter& painter, const TShapeGeometry& g) {
    painter.strokePath(g.Outline, QPen(Qt::black, 0));
    for (const std::vector<QPointF>& part : g.Parts)
        if (part.size() == 1)
            painter.fillRect(QRectF(part[0].x() - kBarePointPixels / 2,
                                    part[0].y() - kBarePointPixels / 2, kBarePointPixels,
                                    kBarePointPixels),
                             Qt::black);
}

// Where a text stands on its shape: the first point, and the direction of
// the baseline when the shape goes on to a second point (a label's or an
// imported text's two-point baseline).
struct TTextPlace {
    TPlanePoint At;
    std::optional<TPlanePoint> Towards;
};

std::optional<TTextPlace> TextPlace(const TStoredShape& shape) {
    std::optional<TTextPlace> place;
    for (const TStoredCommand& c : shape.Commands) {
        if (c.Type == TStoredCommandType::scCloseByLine ||
            c.Type == TStoredCommandType::scCloseByArc)
            continue;
        if (place) {
            // A new part ends the search, so the text stays level. A point equal to the first is
            // skipped because it gives no direction.
            if (c.Type == TStoredCommandType::scMoveTo) break;
            if (c.X == place->At.X && c.Y == place->At.Y) continue;
            place->Towards = TPlanePoint{c.X, c.Y};
            break;
        }
        place = TTextPlace{{c.X, c.Y}, std::nullopt};
    }
    return place;
}

// The lines of a text, split at LF, CR and CR LF.
QStringList TextLines(QString text) {
    // CR LF is replaced first so that it becomes one break and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

} // namespace

TShapeGeometry ShapeGeometry(const TMapViewState& view, const TStoredShape& shape) {
    return TShapeBuilder(view).Build(shape);
}

bool InScaleRange(double visibleMin, double visibleMax, double scaleDenominator) {
    // 0 and 0 mean no limit. The bounds may come in either order; for example, 25000 and 10000
    // both admit 1:15000.
    if (visibleMin == 0 && visibleMax == 0) return true;
    return scaleDenominator >= std::min(visibleMin, visibleMax) &&
           scaleDenominator <= std::max(visibleMin, visibleMax);
}

std::vector<TM2PainterAttrs> StylePainters(TGisStore& store, TKey style) {
    std::vector<TM2PainterAttrs> painters;
    // An unknown style gives no painters, so its objects are drawn bare.
    if (!store.StyleExists(style)) return painters;
    const int count = store.PainterCount(style);
    for (int i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> record = store.Painter(style, i);
        // The raw bytes of a record of exactly the struct's size are copied into a new element.
        if (record.size() != sizeof(TM2PainterAttrs)) continue; // damaged: as if it were not there
        std::memcpy(&painters.emplace_back(), record.data(), record.size());
    }
    return painters;
}

void TMapRenderer::Draw(QPainter& painter, const TMapViewState& view,
                        const std::vector<TKey>& maps) {
    FView = view;
    FMetrics = {view.PixelsPerMillimetre(), view.ScaleDenominator()};
    // The cache is cleared on each Draw because the prepared fonts depend on the metrics of the
    // view.
    FPainters.clear();
    FObjectsRead = 0;
    FFinished = false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    TGisStore& store = FSession.Store();
    for (const TKey map : maps)
        for (const TKey layer : store.Layers(map)) {
            if (FSession.HiddenLayers.contains(layer)) continue;
            const TLayerRecord record = store.Layer(layer);
            if (!InScaleRange(record.VisibleMin, record.VisibleMax, FMetrics.ScaleDenominator))
                continue;
            // Stopping here returns with FFinished still false.
            if (!DrawLayer(painter, layer)) return;
        }
    FFinished = true;
}

QImage TMapRenderer::Render(const TMapViewState& view, const std::vector<TKey>& maps) {
    QImage image(view.Width(), view.Height(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw Exception("нет памяти для изображения " + std::to_string(view.Width()) + "x" +
                        std::to_string(view.Height()));
    // The ground is white here, whereas the background drawer uses a transparent image so it can
    // lay one drawing over another.
    image.fill(Qt::white);
    QPainter painter(&image);
    Draw(painter, view, maps);
    return image;
}

bool TMapRenderer::DrawLayer(QPainter& painter, TKey layer) {
    // The cursor yields only objects inside the view's zoom rectangle.
    TObjectCursor cursor(FSession.Store(), layer, FView.ZoomRect());
    while (cursor.Next()) {
        ++FObjectsRead;
        DrawObject(painter, cursor.Object(), cursor.Shapes());
        // With no callback set, the layer is always drawn to its end.
        if (FKeepGoing && !FKeepGoing()) return false;
    }
    return true;
}

void TMapRenderer::DrawObject(QPainter& painter, TKey object, const TStoredShapes& shapes) {
    for (const TStoredShape& shape : shapes) {
        const TShapeGeometry g = TShapeBuilder(FView).Build(shape);
        const std::vector<TPreparedPainter>& painters = PaintersOf(shape.StyleKey);
        if (painters.empty()) {
            DrawBare(painter, g);
            continue;
        }
        for (const TPreparedPainter& p : painters) {
            // Each painter has a scale range of its own, checked on top of the layer's range.
            if (!InScaleRange(p.Attrs.VisibleMin, p.Attrs.VisibleMax, FMetrics.ScaleDenominator))
                continue;
            switch (p.Attrs.PainterType) {
            case kptSimple:
                PaintGdiPath(painter, g.Fill, g.Outline, p.Attrs.Simple().Pen,
                             p.Attrs.Simple().Brush, FMetrics, true);
                break;
            case kptText:
                DrawText(painter, p, object, shape);
                break;
            case kptSymbol:
                DrawSymbols(painter, p.Attrs.Symbol(), g, FMetrics);
                break;
            default:
                DrawBare(painter, g);
                break;
            }
        }
    }
}

void TMapRenderer::DrawText(QPainter& painter, const TPreparedPainter& text, TKey object,
                            const TStoredShape& shape) {
    const std::optional<TTextPlace> place = TextPlace(shape);
    // A text painter whose font could not be made, or a shape with no point, draws nothing.
    if (!text.Font || !place) return;
    const std::string content = FormatObjectText(FSession, object, text.Attrs.Text().Text.Get());
    if (content.empty()) return;
    // save and restore keep the font, pen and turning from reaching later painters.
    painter.save();
    painter.setFont(*text.Font);
    painter.setPen(GdiColor(text.Attrs.Text().Font.Color));
    // The first line's box stands on the first point, bottom-left corner
    // there, turned along the baseline; the lines that follow hang below it.
    const QPointF at = Device(FView, place->At);
    painter.translate(at);
    if (place->Towards) {
        const QPointF towards = Device(FView, *place->Towards) - at;
        // The angle comes from the baseline in device coordinates, so it is already in Qt's
        // rotation sense.
        painter.rotate(std::atan2(towards.y(), towards.x()) * 180 / std::numbers::pi);
    }
    const QStringList lines = TextLines(QString::fromStdString(content));
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QPointF(0, -text.FontDescent + i * text.FontLineSpacing), lines[i]);
    painter.restore();
}

const std::vector<TPreparedPainter>& TMapRenderer::PaintersOf(TKey style) {
    const auto found = FPainters.find(style);
    if (found != FPainters.end()) return found->second;
    // The entry is created before it is filled, so a style with no usable painters is cached as
    // empty and not read again.
    std::vector<TPreparedPainter>& painters = FPainters[style];
    for (const TM2PainterAttrs& attrs : StylePainters(FSession.Store(), style)) {
        TPreparedPainter p;
        p.Attrs = attrs;
        if (p.Attrs.PainterType == kptText) {
            // The font is sized from the view's metrics. When none can be made, DrawText skips the
            // painter.
            p.Font = GdiFont(p.Attrs.Text().Font, FMetrics);
            if (p.Font) {
                const QFontMetricsF metrics(*p.Font);
                p.FontDescent = metrics.descent();
                p.FontLineSpacing = metrics.lineSpacing();
            }
        }
        painters.push_back(std::move(p));
    }
    return painters;
}
