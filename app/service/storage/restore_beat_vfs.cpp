/*
 * Registers an SQLite file system that stands in front of the platform's default one and passes
 * every call on to it, calling the thread's heartbeat on the way for reads, writes and syncs.
 * beatingVfs() registers it once and keeps the platform's file system in pAppData, where the vfs
 * functions find it. vfsOpen lays each file out as a BeatingFile and gives it kMethods, so that
 * SQLite's later calls on it reach the file functions, which forward to the platform's file
 * through `real`. Result codes come back to SQLite unchanged.
 */
#include "service/storage/restore_beat_vfs.h"

#include <sqlite3.h>

#include <QFuture>
#include <chrono>
#include <thread>

#include "service/storage/restore_heartbeat.h"
#include "utils/worker_thread.h"

namespace restore_swap {

namespace {

// Our file, with the platform's own file right behind it in the same allocation.
struct BeatingFile {
    // Must stay the first member: SQLite knows the file only as an sqlite3_file*, and the casts
    // back to BeatingFile rely on both having the same address.
    sqlite3_file base;
    // Points into the block SQLite allocated for this file, so it is never freed on its own.
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<BeatingFile*>(f)->real;
}

const sqlite3_io_methods* methodsOf(sqlite3_file* f) {
    return real(f)->pMethods;
}

int fileClose(sqlite3_file* f) {
    return methodsOf(f)->xClose(real(f));
}
int fileRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    Heartbeat::beat();
    return methodsOf(f)->xRead(real(f), data, amount, offset);
}
int fileWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    Heartbeat::beat();
    return methodsOf(f)->xWrite(real(f), data, amount, offset);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return methodsOf(f)->xTruncate(real(f), size);
}
// A sync after a large write waits seconds for the disk: with a heartbeat here, the worker waits for it
// while this thread beats, and the caller goes on only once it is done, as it would after its own.
int fileSync(sqlite3_file* f, int flags) {
    // With no heartbeat on this thread there is nothing to keep moving, and on the worker itself,
    // waiting for a task queued to that same worker would never end. Both cases sync in place.
    if (!Heartbeat::beating() || workerThread().isCurrent()) return methodsOf(f)->xSync(real(f), flags);
    // The worker uses `f` by pointer, so this function must not return before the sync has
    // finished.
    QFuture<int> synced = workerThread().run([f, flags] { return methodsOf(f)->xSync(real(f), flags); });
    while (!synced.isFinished()) {
        Heartbeat::beat();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return synced.result();
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    return methodsOf(f)->xFileSize(real(f), size);
}
int fileLock(sqlite3_file* f, int level) {
    return methodsOf(f)->xLock(real(f), level);
}
int fileUnlock(sqlite3_file* f, int level) {
    return methodsOf(f)->xUnlock(real(f), level);
}
int fileCheckReservedLock(sqlite3_file* f, int* out) {
    return methodsOf(f)->xCheckReservedLock(real(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
    return methodsOf(f)->xFileControl(real(f), op, arg);
}
int fileSectorSize(sqlite3_file* f) {
    return methodsOf(f)->xSectorSize(real(f));
}
int fileDeviceCharacteristics(sqlite3_file* f) {
    return methodsOf(f)->xDeviceCharacteristics(real(f));
}
int fileShmMap(sqlite3_file* f, int page, int pageSize, int extend, void volatile** out) {
    // kMethods declares version 3 for every file, so SQLite may call this even where the
    // platform's table is of version 1 and ends before the shared memory methods. The version is
    // checked before the member is read.
    if (methodsOf(f)->iVersion < 2) return SQLITE_IOERR;
    return methodsOf(f)->xShmMap(real(f), page, pageSize, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
    if (methodsOf(f)->iVersion < 2) return SQLITE_IOERR;
    return methodsOf(f)->xShmLock(real(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) {
    if (methodsOf(f)->iVersion >= 2) methodsOf(f)->xShmBarrier(real(f));
}
int fileShmUnmap(sqlite3_file* f, int deleteFlag) {
    // Nothing can have been mapped through a version 1 table, so there is nothing to undo and this
    // succeeds.
    if (methodsOf(f)->iVersion < 2) return SQLITE_OK;
    return methodsOf(f)->xShmUnmap(real(f), deleteFlag);
}
int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    // A null page with SQLITE_OK tells SQLite that no memory mapping is available, and it goes on
    // to read the page through xRead.
    if (methodsOf(f)->iVersion < 3) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return methodsOf(f)->xFetch(real(f), offset, amount, out);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    if (methodsOf(f)->iVersion < 3) return SQLITE_OK;
    return methodsOf(f)->xUnfetch(real(f), offset, page);
}

// Filled by position, so the entries must keep the order of sqlite3_io_methods. One table serves
// every file, since what differs between files is in BeatingFile.
const sqlite3_io_methods kMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

sqlite3_vfs* platform(sqlite3_vfs* ours) {
    return static_cast<sqlite3_vfs*>(ours->pAppData);
}

int vfsOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<BeatingFile*>(f);
    // The platform's file starts right after ours: with 8-byte pointers BeatingFile takes 16
    // bytes, so `real` is 16 bytes into the block. szOsFile in beatingVfs() reserves the room for
    // both.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // The platform's functions get their own sqlite3_vfs, not ours, because they may read their
    // own pAppData from it.
    const int rc = platform(vfs)->xOpen(platform(vfs), name, file->real, flags, outFlags);
    // SQLite closes what an open left with methods, whether or not it succeeded.
    file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
    return rc;
}
int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    return platform(vfs)->xDelete(platform(vfs), name, syncDir);
}
int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return platform(vfs)->xAccess(platform(vfs), name, flags, out);
}
int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return platform(vfs)->xFullPathname(platform(vfs), name, size, out);
}
void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) {
    return platform(vfs)->xDlOpen(platform(vfs), name);
}
void vfsDlError(sqlite3_vfs* vfs, int size, char* out) {
    platform(vfs)->xDlError(platform(vfs), size, out);
}
void (*vfsDlSym(sqlite3_vfs* vfs, void* library, const char* symbol))(void) {
    return platform(vfs)->xDlSym(platform(vfs), library, symbol);
}
void vfsDlClose(sqlite3_vfs* vfs, void* library) {
    platform(vfs)->xDlClose(platform(vfs), library);
}
int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return platform(vfs)->xRandomness(platform(vfs), size, out);
}
int vfsSleep(sqlite3_vfs* vfs, int microseconds) {
    return platform(vfs)->xSleep(platform(vfs), microseconds);
}
int vfsCurrentTime(sqlite3_vfs* vfs, double* out) {
    return platform(vfs)->xCurrentTime(platform(vfs), out);
}
int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return platform(vfs)->xGetLastError ? platform(vfs)->xGetLastError(platform(vfs), size, out) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return platform(vfs)->xCurrentTimeInt64(platform(vfs), out);
}

}  // namespace

