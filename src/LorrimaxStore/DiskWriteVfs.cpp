// SQLite's file layer wrapped so that the database writes through the same failing-disk seam
// as every other file of the library (DiskWrites): a simulated full disk fails its writes and
// syncs as a real one would.
#include <sqlite3.h>

#include <cstring>
#include <mutex>

#include "DiskWriteVfs.hpp"
#include "WexletCompanion/DiskWrites.hpp"

namespace wexlet {

namespace {

// Puts a thin layer between SQLite and the platform's default file system module. Opening a
// database under the name diskWriteVfs returns leads to shimOpen, which opens the real file and
// gives SQLite a method table that points back here. Reads, locks and the rest pass straight
// through, while writes and syncs first consult DiskWrites and may fail on its word. The
// underlying module and the shim are shared by all files and set up once, before the name is
// handed out.
struct ShimFile {
    // Must stay first: SQLite sees the whole object as a sqlite3_file, and the casts in this layer
    // rely on both starting at the same address.
    sqlite3_file base;
    // Held per file because the table depends on the interface version the real file reports.
    sqlite3_io_methods methods;
    // Points just behind this struct, into the same block of memory, so it needs no freeing of its
    // own.
    sqlite3_file* real;
};

// Set before the shim is registered and not changed afterwards.
sqlite3_vfs* underlying = nullptr;
// SQLite keeps the pointer it is given at registration, so this has to live as long as the
// program.
sqlite3_vfs shim{};

// Valid for files opened through shimOpen, which is where the real pointer is set.
sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }

int shimClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int shimRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    return real(f)->pMethods->xRead(real(f), out, amount, offset);
}
// Asks how many of the bytes may be written. If 4096 are requested and 1000 granted, the first
// 1000 go to the file and the call still reports failure, so SQLite treats the write as not done.
int shimWrite(sqlite3_file* f, const void* bytes, int amount, sqlite3_int64 offset) {
    const std::size_t granted = DiskWrites::allowance(static_cast<std::size_t>(amount));
    if (granted < static_cast<std::size_t>(amount)) {
        // What fits lands, as on a disk that fills up in the middle of a write.
        if (granted > 0) real(f)->pMethods->xWrite(real(f), bytes, static_cast<int>(granted), offset);
        // A full disk has its own SQLite code, distinct from other write errors, so callers can
        // tell the two apart.
        return DiskWrites::faultError() == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    }
    return real(f)->pMethods->xWrite(real(f), bytes, amount, offset);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
int shimSync(sqlite3_file* f, int flags) {
    // Without a simulated fault the allowance isn't consulted at all. With one, the sync fails
    // once not even a single byte would be granted.
    if (DiskWrites::faultError() != 0 && DiskWrites::allowance(1) == 0) return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int shimLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int shimUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int shimCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int shimFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int shimSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int shimDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
// The four shared memory calls serve write-ahead logging. They are put in the table just for real
// files of version 2 or later, so the pointers they follow exist.
int shimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int shimShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
// Memory-mapped reads, offered for version 3 files.
int shimFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int shimUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* shimFile = reinterpret_cast<ShimFile*>(file);
    // SQLite allocates szOsFile bytes per file, which diskWriteVfs sets large enough for this
    // struct followed by the real file.
    shimFile->real = reinterpret_cast<sqlite3_file*>(shimFile + 1);
    // SQLite calls xClose whenever this is set, even after a failed open, so it stays null until
    // there is something to close.
    shimFile->base.pMethods = nullptr;
    const int result = underlying->xOpen(underlying, name, shimFile->real, flags, outFlags);
    const sqlite3_io_methods* methods = shimFile->real->pMethods;
    // No methods means the real open left nothing to close. If they are set despite an error, the
    // wrapping goes on, so that SQLite's xClose still reaches the real file.
    if (!methods) return result;
    std::memset(&shimFile->methods, 0, sizeof shimFile->methods);
    // Reporting the real file's version keeps SQLite from calling slots that are left null below.
    shimFile->methods.iVersion = methods->iVersion;
    shimFile->methods.xClose = shimClose;
    shimFile->methods.xRead = shimRead;
    shimFile->methods.xWrite = shimWrite;
    shimFile->methods.xTruncate = shimTruncate;
    shimFile->methods.xSync = shimSync;
    shimFile->methods.xFileSize = shimFileSize;
    shimFile->methods.xLock = shimLock;
    shimFile->methods.xUnlock = shimUnlock;
    shimFile->methods.xCheckReservedLock = shimCheckReservedLock;
    shimFile->methods.xFileControl = shimFileControl;
    shimFile->methods.xSectorSize = shimSectorSize;
    shimFile->methods.xDeviceCharacteristics = shimDeviceCharacteristics;
    if (methods->iVersion >= 2) {
        shimFile->methods.xShmMap = shimShmMap;
        shimFile->methods.xShmLock = shimShmLock;
        shimFile->methods.xShmBarrier = shimShmBarrier;
        shimFile->methods.xShmUnmap = shimShmUnmap;
    }
    if (methods->iVersion >= 3) {
        shimFile->methods.xFetch = shimFetch;
        shimFile->methods.xUnfetch = shimUnfetch;
    }
    // Done last, once the table is complete.
    shimFile->base.pMethods = &shimFile->methods;
    return result;
}

// The module functions here pass underlying instead of the shim they were called with, because the
// real module may depend on its own data.
int shimDelete(sqlite3_vfs*, const char* name, int syncDir) { return underlying->xDelete(underlying, name, syncDir); }
int shimAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return underlying->xAccess(underlying, name, flags, out); }
int shimFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return underlying->xFullPathname(underlying, name, size, out);
}
void* shimDlOpen(sqlite3_vfs*, const char* name) { return underlying->xDlOpen(underlying, name); }
void shimDlError(sqlite3_vfs*, int size, char* out) { underlying->xDlError(underlying, size, out); }
// The declaration reads as a function that returns a pointer to a function, the form SQLite
// requires for xDlSym.
void (*shimDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return underlying->xDlSym(underlying, handle, symbol); }
void shimDlClose(sqlite3_vfs*, void* handle) { underlying->xDlClose(underlying, handle); }
int shimRandomness(sqlite3_vfs*, int size, char* out) { return underlying->xRandomness(underlying, size, out); }
int shimSleep(sqlite3_vfs*, int microseconds) { return underlying->xSleep(underlying, microseconds); }
int shimCurrentTime(sqlite3_vfs*, double* out) { return underlying->xCurrentTime(underlying, out); }
int shimGetLastError(sqlite3_vfs*, int size, char* out) { return underlying->xGetLastError(underlying, size, out); }
int shimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return underlying->xCurrentTimeInt64(underlying, out); }

}  // namespace

