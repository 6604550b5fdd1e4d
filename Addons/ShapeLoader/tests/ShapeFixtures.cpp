/*
 * Test helpers that build small shapefiles on disk with shapelib and then damage them byte by
 * byte. WriteShapes writes the .shp and .shx, and WriteTable writes the matching .dbf next to
 * them. ReadBytes and WriteBytes copy a whole file in and out of memory. The two Patch functions
 * use that pair to overwrite one 32-bit value in place. TestFolder gives each running test an
 * empty folder for these files, so it needs a test to be running.
 */
#include "Addons/ShapeLoader/tests/ShapeFixtures.h"

#include <gtest/gtest.h>
#include <shapefil.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

void WriteShapes(const std::filesystem::path& shp, int fileType,
                 const std::vector<TShapeSpec>& shapes, bool withM) {
    SHPHandle h = SHPCreate(shp.c_str(), fileType);
    // A gtest ASSERT returns only from this void helper, so a failed create ends WriteShapes and
    // the calling test goes on.
    ASSERT_NE(h, nullptr);
    for (const TShapeSpec& s : shapes) {
        std::vector<int> starts;
        std::vector<double> xs, ys, zs, ms;
        for (const auto& part : s.Parts) {
            // Offsets into the flattened point arrays: two parts of two points each give starts
            // {0, 2}.
            starts.push_back(int(xs.size()));
            for (const TDPoint& p : part) {
                // Z and M are pushed before X, so xs.size() is still the current point's index
                // across all parts of the record. The first point of a second part, after two
                // points, gets Z 102 and M 202.
                zs.push_back(100.0 + double(xs.size())), ms.push_back(200.0 + double(xs.size()));
                xs.push_back(p.x), ys.push_back(p.y);
            }
        }
        SHPObject* o =
            SHPCreateObject(s.Type, -1, int(starts.size()), starts.data(), nullptr, int(xs.size()),
                            xs.data(), ys.data(), zs.data(), withM ? ms.data() : nullptr);
        // Shape id -1 makes shapelib append the record after the last one.
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(h);
}

void WriteTable(const std::filesystem::path& shp, const std::vector<TDbfFieldSpec>& fields,
                const std::vector<std::vector<std::string>>& rows, const std::string& codePage) {
    std::filesystem::path dbf = shp;
    dbf.replace_extension(".dbf");
    DBFHandle h =
        codePage.empty() ? DBFCreate(dbf.c_str()) : DBFCreateEx(dbf.c_str(), codePage.c_str());
    ASSERT_NE(h, nullptr);
    for (const TDbfFieldSpec& f : fields)
        ASSERT_GE(DBFAddNativeFieldType(h, f.Name.c_str(), f.Type, f.Width, f.Decimals), 0);
    // Cells are matched to fields by column position; a row shorter than the field list leaves its
    // remaining cells unwritten.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c].empty())
                DBFWriteNULLAttribute(h, int(r), int(c));
            else {
                std::string cell = rows[r][c];
                DBFWriteAttributeDirectly(h, int(r), int(c), cell.data());
            }
    DBFClose(h);
}

// A file that cannot be opened reads as an empty vector.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // Truncating first means a shorter vector also shortens the file, which is how the tests cut
    // records off.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void PatchBigEndian(const std::filesystem::path& path, std::size_t offset, std::int32_t value) {
    std::vector<std::uint8_t> b = ReadBytes(path);
    for (int i = 0; i < 4; ++i)
        b.at(offset + std::size_t(i)) = std::uint8_t(std::uint32_t(value) >> (24 - 8 * i));
    WriteBytes(path, b);
}

void PatchLittleEndian(const std::filesystem::path& path, std::size_t offset, std::int32_t value) {
    std::vector<std::uint8_t> b = ReadBytes(path);
    for (int i = 0; i < 4; ++i)
        b.at(offset + std::size_t(i)) = std::uint8_t(std::uint32_t(value) >> (8 * i));
    WriteBytes(path, b);
}

std::filesystem::path TestFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id, suite name and test name keep parallel processes and different tests out of
    // each other's folders.
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                         ("Shape-" + std::to_string(::getpid()) + "-" +
                                          info->test_suite_name() + "-" + info->name());
    // Clears anything left behind by an earlier run that used the same name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
