// Replays the text and survey fuzzer's corpus through the harness itself: each
// input must end in a result or one of our exceptions.

#include "Platform/tests/FuzzReplay.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(TextLoaderFuzzReplay, SavedInputsEndCleanly) {
    ReplaySavedInputs(LLVMFuzzerTestOneInput);
}

} // namespace
