// Records the file calls the window's thread makes, with their stack, for tools/main_thread_files.py.
// Loaded with LD_PRELOAD into a test program or the host; KESTROVA_FILE_PROBE names the record's
// file. Without it the probe passes every call through, except while a test has armed it
// (tests/support/window_thread_files.h). Only the process's first thread (its
// thread id is the process id) is recorded; the other threads' calls cost one comparison. Calls on
// the system's own files (libraries, fonts, /proc, /dev, /etc ...) and on descriptors that are not
// files (sockets, pipes, event descriptors) are left out here already.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int probe_fd = -1;
static pid_t probe_pid;
static __thread int inside;

// A test arms the probe around one road and takes the calls made meanwhile (the window's thread alone
// touches these, so they need no lock).
static int armed;
static char taken[16384];
static size_t taken_size;

int kestrova_file_probe_arm(int on) {
    armed = on;
    if (on) taken_size = 0;
    return 1;
}

// The calls recorded since the probe was armed, one "call path" line each, with a 0 at the end.
const char* kestrova_file_probe_taken(void) {
    taken[taken_size < sizeof taken ? taken_size : sizeof taken - 1] = 0;
    return taken;
}

static void keep(const char* text) {
    const size_t n = strlen(text);
    if (taken_size + n < sizeof taken) {
        memcpy(taken + taken_size, text, n);
        taken_size += n;
    }
}

