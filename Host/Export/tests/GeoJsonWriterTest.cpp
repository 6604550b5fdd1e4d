/*
 * Tests TGeoJsonWriter by writing layers into a fresh per-test folder, reading the file back and
 * parsing it with a strict local JSON reader. TJsonReader builds TJson trees that keep each
 * number's written text. Canonical reprints a tree compactly, so a whole feature or geometry
 * compares as one string. Number and CollectNumbers recover doubles to check exact round trips,
 * and IsValidUtf8 checks the raw bytes. The fixture's Export destroys its writer before reading,
 * so the file is closed and in place.
 */
#include "Host/Export/GeoJsonWriter.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A JSON value as read back from the file. Numbers keep the text written, so
// that a test sees the exact form and can read it back itself.
struct TJson {
    // Null is the default and carries no text.
    enum class TKind { jkNull, jkBool, jkNumber, jkString, jkArray, jkObject };
    TKind Kind = TKind::jkNull;
    // A number keeps its written form, e.g. "1e+300", so Canonical reproduces the exact text.
    std::string Text; // a string's value, a number's or a literal's text
    std::vector<TJson> Items;
    // Members keep file order, which lets tests check key order; the reader refuses repeated keys,
    // so the first match in a lookup is the only one.
    std::vector<std::pair<std::string, TJson>> Members;

    // Linear search; a missing key throws, which stops the test at the lookup.
    const TJson& operator[](std::string_view key) const {
        for (const auto& [name, value] : Members)
            if (name == key) return value;
        throw std::out_of_range("no member " + std::string(key));
    }
    // at() throws on an index past the end.
    const TJson& operator[](std::size_t i) const { return Items.at(i); }
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& member : Members)
            keys.push_back(member.first);
        return keys;
    }
};

// A strict reader of RFC 8259 text: anything else (a raw control character
// in a string, a bad number, a repeated key, text after the value) throws.
class TJsonReader {
public:
    // Only a view is kept, so the text must outlive the reader.
    explicit TJsonReader(std::string_view text) : FText(text) {}

