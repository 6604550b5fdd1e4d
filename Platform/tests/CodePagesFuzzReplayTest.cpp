// Replays the inputs the code-page fuzzer kept for new coverage or that once
// broke a property, through the harness itself: a broken property aborts.

#include "Platform/tests/FuzzReplay.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(CodePagesFuzzReplay, SavedInputsEndCleanly) {
    ReplaySavedInputs(LLVMFuzzerTestOneInput);
}

} // namespace