__attribute__((constructor)) static void probe_start(void) {
    const char* path = getenv("KESTROVA_FILE_PROBE");
    probe_pid = getpid();
    if (path && *path)
        probe_fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

static const char* const system_prefixes[] = {"/proc", "/dev", "/sys", "/usr/", "/lib", "/etc/", "/run/", 0};

static int recorded_here(void) {
    return (probe_fd >= 0 || armed) && !inside && syscall(SYS_gettid) == probe_pid;
}

static void put(const char* text) {
    size_t n = strlen(text);
    while (n > 0) {
        ssize_t w = syscall(SYS_write, probe_fd, text, n);
        if (w <= 0) return;
        text += w;
        n -= (size_t)w;
    }
}

static void record(const char* call, const char* path) {
    if (!path || !*path) return;
    for (const char* const* p = system_prefixes; *p; ++p)
        if (strncmp(path, *p, strlen(*p)) == 0) return;
    inside = 1;
    char line[4200];
    snprintf(line, sizeof line, "call %s %s\n", call, path);
    if (armed) keep(line);
    if (probe_fd >= 0) {
        void* frames[48];
        const int n = backtrace(frames, 48);
        put(line);
        backtrace_symbols_fd(frames + 1, n - 1, probe_fd);
        put("end\n");
    }
    inside = 0;
}

static void record_fd(const char* call, int fd) {
    if (fd <= 2) return;  // the program's own output, wherever it was sent
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const long n = syscall(SYS_readlinkat, AT_FDCWD, link, path, sizeof path - 1);
    if (n <= 0) return;
    path[n] = 0;
    if (path[0] != '/') return;  // socket:[..], pipe:[..], anon_inode:[eventfd]
    record(call, path);
}

#define REAL(name, ret, params)                             \
    typedef ret(*name##_fn) params;                         \
    static name##_fn real_##name;                           \
    if (!real_##name) real_##name = (name##_fn)dlsym(RTLD_NEXT, #name)

#define PATH_CALL(name, ret, params, args, path)      \
    ret name params {                                  \
        REAL(name, ret, params);                     \
        if (recorded_here()) record(#name, path);      \
        return real_##name args;                       \
    }
#define FD_CALL(name, ret, params, args, fd)           \
    ret name params {                                  \
        REAL(name, ret, params);                     \
        if (recorded_here()) record_fd(#name, fd);     \
        return real_##name args;                       \
    }

static mode_t mode_of(int flags, va_list ap) {
    // O_TMPFILE holds O_DIRECTORY's bit: only the whole of it brings a mode.
    return ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? (mode_t)va_arg(ap, int) : 0;
}

#define OPEN_CALL(name)                                          \
    int name(const char* path, int flags, ...) {                 \
        REAL(name, int, (const char*, int, ...));              \
        va_list ap;                                              \
        va_start(ap, flags);                                     \
        const mode_t mode = mode_of(flags, ap);                  \
        va_end(ap);                                              \
        if (recorded_here()) record(#name, path);                \
        return real_##name(path, flags, mode);                   \
    }
#define OPENAT_CALL(name)                                        \
    int name(int dir, const char* path, int flags, ...) {        \
        REAL(name, int, (int, const char*, int, ...));         \
        va_list ap;                                              \
        va_start(ap, flags);                                     \
        const mode_t mode = mode_of(flags, ap);                  \
        va_end(ap);                                              \
        if (recorded_here()) record(#name, path);                \
        return real_##name(dir, path, flags, mode);              \
    }

OPEN_CALL(open)
OPEN_CALL(open64)
OPENAT_CALL(openat)
OPENAT_CALL(openat64)
int __open_2(const char* p, int f);
int __open64_2(const char* p, int f);
int __openat_2(int d, const char* p, int f);
int __openat64_2(int d, const char* p, int f);
PATH_CALL(__open_2, int, (const char* p, int f), (p, f), p)
PATH_CALL(__open64_2, int, (const char* p, int f), (p, f), p)
PATH_CALL(__openat_2, int, (int d, const char* p, int f), (d, p, f), p)
PATH_CALL(__openat64_2, int, (int d, const char* p, int f), (d, p, f), p)
PATH_CALL(fopen, FILE*, (const char* p, const char* m), (p, m), p)
PATH_CALL(fopen64, FILE*, (const char* p, const char* m), (p, m), p)
PATH_CALL(opendir, DIR*, (const char* p), (p), p)
PATH_CALL(stat, int, (const char* p, struct stat* s), (p, s), p)
PATH_CALL(stat64, int, (const char* p, struct stat64* s), (p, s), p)
PATH_CALL(lstat, int, (const char* p, struct stat* s), (p, s), p)
PATH_CALL(lstat64, int, (const char* p, struct stat64* s), (p, s), p)
PATH_CALL(fstatat, int, (int d, const char* p, struct stat* s, int f), (d, p, s, f), p)
PATH_CALL(fstatat64, int, (int d, const char* p, struct stat64* s, int f), (d, p, s, f), p)
PATH_CALL(statx, int, (int d, const char* p, int f, unsigned m, struct statx* s), (d, p, f, m, s), p)
PATH_CALL(access, int, (const char* p, int m), (p, m), p)
PATH_CALL(faccessat, int, (int d, const char* p, int m, int f), (d, p, m, f), p)
PATH_CALL(mkdir, int, (const char* p, mode_t m), (p, m), p)
PATH_CALL(rmdir, int, (const char* p), (p), p)
PATH_CALL(unlink, int, (const char* p), (p), p)
PATH_CALL(unlinkat, int, (int d, const char* p, int f), (d, p, f), p)
PATH_CALL(rename, int, (const char* a, const char* b), (a, b), b)
PATH_CALL(renameat, int, (int d, const char* a, int e, const char* b), (d, a, e, b), b)
PATH_CALL(renameat2, int, (int d, const char* a, int e, const char* b, unsigned f), (d, a, e, b, f), b)
PATH_CALL(readlink, ssize_t, (const char* p, char* b, size_t n), (p, b, n), p)
PATH_CALL(chmod, int, (const char* p, mode_t m), (p, m), p)
PATH_CALL(truncate, int, (const char* p, off_t n), (p, n), p)
PATH_CALL(realpath, char*, (const char* p, char* r), (p, r), p)
FD_CALL(read, ssize_t, (int fd, void* b, size_t n), (fd, b, n), fd)
FD_CALL(write, ssize_t, (int fd, const void* b, size_t n), (fd, b, n), fd)
FD_CALL(pread64, ssize_t, (int fd, void* b, size_t n, off_t o), (fd, b, n, o), fd)
FD_CALL(pwrite64, ssize_t, (int fd, const void* b, size_t n, off_t o), (fd, b, n, o), fd)
FD_CALL(fsync, int, (int fd), (fd), fd)
FD_CALL(fdatasync, int, (int fd), (fd), fd)
FD_CALL(ftruncate, int, (int fd, off_t n), (fd, n), fd)
FD_CALL(ftruncate64, int, (int fd, off_t n), (fd, n), fd)
FD_CALL(fchmod, int, (int fd, mode_t m), (fd, m), fd)