    // The text must hold exactly one value, with only whitespace after it.
    TJson Document() {
        TJson value = Value(0);
        Space();
        if (FAt != FText.size()) Fail("text after the value");
        return value;
    }

private:
    // Bounds the recursion of Value.
    static constexpr int kMaxDepth = 64;

    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error(what + " at byte " + std::to_string(FAt));
    }
    // Only the four whitespace characters JSON allows.
    void Space() {
        while (FAt < FText.size() &&
               std::string_view(" \t\r\n").find(FText[FAt]) != std::string_view::npos)
            ++FAt;
    }
    // Fails at the end of the text, so after Peek the caller may index FText[FAt] directly.
    char Peek() {
        Space();
        if (FAt == FText.size()) Fail("unexpected end");
        return FText[FAt];
    }
    void Expect(char c) {
        if (!Consumed(c)) Fail(std::string("expected ") + c);
    }
    bool Consumed(char c) {
        if (Peek() != c) return false;
        ++FAt;
        return true;
    }
    // Does not skip whitespace; substr clamps at the end, so a text too short to hold the literal
    // just fails to match.
    bool Take(std::string_view literal) {
        if (FText.substr(FAt, literal.size()) != literal) return false;
        FAt += literal.size();
        return true;
    }
    // Returns how many digits were consumed; 0 means none were there.
    std::size_t Digits() {
        const std::size_t from = FAt;
        while (FAt < FText.size() && FText[FAt] >= '0' && FText[FAt] <= '9')
            ++FAt;
        return FAt - from;
    }

    TJson Value(int depth) {
        if (depth > kMaxDepth) Fail("nesting too deep");
        TJson value;
        const char c = Peek();
        if (c == '{') {
            value.Kind = TJson::TKind::jkObject;
            ++FAt;
            // A comma comes before every member but the first. "{}" ends at once, and a trailing
            // comma, as in {"a":1,}, fails because String then sees '}'.
            while (!Consumed('}')) {
                if (!value.Members.empty()) Expect(',');
                // Skips whitespace before the key and fails at the end, since String reads
                // FText[FAt] without checks.
                Peek();
                std::string key = String();
                for (const auto& member : value.Members)
                    if (member.first == key) Fail("repeated key " + key);
                Expect(':');
                value.Members.emplace_back(std::move(key), Value(depth + 1));
            }
        } else if (c == '[') {
            value.Kind = TJson::TKind::jkArray;
            ++FAt;
            while (!Consumed(']')) {
                if (!value.Items.empty()) Expect(',');
                value.Items.push_back(Value(depth + 1));
            }
        } else if (c == '"') {
            value.Kind = TJson::TKind::jkString;
            value.Text = String();
        } else if (c == 'n') {
            // Kind stays jkNull from the default.
            if (!Take("null")) Fail("not a value");
        } else if (c == 't' || c == 'f') {
            value.Kind = TJson::TKind::jkBool;
            value.Text = c == 't' ? "true" : "false";
            if (!Take(value.Text)) Fail("not a value");
        } else {
            // An optional minus, then a lone 0 or a digit run, an optional fraction and an
            // optional exponent. "-0.5e+3" passes, while ".5" and "1." fail. In "01" the reader
            // stops after the 0, so the 1 fails later as text after the value or as a missing
            // comma.
            value.Kind = TJson::TKind::jkNumber;
            const std::size_t from = FAt;
            // In range, since Peek has ruled out the end.
            if (FText[FAt] == '-') ++FAt;
            if (FAt < FText.size() && FText[FAt] == '0')
                ++FAt;
            else if (Digits() == 0)
                Fail("not a value");
            // The comma operator steps past the point before requiring digits.
            if (FAt < FText.size() && FText[FAt] == '.' && (++FAt, Digits() == 0))
                Fail("no digits after the point");
            if (FAt < FText.size() && (FText[FAt] == 'e' || FText[FAt] == 'E')) {
                ++FAt;
                if (FAt < FText.size() && (FText[FAt] == '+' || FText[FAt] == '-')) ++FAt;
                if (Digits() == 0) Fail("no exponent digits");
            }
            value.Text = std::string(FText.substr(from, FAt - from));
        }
        return value;
    }

    unsigned Hex4() {
        // Checked first so that FAt + 4 stays inside the text.
        if (FText.size() - FAt < 4) Fail("short \\u escape");
        unsigned code = 0;
        const auto result = std::from_chars(FText.data() + FAt, FText.data() + FAt + 4, code, 16);
        // All four characters must be hex digits.
        if (result.ptr != FText.data() + FAt + 4) Fail("bad \\u escape");
        FAt += 4;
        return code;
    }

    // Standard UTF-8 packing, e.g. U+00E9 gives C3 A9 and U+1F600 gives F0 9F 98 80.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | code >> 6);
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | code >> 12);
            out += char(0x80 | (code >> 6 & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | code >> 18);
            out += char(0x80 | (code >> 12 & 0x3F));
            out += char(0x80 | (code >> 6 & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    std::string String() {
        // Callers reach here after Peek, so FAt is in range.
        if (FText[FAt] != '"') Fail("expected a string");
        ++FAt;
        std::string text;
        for (;;) {
            if (FAt == FText.size()) Fail("unterminated string");
            const auto c = static_cast<unsigned char>(FText[FAt++]);
            if (c == '"') return text;
            // JSON forbids unescaped characters below 0x20 in strings, so the writer must escape
            // them.
            if (c < 0x20) Fail("raw control character");
            if (c != '\\') {
                text += char(c);
                continue;
            }
            if (FAt == FText.size()) Fail("unterminated escape");
            const char escape = FText[FAt++];
            // Each simple escape maps by position, from[i] to to[i].
            const std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
            if (const std::size_t i = from.find(escape); i != std::string_view::npos) {
                text += to[i];
            } else if (escape == 'u') {
                unsigned code = Hex4();
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (!Take("\\u")) Fail("lone surrogate");
                    const unsigned low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF) Fail("lone surrogate");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    Fail("lone surrogate");
                }
                AppendUtf8(text, code);
            } else {
                Fail("unknown escape");
            }
        }
    }

    std::string_view FText;
    std::size_t FAt = 0;
};

TJson ParseJson(std::string_view text) {
    return TJsonReader(text).Document();
}

