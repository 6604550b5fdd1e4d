/*
 * Two IStream implementations with Windows-style results. TComMemoryStream keeps bytes in a vector
 * with a position that may pass its end. TComFileStream wraps a POSIX descriptor whose kernel
 * offset is the position. Both share the seek arithmetic and the out-count helper and return
 * S_FALSE for a short read. ReadRest and WriteAll turn these results into whole-buffer loops that
 * throw Exception.
 */
#include "Platform/ComStreams.h"

#include "Platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Out counts are optional, so each is written only when the caller passed a pointer.
void Report(std::uint32_t* out, std::uint32_t value) {
    if (out) *out = value;
}

// The absolute position a seek asks for, or -1 when it lies before the start.
std::int64_t SeekTarget(std::int64_t move, TStreamSeek origin, std::uint64_t current,
                        std::uint64_t size) {
    std::int64_t base = 0;
    if (origin == STREAM_SEEK_CUR) base = static_cast<std::int64_t>(current);
    if (origin == STREAM_SEEK_END) base = static_cast<std::int64_t>(size);
    // Compares before adding: with base 10, a move of -11 gives -1 and a move of -10 gives 0.
    if (move < 0 && base < -move) return -1;
    return base + move;
}

bool ValidOrigin(TStreamSeek origin) {
    return origin == STREAM_SEEK_SET || origin == STREAM_SEEK_CUR || origin == STREAM_SEEK_END;
}

} // namespace

// ---- TComMemoryStream -------------------------------------------------------

HRESULT TComMemoryStream::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
    Report(read, 0);
    if (!buffer && count) return E_POINTER;
    // After a seek past the end FPosition can exceed the size; nothing is then available and the
    // read returns S_FALSE with 0 bytes.
    const std::uint64_t available = FPosition < FBytes.size() ? FBytes.size() - FPosition : 0;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, available));
    if (n) std::memcpy(buffer, FBytes.data() + FPosition, n);
    FPosition += n;
    Report(read, n);
    return n == count ? S_OK : S_FALSE;
}

HRESULT TComMemoryStream::Write(const void* buffer, std::uint32_t count, std::uint32_t* written) {
    Report(written, 0);
    if (!buffer && count) return E_POINTER;
    try {
        // Writing past the end grows the vector and zero-fills any gap left by an earlier seek:
        // with size 4, position 10 and count 2, the vector is resized to 12 and bytes 4..9 are
        // zero.
        if (FBytes.size() < FPosition + count) FBytes.resize(FPosition + count);
    } catch (const std::exception&) { // bad_alloc, or length_error after a seek far past the end
        return E_OUTOFMEMORY;
    }
    if (count) std::memcpy(FBytes.data() + FPosition, buffer, count);
    FPosition += count;
    Report(written, count);
    return S_OK;
}

HRESULT TComMemoryStream::Seek(std::int64_t move, TStreamSeek origin, std::uint64_t* newPosition) {
    if (!ValidOrigin(origin)) return STG_E_INVALIDFUNCTION;
    const std::int64_t target = SeekTarget(move, origin, FPosition, FBytes.size());
    if (target < 0) return STG_E_INVALIDFUNCTION;
    // A position past the end is allowed; only Write or SetSize changes the size.
    FPosition = static_cast<std::uint64_t>(target);
    if (newPosition) *newPosition = FPosition;
    return S_OK;
}

