/*
 * Tests for TGeoPackageWriter. Each test writes a file through the writer and then reopens it with
 * TSqlDatabase, checking tables, columns, values, geometry blobs, the spatial index and the file's
 * lifecycle through SQL. TWkbText turns the well-known binary part of a geometry blob into text,
 * so expected geometries can be written as strings. The fixture gives each test its own temporary
 * folder and removes it afterwards. The writer is driven in the order BeginLayer, then AddFeature
 * calls, then Finish, which is what makes the file appear.
 */
#include "Host/Export/GeoPackageWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <numbers>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr double kPi = std::numbers::pi;
// Coordinates the tests use are small and exact; arcs' middles and bulges
// come out of sines and cosines.
constexpr double kTolerance = 1e-9;
// The R*Tree keeps 32-bit floats rounded outward.
constexpr double kTreeTolerance = 1e-5;

// A straight path through the points.
TPath Straight(std::vector<TPathPoint> points) {
    TPath path{std::move(points), {}};
    // Arcs holds one entry per edge, so n points give n - 1 entries, all empty, meaning every edge
    // is straight. Needs at least one point, since size() - 1 is taken unchecked.
    path.Arcs.resize(path.Points.size() - 1);
    return path;
}

// A path whose edges are arcs where `arcs` gives one.
TPath WithArcs(std::vector<TPathPoint> points, std::vector<std::optional<TEdgeArc>> arcs) {
    // `arcs` must give one entry per edge, one fewer than the points; arcLine below has five
    // points and four entries.
    return TPath{std::move(points), std::move(arcs)};
}

// (1,0) to (3,0) round (2,0), counter-clockwise: through (2,-1).
const TEdgeArc kLowArc{{2, 0}, kPi};

// Well-known binary read back as text, the way GIS programs print it:
// "COMPOUNDCURVE(LINESTRING(0 0,1 0),CIRCULARSTRING(1 0,2 -1,3 0))".
class TWkbText {
public:
    // Only a view of the bytes, which must outlive the reader; FAt is the read cursor and starts
    // at the blob's first byte.
    TWkbText(const std::uint8_t* bytes, std::size_t size) : FBytes(bytes), FSize(size) {}

    // Reads the byte-order byte and the type code, then the payload for that type. Collections
    // recurse, and each member carries its own byte-order and type header. Only codes 1 to 12 are
    // accepted, so Z and M variants are rejected.
    std::string Geometry() {
        static const char* const kNames[] = {"",
                                             "POINT",
                                             "LINESTRING",
                                             "POLYGON",
                                             "MULTIPOINT",
                                             "MULTILINESTRING",
                                             "MULTIPOLYGON",
                                             "GEOMETRYCOLLECTION",
                                             "CIRCULARSTRING",
                                             "COMPOUNDCURVE",
                                             "CURVEPOLYGON",
                                             "MULTICURVE",
                                             "MULTISURFACE"};
        // A first byte of 1 marks little-endian WKB; U32 and F64 only decode that order.
        if (Take(1)[0] != 1) throw std::runtime_error("not little-endian");
        const std::uint32_t type = U32();
        // Code 0 is the empty slot in kNames and would print a bare "(", so it is rejected with
        // anything past the table.
        if (type == 0 || type > 12) throw std::runtime_error("type " + std::to_string(type));
        std::string text = kNames[type] + std::string("(");
        // A point is one coordinate pair with no count before it.
        if (type == 1) return text + Coordinates() + ")";
        // Linestrings and circular strings store a point count and then the points.
        if (type == 2 || type == 8) return text + CoordinateList() + ")";
        // Polygons store rings as bare point lists without a header, so the type-3 branch wraps
        // each one in parentheses. Other types store full geometries; for example, MULTIPOINT
        // prints as MULTIPOINT(POINT(0 0),POINT(3 4)).
        const std::uint32_t count = U32();
        for (std::uint32_t i = 0; i < count; ++i)
            text += (i ? "," : "") + (type == 3 ? "(" + CoordinateList() + ")" : Geometry());
        return text + ")";
    }

