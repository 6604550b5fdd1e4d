/*
 * Builds a demonstration cadastral database through the add-on API, as an importer would.
 * MakeDemoDatabase creates the store, opens a host session and an add-on manager over it, and
 * queries the database, project and object interfaces. Helpers then add a vector map holding
 * parcel, survey-point and land-category layers, with their styles, painters and tables. Objects
 * go in through BeginUpdate/EndUpdate batches: a 10 by 10 grid of parcels, then two land pieces
 * per parcel, then each parcel's table row. Every API call passes through Check, so the first
 * refused call throws and ends the build.
 */
#include "Host/Cli/DemoDatabase.h"

#include "Host/Model/AddOnManager.h"

#include <cmath>
#include <numbers>

namespace {

// A 10 by 10 grid of 100 m parcels separated by 20 m streets, so neighbouring parcels start 120 m
// apart.
constexpr int kGrid = 10;
constexpr double kParcel = 100; // metres
constexpr double kStreet = 20;

// Turns an API failure code into an Exception that names the step, such as "the host refused the
// map".
void Check(HRESULT result, const char* what) {
    if (FAILED(result)) throw Exception(std::string("the host refused ") + what);
}

// What the parcels look like: a brown boundary over a translucent green.
void AddParcelPainters(IM2GISDatabase& db, const TM2ID& styleID) {
    TComPtr<IM2Style> style;
    Check(db.i_GetStyle(styleID, style.Put()), "the style");
    // The painter is appended to the style fetched by id; its pen draws the boundary and its brush
    // the fill.
    TM2PainterAttrs area{};
    area.Name.Set("Граница и заливка");
    area.PainterType = kptSimple;
    area.Simple().Pen = {kpsSolid, 0.4, 0, 0x00204080};          // 0x00BBGGRR
    area.Simple().Brush = {kbsSolid, 0x0080C880, 0x0080C880, 5}; // translucent
    Check(style->i_AddPainter(-1, area), "the boundary painter");
}

// The parcel's label: a baseline that defines no geometry, on which the
// parcel's number from its row stands, sized with the map. Parcels have
// none until the labels are placed.
void AddParcelLabelStyle(IM2GISDatabase& db, const TM2ID& layerID) {
    TM2StyleAttrs attrs{};
    attrs.Name.Set("Подпись участка");
    // Exactly two points, the ends of the baseline; unlike the other styles here, no
    // ksfDefineGeometry flag is set.
    attrs.MinPoints = 2;
    attrs.MaxPoints = 2;
    TM2ID styleID{};
    Check(db.i_AddStyle(layerID, attrs, &styleID), "the label style");
    TComPtr<IM2Style> style;
    Check(db.i_GetStyle(styleID, style.Put()), "the label style");
    TM2PainterAttrs number{};
    number.Name.Set("Номер участка");
    number.PainterType = kptText;
    // The text is a braced field reference, table user name then column, matching the table and
    // NUMBER column that AddParcelLayer creates.
    number.Text().Text.Set("{Участки.NUMBER}");
    number.Text().Font.Name.Set("Arial");
    number.Text().Font.Size = 7;
    number.Text().Font.ForZoomScale = 4000; // 7 points at 1:4000, larger when zoomed in
    number.Text().Font.Color = 0x00602000;
    number.Text().Font.CharSet = 204;
    Check(style->i_AddPainter(-1, number), "the number painter");
}

TM2ID AddParcelLayer(IM2GISDatabase& db, IM2MapProject& project, TM2ID& style, TM2ID& table) {
    // The new map is placed in the project's area and then added to the project, so the project
    // lists it.
    TM2ProjectAttrs attrs{};
    Check(project.i_GetAttrs(&attrs), "the project");
    TM2MapAttrs map{};
    map.AreaID = attrs.AreaID;
    map.Name.Set("Кадастровый план");
    map.MapType = kmtVect;
    TM2ID mapID{}, layerID{};
    Check(db.i_AddMap(map, &mapID), "the map");
    Check(project.i_AddMap(mapID), "the map in the project");
    TM2LayerAttrs layer{};
    layer.MapID = mapID;
    layer.Name.Set("Участки");
    Check(db.i_AddLayer(layer, &layerID), "the layer");
    TM2StyleAttrs styleAttrs{};
    styleAttrs.Name.Set("Граница участка");
    // Parcels need at least three points; no maximum is set.
    styleAttrs.Flags = ksfDefineGeometry;
    styleAttrs.MinPoints = 3;
    // The style id goes back through the reference, as the table id does below, for
    // MakeDemoDatabase to use when adding objects and rows.
    Check(db.i_AddStyle(layerID, styleAttrs, &style), "the style");
    AddParcelPainters(db, style);
    TM2CreateTableAttrs tableAttrs{};
    tableAttrs.OneToOne = -1;
    tableAttrs.UserTableName.Set("Участки");
    tableAttrs.TableDef =
        "CREATE TABLE \"parcels\" (\"NUMBER\" CHAR(20), \"OWNER\" CHAR(60), \"AREA\" FLOAT)";
    Check(db.i_AddTable(layerID, tableAttrs, &table), "the table");
    return layerID;
}

// An empty point layer for surveyed points, with the table the text and
// survey imports write by default.
void AddSurveyLayer(IM2GISDatabase& db, const TM2ID& parcelLayer) {
    TM2LayerAttrs parcels{};
    // The survey layer joins the parcel layer's map, which is read from that layer's attributes.
    Check(db.i_GetLayerAttrs(parcelLayer, &parcels), "the parcel layer");
    TM2LayerAttrs layer{};
    layer.MapID = parcels.MapID;
    layer.Name.Set("Пункты съёмки");
    TM2ID layerID{}, style{}, table{};
    Check(db.i_AddLayer(layer, &layerID), "the survey layer");
    TM2StyleAttrs styleAttrs{};
    styleAttrs.Name.Set("Пункт");
    styleAttrs.Flags = ksfDefineGeometry;
    styleAttrs.MinPoints = 1;
    Check(db.i_AddStyle(layerID, styleAttrs, &style), "the point style");
    // A point shows its number beside it.
    TComPtr<IM2Style> points;
    Check(db.i_GetStyle(style, points.Put()), "the point style");
    TM2PainterAttrs number{};
    number.Name.Set("Номер пункта");
    number.PainterType = kptText;
    number.Text().Text.Set("{Пункты.Номер}");
    number.Text().Font.Name.Set("Arial");
    number.Text().Font.Size = 7;
    number.Text().Font.ForZoomScale = 4000;
    number.Text().Font.Color = 0x000000C0;
    number.Text().Font.CharSet = 204;
    Check(points->i_AddPainter(-1, number), "the point number painter");
    TM2CreateTableAttrs tableAttrs{};
    tableAttrs.OneToOne = -1;
    tableAttrs.UserTableName.Set("Пункты");
    tableAttrs.TableDef = "CREATE TABLE \"survey_points\" (\"Номер\" CHAR(20), \"Высота\" FLOAT, "
                          "\"Примечание\" CHAR(60))";
    Check(db.i_AddTable(layerID, tableAttrs, &table), "the survey table");
}

// Each object gets a single shape: one contour built from the commands, drawn in the given style.
TM2ID AddObject(IM2MapObjects& objects, const TM2ID& layer, const TM2ID& style,
                std::initializer_list<TM2ContourCommand> commands) {
    TComPtr<IM2Contour> contour;
    TComPtr<IM2ShapeList> shapes;
    Check(objects.i_CreateContour(contour.Put()), "a contour");
    Check(objects.i_CreateShapeList(shapes.Put()), "a shape list");
    for (const TM2ContourCommand& command : commands)
        Check(contour->i_AddCommand(command), "a command");
    Check(shapes->i_Add(-1, contour.Get(), style), "a shape");
    TM2ID id{};
    Check(objects.i_AddObject(layer, shapes.Get(), &id), "an object");
    return id;
}

// tan(π/16): a parcel's north edge bulges as a 45° arc.
const double kNorthBulge = std::tan(std::numbers::pi / 16);

TM2ID AddParcel(IM2MapObjects& objects, const TM2ID& layer, const TM2ID& style, double x,
                double y) {
    using C = TM2ContourCommand;
    // Trace for x = 0, y = 0: from (0, 0) east to (100, 0), north to (100, 100), an arc west to
    // (0, 100), then a straight line back to the start.
    return AddObject(objects, layer, style,
                     {C::MoveTo({x, y}), C::LineTo({x + kParcel, y}),
                      C::LineTo({x + kParcel, y + kParcel}), C::ArcTo({x, y + kParcel}, kNorthBulge),
                      C::CloseByLine()});
}

// The land categories, for the explication: a style per category, filled in
// its colour.
struct TLandStyles {
    // The land layer's id and the ids of its two category styles.
    TM2ID Layer{}, Arable{}, Forest{};
};

TM2ID AddLandStyle(IM2GISDatabase& db, const TM2ID& layer, const char* name, std::int32_t color) {
    TM2StyleAttrs attrs{};
    attrs.Name.Set(name);
    attrs.Flags = ksfDefineGeometry;
    attrs.MinPoints = 3;
    TM2ID id{};
    Check(db.i_AddStyle(layer, attrs, &id), "a land style");
    TComPtr<IM2Style> style;
    Check(db.i_GetStyle(id, style.Put()), "a land style");
    TM2PainterAttrs fill{};
    fill.Name.Set("Заливка");
    fill.PainterType = kptSimple;
    // A clear pen draws no outline, so only the category's fill shows.
    fill.Simple().Pen = {kpsClear, 0, 0, 0};
    fill.Simple().Brush = {kbsSolid, color, color, 5};
    Check(style->i_AddPainter(-1, fill), "a land painter");
    return id;
}

TLandStyles AddLandLayer(IM2GISDatabase& db, const TM2ID& parcelLayer) {
    TM2LayerAttrs parcels{};
    Check(db.i_GetLayerAttrs(parcelLayer, &parcels), "the parcel layer");
    TM2LayerAttrs layer{};
    layer.MapID = parcels.MapID;
    layer.Name.Set("Угодья");
    TLandStyles land;
    Check(db.i_AddLayer(layer, &land.Layer), "the land layer");
    land.Arable = AddLandStyle(db, land.Layer, "Пашня", 0x0060C0E0);
    land.Forest = AddLandStyle(db, land.Layer, "Лес", 0x00408040);
    return land;
}

// The south 60 m of a parcel are arable, the rest forest up to the parcel's
// arc; in the east column the forest stops at the chord, so those parcels'
// explications show an error of the arc's segment.
void AddLand(IM2MapObjects& objects, const TLandStyles& land, double x, double y, bool toTheArc) {
    using C = TM2ContourCommand;
    constexpr double kArable = 60;
    // The arable strip spans the parcel's full width, from y to y + 60.
    AddObject(objects, land.Layer, land.Arable,
              {C::MoveTo({x, y}), C::LineTo({x + kParcel, y}), C::LineTo({x + kParcel, y + kArable}),
               C::LineTo({x, y + kArable}), C::CloseByLine()});
    AddObject(objects, land.Layer, land.Forest,
              {C::MoveTo({x, y + kArable}), C::LineTo({x + kParcel, y + kArable}),
               C::LineTo({x + kParcel, y + kParcel}),
               C::ArcTo({x, y + kParcel}, toTheArc ? kNorthBulge : 0), C::CloseByLine()});
}

void SetParcelRow(IM2MapObjects& objects, const TM2ID& object, const TM2ID& table, int number) {
    // The number's suffix is 100 + number, so parcel index 7 ends in 107, and indexes 0 to 99 give
    // 100 to 199.
    const std::string text = "50:21:0100" + std::to_string(100 + number);
    const char* names[3] = {"NUMBER", "OWNER", "AREA"};
    TM2Variant fields[3]{}, values[3]{};
    for (int f = 0; f < 3; ++f)
        fields[f].vt = VT_BSTR, fields[f].strVal = names[f];
    values[0].vt = VT_BSTR, values[0].strVal = text.c_str();
    // number % 3 is zero for indexes 0, 3, 6 and so on, and those parcels take the second owner
    // text.
    values[1].vt = VT_BSTR, values[1].strVal = number % 3 ? "Иванов И. И." : "ООО «Рассвет»";
    // Every row records the square's area, 100 × 100 = 10000.
    values[2].vt = VT_R8, values[2].dblVal = kParcel * kParcel;
    const TM2TableData data{table, fields, 3, values, 3};
    Check(objects.i_SetObjectData(object, -1, {&data, 1}), "a row");
}

} // namespace

