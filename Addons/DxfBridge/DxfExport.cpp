/*
 * Writes the objects of the chosen host layers that meet the view rectangle into a DXF drawing.
 * TExportRun::Run works in a fixed order: the header with the area's bounds, then the layer table,
 * which also fills FLayers. After that it writes either a BLOCKS section with one block per object
 * followed by an ENTITIES section of INSERTs in the same order, or one ENTITIES section of plain
 * entities. Each object's contours are split into runs by RunsOf and written as POINT, TEXT or
 * POLYLINE, with colours from a per-style look cached in FLooks. Errors of single objects are
 * collected, not raised.
 */
#include "Addons/DxfBridge/DxfExport.h"

#include "AddonLib/AddOnUtils.h"
#include "Addons/DxfBridge/DxfPalette.h"
#include "Addons/DxfBridge/DxfWriter.h"
#include "Platform/CodePages.h"
#include "Platform/OleDate.h"
#include "TmLib/Geomet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>

namespace {

// One typographic point is 0.0254 / 72 metres, about 0.000353, so a 10-point font at 1 : 1000 is
// about 3.53 map units high.
constexpr double kMetresPerPoint = 0.0254 / 72;
// Colour 256: the layer's colour.
constexpr int32_t kByLayer = 256;
// The brush style treated as no fill: closed runs then take the pen's colour.
constexpr int32_t kClearBrush = 1;

// What a style gives its entities at the export's scale.
struct TStyleLook {
    int32_t OpenColour = kByLayer;   // of runs that are not closed
    int32_t ClosedColour = kByLayer; // of closed runs (a brush's colour)
    bool Text = false;
    std::string TextExpression;
    double TextHeight = 0;
};

int32_t Aci(int32_t gdiColour) {
    // Host colours are 0x00BBGGRR; the palette's 0xRRGGBB.
    const auto c = static_cast<uint32_t>(gdiColour);
    // Swaps the red and blue bytes before NearestAci, so red 0x0000FF becomes 0xFF0000.
    return NearestAci(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

bool Holds(double visibleMin, double visibleMax, double scale) {
    // A scale of 0, or a range of 0 to 0, lets every painter hold. Otherwise the range is
    // inclusive and its ends may come in either order, so 5000..1000 holds 2000.
    if (scale == 0 || (visibleMin == 0 && visibleMax == 0)) return true;
    return scale >= std::min(visibleMin, visibleMax) && scale <= std::max(visibleMin, visibleMax);
}

TStyleLook LookOf(const TM2Style& style, double scale) {
    TStyleLook look;
    const int32_t count = style.PainterCount();
    for (int32_t i = 0; i < count; ++i) {
        const TM2PainterAttrs p = style.GetPainterAttrs(i);
        // Only simple and text painters count, and the first of them whose range holds decides the
        // whole look (the break below). With none, both colours stay by layer and no text is
        // written.
        if (p.PainterType != kptSimple && p.PainterType != kptText) continue;
        if (!Holds(p.VisibleMin, p.VisibleMax, scale)) continue;
        if (p.PainterType == kptSimple) {
            const TM2Brush& brush = p.Simple().Brush;
            look.OpenColour = Aci(p.Simple().Pen.Color);
            // A closed run takes the fill's colour: the hatch colour for a hollow-backed brush,
            // the back colour otherwise.
            look.ClosedColour = brush.Style == kClearBrush
                                    ? look.OpenColour
                                    : Aci(brush.HollowBack ? brush.HatchColor : brush.BackColor);
        } else {
            const TM2Font& font = p.Text().Font;
            look.Text = true;
            look.TextExpression = p.Text().Text.Get();
            look.OpenColour = look.ClosedColour = Aci(font.Color);
            // The font's own zoom scale wins. Without one the export's scale is used, and a scale
            // of 0 then gives a height of 0.
            look.TextHeight =
                font.Size * kMetresPerPoint * (font.ForZoomScale != 0 ? font.ForZoomScale : scale);
        }
        break;
    }
    return look;
}

std::string NumberText(double value) {
    char text[64];
    // Shortest round-trip form, independent of the locale, with '.' as the separator.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string VariantText(const TM2Variant& v) {
    switch (v.vt) {
    case VT_I2:
        return std::to_string(v.iVal);
    case VT_I4:
        return std::to_string(v.lVal);
    case VT_R8:
        return NumberText(v.dblVal);
    case VT_CY:
        return NumberText(double(v.cyVal) / kCurrencyScale);
    case VT_DATE: {
        // A whole number of days is written as a date only. A failed conversion gives an empty
        // text.
        const bool timed = v.dateVal != std::trunc(v.dateVal);
        return OleDateText(v.dateVal, timed ? TOleDatePart::odpDateTime : TOleDatePart::odpDate)
            .value_or("");
    }
    case VT_BSTR:
        return v.strVal ? v.strVal : "";
    case VT_BOOL:
        return v.boolVal ? "1" : "0";
    default:
        return "";
    }
}

// One semantic value of an object.
struct TValue {
    std::string Table;     // the SQL table's name
    std::string UserTable; // the name the user sees
    std::string Field;
    std::string Text;
};

std::vector<TValue> ValuesOf(const TDxfExportHost& host, const TM2ID& object) {
    std::vector<TValue> values;
    const TM2ObjectData data = host.Objects.GetObjectData(object, false);
    for (int32_t t = 0; t < data.Count; ++t) {
        const TM2TableData& table = data.Data[t];
        const TM2TableAttrs attrs = host.Db.GetTableAttrs(table.TableID);
        // Elements run row by row, so element e has field e % FieldCount. With 2 fields and 4
        // elements the names go 0, 1, 0, 1, and later values of a field are reached by the n of
        // Reference. The FieldCount guard keeps a table without fields from dividing by zero.
        for (int32_t e = 0; table.FieldCount > 0 && e < table.ElemCount; ++e) {
            const TM2Variant& name = table.FieldNames[e % table.FieldCount];
            values.push_back({attrs.TableName.Get(), attrs.UserTableName.Get(),
                              name.vt == VT_BSTR && name.strVal ? name.strVal : "",
                              VariantText(table.Data[e])});
        }
    }
    return values;
}

// "{table.field}" or "{table.field.n}" by the n-th value (1 by default).
std::string Reference(const std::string& inside, const std::vector<TValue>& values) {
    // "Roads.Name.2" splits into table Roads, field Name and wanted 2, and a text without a dot
    // gives an empty result. A number that from_chars cannot read leaves wanted at 1, and a wanted
    // of 0 or below never matches.
    const std::size_t dot = inside.find('.');
    if (dot == std::string::npos) return "";
    const std::string table = inside.substr(0, dot);
    std::string field = inside.substr(dot + 1);
    int wanted = 1;
    if (const std::size_t second = field.find('.'); second != std::string::npos) {
        const std::string number = field.substr(second + 1);
        std::from_chars(number.data(), number.data() + number.size(), wanted);
        field = field.substr(0, second);
    }
    int found = 0;
    // The table matches by its SQL name or by the name the user sees. found counts only values
    // that match both table and field.
    for (const TValue& v : values)
        if ((SameText(v.Table, table) || SameText(v.UserTable, table)) &&
            SameText(v.Field, field) && ++found == wanted)
            return v.Text;
    return "";
}

std::string ExpandText(const std::string& expression, const std::vector<TValue>& values) {
    std::string text;
    for (std::size_t i = 0; i < expression.size();) {
        // A '{' with no '}' after it is copied as it stands, together with everything after it.
        // Text outside braces is copied too, so "No {Roads.Number}" becomes "No " plus the first
        // Number value.
        const std::size_t open = expression.find('{', i);
        const std::size_t close =
            open == std::string::npos ? std::string::npos : expression.find('}', open);
        if (close == std::string::npos) {
            text += expression.substr(i);
            break;
        }
        text += expression.substr(i, open - i) +
                Reference(expression.substr(open + 1, close - open - 1), values);
        i = close + 1;
    }
    return text;
}

struct TVertex {
    double X = 0, Y = 0;
    double Convexity = 0; // of the arc that ends here
};

struct TRun {
    std::vector<TVertex> Vertices;
    bool Closed = false;
};

bool Meets(const TM2Rect& view, double x1, double y1, double x2, double y2) {
    // The record is packed: its fields are copied before std::min and
    // std::max take them by reference.
    const double vx1 = view.X1, vy1 = view.Y1, vx2 = view.X2, vy2 = view.Y2;
    // Closed boxes are compared, so touching edges count as meeting, and the view's corners may
    // come in any order.
    return x1 <= std::max(vx1, vx2) && x2 >= std::min(vx1, vx2) && y1 <= std::max(vy1, vy2) &&
           y2 >= std::min(vy1, vy2);
}

// The runs of vertices of a contour, as its commands draw them.
std::vector<TRun> RunsOf(const TM2Contour& contour) {
    std::vector<TRun> runs;
    std::optional<TRun> run;
    // Ends the current run as closed or open. An empty or absent run adds nothing, so ending twice
    // in a row is harmless.
    const auto end = [&](bool closed) {
        if (run && !run->Vertices.empty()) {
            run->Closed = closed;
            runs.push_back(std::move(*run));
        }
        run.reset();
    };
    TM2ContourCommand c{};
    for (bool more = contour.GetFirstCommand(c); more; more = contour.GetNextCommand(c)) {
        switch (c.CommandType) {
        case kcmMoveTo:
            end(false);
            // A move always starts a new run and ends the previous one as open.
            run = TRun{{{c.Arguments.Point.X, c.Arguments.Point.Y, 0}}, false};
            break;
        case kcmLineTo:
        case kcmArcTo: {
            const TM2Point p = c.Arguments.Point;
            const double convexity = c.CommandType == kcmArcTo ? c.Arguments.Arc.Convexity : 0;
            // A line or arc with no run before it starts one at its end point and drops the arc's
            // convexity. A point equal to the last vertex is skipped along with its convexity, so
            // runs hold no zero-length edges.
            if (!run) {
                run = TRun{{{p.X, p.Y, 0}}, false};
            } else if (run->Vertices.back().X != p.X || run->Vertices.back().Y != p.Y) {
                run->Vertices.push_back({p.X, p.Y, convexity});
            }
            break;
        }
        case kcmCloseByArc:
            // The closing arc's convexity is kept on the first vertex, where WriteRun looks for
            // the bulge of the last edge.
            if (run) run->Vertices.front().Convexity = c.Arguments.Convexity;
            end(true);
            break;
        default:
            // Any other command closes the run.
            end(true);
            break;
        }
    }
    // A run still open at the end is kept as open.
    end(false);
    return runs;
}

class TExportRun {
public:
    TExportRun(const TDxfExportHost& host, const TDxfExportOptions& options, TProgress& progress)
        : FHost(host), FOptions(options), FProgress(progress),
          FWriter(options.Path, {options.DecimalSeparator, options.OemText}) {}

    TDxfExportResult Run() {
        const TM2Rect area = FHost.Db.GetAreaAttrs(FHost.Project.GetAttrs().AreaID).Bounds;
        const TM2Rect areaBox{area.X1, area.Y1, area.X2, area.Y2};
        FWriter.WriteHeader(areaBox, Axis(FOptions.Directions.first),
                            Axis(FOptions.Directions.second));
        // Must come before ForEachObject, because it fills FLayers and the objects are found layer
        // by layer from it.
        WriteLayerTable();
        if (FOptions.AsBlocks) {
            FWriter.BeginSection("BLOCKS");
            ForEachObject(
                [&](const TLayer& layer, const TM2ID& object) { WriteBlock(layer, object); });
            FWriter.EndSection();
            FWriter.BeginSection("ENTITIES");
            // Every block comes before any insert. FBlocks keeps each block's layer index, so its
            // insert goes to the same layer.
            for (const auto& [layer, object] : FBlocks)
                WriteInsert(FLayers[layer], object);
        } else {
            FWriter.BeginSection("ENTITIES");
            ForEachObject([&](const TLayer& layer, const TM2ID& object) {
                WriteGeometry(layer, object, {0, 0});
                ++FResult.Objects;
            });
        }
        FWriter.EndSection();
        FWriter.Finish(areaBox);
        FResult.Layers = static_cast<int>(FLayers.size());
        // FResult is moved out, so Run is meant for a single call.
        return std::move(FResult);
    }

private:
    struct TLayer {
        TM2ID ID;
        std::string Name;
    };

    // A UCS axis: the quadrant of the view's direction as a unit vector.
    static std::pair<double, double> Axis(double degrees) {
        // Folds any angle into [0, 360): -90 gives 270 and so (0, -1), and 450 gives 90 and so (0,
        // 1).
        const double a = std::fmod(std::fmod(degrees, 360) + 360, 360);
        if (a < 90) return {1, 0};
        if (a < 180) return {0, 1};
        if (a < 270) return {-1, 0};
        return {0, -1};
    }

    void WriteLayerTable() {
        for (const TM2ID& id : FOptions.Layers) {
            const TM2LayerAttrs layer = FHost.Db.GetLayerAttrs(id);
            const std::string map = FHost.Db.GetMapAttrs(layer.MapID).Name.Get();
            // Names go through the format first and then the substitution. FLayers keeps the order
            // of FOptions.Layers.
            FLayers.push_back(
                {id, DxfSubstituteName(
                         DxfFormatLayerName(FOptions.NameFormat, map, layer.Name.Get()),
                         FOptions.Substitution, FOptions.SubstituteWith, FOptions.NameLimit)});
        }
        FWriter.BeginSection("TABLES");
        FWriter.BeginTable("LAYER", static_cast<int>(FLayers.size()));
        for (const TLayer& layer : FLayers) {
            // Every layer entry gets the same flags, colour 1 and the CONTINUOUS linetype.
            FWriter.Start("LAYER");
            FWriter.Group(2, layer.Name);
            FWriter.Group(70, 64);
            FWriter.Group(62, 1);
            FWriter.Group(6, "CONTINUOUS");
        }
        FWriter.EndTable();
        FWriter.EndSection();
    }

    template <class F>
    void ForEachObject(F&& write) {
        for (std::size_t l = 0; l < FLayers.size(); ++l) {
            // Only objects the host finds intersecting the view are visited. Each of their runs is
            // tested against the view again in Written.
            const std::vector<TM2ID> objects =
                FHost.Objects.FindIntersectedObjects(FLayers[l].ID, FOptions.View, false)
                    .ToVector();
            FProgress.Start("Слой " + FLayers[l].Name, static_cast<std::int64_t>(objects.size()));
            for (const TM2ID& object : objects) {
                // Thrown outside the try, so stopping ends the whole export instead of becoming
                // one object's error.
                if (FProgress.StopRequested()) throw Exception("Прервано пользователем");
                // Set before each write so that WriteBlock can record the block's layer.
                FLayerIndex = l;
                try {
                    write(FLayers[l], object);
                } catch (const std::exception& e) {
                    // A failing object is reported by its ID and the message, and the progress
                    // still steps past it.
                    FResult.Errors.push_back(std::string(object.Get()) + ": " + e.what());
                }
                FProgress.Step();
            }
            FProgress.Finish();
        }
    }

    std::pair<double, double> CentreOf(const TM2ID& object) {
        const TM2Rect b = FHost.Objects.GetObjectBounds(object);
        // Blocks are drawn relative to this centre and inserted at it, so each object lands where
        // it was.
        return {(b.X1 + b.X2) / 2, (b.Y1 + b.Y2) / 2};
    }

    void WriteBlock(const TLayer& layer, const TM2ID& object) {
        const std::vector<TValue> values =
            FOptions.WithData ? ValuesOf(FHost, object) : std::vector<TValue>{};
        const std::pair<double, double> centre = CentreOf(object);
        FWriter.Start("BLOCK");
        FWriter.Group(8, layer.Name);
        FWriter.Group(2, object.Get());
        // Flag 2 is set only when attribute definitions follow.
        FWriter.Group(70, values.empty() ? 0 : 2);
        FWriter.Group(10, 0.0);
        FWriter.Group(20, 0.0);
        FWriter.Group(3, object.Get());
        WriteGeometry(layer, object, centre);
        for (const TValue& v : values)
            WriteAttribute(TAttribute::atDefinition, layer, v);
        FWriter.Start("ENDBLK");
        // Recorded only after ENDBLK, so an object that throws while its block is being written
        // gets no INSERT.
        FBlocks.emplace_back(FLayerIndex, object);
        ++FResult.Objects;
    }

    // A value as the block's ATTDEF (with the field as its prompt) or as the
    // insertion's ATTRIB, tagged "table.field".
    enum class TAttribute { atDefinition, atValue };
    void WriteAttribute(TAttribute kind, const TLayer& layer, const TValue& v) {
        const bool definition = kind == TAttribute::atDefinition;
        // ATTDEF writes the prompt and tag before the value, and ATTRIB writes the value before
        // the tag. Height and flag are 1 for both.
        FWriter.Start(definition ? "ATTDEF" : "ATTRIB");
        FWriter.Group(8, layer.Name);
        FWriter.Group(10, 0.0);
        FWriter.Group(20, 0.0);
        FWriter.Group(40, 1.0);
        if (definition) FWriter.Group(3, v.Field);
        const std::string tag = v.Table + "." + v.Field;
        if (definition) FWriter.Group(2, tag);
        FWriter.Group(1, v.Text);
        if (!definition) FWriter.Group(2, tag);
        FWriter.Group(70, 1);
    }

    void WriteInsert(const TLayer& layer, const TM2ID& object) {
        const std::vector<TValue> values =
            FOptions.WithData ? ValuesOf(FHost, object) : std::vector<TValue>{};
        const std::pair<double, double> centre = CentreOf(object);
        FWriter.Start("INSERT");
        FWriter.Group(8, layer.Name);
        // 66 is 1 only when ATTRIBs follow, and SEQEND is written either way.
        FWriter.Group(66, values.empty() ? 0 : 1);
        FWriter.Group(2, object.Get());
        FWriter.Group(10, centre.first);
        FWriter.Group(20, centre.second);
        for (const TValue& v : values)
            WriteAttribute(TAttribute::atValue, layer, v);
        FWriter.Start("SEQEND");
        ++FResult.Entities;
    }

    const TStyleLook& LookOf(const TM2ID& style) {
        const std::string key = style.Get();
        auto found = FLooks.find(key);
        // Looks are cached by the style's ID text at the export's scale. std::map keeps returned
        // references valid across later insertions, which WriteGeometry relies on while it holds
        // one look and asks for the next.
        if (found == FLooks.end())
            found = FLooks.emplace(key, ::LookOf(FHost.Db.GetStyle(style), FOptions.Scale)).first;
        return found->second;
    }

    // The object's runs relative to `origin` (its centre for a block).
    void WriteGeometry(const TLayer& layer, const TM2ID& object, std::pair<double, double> origin) {
        const TM2ShapeList shapes = FHost.Objects.GetObjectShapeList(object);
        std::optional<std::vector<TValue>> values; // read once, for a text
        for (int32_t s = 0; s < shapes.Count(); ++s) {
            const TStyleLook& look = LookOf(shapes.StyleIDs(s));
            for (const TRun& run : RunsOf(shapes.Contours(s))) {
                if (!Written(run)) continue;
                // Values are read only when a text run passes the view, then once for all shapes
                // of the object. This happens even when WithData is off.
                if (look.Text && !values) values = ValuesOf(FHost, object);
                WriteRun(layer, run, look, origin, values);
            }
        }
    }

    // A run is written when its box meets the view; the extents grow by it
    // then only.
    bool Written(const TRun& run) {
        // RunsOf yields no empty run, so the first vertex exists.
        double x1 = run.Vertices[0].X, y1 = run.Vertices[0].Y, x2 = x1, y2 = y1;
        for (const TVertex& v : run.Vertices) {
            x1 = std::min(x1, v.X), y1 = std::min(y1, v.Y);
            x2 = std::max(x2, v.X), y2 = std::max(y2, v.Y);
        }
        if (!Meets(FOptions.View, x1, y1, x2, y2)) return false;
        // The extents grow by map coordinates, before a block's origin is subtracted.
        for (const TVertex& v : run.Vertices)
            FWriter.Extend(v.X, v.Y);
        return true;
    }

    void WriteRun(const TLayer& layer, const TRun& run, const TStyleLook& look,
                  std::pair<double, double> origin,
                  const std::optional<std::vector<TValue>>& values) {
        const auto& v = run.Vertices;
        const int32_t colour = run.Closed ? look.ClosedColour : look.OpenColour;
        ++FResult.Entities;
        // A lone vertex without text becomes a POINT. With text it still becomes a TEXT, at angle
        // 0.
        if (v.size() == 1 && !look.Text) {
            FWriter.Start("POINT");
            FWriter.Group(8, layer.Name);
            FWriter.Group(62, colour);
            FWriter.Group(10, v[0].X - origin.first);
            FWriter.Group(20, v[0].Y - origin.second);
            return;
        }
        if (look.Text) {
            // The text's angle follows its first edge, in degrees: from (0,0) to (0,1) it is 90.
            const double direction =
                v.size() > 1 ? std::atan2(v[1].Y - v[0].Y, v[1].X - v[0].X) * 180 / std::numbers::pi
                             : 0;
            FWriter.Start("TEXT");
            FWriter.Group(8, layer.Name);
            FWriter.Group(62, colour);
            FWriter.Group(10, v[0].X - origin.first);
            FWriter.Group(20, v[0].Y - origin.second);
            FWriter.Group(40, look.TextHeight);
            // WriteGeometry always sets values when the look has text.
            FWriter.Group(1, ExpandText(look.TextExpression, *values));
            FWriter.Group(50, direction);
            FWriter.Group(71, 0);
            return;
        }
        FWriter.Start("POLYLINE");
        FWriter.Group(8, layer.Name);
        FWriter.Group(70, run.Closed ? 1 : 0);
        FWriter.Group(62, colour);
        FWriter.Group(6, "BYLAYER");
        FWriter.Group(66, 1);
        // With three vertices, the last edge's bulge comes from v[0]. For an open run this is 0,
        // because RunsOf gives the first vertex a convexity only through a closing arc.
        for (std::size_t i = 0; i < v.size(); ++i) {
            FWriter.Start("VERTEX");
            FWriter.Group(8, layer.Name);
            FWriter.Group(10, v[i].X - origin.first);
            FWriter.Group(20, v[i].Y - origin.second);
            // The bulge of the edge that starts here: the one stored on the
            // next vertex, for the last the closing arc stored on the first.
            FWriter.Group(42, v[(i + 1) % v.size()].Convexity);
        }
        FWriter.Start("SEQEND");
    }

    const TDxfExportHost& FHost;
    const TDxfExportOptions& FOptions;
    TProgress& FProgress;
    TDxfWriter FWriter;
    std::vector<TLayer> FLayers;
    std::size_t FLayerIndex = 0;
    std::vector<std::pair<std::size_t, TM2ID>> FBlocks; // written as blocks, for their inserts
    std::map<std::string, TStyleLook> FLooks;
    TDxfExportResult FResult;
};

} // namespace

TDxfExportHost TDxfExportHost::FromManager(IM2AddOnManager& manager) {
    TDxfExportHost host;
    // All three interfaces are queried from the same manager.
    TComPtr<IM2AddOnManager> m(&manager);
    host.Db = TM2GISDatabase(m.Query<IM2GISDatabase>());
    host.Project = TM2MapProject(m.Query<IM2MapProject>());
    host.Objects = TM2MapObjects(m.Query<IM2MapObjects>());
    return host;
}

std::string DxfFormatLayerName(const std::string& format, const std::string& map,
                               const std::string& layer) {
    return ExpandMapLayerFormat(format, map, layer);
}

std::string DxfSubstituteName(const std::string& name, const std::string& set, char with,
                              int limit) {
    std::string result = name;
    // Replaces characters, then removes doubled pairs, then trims one character at each end. With
    // the default set and '_', "A [B]" becomes "A__B_", then "AB_", then "AB". The cut goes
    // through Utf8Left.
    for (char& c : result)
        if (set.find(c) != std::string::npos) c = with;
    const std::string pair(2, with);
    // Each pair found loses both characters, so three in a row leave one.
    for (std::size_t at; result.size() > 2 && (at = result.find(pair)) != std::string::npos;)
        result.erase(at, 2);
    if (result.size() > 1 && result.front() == with) result.erase(0, 1);
    if (result.size() > 1 && result.back() == with) result.pop_back();
    return limit > 0 ? Utf8Left(result, static_cast<std::size_t>(limit)) : result;
}

TDxfExportResult RunDxfExport(const TDxfExportHost& host, const TDxfExportOptions& options,
                              TProgress& progress) {
    // A fresh TExportRun is made per call, and its writer is built in the constructor from the
    // options' path.
    return TExportRun(host, options, progress).Run();
}