const char* beatingVfs() {
    // Runs once, on the first call, even if several threads make it together. A failure is kept
    // too: the name is then null for good, which sqlite3_open_v2 takes as the default file system,
    // so connections still open but without beats.
    static const char* const name = [] {
        // Static because SQLite keeps the pointer after registration, and zeroed for that reason,
        // so a member not set below stays null.
        static sqlite3_vfs vfs;
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        if (!base) return static_cast<const char*>(nullptr);
        vfs.iVersion = 2;
        // SQLite allocates this many bytes for each file it opens: if the platform asks for 120,
        // ours asks for 16 + 120 = 136.
        vfs.szOsFile = int(sizeof(BeatingFile)) + base->szOsFile;
        vfs.mxPathname = base->mxPathname;
        vfs.zName = "kestrova-latido";
        vfs.pAppData = base;
        vfs.xOpen = vfsOpen;
        vfs.xDelete = vfsDelete;
        vfs.xAccess = vfsAccess;
        vfs.xFullPathname = vfsFullPathname;
        vfs.xDlOpen = vfsDlOpen;
        vfs.xDlError = vfsDlError;
        vfs.xDlSym = vfsDlSym;
        vfs.xDlClose = vfsDlClose;
        vfs.xRandomness = vfsRandomness;
        vfs.xSleep = vfsSleep;
        vfs.xCurrentTime = vfsCurrentTime;
        vfs.xGetLastError = vfsGetLastError;
        // Only given when the platform's has it.
        if (base->iVersion >= 2 && base->xCurrentTimeInt64) vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        // The 0 keeps the platform's file system as the default, so only connections that ask for
        // this one by name beat.
        if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) return static_cast<const char*>(nullptr);
        return vfs.zName;
    }();
    return name;
}

}  // namespace restore_swap