    // Checked after Geometry so that trailing bytes after the geometry also fail a test.
    bool AtEnd() const { return FAt == FSize; }

private:
    const std::uint8_t* Take(std::size_t n) {
        // Written as a subtraction because FAt never passes FSize, so this cannot overflow the way
        // FAt + n could.
        if (FSize - FAt < n) throw std::runtime_error("cut short");
        FAt += n;
        return FBytes + FAt - n;
    }
    std::uint32_t U32() {
        const std::uint8_t* p = Take(4);
        // The top byte is widened to 32 bits before the shift, because a promoted int shifted by
        // 24 would overflow for bytes of 128 and above.
        return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    }
    double F64() {
        double v;
        // The bytes are copied as they are, so this reads correctly only where the host stores
        // doubles little-endian; memcpy avoids unaligned access.
        std::memcpy(&v, Take(8), 8);
        return v;
    }
    static std::string Number(double v) {
        // Snaps values to multiples of 1e-9 so sine and cosine noise disappears. For example,
        // 1.2246e-16 becomes 0 and -0.9999999999999998 becomes -1.
        double rounded = std::round(v / kTolerance) * kTolerance;
        if (rounded == 0) rounded = 0; // no "-0"
        std::ostringstream text;
        // Twelve significant digits in the default format print 1.5 as "1.5" and 2 as "2", with no
        // trailing zeros.
        text.precision(12);
        text << rounded;
        return text.str();
    }
    std::string Coordinates() {
        // x is read first into its own statement because the order of two F64 calls within one
        // expression is unspecified.
        const double x = F64();
        return Number(x) + " " + Number(F64());
    }
    std::string CoordinateList() {
        std::string text;
        const std::uint32_t count = U32();
        for (std::uint32_t i = 0; i < count; ++i)
            text += (i ? "," : "") + Coordinates();
        return text;
    }

    const std::uint8_t* FBytes;
    std::size_t FSize;
    std::size_t FAt = 0;
};

// Collects the first column of every row; SQL NULL becomes the string "NULL" so whole columns
// compare as string vectors.
std::vector<std::string> Column(TSqlDatabase& db, const std::string& sql) {
    std::vector<std::string> values;
    TSqlStatement s = db.Prepare(sql);
    while (s.Step())
        values.push_back(s.IsNull(0) ? "NULL" : s.Text(0));
    return values;
}

std::int64_t IntOf(TSqlDatabase& db, const std::string& sql) {
    // Throws if the query yields no value or a non-integer value, which fails the calling test.
    return std::get<std::int64_t>(db.QueryValue(sql).value());
}

class GeoPackageWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and different tests apart; remove_all
        // then clears anything an earlier crashed run left behind.
        FFolder = fs::path(::testing::TempDir()) /
                  ("GeoPackageWriterTest-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
        // A Cyrillic file name checks that non-ASCII paths work.
        FPath = FFolder / "карта.gpkg";
    }
    void TearDown() override { fs::remove_all(FFolder); }

    // Returns sorted names so that tests can compare the folder exactly and catch leftover
    // temporary files.
    std::vector<std::string> FolderFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(FFolder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path FFolder;
    fs::path FPath;
};

