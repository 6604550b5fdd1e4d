#pragma once
// IStream, the byte stream that crosses the COM boundary (add-on data, command
// bitmaps), with a memory-backed and a file-backed implementation.
//
// Counts are 32-bit as on Windows; positions are 64-bit. Reading past the end
// is not an error: it reads fewer bytes (zero at the end) and says how many.

#include "Platform/Com.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

enum TStreamSeek : std::uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

struct IStream : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{0000000C-0000-0000-C000-000000000046}");

    // `read` and `written` may be null. A short read is S_FALSE.
    virtual HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
    virtual HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) = 0;
    // A position before the start is STG_E_INVALIDFUNCTION and moves nothing;
    // past the end is allowed, and a later write fills the gap with zeros.
    virtual HRESULT Seek(std::int64_t move, TStreamSeek origin, std::uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t size) = 0;
    virtual HRESULT GetSize(std::uint64_t* size) = 0;

protected:
    ~IStream() = default;
};

// A stream over a growable byte buffer, starting empty or with given bytes.
class TComMemoryStream : public TComObject<IStream> {
public:
    TComMemoryStream() = default;
    explicit TComMemoryStream(std::vector<std::uint8_t> bytes) : FBytes(std::move(bytes)) {}

    HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
    HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override;
    HRESULT Seek(std::int64_t move, TStreamSeek origin, std::uint64_t* newPosition) override;
    HRESULT SetSize(std::uint64_t size) override;
    HRESULT GetSize(std::uint64_t* size) override;

    const std::vector<std::uint8_t>& Bytes() const { return FBytes; }

private:
    std::vector<std::uint8_t> FBytes;
    std::uint64_t FPosition = 0;
};

enum class TFileStreamMode { fmOpenRead, fmOpenReadWrite, fmCreate };

// A stream over a file, closed when the last reference goes. Opening failures
// raise EInOutError naming the path; I/O failures after that are HRESULTs.
class TComFileStream : public TComObject<IStream> {
public:
    TComFileStream(const std::filesystem::path& path, TFileStreamMode mode);

    HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
    HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override;
    HRESULT Seek(std::int64_t move, TStreamSeek origin, std::uint64_t* newPosition) override;
    HRESULT SetSize(std::uint64_t size) override;
    HRESULT GetSize(std::uint64_t* size) override;

protected:
    ~TComFileStream() override;

private:
    int FHandle = -1;
    bool FWritable = false;
};

// Everything from the current position to the end; raises Exception on a
// failed read.
std::vector<std::uint8_t> ReadRest(IStream& stream);
// Writes all bytes or raises Exception.
void WriteAll(IStream& stream, const void* bytes, std::size_t count);
