/*
 * Wraps SQLite's default VFS so that tests can make writes fail with SQLITE_FULL and can open
 * files without shared memory. The constructor copies the real VFS, replaces only xOpen and
 * registers the copy as the default. Open wraps each real file handle in a TFile whose method
 * table forwards every call, except Write, which spends the shared byte allowance. All state is in
 * file-level globals, so every file of every connection opened while a TFullDisk exists shares one
 * allowance and one failure count.
 */
#include "Host/Store/tests/FullDisk.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

// -1 means unlimited, and any negative value acts the same.
std::int64_t GAllowance = -1;
std::int64_t GFailedWrites = 0;
bool GWithoutSharedMemory = false;
// The VFS that was the default when the TFullDisk was made.
sqlite3_vfs* GReal = nullptr;
sqlite3_vfs GVfs;

// A file of ours is the real one's handle behind our method table.
struct TFile {
    // Must be the first member: SQLite hands over a sqlite3_file*, and Real casts it back to
    // TFile.
    sqlite3_file Base;
    sqlite3_file* Real;
};

sqlite3_file* Real(sqlite3_file* file) {
    return reinterpret_cast<TFile*>(file)->Real;
}

// A write larger than the remaining allowance fails whole and spends nothing. With an allowance of
// 4096, a 4096-byte write passes and leaves 0, after which any write of one byte or more fails.
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    if (GAllowance >= 0) {
        if (GAllowance < amount) {
            ++GFailedWrites;
            return SQLITE_FULL;
        }
        GAllowance -= amount;
    }
    return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
}

int Close(sqlite3_file* file) {
    // The real handle's memory is freed whether or not it has methods to close.
    const int code = Real(file)->pMethods ? Real(file)->pMethods->xClose(Real(file)) : SQLITE_OK;
    sqlite3_free(Real(file));
    return code;
}

// Every other method goes straight to the real file.
template <auto Member, class... A>
int Forward(sqlite3_file* file, A... args) {
    // Calls the member function pointer of the real method table with the real handle.
    return (Real(file)->pMethods->*Member)(Real(file), args...);
}

// Version 3 makes SQLite use the shared-memory, fetch and unfetch entries below.
const sqlite3_io_methods kMethods = {
    3,
    Close,
    [](sqlite3_file* f, void* d, int n, sqlite3_int64 o) {
        return Forward<&sqlite3_io_methods::xRead>(f, d, n, o);
    },
    Write,
    [](sqlite3_file* f, sqlite3_int64 size) {
        return Forward<&sqlite3_io_methods::xTruncate>(f, size);
    },
    [](sqlite3_file* f, int flags) { return Forward<&sqlite3_io_methods::xSync>(f, flags); },
    [](sqlite3_file* f, sqlite3_int64* size) {
        return Forward<&sqlite3_io_methods::xFileSize>(f, size);
    },
    [](sqlite3_file* f, int lock) { return Forward<&sqlite3_io_methods::xLock>(f, lock); },
    [](sqlite3_file* f, int lock) { return Forward<&sqlite3_io_methods::xUnlock>(f, lock); },
    [](sqlite3_file* f, int* out) {
        return Forward<&sqlite3_io_methods::xCheckReservedLock>(f, out);
    },
    [](sqlite3_file* f, int op, void* arg) {
        return Forward<&sqlite3_io_methods::xFileControl>(f, op, arg);
    },
    [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
    [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return Forward<&sqlite3_io_methods::xShmMap>(f, region, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
        return Forward<&sqlite3_io_methods::xShmLock>(f, offset, n, flags);
    },
    [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
    [](sqlite3_file* f, int deleteFlag) {
        return Forward<&sqlite3_io_methods::xShmUnmap>(f, deleteFlag);
    },
    [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
        return Forward<&sqlite3_io_methods::xFetch>(f, offset, amount, out);
    },
    [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
        return Forward<&sqlite3_io_methods::xUnfetch>(f, offset, page);
    },
};

// The vfs argument is ignored and the real VFS from GReal is used. pMethods stays null on failure,
// so SQLite calls no method of a file that failed to open.
int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* ours = reinterpret_cast<TFile*>(file);
    ours->Base.pMethods = nullptr;
    // The real file needs the real VFS's size, which differs from sizeof(TFile).
    ours->Real = static_cast<sqlite3_file*>(sqlite3_malloc(GReal->szOsFile));
    if (!ours->Real) return SQLITE_NOMEM;
    const int code = GReal->xOpen(GReal, name, ours->Real, flags, outFlags);
    if (code != SQLITE_OK) {
        sqlite3_free(ours->Real);
        return code;
    }
    // Version 1 of the method table has no shared-memory methods.
    static const sqlite3_io_methods kWithoutShm = [] {
        sqlite3_io_methods methods = kMethods;
        methods.iVersion = 1;
        return methods;
    }();
    // Read at every open, so WithoutSharedMemory affects only files opened later.
    ours->Base.pMethods = GWithoutSharedMemory ? &kWithoutShm : &kMethods;
    return SQLITE_OK;
}

} // namespace

TFullDisk::TFullDisk() {
    GReal = sqlite3_vfs_find(nullptr);
    if (!GReal) throw std::runtime_error("SQLite has no file system");
    // The copy keeps every other method of the real VFS; only the name, the file size and xOpen
    // change.
    GVfs = *GReal;
    GVfs.zName = "terrim-full-disk";
    // SQLite allocates this many bytes for each file it passes to Open.
    GVfs.szOsFile = sizeof(TFile);
    GVfs.xOpen = Open;
    // Resetting the globals means a new TFullDisk starts unlimited with no counted failures.
    GAllowance = -1;
    GFailedWrites = 0;
    GWithoutSharedMemory = false;
    // The 1 makes it the default, so connections opened without naming a VFS use it from now on.
    sqlite3_vfs_register(&GVfs, 1);
}

TFullDisk::~TFullDisk() {
    sqlite3_vfs_unregister(&GVfs);
    // Restores the real VFS as the default.
    sqlite3_vfs_register(GReal, 1);
}

void TFullDisk::Allow(std::int64_t bytes) {
    GAllowance = bytes;
}

std::int64_t TFullDisk::FailedWrites() const {
    return GFailedWrites;
}

void TFullDisk::WithoutSharedMemory() {
    GWithoutSharedMemory = true;
}