// The core tables, table and column names made safe and unique, every column
// type and its values, NULLs, styles, and the index triggers.
TEST_F(GeoPackageWriterTest, WritesCoreTablesLayersColumnsAndValues) {
    // One column per kdt type, in the same order as `values`; the first name is Cyrillic to test
    // quoting.
    const std::vector<TFeatureColumn> allTypes = {
        {"Имя", kdtString},        {"memo", kdtMemo},    {"small", kdtSmallInt},
        {"int", kdtInteger},       {"float", kdtFloat},  {"money", kdtCurrency},
        {"bcd", kdtBcd},           {"date", kdtDate},    {"time", kdtTime},
        {"stamp", kdtDateTime},    {"flag", kdtBoolean}, {"bytes", kdtBytes},
        {"varbytes", kdtVarBytes}, {"blob", kdtBlob},    {"picture", kdtGraphic}};
    // One value per column. Each is in the form the column type keeps it and reads back as: the
    // boolean as integer 1, dates as text, and an empty blob as well.
    const std::vector<TSqlValue> values = {std::string("Улица \"Ленина\""),
                                           std::string("длинный текст"),
                                           std::int64_t{-7},
                                           std::int64_t{1} << 40,
                                           2.5,
                                           12.25,
                                           -0.125,
                                           std::string("2024-03-01"),
                                           std::string("12:30:00"),
                                           std::string("2024-03-01T12:30:00Z"),
                                           std::int64_t{1},
                                           std::vector<std::uint8_t>{0, 1, 2},
                                           std::vector<std::uint8_t>{},
                                           std::vector<std::uint8_t>{255},
                                           std::vector<std::uint8_t>{9, 9}};
    const TFeatureGeometry point{{{1, 2}}, {}, {}};
    {
        // Passes false for curves, the same flag the geometry test varies.
        TGeoPackageWriter writer(FPath, false);
        writer.BeginLayer({"Roads", allTypes});
        // A feature is its ID, its list of styles, its geometry and one value per column; the two
        // styles come back joined in the styles column.
        writer.AddFeature({"O1", {"Линия", "Точка"}, point, values});
        // Default-constructed values and no geometry: every value column and geom read back NULL.
        writer.AddFeature({"O2", {}, {}, std::vector<TSqlValue>(allTypes.size())});
        // "ROADS" differs from "Roads" only in case, which SQLite treats as the same table. The
        // table becomes ROADS_2 while its identifier stays ROADS.
        writer.BeginLayer({"ROADS", {}});
        writer.AddFeature({"O3", {"Линия"}, TFeatureGeometry{{{-5, 7}}, {}, {}}, {}});
        // A layer named after a core GeoPackage table is given the layer_ prefix.
        writer.BeginLayer({"gpkg_contents", {}});
        // "id" and "Styles" clash case-insensitively with the writer's own ID and styles columns.
        // The writer's columns become ID_2 and styles_2, and the layer's keep their names.
        writer.BeginLayer({"Дома", {{"id", kdtInteger}, {"Styles", kdtString}}});
        writer.AddFeature({"O4", {"Дом"}, point, {std::int64_t{4}, std::string("кирпич")}});
        writer.Finish();
    }
    TSqlDatabase db(FPath, false);
    // The application id and user version the GeoPackage standard requires in the file header.
    EXPECT_EQ(IntOf(db, "PRAGMA application_id"), 0x47504B47);
    EXPECT_EQ(IntOf(db, "PRAGMA user_version"), 10200);
    // The three spatial reference rows the standard requires in every file.
    EXPECT_EQ(Column(db, "SELECT srs_id || ' ' || organization || ' ' || organization_coordsys_id "
                         "|| ' ' || srs_name FROM gpkg_spatial_ref_sys ORDER BY srs_id"),
              (std::vector<std::string>{"-1 NONE -1 Undefined cartesian SRS",
                                        "0 NONE 0 Undefined geographic SRS",
                                        "4326 EPSG 4326 WGS 84 geodetic"}));
    EXPECT_EQ(Column(db, "SELECT substr(definition, 1, 15) FROM gpkg_spatial_ref_sys WHERE "
                         "srs_id = 4326"),
              std::vector<std::string>{"GEOGCS[\"WGS 84\""});

    const std::vector<std::string> tables{"Roads", "ROADS_2", "layer_gpkg_contents", "Дома"};
    // ifnull prints "none" where the extent is NULL, which is the featureless layer. Roads' extent
    // is O1's point alone, because O2 has no geometry; SQLite prints reals as "1.0".
    EXPECT_EQ(Column(db, "SELECT table_name || '|' || data_type || '|' || identifier || '|' || "
                         "srs_id || '|' || ifnull(min_x || ' ' || min_y || ' ' || max_x || ' ' || "
                         "max_y, 'none') FROM gpkg_contents ORDER BY rowid"),
              (std::vector<std::string>{"Roads|features|Roads|-1|1.0 2.0 1.0 2.0",
                                        "ROADS_2|features|ROADS|-1|-5.0 7.0 -5.0 7.0",
                                        "layer_gpkg_contents|features|gpkg_contents|-1|none",
                                        "Дома|features|Дома|-1|1.0 2.0 1.0 2.0"}));
    // Milliseconds and a Z suffix are required; every layer is checked, including the empty one.
    const std::regex timestamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (const std::string& change : Column(db, "SELECT last_change FROM gpkg_contents"))
        EXPECT_TRUE(std::regex_match(change, timestamp)) << change;
    EXPECT_EQ(Column(db, "SELECT table_name || '|' || column_name || '|' || geometry_type_name || "
                         "'|' || srs_id || '|' || z || '|' || m FROM gpkg_geometry_columns ORDER "
                         "BY rowid"),
              (std::vector<std::string>{
                  "Roads|geom|GEOMETRY|-1|0|0", "ROADS_2|geom|GEOMETRY|-1|0|0",
                  "layer_gpkg_contents|geom|GEOMETRY|-1|0|0", "Дома|geom|GEOMETRY|-1|0|0"}));
    // Every layer, even the one without features, gets the R*Tree extension row, six triggers and
    // the rtree virtual table. substr keeps the last seven characters, so a name ending "_insert"
    // gives "_insert" and one ending "_update1" gives "update1".
    for (const std::string& table : tables) {
        EXPECT_EQ(Column(db, "SELECT extension_name || '|' || column_name || '|' || scope FROM "
                             "gpkg_extensions WHERE table_name = '" +
                                 table + "'"),
                  std::vector<std::string>{"gpkg_rtree_index|geom|write-only"})
            << table;
        EXPECT_EQ(Column(db, "SELECT substr(name, length(name) - 6) FROM sqlite_schema WHERE "
                             "type = 'trigger' AND tbl_name = '" +
                                 table + "' ORDER BY name"),
                  (std::vector<std::string>{"_delete", "_insert", "update1", "update2", "update3",
                                            "update4"}))
            << table;
        EXPECT_TRUE(db.TableExists("rtree_" + table + "_geom")) << table;
    }

    // Column order is fid as primary key, geom, the feature ID, the layer's columns as given, and
    // styles last. SmallInt maps to MEDIUMINT, Currency and Bcd map to DOUBLE, and Time maps to
    // TEXT.
    EXPECT_EQ(
        Column(db, "SELECT name || ' ' || type || ' ' || pk FROM pragma_table_info('Roads')"),
        (std::vector<std::string>{
            "fid INTEGER 1", "geom GEOMETRY 0", "ID TEXT 0", "Имя TEXT 0", "memo TEXT 0",
            "small MEDIUMINT 0", "int INTEGER 0", "float DOUBLE 0", "money DOUBLE 0",
            "bcd DOUBLE 0", "date DATE 0", "time TEXT 0", "stamp DATETIME 0", "flag BOOLEAN 0",
            "bytes BLOB 0", "varbytes BLOB 0", "blob BLOB 0", "picture BLOB 0", "styles TEXT 0"}));
    EXPECT_EQ(Column(db, "SELECT name FROM pragma_table_info('Дома')"),
              (std::vector<std::string>{"fid", "geom", "ID_2", "id", "Styles", "styles_2"}));
    // Confirms which renamed column got what: ID_2 holds the feature ID, styles_2 holds the style,
    // and the layer's own id and Styles hold its values.
    EXPECT_EQ(Column(db, "SELECT fid || ' ' || \"ID_2\" || ' ' || id || ' ' || \"Styles\" || ' ' "
                         "|| styles_2 FROM \"Дома\""),
              std::vector<std::string>{"1 O4 4 кирпич Дом"});

    // In SELECT *, column 0 is fid, 1 is geom, 2 is ID, values start at 3, and styles comes at
    // values.size() + 3.
    TSqlStatement rows = db.Prepare("SELECT * FROM \"Roads\" ORDER BY fid");
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.Text(2), "O1");
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(rows.Value(int(i) + 3), values[i]) << allTypes[i].Name;
    // Styles are joined with "; ".
    EXPECT_EQ(rows.Text(int(values.size()) + 3), "Линия; Точка");
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.Text(2), "O2");
    EXPECT_TRUE(rows.IsNull(1)); // no geometry: NULL rather than an empty one
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_TRUE(rows.IsNull(int(i) + 3)) << allTypes[i].Name;
    // With no styles the column holds an empty string rather than NULL.
    EXPECT_EQ(rows.Text(int(values.size()) + 3), "");
    EXPECT_FALSE(rows.Step());
    // The index row id equals fid 1; O2 has no geometry and gets no index row.
    EXPECT_EQ(Column(db, "SELECT id FROM \"rtree_Roads_geom\""), std::vector<std::string>{"1"});
}

