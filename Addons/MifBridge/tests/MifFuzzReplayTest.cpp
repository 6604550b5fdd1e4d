// Replays the MIF fuzzer's corpus (the inputs fuzzing kept for new coverage and
// every one that ever broke the parser) through the harness itself: each must end
// in a result or one of our exceptions.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(MifFuzzReplay, SavedInputsEndCleanly) {
    const char* folder = std::getenv("TERRIM_TEST_FIXTURES");
    const std::filesystem::path corpus =
        std::filesystem::path(folder ? folder : "fixtures") / "fuzz";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_THROW(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
