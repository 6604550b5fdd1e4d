/*
 * Tests of the IStream implementations. One contract runs against both the memory stream and a
 * file stream in a per-process temporary file, covering reads, writes, seeks, growth and
 * truncation. File-only tests check that bytes persist, that a read-only stream refuses writes and
 * that a missing path raises. A memory-only test writes at an offset that cannot be reached.
 */
#include "Platform/ComStreams.h"

#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// A name of this process and test: ctest runs the tests in parallel processes.
std::filesystem::path TempFile(const char* name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string prefix = std::to_string(::getpid()) + "-" + test->name() + "-";
    // A parameterised test's name holds the parameter after a '/', which would otherwise make a
    // subfolder.
    std::replace(prefix.begin(), prefix.end(), '/', '-'); // parameterised test names
    return std::filesystem::path(::testing::TempDir()) / (prefix + name);
}

constexpr const char* kStreamFile = "ComStreamsTest.bin";

// The same behaviour is asked of both implementations.
struct TStreamKind {
    const char* Name;
    std::function<TComPtr<IStream>()> Make;
};

class StreamContract : public ::testing::TestWithParam<TStreamKind> {
protected:
    // For the memory kind no file exists, and removing a missing file returns false rather than
    // throwing.
    void TearDown() override { std::filesystem::remove(TempFile(kStreamFile)); }
};

TEST_P(StreamContract, WritesReadsAndSeeks) {
    TComPtr<IStream> stream = GetParam().Make();
    WriteAll(*stream, "hello, world", 12);
    std::uint64_t position = 99;
    ASSERT_EQ(stream->Seek(-5, STREAM_SEEK_END, &position), S_OK);
    // 5 back from the end of 12 bytes is 7.
    EXPECT_EQ(position, 7u);
    char word[5];
    std::uint32_t read = 0;
    EXPECT_EQ(stream->Read(word, 5, &read), S_OK);
    EXPECT_EQ(std::string(word, read), "world");

    EXPECT_EQ(stream->Read(word, 5, &read), S_FALSE) << "at the end a read is short, not an error";
    EXPECT_EQ(read, 0u);

    // From position 12, back 12 is 0.
    ASSERT_EQ(stream->Seek(-12, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position, 0u);
    // A seek to a negative position and an unknown origin are both refused.
    EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Seek(0, static_cast<TStreamSeek>(7), &position), STG_E_INVALIDFUNCTION);
    std::vector<std::uint8_t> rest = ReadRest(*stream);
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "hello, world")
        << "a failed seek moves nothing";
}

TEST_P(StreamContract, WritingPastTheEndFillsWithZerosAndSetSizeCuts) {
    TComPtr<IStream> stream = GetParam().Make();
    ASSERT_EQ(stream->Seek(3, STREAM_SEEK_SET, nullptr), S_OK);
    // Writing 3 bytes at position 3 of an empty stream leaves a zero-filled gap, giving size 6;
    // cutting to 4 keeps 0, 0, 0, 1.
    WriteAll(*stream, "\x01\x00\x02", 3);
    std::uint64_t size = 0;
    ASSERT_EQ(stream->GetSize(&size), S_OK);
    EXPECT_EQ(size, 6u);
    ASSERT_EQ(stream->SetSize(4), S_OK);
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(ReadRest(*stream), (std::vector<std::uint8_t>{0, 0, 0, 1}));
}

INSTANTIATE_TEST_SUITE_P(
    Both, StreamContract,
    ::testing::Values(
        TStreamKind{"Memory", [] { return TComPtr<IStream>(MakeComObject<TComMemoryStream>()); }},
        TStreamKind{"File",
                    [] {
                        return TComPtr<IStream>(MakeComObject<TComFileStream>(
                            TempFile(kStreamFile), TFileStreamMode::fmCreate));
                    }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ComFileStream, ClosingKeepsTheBytesAndReadOnlyRefusesWrites) {
    const std::filesystem::path path = TempFile("ComStreamsTest-keep.bin");
    {
        TComPtr<IStream> out = MakeComObject<TComFileStream>(path, TFileStreamMode::fmCreate);
        // The literal contains a zero byte, so its length is given explicitly. Leaving the block
        // releases the stream before it is reopened.
        WriteAll(*out, "\0\xFF\0", 3);
    }
    TComPtr<IStream> in = MakeComObject<TComFileStream>(path, TFileStreamMode::fmOpenRead);
    EXPECT_EQ(ReadRest(*in), (std::vector<std::uint8_t>{0, 0xFF, 0}));
    std::uint32_t written = 7;
    // written starts at 7 so the test can see the refusal reset it to 0.
    EXPECT_EQ(in->Write("x", 1, &written), STG_E_WRITEFAULT);
    EXPECT_EQ(written, 0u);
    std::filesystem::remove(path);
}

TEST(ComFileStream, MissingFileRaisesWithItsPath) {
    // The folder does not exist, so the open must fail and the error must name the full path.
    const std::filesystem::path path = TempFile("no-such-folder/missing.bin");
    try {
        MakeComObject<TComFileStream>(path, TFileStreamMode::fmOpenRead);
        FAIL() << "opening a missing file must raise";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
}

TEST(ComMemoryStream, SeekFarPastTheEndThenWriteFailsCleanly) {
    TComPtr<IStream> stream = MakeComObject<TComMemoryStream>();
    // The seek itself succeeds; only the write, which would need that much memory, fails, and it
    // reports zero bytes written.
    ASSERT_EQ(stream->Seek(INT64_MAX, STREAM_SEEK_SET, nullptr), S_OK);
    std::uint32_t written = 9;
    EXPECT_EQ(stream->Write("x", 1, &written), E_OUTOFMEMORY);
    EXPECT_EQ(written, 0u);
}

} // namespace