HRESULT TComMemoryStream::SetSize(std::uint64_t size) {
    try {
        // FPosition is left alone, so shrinking below it makes later reads return nothing.
        FBytes.resize(size);
    } catch (const std::exception&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT TComMemoryStream::GetSize(std::uint64_t* size) {
    if (!size) return E_POINTER;
    *size = FBytes.size();
    return S_OK;
}

// ---- TComFileStream ---------------------------------------------------------

TComFileStream::TComFileStream(const std::filesystem::path& path, TFileStreamMode mode) {
    int flags = O_RDONLY;
    if (mode == TFileStreamMode::fmOpenReadWrite) flags = O_RDWR;
    if (mode == TFileStreamMode::fmCreate) flags = O_RDWR | O_CREAT | O_TRUNC;
    // O_CLOEXEC keeps the descriptor out of child processes; the mode 0644 only matters when
    // fmCreate makes the file.
    FHandle = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (FHandle < 0)
        throw EInOutError("cannot open " + path.string() + ": " + std::strerror(errno));
    FWritable = mode != TFileStreamMode::fmOpenRead;
}

TComFileStream::~TComFileStream() {
    ::close(FHandle);
}

HRESULT TComFileStream::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
    Report(read, 0);
    if (!buffer && count) return E_POINTER;
    std::uint32_t total = 0;
    // Loops because read may return fewer bytes than asked. EINTR retries, and 0 means end of
    // file, which gives S_FALSE with the bytes read so far.
    while (total < count) {
        const ssize_t n = ::read(FHandle, static_cast<char*>(buffer) + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return STG_E_READFAULT;
        if (n == 0) break;
        total += static_cast<std::uint32_t>(n);
    }
    Report(read, total);
    return total == count ? S_OK : S_FALSE;
}

HRESULT TComFileStream::Write(const void* buffer, std::uint32_t count, std::uint32_t* written) {
    Report(written, 0);
    if (!buffer && count) return E_POINTER;
    if (!FWritable) return STG_E_WRITEFAULT;
    std::uint32_t total = 0;
    while (total < count) {
        const ssize_t n = ::write(FHandle, static_cast<const char*>(buffer) + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write also counts as a fault so the loop cannot spin; written reports the
        // bytes that did go out.
        if (n <= 0) {
            Report(written, total);
            return STG_E_WRITEFAULT;
        }
        total += static_cast<std::uint32_t>(n);
    }
    Report(written, total);
    return S_OK;
}

HRESULT TComFileStream::Seek(std::int64_t move, TStreamSeek origin, std::uint64_t* newPosition) {
    if (!ValidOrigin(origin)) return STG_E_INVALIDFUNCTION;
    // The kernel offset is the stream position, read with a zero move from SEEK_CUR.
    const off_t current = ::lseek(FHandle, 0, SEEK_CUR);
    std::uint64_t size = 0;
    if (current < 0 || FAILED(GetSize(&size))) return STG_E_INVALIDFUNCTION;
    const std::int64_t target = SeekTarget(move, origin, static_cast<std::uint64_t>(current), size);
    // lseek past the end is allowed and does not extend the file; a later write leaves a gap that
    // reads as zeros.
    if (target < 0 || ::lseek(FHandle, target, SEEK_SET) < 0) return STG_E_INVALIDFUNCTION;
    if (newPosition) *newPosition = static_cast<std::uint64_t>(target);
    return S_OK;
}

HRESULT TComFileStream::SetSize(std::uint64_t size) {
    if (!FWritable) return STG_E_WRITEFAULT;
    return ::ftruncate(FHandle, static_cast<off_t>(size)) == 0 ? S_OK : STG_E_WRITEFAULT;
}

HRESULT TComFileStream::GetSize(std::uint64_t* size) {
    if (!size) return E_POINTER;
    struct stat info {};
    if (::fstat(FHandle, &info) != 0) return STG_E_READFAULT;
    *size = static_cast<std::uint64_t>(info.st_size);
    return S_OK;
}

// ---- Helpers ----------------------------------------------------------------

std::vector<std::uint8_t> ReadRest(IStream& stream) {
    std::vector<std::uint8_t> bytes;
    // Uses a 64 KiB chunk on the stack. For the two streams here, a read shorter than the chunk
    // happens only at the end of data, which ends the loop.
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        std::uint32_t read = 0;
        if (FAILED(stream.Read(chunk, sizeof chunk, &read))) throw Exception("stream read failed");
        bytes.insert(bytes.end(), chunk, chunk + read);
        if (read < sizeof chunk) return bytes;
    }
}

void WriteAll(IStream& stream, const void* bytes, std::size_t count) {
    const auto* cursor = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        // Pieces of at most 2^30 bytes fit the 32-bit count of Write; a short write counts as
        // failure.
        const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(count, 1u << 30));
        std::uint32_t written = 0;
        if (FAILED(stream.Write(cursor, piece, &written)) || written != piece)
            throw Exception("stream write failed");
        cursor += piece;
        count -= piece;
    }
}