// Registers the shim on the first call, even if several threads arrive together, and returns its
// name. Call it before opening a database that should use this layer.
const char* diskWriteVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A null name asks for the default module.
        underlying = sqlite3_vfs_find(nullptr);
        shim.iVersion = 2;
        // Room for both parts of a file, ours and the real one behind it; shimOpen relies on this
        // sum.
        shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + underlying->szOsFile;
        shim.mxPathname = underlying->mxPathname;
        shim.zName = "wexlet-disk";
        shim.xOpen = shimOpen;
        shim.xDelete = shimDelete;
        shim.xAccess = shimAccess;
        shim.xFullPathname = shimFullPathname;
        shim.xDlOpen = shimDlOpen;
        shim.xDlError = shimDlError;
        shim.xDlSym = shimDlSym;
        shim.xDlClose = shimDlClose;
        shim.xRandomness = shimRandomness;
        shim.xSleep = shimSleep;
        shim.xCurrentTime = shimCurrentTime;
        shim.xGetLastError = shimGetLastError;
        shim.xCurrentTimeInt64 = shimCurrentTimeInt64;
        // The zero leaves the platform's module as the default, so just connections that ask for
        // this name are affected.
        sqlite3_vfs_register(&shim, 0);
    });
    return shim.zName;
}

}  // namespace wexlet
