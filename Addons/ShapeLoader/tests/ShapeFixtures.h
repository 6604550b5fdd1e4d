#pragma once
// Tiny shapefiles written in the tests: the main file and index by shapelib's
// writer, the table by its dBASE writer, and the damage the reader must
// survive patched in as bytes.

#include "TmLib/Geomet.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One record: shape type 0 writes a null shape.
struct TShapeSpec {
    int Type = 0;
    std::vector<std::vector<TDPoint>> Parts;
};

// The points of a record carry Z = 100 + their index in it (written for the Z
// types only); `withM` adds M = 200 + the index, left out otherwise, as every
// type with M allows.
void WriteShapes(const std::filesystem::path& shp, int fileType,
                 const std::vector<TShapeSpec>& shapes, bool withM = false);

// A field of a test table: the dBASE letter, width and decimals.
struct TDbfFieldSpec {
    std::string Name; // bytes as stored
    char Type = 'C';
    int Width = 10;
    int Decimals = 0;
};

// Writes the .dbf beside `shp`: `codePage` is what shapelib writes for it:
// "LDID/201" sets the language driver byte, any other text goes into a .cpg
// file, "" writes neither. Each cell is written as its raw bytes; an empty
// cell is a null.
void WriteTable(const std::filesystem::path& shp, const std::vector<TDbfFieldSpec>& fields,
                const std::vector<std::vector<std::string>>& rows,
                const std::string& codePage = "");

// The bytes of a file, and the file rewritten from them.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void PatchBigEndian(const std::filesystem::path& path, std::size_t offset, std::int32_t value);
void PatchLittleEndian(const std::filesystem::path& path, std::size_t offset, std::int32_t value);

// A folder of its own for the running test, removed first.
std::filesystem::path TestFolder();
