#pragma once
// The replay of a fuzz harness's saved inputs as an ordinary test, so that CI
// runs every corpus without the fuzzer: the inputs fuzzing kept for new
// coverage and every one that ever broke a reader, from the folder's
// tests/fixtures/fuzz/.

#include <cstddef>
#include <cstdint>

using TFuzzHarness = int (*)(const std::uint8_t* data, std::size_t size);

// Runs the harness over each saved input; an input that throws fails the
// test naming its file (one that crashes or breaks a property aborts).
// Fails, too, when there is no input to replay.
void ReplaySavedInputs(TFuzzHarness harness);
