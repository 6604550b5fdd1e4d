#pragma once
// Import schemes: a mapping of the scanned model onto the GIS database, with
// the transformation chain and the sizes scale, kept by name in the
// database's add-on data so that a drawing of the same structure imports in
// one step.
//
// A scheme (little-endian; a string is an int32 byte count and that many
// bytes of code page 1251):
//
//   int16   version, written as 288
//   int32   layer count, then per layer:
//     string  DXF layer name, string LayerID
//     int32   text styles:  string entry name, 269-byte key, [8-byte align],
//                           string StyleID
//     int32   line styles:  string entry name, 12-byte key, string StyleID
//     int32   shape styles: string entry name, string StyleID
//     int32   multiline styles: the same
//     [int32  hatch styles: string entry name, 12-byte key, string StyleID]
//     int32   attributes:   string name, string TableID, string FieldName
//   bytes   the transformation chain in its text form, "<" ... ">"
//   double  sizes scale
//
//   text key (269): int32 colour, double height, byte italic, 256 bytes field
//                   name (a length byte, then up to 255 bytes); 13 bytes
//                   (no field name) up to version 284
//   align (8):      int32 horizontal, int32 vertical; version 288 only
//   line and hatch key (12): int32 colour, double scale
//
// Version 288 adds the text alignment and the hatch styles, which the reader
// tells apart; 285 to 287 are read without them.
//
// The list of schemes under "ImportDxf\Profiles": int16 count n, then n times
// string name, int32 length L, L bytes of the scheme. Every count and length
// read is checked against the bytes that remain: a damaged blob is refused,
// never trusted.

#include "AddonLib/M2Addon.h"
#include "Addons/DxfBridge/DxfLinks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int16_t kDxfSchemeVersion = 288;
inline constexpr const char* kDxfSchemesKey = "ImportDxf\\Profiles";
// The count of the list is an int16.
inline constexpr size_t kDxfMaxSchemes = 32767;

inline constexpr const char* kDxfStreamReadError = "Ошибка при чтении из OLE-потока";

using TDxfBytes = std::vector<uint8_t>;

// What a scheme says of the host, asked while it is applied.
class TDxfSchemeTargets {
public:
    virtual ~TDxfSchemeTargets() = default;
    // The map of an existing layer; none when there is no such layer.
    virtual std::optional<std::string> LayerMap(const std::string& layerID) = 0;
    virtual bool StyleExists(const std::string& styleID) = 0;
    virtual bool TableHasField(const std::string& tableID, const std::string& field) = 0;
};

struct TDxfSchemeSettings {
    std::string Chain = "<>"; // the transformation chain's text form
    double SizesScale = 1;
};

// The model's links as a scheme.
TDxfBytes SaveScheme(const TDxfFile& file, const TDxfSchemeSettings& settings);

// Applies a scheme to the model's links (see the rules in DxfSchemes.cpp)
// and gives back its chain and sizes scale. A damaged scheme raises
// kDxfStreamReadError; the links keep what was applied before.
TDxfSchemeSettings LoadScheme(const TDxfBytes& scheme, TDxfFile& file, TDxfSchemeTargets& targets);

struct TDxfScheme {
    std::string Name;
    TDxfBytes Bytes;
};

class TDxfSchemeList {
public:
    // Windows comparison, case ignored.
    const TDxfScheme* Find(const std::string& name) const;
    // Replaces the scheme of that name or appends it.
    void Put(const std::string& name, TDxfBytes bytes);

    // Schemes with an empty stream are left out. More than kDxfMaxSchemes
    // raise.
    TDxfBytes Encode() const;
    static TDxfSchemeList Decode(const TDxfBytes& bytes);

    // From the database's add-on data; none when nothing is stored.
    static TDxfSchemeList Load(const TM2GISDatabase& db);
    void Store(const TM2GISDatabase& db) const;

    std::vector<TDxfScheme> Items;
};
