/*
 * Runs a fuzz harness over every file in the fuzz corpus folder, each file read whole as one byte
 * buffer. The test fails when a run throws or when the folder holds no file.
 */
#include "Platform/tests/FuzzReplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

void ReplaySavedInputs(TFuzzHarness harness) {
    // TERRIM_TEST_FIXTURES overrides the fixtures folder; without it the path is taken relative to
    // the working directory.
    const char* folder = std::getenv("TERRIM_TEST_FIXTURES");
    const std::filesystem::path corpus =
        std::filesystem::path(folder ? folder : "fixtures") / "fuzz";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_THROW(harness(bytes.data(), bytes.size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}
