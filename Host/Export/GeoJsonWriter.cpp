/*
 * Writes features as a GeoJSON FeatureCollection into a temporary file beside the target, renaming
 * it into place only on Finish; the destructor deletes the temporary when Finish did not complete.
 * BeginLayer sets the layer name and the quoted property keys that later features use. AddFeature
 * builds each feature in FText and writes it whole, and CheckWritten turns a stream failure into
 * EInOutError. Strings are escaped per JSON, with malformed UTF-8 replaced by
 * kReplacementCharacter, and numbers use the shortest std::to_chars form.
 */
#include "Host/Export/GeoJsonWriter.h"

#include "Platform/Exceptions.h"
#include "Platform/Quoting.h"
#include "Platform/TemporaryFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// How many bytes from `text` form the longest prefix of a well-formed UTF-8
// sequence (Unicode table 3-7), and whether that prefix is the whole sequence.
struct TUtf8Prefix {
    std::size_t Length = 0;
    bool Complete = false;
};

// Expects a non-empty `text`. Lead bytes 0x80 to 0xC1 and above 0xF4 give length 0. The loop stops
// at the first out-of-range byte or at the end of the text, so a truncated sequence reports its
// valid part as incomplete.
TUtf8Prefix Utf8Prefix(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {1, true};
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // overlong
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // overlong
        if (lead == 0xF4) high = 0x8F; // above U+10FFFF
    } else {
        return {0, false};
    }
    std::size_t i = 1;
    for (; i < length && i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Only the second byte has a narrowed range, which depends on the lead; every later byte
        // just has to be a continuation byte.
        const bool inRange = i == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xBF;
        if (!inRange) break;
    }
    return {i, i == length};
}

void AppendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            // A malformed sequence is replaced, as a unit, by one kReplacementCharacter. For
            // example, for E0 followed by 80, the prefix is 1 byte, and the 80 is then read as its
            // own invalid lead and replaced again.
            const TUtf8Prefix prefix = Utf8Prefix(text.substr(i));
            if (prefix.Complete)
                out.append(text.substr(i, prefix.Length));
            else
                out += kReplacementCharacter;
            // At least one byte is consumed, so an invalid lead with length 0 still moves the loop
            // forward.
            i += std::max<std::size_t>(prefix.Length, 1);
            continue;
        }
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
            } else {
                out += char(byte);
            }
        }
        ++i;
    }
    out += '"';
}

template <class TNumber>
void AppendNumber(std::string& out, TNumber value) {
    char buffer[32]; // the longest shortest form of a double takes 24
    // Without a format argument, to_chars writes the shortest form that reads back to the same
    // value; integers are written in decimal.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendPosition(std::string& out, const TPathPoint& point) {
    // Raising here stops the feature before anything is written, because AddFeature writes FText
    // only after it is complete.
    if (!std::isfinite(point.X) || !std::isfinite(point.Y))
        throw Exception("координата не является конечным числом");
    out += '[';
    AppendNumber(out, point.X);
    out += ',';
    AppendNumber(out, point.Y);
    out += ']';
}

void AppendPath(std::string& out, const TPath& path) {
    out += '[';
    for (std::size_t i = 0; i < path.Points.size(); ++i) {
        if (i) out += ',';
        AppendPosition(out, path.Points[i]);
    }
    out += ']';
}

void AppendPolygon(std::string& out, const TPolygon& polygon) {
    out += '[';
    AppendPath(out, polygon.Exterior);
    for (const TPath& hole : polygon.Holes) {
        out += ',';
        AppendPath(out, hole);
    }
    out += ']';
}

// One kind of part: the single type for one, the multi type for several.
template <class TPart, class TAppend>
void AppendParts(std::string& out, const std::vector<TPart>& parts, std::string_view single,
                 std::string_view multi, TAppend appendPart) {
    out += R"({"type":")";
    // One part uses the single type with its coordinates directly, for example a LineString.
    // Several parts use the multi type with an array of part coordinates.
    out += parts.size() == 1 ? single : multi;
    out += R"(","coordinates":)";
    if (parts.size() == 1) {
        appendPart(out, parts.front());
    } else {
        out += '[';
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) out += ',';
            appendPart(out, parts[i]);
        }
        out += ']';
    }
    out += '}';
}

void AppendGeometry(std::string& out, const TFeatureGeometry& geometry) {
    // A feature with no geometry gets a JSON null.
    if (geometry.Empty()) {
        out += "null";
        return;
    }
    const int kinds =
        !geometry.Points.empty() + !geometry.Lines.empty() + !geometry.Polygons.empty();
    // Mixed kinds become a GeometryCollection with up to three members, always in the order
    // points, lines, polygons.
    if (kinds > 1) out += R"({"type":"GeometryCollection","geometries":[)";
    bool first = true;
    const auto part = [&](const auto& parts, std::string_view single, std::string_view multi,
                          auto appendPart) {
        if (parts.empty()) return;
        if (!first) out += ',';
        first = false;
        AppendParts(out, parts, single, multi, appendPart);
    };
    part(geometry.Points, "Point", "MultiPoint", AppendPosition);
    part(geometry.Lines, "LineString", "MultiLineString", AppendPath);
    part(geometry.Polygons, "Polygon", "MultiPolygon", AppendPolygon);
    if (kinds > 1) out += "]}";
}

