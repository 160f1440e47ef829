// Injected into a program under test (LD_PRELOAD): makes the Nth file
// operation on a file under one folder fail, for tests that a failure at any
// point loses nothing. Linux only.
//
//   CORVANEL_FAULT_DIR    the folder whose files count (an absolute path)
//   CORVANEL_FAULT_AT     N: the Nth counted operation fails (0: none fails)
//   CORVANEL_FAULT_ERRNO  the error it fails with: ENOSPC (default), EIO, EACCES
//   CORVANEL_FAULT_COUNT  a file that receives, at the program's end, how many
//                         operations were counted and whether the fault fired
//
// Counted: opening a file there (open, openat, creat), writing to it (write,
// pwrite, writev), flushing it (fsync, fdatasync), renaming into or out of the
// folder (rename, renameat, renameat2), locking it (flock, not the unlock),
// and what makes or cuts its room (fallocate, ftruncate).
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>

namespace {

constexpr int kMaxFds = 1 << 16;

char g_dir[4096];
size_t g_dirLength;
long g_at;
int g_errno = ENOSPC;
std::atomic<long> g_count{0};
std::atomic<int> g_fired{0};
unsigned char g_watched[kMaxFds];

__attribute__((constructor)) void Start() {
  const char* dir = getenv("CORVANEL_FAULT_DIR");
  if (dir != NULL && strlen(dir) < sizeof g_dir - 1) {
    strcpy(g_dir, dir);
    g_dirLength = strlen(g_dir);
    while (g_dirLength > 1 && g_dir[g_dirLength - 1] == '/') g_dir[--g_dirLength] = '\0';
  }
  const char* at = getenv("CORVANEL_FAULT_AT");
  g_at = at != NULL ? atol(at) : 0;
  const char* error = getenv("CORVANEL_FAULT_ERRNO");
  if (error != NULL && strcmp(error, "EIO") == 0) g_errno = EIO;
  if (error != NULL && strcmp(error, "EACCES") == 0) g_errno = EACCES;
}

__attribute__((destructor)) void End() {
  const char* file = getenv("CORVANEL_FAULT_COUNT");
  if (file == NULL) return;
  char line[64];
  const int length =
      snprintf(line, sizeof line, "%ld %d\n", g_count.load(), g_fired.load());
  // The raw calls: nothing here may be counted or fail.
  const int fd =
      static_cast<int>(syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (fd < 0) return;
  syscall(SYS_write, fd, line, static_cast<size_t>(length));
  syscall(SYS_close, fd);
}

int Under(const char* path) {
  if (g_dirLength == 0 || path == NULL) return 0;
  if (path[0] != '/') {
    // Relative names are taken from the working folder.
    static char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == NULL) return 0;
    return strncmp(cwd, g_dir, g_dirLength) == 0 &&
           (cwd[g_dirLength] == '\0' || cwd[g_dirLength] == '/');
  }
  return strncmp(path, g_dir, g_dirLength) == 0 &&
         (path[g_dirLength] == '\0' || path[g_dirLength] == '/');
}

int Watched(int fd) { return fd >= 0 && fd < kMaxFds && g_watched[fd]; }

// Counts one operation; nonzero when it is the one to fail.
int Fails() {
  const long n = ++g_count;
  if (g_at <= 0 || n != g_at) return 0;
  g_fired = 1;
  errno = g_errno;
  return 1;
}

// The C library's own function of that name.
#define NEXT(name) (reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name)))

int Opened(int fd, const char* path) {
  if (fd >= 0 && fd < kMaxFds) g_watched[fd] = static_cast<unsigned char>(Under(path));
  return fd;
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (Under(path) && Fails()) return -1;
  return Opened(NEXT(open)(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (Under(path) && Fails()) return -1;
  return Opened(NEXT(open64)(path, flags, mode), path);
}

int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  const int counted = dirfd == AT_FDCWD && Under(path);
  if (counted && Fails()) return -1;
  const int fd = NEXT(openat)(dirfd, path, flags, mode);
  if (fd >= 0 && fd < kMaxFds) g_watched[fd] = static_cast<unsigned char>(counted);
  return fd;
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  const int counted = dirfd == AT_FDCWD && Under(path);
  if (counted && Fails()) return -1;
  const int fd = NEXT(openat64)(dirfd, path, flags, mode);
  if (fd >= 0 && fd < kMaxFds) g_watched[fd] = static_cast<unsigned char>(counted);
  return fd;
}

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

int close(int fd) {
  if (fd >= 0 && fd < kMaxFds) g_watched[fd] = 0;
  return NEXT(close)(fd);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  if (Watched(fd) && Fails()) return -1;
  return NEXT(write)(fd, bytes, size);
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  if (Watched(fd) && Fails()) return -1;
  return NEXT(pwrite)(fd, bytes, size, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) {
  if (Watched(fd) && Fails()) return -1;
  return NEXT(pwrite64)(fd, bytes, size, offset);
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
  if (Watched(fd) && Fails()) return -1;
  return NEXT(writev)(fd, pieces, count);
}

int fsync(int fd) {
  if (Watched(fd) && Fails()) return -1;
  return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
  if (Watched(fd) && Fails()) return -1;
  return NEXT(fdatasync)(fd);
}

int flock(int fd, int operation) {
  if (Watched(fd) && (operation & LOCK_UN) == 0 && Fails()) return -1;
  return NEXT(flock)(fd, operation);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  if (Watched(fd) && Fails()) return -1;
  return NEXT(fallocate)(fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
  if (Watched(fd) && Fails()) return -1;
  return NEXT(fallocate64)(fd, mode, offset, length);
}

int ftruncate(int fd, off_t length) {
  if (Watched(fd) && Fails()) return -1;
  return NEXT(ftruncate)(fd, length);
}

int ftruncate64(int fd, off_t length) {
  if (Watched(fd) && Fails()) return -1;
  return NEXT(ftruncate64)(fd, length);
}

int rename(const char* from, const char* to) {
  if ((Under(from) || Under(to)) && Fails()) return -1;
  return NEXT(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  if (((fromDir == AT_FDCWD && Under(from)) || (toDir == AT_FDCWD && Under(to))) && Fails()) {
    return -1;
  }
  return NEXT(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  if (((fromDir == AT_FDCWD && Under(from)) || (toDir == AT_FDCWD && Under(to))) && Fails()) {
    return -1;
  }
  return NEXT(renameat2)(fromDir, from, toDir, to, flags);
}

}  // extern "C"