// The value written back compactly: two documents compare as texts, which
// also shows where they differ.
std::string Canonical(const TJson& value) {
    // Strings and keys are quoted again without escaping, so the output is only a comparison key;
    // both sides of each comparison pass through it.
    switch (value.Kind) {
    case TJson::TKind::jkNull:
        return "null";
    case TJson::TKind::jkBool:
    case TJson::TKind::jkNumber:
        return value.Text;
    case TJson::TKind::jkString:
        return '"' + value.Text + '"';
    case TJson::TKind::jkArray: {
        std::string text = "[";
        for (const TJson& item : value.Items)
            text += (text.size() > 1 ? "," : "") + Canonical(item);
        return text + "]";
    }
    case TJson::TKind::jkObject: {
        std::string text = "{";
        for (const auto& [key, item] : value.Members)
            text += (text.size() > 1 ? ",\"" : "\"") + key + "\":" + Canonical(item);
        return text + "}";
    }
    }
    // Reached only for a kind outside the enumerators.
    return {};
}

double Number(const TJson& value) {
    // Stays NaN if the text does not parse, and NaN equals no real.
    double number = std::numeric_limits<double>::quiet_NaN();
    std::from_chars(value.Text.data(), value.Text.data() + value.Text.size(), number);
    return number;
}

// Every number of a value, depth first.
void CollectNumbers(const TJson& value, std::vector<double>& numbers) {
    // The value itself, then items, then members in file order; for a geometry this follows the
    // coordinate order that the test rebuilds from the input.
    if (value.Kind == TJson::TKind::jkNumber) numbers.push_back(Number(value));
    for (const TJson& item : value.Items)
        CollectNumbers(item, numbers);
    for (const auto& member : value.Members)
        CollectNumbers(member.second, numbers);
}

// Well-formed UTF-8 checked by decoding each code point and refusing the
// overlong forms, surrogates and values above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Stays 0 for a byte that cannot start a sequence: a continuation byte 80-BF or F8-FF.
        std::size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if ((lead & 0xE0) == 0xC0)
            length = 2;
        else if ((lead & 0xF0) == 0xE0)
            length = 3;
        else if ((lead & 0xF8) == 0xF0)
            length = 4;
        if (length == 0 || text.size() - i < length) return false;
        // 0x7F >> length keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
        unsigned code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            // Every continuation byte must be 10xxxxxx.
            if (byte >> 6 != 0x2) return false;
            code = code << 6 | (byte & 0x3F);
        }
        // The least code point each length may carry; anything lower is overlong, e.g. C0 AF
        // decodes to 0x2F, below 0x80.
        static constexpr unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// One empty arc slot per edge, so every edge is straight; `points` must not be empty.
TPath Path(std::vector<TPathPoint> points) {
    TPath path;
    path.Points = std::move(points);
    path.Arcs.resize(path.Points.size() - 1);
    return path;
}

