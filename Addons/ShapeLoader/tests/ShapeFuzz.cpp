// libFuzzer harness of the shapefile reader. The input holds the three files
// of a shapefile: two little-endian 16-bit sizes, of the index (.shx) and of
// the table (.dbf), then the index, the table, and the rest as the main file
// (.shp). The files are opened as the import opens them, every record is read
// and turned into contour commands, and every value of the rows read is
// taken. Every failure must be one of our exceptions; anything else (a crash,
// a foreign exception, a hang, a runaway allocation) is a finding, as is a
// readable record without points.

#include "Addons/ShapeLoader/ShapeFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Rows past the records read are taken too, a few of them.
constexpr int kExtraRows = 2;

std::size_t SizeAt(const std::uint8_t* data, std::size_t size, std::size_t at) {
    return at + 1 < size ? std::size_t(data[at]) | std::size_t(data[at + 1]) << 8 : 0;
}

void WriteFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

const fs::path& Folder() {
    static const fs::path folder = [] {
        const fs::path path =
            fs::temp_directory_path() / ("terrim-shape-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// Files are written where they are read from; the folder goes at exit.
struct TFolderRemover {
    ~TFolderRemover() {
        std::error_code ignored;
        fs::remove_all(Folder(), ignored);
    }
} gRemover;

void CheckRecord(const TShapeRecord& record) {
    if (!record.Readable()) return;
    if (record.Parts.empty() || RecordCommands(record, TAffineMatrix()).empty()) {
        std::fprintf(stderr, "record %d readable without points\n", record.Number);
        std::abort();
    }
}

void ReadAll(const fs::path& shp) {
    TShapeFile file(shp);
    TShapeRecord record;
    int records = 0;
    try {
        while (file.NextRecord(record)) {
            CheckRecord(record);
            ++records;
        }
    } catch (const EInOutError&) {
        // The import ends here too and stores the rows of what it read.
    }
    std::string text;
    const int rows = std::min(file.RowCount(), records + kExtraRows);
    for (int row = 0; row < rows; ++row)
        for (int field = 0; field < file.FieldCount(); ++field)
            file.Value(row, field, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::size_t at = std::min<std::size_t>(size, 4);
    const std::size_t shxSize = std::min(SizeAt(data, size, 0), size - at);
    const std::size_t dbfSize = std::min(SizeAt(data, size, 2), size - at - shxSize);
    const fs::path shp = Folder() / "f.shp";
    WriteFile(Folder() / "f.shx", data + at, shxSize);
    at += shxSize;
    WriteFile(Folder() / "f.dbf", data + at, dbfSize);
    at += dbfSize;
    WriteFile(shp, data + at, size - at);
    try {
        ReadAll(shp);
    } catch (const Exception&) {
    }
    return 0;
}