int MakeDemoDatabase(const std::filesystem::path& path, std::ostream& out) {
    auto session = std::make_shared<THostSession>(TGisStore::Create(path));
    TComPtr<IM2AddOnManager> manager = CreateAddOnManager(session);
    TComPtr<IM2GISDatabase> db = manager.Query<IM2GISDatabase>();
    TComPtr<IM2MapProject> project = manager.Query<IM2MapProject>();
    TComPtr<IM2MapObjects> objects = manager.Query<IM2MapObjects>();
    TM2ID style{}, table{};
    // The parcel layer is made first, since the survey and land layers take its map and the label
    // style goes on it.
    const TM2ID layer = AddParcelLayer(*db, *project, style, table);
    AddSurveyLayer(*db, layer);
    const TLandStyles land = AddLandLayer(*db, layer);
    // Made last, so that the ids of the styles made before it stay as they were.
    AddParcelLabelStyle(*db, layer);
    std::vector<TM2ID> parcels;
    Check(objects->i_BeginUpdate(), "a batch");
    for (int row = 0; row < kGrid; ++row)
        for (int column = 0; column < kGrid; ++column)
            parcels.push_back(AddParcel(*objects, layer, style, column * (kParcel + kStreet),
                                        row * (kParcel + kStreet)));
    Check(objects->i_EndUpdate(), "the batch");
    Check(objects->i_BeginUpdate(), "a batch");
    for (int row = 0; row < kGrid; ++row)
        for (int column = 0; column < kGrid; ++column)
            AddLand(*objects, land, column * (kParcel + kStreet), row * (kParcel + kStreet),
                    column < kGrid - 1);
    Check(objects->i_EndUpdate(), "the batch");
    // Rows are written in a third batch, once every parcel id is known; parcels[i] gets number i.
    Check(objects->i_BeginUpdate(), "a batch");
    for (std::size_t i = 0; i < parcels.size(); ++i)
        SetParcelRow(*objects, parcels[i], table, static_cast<int>(i));
    Check(objects->i_EndUpdate(), "the batch");
    // The API's id text for the layer is parsed back into a store key for the session's store.
    session->Store().SetActiveLayer(*ParseId(TIdKind::ikLayer, layer.Get()));
    const double extent = kGrid * (kParcel + kStreet);
    // extent = 10 × 120 = 1200, so the area runs from (-20, -20) to (1200, 1200), leaving a
    // street's width around the grid.
    session->Store().SetAreaBounds(session->Store().Project().AreaKey,
                                   {-kStreet, -kStreet, extent, extent});
    // Each parcel has two land objects, hence twice the parcel count, which is 200 for the full
    // grid.
    out << "Created " << path.string() << ": " << parcels.size() << " parcels in layer "
        << layer.Get() << ", " << 2 * parcels.size() << " land areas in layer " << land.Layer.Get()
        << "\n";
    return 0;
}
