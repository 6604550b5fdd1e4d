// Replays the shapefile fuzzer's corpus (the inputs fuzzing kept for new
// coverage and every one that ever broke the reader) through the harness
// itself: each must end in a result or one of our exceptions.

#include "Platform/tests/FuzzReplay.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(ShapeFuzzReplay, SavedInputsEndCleanly) {
    ReplaySavedInputs(LLVMFuzzerTestOneInput);
}

} // namespace
