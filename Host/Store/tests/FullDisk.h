#pragma once
// A disk that fills up on demand, for tests of what the store does when a
// write fails half-way: while it is installed, every SQLite connection opened
// afterwards writes through it, and once the allowance of bytes is spent each
// further write fails with SQLITE_FULL, as a full disk does. It can also lack
// shared memory, as some network file systems do, so that no WAL journal can
// be had on it.

#include <cstdint>

class TFullDisk {
public:
    TFullDisk();  // installs itself as SQLite's default file system
    ~TFullDisk(); // puts the real one back
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

    // Bytes that may still be written; a negative allowance never runs out.
    void Allow(std::int64_t bytes);
    std::int64_t FailedWrites() const;
    // Files opened from now on have no shared memory.
    void WithoutSharedMemory();
};