const TPath kLine = Path({{0.1, -2.5}, {1e300, 1.0 / 3}});
const TPath kRing = Path({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
const TPath kHole = Path({{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}});
// The expected texts are the shortest forms that read back exactly: 1e300 as "1e+300", 1/3 with 16
// digits.
constexpr std::string_view kLineText = "[[0.1,-2.5],[1e+300,0.3333333333333333]]";
constexpr std::string_view kPolygonText = "[[[0,0],[10,0],[10,10],[0,10],[0,0]],"
                                          "[[2,2],[2,4],[4,4],[4,2],[2,2]]]";

// Joins string-like pieces with a fold over append.
template <class... TParts>
std::string Text(const TParts&... parts) {
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

struct TLayerFeatures {
    TFeatureLayer Layer;
    std::vector<TFeature> Features;
};

class GeoJsonWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep runs and tests apart; removing the folder first means
        // earlier contents cannot affect the test.
        FFolder = fs::path(::testing::TempDir()) /
                  ("GeoJsonWriterTest-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
    }
    void TearDown() override { fs::remove_all(FFolder); }

    // A Cyrillic name exercises a non-ASCII path.
    fs::path Target() const { return FFolder / "карта.geojson"; }

    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(FFolder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Writes the layers and reads the file back, checked to be UTF-8.
    TJson Export(const std::vector<TLayerFeatures>& layers) const {
        {
            // The scope destroys the writer before the file is read.
            TGeoJsonWriter writer(Target());
            for (const TLayerFeatures& layer : layers) {
                writer.BeginLayer(layer.Layer);
                for (const TFeature& feature : layer.Features)
                    writer.AddFeature(feature);
            }
            writer.Finish();
        }
        std::ifstream in(Target(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        // EXPECT rather than ASSERT, so the text is still parsed and checked.
        EXPECT_TRUE(IsValidUtf8(text));
        return ParseJson(text);
    }

    fs::path FFolder;
};

// The collection, its features in the order given, their ids, layer names,
// styles and columns in order, and no "crs".
TEST_F(GeoJsonWriterTest, WritesOneCollectionOfTheLayersFeatures) {
    TFeatureGeometry point;
    point.Points = {{1, 2}};
    // O1 has no geometry and so gets null. O2's second value is one past 2^53 in magnitude, which
    // a double cannot hold, so it must appear as exact integer text. The empty layer adds no
    // feature, and the column-less layer gives only "layer" and "styles".
    const TJson document =
        Export({{{"Дороги", {{"Покрытие", kdtString}, {"Полос", kdtInteger}}},
                 {{"O1", {"Асфальт", "Ось"}, {}, {std::string("бетон"), std::int64_t(4)}},
                  {"O2", {}, point, {TSqlValue{}, std::int64_t(-9007199254740993)}}}},
                {{"Пустой слой", {}}, {}},
                {{"Колодцы", {}}, {{"O17", {"Люк"}, point, {}}}}});

    // Checking the exact key list also shows that "crs" is absent.
    EXPECT_EQ(document.Keys(), (std::vector<std::string>{"type", "features"}));
    EXPECT_EQ(Canonical(document["type"]), "\"FeatureCollection\"");
    const std::vector<std::string> expected = {
        R"({"type":"Feature","id":"O1","geometry":null,)"
        R"("properties":{"layer":"Дороги","styles":["Асфальт","Ось"],"Покрытие":"бетон","Полос":4}})",
        R"({"type":"Feature","id":"O2","geometry":{"type":"Point","coordinates":[1,2]},)"
        R"("properties":{"layer":"Дороги","styles":[],"Покрытие":null,"Полос":-9007199254740993}})",
        R"({"type":"Feature","id":"O17","geometry":{"type":"Point","coordinates":[1,2]},)"
        R"("properties":{"layer":"Колодцы","styles":["Люк"]}})"};
    std::vector<std::string> features;
    for (const TJson& feature : document["features"].Items)
        features.push_back(Canonical(feature));
    EXPECT_EQ(features, expected);
}

TEST_F(GeoJsonWriterTest, AnEmptyExportIsAnEmptyCollection) {
    EXPECT_EQ(Canonical(Export({})), R"({"type":"FeatureCollection","features":[]})");
}

// Each kind of part alone takes its single or multi type; kinds together make
// a collection. Coordinates are the shortest texts that read back exactly.
TEST_F(GeoJsonWriterTest, GeometriesTakeTheirTypesAndExactCoordinates) {
    const TPolygon polygon{kRing, {kHole}};
    struct TCase {
        std::vector<TPathPoint> Points;
        std::vector<TPath> Lines;
        std::vector<TPolygon> Polygons;
        std::string Expected;
    };
    // 5e-324 is the smallest subnormal double. In the MultiPolygon case the second polygon uses
    // kHole as its exterior and has no holes.
    const std::vector<TCase> cases = {
        {{{0.1, 1e300}}, {}, {}, R"({"type":"Point","coordinates":[0.1,1e+300]})"},
        {{{1, 2}, {-3.5, 5e-324}},
         {},
         {},
         R"({"type":"MultiPoint","coordinates":[[1,2],[-3.5,5e-324]]})"},
        {{}, {kLine}, {}, Text(R"({"type":"LineString","coordinates":)", kLineText, "}")},
        {{},
         {kLine, kRing},
         {},
         Text(R"({"type":"MultiLineString","coordinates":[)", kLineText,
              ",[[0,0],[10,0],[10,10],[0,10],[0,0]]]}")},
        {{}, {}, {polygon}, Text(R"({"type":"Polygon","coordinates":)", kPolygonText, "}")},
        {{},
         {},
         {polygon, {kHole, {}}},
         Text(R"({"type":"MultiPolygon","coordinates":[)", kPolygonText,
              ",[[[2,2],[2,4],[4,4],[4,2],[2,2]]]]}")},
        {{{7, 8}},
         {kLine},
         {polygon},
         Text(R"({"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[7,8]},)",
              R"({"type":"LineString","coordinates":)", kLineText,
              R"(},{"type":"Polygon","coordinates":)", kPolygonText, "}]}")},
    };
    TLayerFeatures layer{{"Слой", {}}, {}};
    for (const TCase& c : cases)
        layer.Features.push_back({"O1", {}, {c.Points, c.Lines, c.Polygons}, {}});
    const TJson document = Export({layer});

    ASSERT_EQ(document["features"].Items.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Expected);
        const TJson& geometry = document["features"][i]["geometry"];
        // Both sides are parsed and reprinted, so whitespace is ignored but number text is not.
        EXPECT_EQ(Canonical(geometry), Canonical(ParseJson(cases[i].Expected)));
        std::vector<double> written;
        CollectNumbers(geometry, written);
        std::vector<double> given;
        for (const TPathPoint& p : cases[i].Points)
            given.insert(given.end(), {p.X, p.Y});
        const auto addPath = [&](const TPath& path) {
            for (const TPathPoint& p : path.Points)
                given.insert(given.end(), {p.X, p.Y});
        };
        for (const TPath& line : cases[i].Lines)
            addPath(line);
        for (const TPolygon& p : cases[i].Polygons) {
            addPath(p.Exterior);
            for (const TPath& hole : p.Holes)
                addPath(hole);
        }
        // Exact double equality: each coordinate's text reads back to the value given.
        EXPECT_EQ(written, given);
    }
}

// Every kind of value: JSON numbers for integers and finite reals (read back
// exactly), null for NULL and the reals JSON has no number for, strings
// escaped, invalid UTF-8 replaced, blobs in hex.
TEST_F(GeoJsonWriterTest, ValuesKeepTheirKindAndReadBackExactly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct TCase {
        TSqlValue Value;
        std::string Expected; // JSON text
    };
    // As expected here, the overlong form, the surrogate and the value above U+10FFFF get one
    // U+FFFD per byte, while a cut sequence gets one for its whole prefix. The character above
    // U+FFFF is escaped as a surrogate pair, while ё stays raw. Blobs become lowercase hex.
    const std::vector<TCase> cases = {
        {TSqlValue{}, "null"},
        {std::int64_t(0), "0"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {0.1, "0.1"},
        {1e300, "1e+300"},
        {-1.0 / 3, "-0.3333333333333333"},
        {2.5e-308, "2.5e-308"},
        {nan, "null"},
        {-infinity, "null"},
        {std::string("кавычки \" и \\ / строка\nтаб\t\x01\x1f конец"),
         R"("кавычки \" и \\ / строка\nтаб\t\u0001\u001f конец")"},
        // A lone continuation byte, an overlong form, a surrogate, a code
        // point above U+10FFFF, a cut sequence followed by text, a cut end.
        {std::string("a\x80"
                     "b\xC0\xAF"
                     "c\xED\xA0\x80"
                     "d\xF4\x90\x80\x80"
                     "e\xE2\x82"
                     "f\xD0"),
         R"("a\ufffdb\ufffd\ufffdc\ufffd\ufffd\ufffdd\ufffd\ufffd\ufffd\ufffde\ufffdf\ufffd")"},
        {std::string("😀 ё"), R"("\ud83d\ude00 ё")"},
        {std::vector<std::uint8_t>{0x00, 0xAB, 0x0F, 0xFF}, R"("00ab0fff")"},
        {std::vector<std::uint8_t>{}, R"("")"},
    };
    // The column is declared as a string, yet the expectations show that each value's own kind
    // decides its JSON form.
    TLayerFeatures layer{{"Значения", {{"Значение", kdtString}}}, {}};
    for (const TCase& c : cases)
        layer.Features.push_back({"O1", {}, {}, {c.Value}});
    const TJson document = Export({layer});

    ASSERT_EQ(document["features"].Items.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Expected);
        const TJson& written = document["features"][i]["properties"]["Значение"];
        EXPECT_EQ(Canonical(written), Canonical(ParseJson(cases[i].Expected)));
        const auto* real = std::get_if<double>(&cases[i].Value);
        // Only finite reals have a number to read back.
        if (real && std::isfinite(*real)) {
            EXPECT_EQ(Number(written), *real);
        }
    }
}

// The writer's own keys stay its own; a column of the same name (any case)
// takes the first suffix no other column has.
TEST_F(GeoJsonWriterTest, ColumnsNamedLikeTheWritersKeysAreRenamed) {
    // "Layer" meets "layer" ignoring case; "Layer_1" would meet the existing "layer_1", so it
    // becomes "Layer_2", and "STYLES" becomes "STYLES_1". "Слой" and "styles_x" meet nothing and
    // keep their names. Columns follow "layer" and "styles" in their own order.
    const TFeatureLayer layer{"Слой",
                              {{"Layer", kdtString},
                               {"layer_1", kdtString},
                               {"STYLES", kdtString},
                               {"Слой", kdtString},
                               {"styles_x", kdtString}}};
    const TJson document = Export({{layer,
                                    {{"O1",
                                      {},
                                      {},
                                      {std::string("1"), std::string("2"), std::string("3"),
                                       std::string("4"), std::string("5")}}}}});
    const TJson& properties = document["features"][0]["properties"];
    EXPECT_EQ(properties.Keys(), (std::vector<std::string>{"layer", "styles", "Layer_2", "layer_1",
                                                           "STYLES_1", "Слой", "styles_x"}));
    EXPECT_EQ(Canonical(properties["layer"]), "\"Слой\"");
    EXPECT_EQ(Canonical(properties["Layer_2"]), "\"1\"");
}

// The text goes to a hidden file beside the final name; only Finish puts it
// in place, and a writer dropped unfinished leaves nothing behind.
TEST_F(GeoJsonWriterTest, OnlyFinishPutsTheFileInPlace) {
    TFeatureGeometry point;
    point.Points = {{1, 2}};
    {
        TGeoJsonWriter writer(Target());
        writer.BeginLayer({"Слой", {}});
        writer.AddFeature({"O1", {}, point, {}});
        // While writing, the folder holds only the hidden temporary file, named by the final name
        // and the process id.
        const std::vector<std::string> during = FolderEntries();
        ASSERT_EQ(during.size(), 1u);
        EXPECT_EQ(during[0], ".карта.geojson." + std::to_string(::getpid()) + ".tmp");
    }
    // Dropped without Finish, the writer removed its temporary file.
    EXPECT_TRUE(FolderEntries().empty());

    TGeoJsonWriter writer(Target());
    writer.BeginLayer({"Слой", {}});
    writer.AddFeature({"O1", {}, point, {}});
    writer.Finish();
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{Target().filename().string()});
    // A finished writer refuses a second Finish.
    EXPECT_THROW(writer.Finish(), Exception);
}

TEST_F(GeoJsonWriterTest, AFolderThatIsNotThereIsReported) {
    // The constructor reports the missing parent folder.
    EXPECT_THROW(TGeoJsonWriter(FFolder / "нет" / "карта.geojson"), EInOutError);
}

// Faults of the caller are refused with an exception, and the unfinished
// writer then leaves no file.
TEST_F(GeoJsonWriterTest, CallerErrorsAreRefused) {
    // GeoJSON has no arcs, so a line with an arc edge must be refused.
    TFeatureGeometry arc;
    arc.Lines = {Path({{0, 0}, {2, 0}})};
    arc.Lines[0].Arcs[0] = TEdgeArc{{1, 0}, 3.14};
    TFeatureGeometry notFinite;
    notFinite.Points = {{std::numeric_limits<double>::infinity(), 0}};
    const TFeatureLayer layer{"Слой", {{"Поле", kdtInteger}}};
    struct TCase {
        std::string Name;
        bool BeginLayer;
        TFeature Feature;
    };
    // An arc, a non-finite coordinate, fewer values than the layer's one column, and a feature
    // before any layer.
    const std::vector<TCase> cases = {
        {"arcs", true, {"O1", {}, arc, {TSqlValue{}}}},
        {"not finite", true, {"O1", {}, notFinite, {TSqlValue{}}}},
        {"too few values", true, {"O1", {}, {}, {}}},
        {"no layer", false, {"O1", {}, {}, {TSqlValue{}}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            TGeoJsonWriter writer(Target());
            if (c.BeginLayer) writer.BeginLayer(layer);
            EXPECT_THROW(writer.AddFeature(c.Feature), Exception);
        }
        // Each refused writer, once destroyed, leaves nothing behind.
        EXPECT_TRUE(FolderEntries().empty());
    }
}

} // namespace