// One layer of one feature. Curves picks the file it goes in, Envelope is braced as minimum x,
// minimum y, maximum x, maximum y, and CurveExtensions lists extension names without "gpkg_geom_",
// sorted.
struct TGeometryCase {
    const char* Name;
    bool Curves;
    TFeatureGeometry Geometry;
    std::string Wkt; // empty: NULL geometry
    TBounds Envelope;
    std::vector<std::string> CurveExtensions;
};

// Each case is one layer of one feature in the file of its `Curves`.
TEST_F(GeoPackageWriterTest, EncodesGeometryEnvelopeIndexAndCurveExtensions) {
    // Edges two and three are half circles round (2,0) and (4,0), both passing below the axis.
    // They merge into one CIRCULARSTRING through (2,-1) and (4,-1), so the envelope's minimum y of
    // -1 comes from arc midpoints, not from the points.
    const TPath arcLine = WithArcs({{0, 0}, {1, 0}, {3, 0}, {5, 0}, {6, 0}},
                                   {std::nullopt, kLowArc, TEdgeArc{{4, 0}, kPi}, std::nullopt});
    // A straight edge from (0,0) to (4,0), then a half circle round (2,0) back to (0,0) through
    // (2,2), which gives a maximum y of 2.
    const TPath halfDisc =
        WithArcs({{0, 0}, {4, 0}, {0, 0}}, {std::nullopt, TEdgeArc{{2, 0}, kPi}});
    const TPath square = Straight({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    const TPath hole = Straight({{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}});
    // A triangle off to the right of the square, so that multi-part extents reach x 21.
    const TPath far = Straight({{20, 0}, {21, 0}, {21, 1}, {20, 0}});
    const char* const squareText = "(0 0,10 0,10 10,0 10,0 0)";
    const std::vector<TGeometryCase> cases = {
        {"point", false, {{{1, 2}}, {}, {}}, "POINT(1 2)", {1, 2, 1, 2}, {}},
        {"points",
         false,
         {{{0, 0}, {3, 4}}, {}, {}},
         "MULTIPOINT(POINT(0 0),POINT(3 4))",
         {0, 0, 3, 4},
         {}},
        {"line",
         false,
         {{}, {Straight({{0, 0}, {5, 0}, {5, 5}})}, {}},
         "LINESTRING(0 0,5 0,5 5)",
         {0, 0, 5, 5},
         {}},
        {"lines",
         false,
         {{}, {Straight({{0, 0}, {1, 1}}), Straight({{2, 2}, {3, 1}})}, {}},
         "MULTILINESTRING(LINESTRING(0 0,1 1),LINESTRING(2 2,3 1))",
         {0, 0, 3, 2},
         {}},
        {"holed polygon",
         false,
         {{}, {}, {{square, {hole}}}},
         "POLYGON((0 0,10 0,10 10,0 10,0 0),(2 2,2 4,4 4,4 2,2 2))",
         {0, 0, 10, 10},
         {}},
        {"polygons",
         false,
         {{}, {}, {{square, {}}, {far, {}}}},
         "MULTIPOLYGON(POLYGON(" + std::string(squareText) + "),POLYGON((20 0,21 0,21 1,20 0)))",
         {0, 0, 21, 10},
         {}},
        {"mix",
         false,
         {{{30, 30}}, {Straight({{0, 20}, {5, 20}})}, {{square, {}}}},
         "GEOMETRYCOLLECTION(POINT(30 30),LINESTRING(0 20,5 20),POLYGON(" +
             std::string(squareText) + "))",
         {0, 0, 30, 30},
         {}},
        {"empty", false, {}, "", {}, {}},
        {"straight line kept straight",
         true,
         {{}, {Straight({{0, 0}, {5, 0}})}, {}},
         "LINESTRING(0 0,5 0)",
         {0, 0, 5, 0},
         {}},
        {"arc line",
         true,
         {{}, {arcLine}, {}},
         "COMPOUNDCURVE(LINESTRING(0 0,1 0),CIRCULARSTRING(1 0,2 -1,3 0,4 -1,5 0),"
         "LINESTRING(5 0,6 0))",
         {0, -1, 6, 0},
         {"CIRCULARSTRING", "COMPOUNDCURVE"}},
        {"arc ring",
         true,
         {{}, {}, {{halfDisc, {Straight({{1, 1}, {1, 1.5}, {3, 1}, {1, 1}})}}}},
         "CURVEPOLYGON(COMPOUNDCURVE(LINESTRING(0 0,4 0),CIRCULARSTRING(4 0,2 2,0 0)),"
         "LINESTRING(1 1,1 1.5,3 1,1 1))",
         {0, 0, 4, 2},
         {"CIRCULARSTRING", "COMPOUNDCURVE", "CURVEPOLYGON"}},
        {"curved lines",
         true,
         {{}, {WithArcs({{1, 0}, {3, 0}}, {kLowArc}), Straight({{0, 5}, {1, 5}})}, {}},
         "MULTICURVE(COMPOUNDCURVE(CIRCULARSTRING(1 0,2 -1,3 0)),LINESTRING(0 5,1 5))",
         {0, -1, 3, 5},
         {"CIRCULARSTRING", "COMPOUNDCURVE", "MULTICURVE"}},
        {"curved polygons",
         true,
         {{}, {}, {{halfDisc, {}}, {far, {}}}},
         "MULTISURFACE(CURVEPOLYGON(COMPOUNDCURVE(LINESTRING(0 0,4 0),CIRCULARSTRING(4 0,2 2,0 "
         "0))),POLYGON((20 0,21 0,21 1,20 0)))",
         {0, 0, 21, 2},
         {"CIRCULARSTRING", "COMPOUNDCURVE", "CURVEPOLYGON", "MULTISURFACE"}},
        {"curved mix",
         true,
         {{{9, 9}}, {WithArcs({{1, 0}, {3, 0}}, {kLowArc})}, {}},
         "GEOMETRYCOLLECTION(POINT(9 9),COMPOUNDCURVE(CIRCULARSTRING(1 0,2 -1,3 0)))",
         {1, -1, 9, 9},
         {"CIRCULARSTRING", "COMPOUNDCURVE"}},
    };
    // The non-curve file gets only straight geometry. The curve file also gets one straight line,
    // which shows that a straight path stays a LINESTRING and adds no extension.
    for (const bool curves : {false, true}) {
        const fs::path path = FFolder / (curves ? "curves.gpkg" : "lines.gpkg");
        {
            TGeoPackageWriter writer(path, curves);
            for (const TGeometryCase& c : cases)
                if (c.Curves == curves) {
                    writer.BeginLayer({c.Name, {}});
                    writer.AddFeature({"O1", {}, c.Geometry, {}});
                }
            writer.Finish();
        }
        TSqlDatabase db(path, false);
        for (const TGeometryCase& c : cases) {
            if (c.Curves != curves) continue;
            SCOPED_TRACE(c.Name);
            const std::string name = c.Name;
            std::vector<std::string> extensions;
            for (const std::string& extension :
                 Column(db, "SELECT extension_name FROM gpkg_extensions WHERE table_name = '" +
                                name + "' AND extension_name != 'gpkg_rtree_index' ORDER BY 1"))
                extensions.push_back(extension.substr(std::strlen("gpkg_geom_")));
            EXPECT_EQ(extensions, c.CurveExtensions);

            // Quoted because case names contain spaces, such as "holed polygon".
            TSqlStatement feature = db.Prepare("SELECT geom FROM " + QuoteIdentifier(name));
            ASSERT_TRUE(feature.Step());
            TSqlStatement tree = db.Prepare("SELECT id, minx, maxx, miny, maxy FROM " +
                                            QuoteIdentifier("rtree_" + name + "_geom"));
            TSqlStatement extent = db.Prepare("SELECT min_x, max_x, min_y, max_y FROM "
                                              "gpkg_contents WHERE table_name = ?1");
            extent.Bind(1, name);
            ASSERT_TRUE(extent.Step());
            // A feature without geometry gets a NULL geom, no index row and a NULL layer extent.
            if (c.Wkt.empty()) {
                EXPECT_TRUE(feature.IsNull(0));
                EXPECT_FALSE(tree.Step());
                EXPECT_TRUE(extent.IsNull(0));
                continue;
            }
            const std::vector<std::uint8_t> blob = feature.Blob(0);
            // Eight header bytes plus a 32-byte envelope come before the WKB, so 40 bytes is the
            // minimum.
            ASSERT_GE(blob.size(), 40u);
            EXPECT_EQ(std::vector<std::uint8_t>(blob.begin(), blob.begin() + 8),
                      (std::vector<std::uint8_t>{'G', 'P', 0, 0b011, 0xFF, 0xFF, 0xFF, 0xFF}));
            double envelope[4]; // minx, maxx, miny, maxy
            // Four doubles copied in host order, in the order minimum x, maximum x, minimum y,
            // maximum y.
            std::memcpy(envelope, blob.data() + 8, sizeof envelope);
            // Reorders the case's bounds into the blob's x-then-y order.
            const double expected[4] = {c.Envelope.X1, c.Envelope.X2, c.Envelope.Y1, c.Envelope.Y2};
            TWkbText wkb(blob.data() + 40, blob.size() - 40);
            EXPECT_EQ(wkb.Geometry(), c.Wkt);
            EXPECT_TRUE(wkb.AtEnd());

            ASSERT_TRUE(tree.Step());
            EXPECT_EQ(tree.Int(0), 1);
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(envelope[i], expected[i], kTolerance) << i;
                // With one feature per layer, the contents extent must equal the blob's envelope
                // exactly.
                EXPECT_EQ(extent.Real(i), envelope[i]) << i;
                // The index box holds the envelope, give or take float rounding.
                const double indexed = tree.Real(i + 1);
                EXPECT_NEAR(indexed, envelope[i], kTreeTolerance) << i;
                // Odd i are maxima and may only round up, even i are minima and may only round
                // down, so the float box still contains the double envelope.
                EXPECT_TRUE(i % 2 ? indexed >= envelope[i] : indexed <= envelope[i]) << i;
            }
        }
    }
}

// The file appears whole at Finish, replacing the old one only then; a
// writer given up or refusing a feature leaves no trace.
TEST_F(GeoPackageWriterTest, FileAppearsOnlyAtFinish) {
    // A three-byte file at the target shows that the old file stays until Finish.
    std::ofstream(FPath) << "old";
    const TFeatureGeometry arc{{}, {WithArcs({{1, 0}, {3, 0}}, {kLowArc})}, {}};
    {
        TGeoPackageWriter writer(FPath, false);
        writer.BeginLayer({"Дороги", {}});
        writer.AddFeature({"O1", {}, TFeatureGeometry{{{1, 2}}, {}, {}}, {}});
        // The writer works in a temporary file in the target's own folder.
        EXPECT_TRUE(fs::exists(writer.TemporaryPath()));
        EXPECT_EQ(writer.TemporaryPath().parent_path(), FFolder);
        // The old file is still untouched while writing.
        EXPECT_EQ(fs::file_size(FPath), 3u);
        writer.Finish();
    }
    // After Finish only the target remains; the temporary file is gone.
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"карта.gpkg"});
    const auto roads = [&] {
        TSqlDatabase db(FPath, false);
        return IntOf(db, "SELECT count(*) FROM \"Дороги\"");
    };
    EXPECT_EQ(roads(), 1);

    // Each refusal must throw Exception: an arc given to a writer without curves, one column but
    // no value, and a feature before any layer.
    struct {
        const char* What;
        bool Curves;
        std::function<void(TGeoPackageWriter&)> Write;
    } const refusals[] = {
        {"arcs not linearised", false,
         [&](TGeoPackageWriter& w) {
             w.BeginLayer({"L", {}});
             w.AddFeature({"O1", {}, arc, {}});
         }},
        {"a value per column", true,
         [](TGeoPackageWriter& w) {
             w.BeginLayer({"L", {{"a", kdtInteger}}});
             w.AddFeature({"O1", {}, {}, {}});
         }},
        {"a layer first", true,
         [](TGeoPackageWriter& w) {
             w.AddFeature({"O1", {}, {}, {}});
         }},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.What);
        // The writer is destroyed after the throw without Finish; the checks below show it left no
        // file.
        TGeoPackageWriter writer(FPath, refusal.Curves);
        EXPECT_THROW(refusal.Write(writer), Exception);
    }
    // Both writers are dropped without Finish: the existing target is not replaced and no new file
    // is created.
    for (const fs::path& path : {FPath, FFolder / "новая.gpkg"}) {
        TGeoPackageWriter writer(path, true);
        writer.BeginLayer({"Дороги", {}});
        writer.AddFeature({"O1", {}, arc, {}});
    }
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"карта.gpkg"});
    // The target still holds the one road written before.
    EXPECT_EQ(roads(), 1);
}

} // namespace