// Integers and finite reals become numbers, text becomes an escaped string, a blob becomes a
// lowercase hex string, and any other alternative becomes null, as do non-finite reals.
void AppendValue(std::string& out, const TSqlValue& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        AppendNumber(out, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        if (std::isfinite(*real))
            AppendNumber(out, *real);
        else
            out += "null";
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        AppendString(out, *text);
    } else if (const auto* blob = std::get_if<std::vector<std::uint8_t>>(&value)) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += '"';
        for (const std::uint8_t byte : *blob) {
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
        out += '"';
    } else {
        out += "null";
    }
}

// Only ASCII letters are lowered, so names outside ASCII are compared case-sensitively.
std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

// The properties' keys of the columns: "layer" and "styles" belong to the
// writer, so a column of either name takes the first free "_<n>" suffix.
std::vector<std::string> ColumnKeys(const std::vector<TFeatureColumn>& columns) {
    // Every column's lowered name is taken in advance, so a suffixed key also avoids names of
    // columns that come later.
    std::vector<std::string> taken = {"layer", "styles"};
    for (const TFeatureColumn& column : columns)
        taken.push_back(AsciiLower(column.Name));
    const auto isTaken = [&](const std::string& name) {
        return std::find(taken.begin(), taken.end(), AsciiLower(name)) != taken.end();
    };
    std::vector<std::string> keys;
    for (const TFeatureColumn& column : columns) {
        std::string key = column.Name;
        const std::string lower = AsciiLower(key);
        if (lower == "layer" || lower == "styles") {
            int n = 1;
            // For example, with columns "Layer" and "layer_1", the key "Layer_1" is taken, so
            // "Layer" becomes "Layer_2".
            do
                key = column.Name + "_" + std::to_string(n++);
            while (isTaken(key));
            taken.push_back(AsciiLower(key));
        }
        std::string quoted;
        // Keys are stored already quoted and escaped, ready to be appended as they are.
        AppendString(quoted, key);
        keys.push_back(std::move(quoted));
    }
    return keys;
}

} // namespace

TGeoJsonWriter::TGeoJsonWriter(std::filesystem::path path)
    : FPath(std::move(path)),
      FTemporary(TemporaryBeside(FPath)) {
    // Opens the temporary, not the target, so the target stays untouched until Finish. The error
    // names the target path.
    FOut.open(FTemporary, std::ios::binary | std::ios::trunc);
    if (!FOut) throw EInOutError("Не удалось создать файл " + QuotedText(FPath.string()));
    FOut << R"({"type":"FeatureCollection","features":[)";
}

TGeoJsonWriter::~TGeoJsonWriter() {
    if (FFinished) return;
    FOut.close();
    // Errors while removing are ignored, so the destructor never throws.
    std::error_code ignored;
    fs::remove(FTemporary, ignored);
}

void TGeoJsonWriter::BeginLayer(const TFeatureLayer& layer) {
    FLayerName.clear();
    // The name is kept as a quoted JSON string and appended unchanged to every feature of the
    // layer.
    AppendString(FLayerName, layer.Name);
    FColumnKeys = ColumnKeys(layer.Columns);
    FHasLayer = true;
}

void TGeoJsonWriter::AddFeature(const TFeature& feature) {
    // Also refuses features after Finish, because Finish closes the stream.
    if (!FHasLayer || !FOut.is_open()) throw Exception("объект GeoJSON вне слоя");
    if (feature.Values.size() != FColumnKeys.size())
        throw Exception("у объекта " + feature.Id + " " + std::to_string(feature.Values.size()) +
                        " значений на " + std::to_string(FColumnKeys.size()) + " полей слоя");
    // Arcs are refused: the caller must pass geometry already run through Linearised.
    if (feature.Geometry.HasArcs())
        throw Exception("у объекта " + feature.Id + " дуги, в GeoJSON их нет");
    FText.clear();
    // The first feature needs no comma in front of it.
    FText += FFirstFeature ? "\n" : ",\n";
    FText += R"({"type":"Feature","id":)";
    AppendString(FText, feature.Id);
    FText += R"(,"geometry":)";
    AppendGeometry(FText, feature.Geometry);
    FText += R"(,"properties":{"layer":)";
    FText += FLayerName;
    FText += R"(,"styles":[)";
    for (std::size_t i = 0; i < feature.Styles.size(); ++i) {
        if (i) FText += ',';
        AppendString(FText, feature.Styles[i]);
    }
    FText += ']';
    for (std::size_t i = 0; i < FColumnKeys.size(); ++i) {
        FText += ',';
        FText += FColumnKeys[i];
        FText += ':';
        AppendValue(FText, feature.Values[i]);
    }
    FText += "}}";
    FOut.write(FText.data(), std::streamsize(FText.size()));
    FFirstFeature = false;
    CheckWritten();
}

void TGeoJsonWriter::Finish() {
    if (!FOut.is_open()) throw Exception("файл GeoJSON уже завершён");
    // Closing flushes the buffer, so CheckWritten afterwards catches a failed final write.
    FOut << "\n]}\n";
    FOut.close();
    CheckWritten();
    std::error_code error;
    // FFinished is set only after the rename succeeds, so when any earlier step throws, the
    // destructor removes the temporary.
    fs::rename(FTemporary, FPath, error);
    if (error)
        throw EInOutError("Не удалось записать файл " + QuotedText(FPath.string()) + ": " +
                          error.message());
    FFinished = true;
}

void TGeoJsonWriter::CheckWritten() {
    if (!FOut) throw EInOutError("Не удалось записать файл " + QuotedText(FPath.string()));
}
