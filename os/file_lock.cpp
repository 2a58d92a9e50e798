// The lock beside a file, over flock on a lock file of its own: the file
// itself carries it badly, since a rewrite renames a new file over it and a
// lock on the old one no longer binds anyone who opens the name. Where no
// lock file is to be had, the file itself is locked all the same, and whoever
// gets it checks that the name still leads to the file it locked.
#include "os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/disk_look.h"
#include "os/os.h"
#include "os/system_calls.h"

namespace {

constexpr char LOCK_SUFFIX[] = ".lock";
constexpr long POLL_NS = 5000000;  // 5 ms between tries while another copy holds it

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Pause() {
  timespec pause = {0, POLL_NS};
  nanosleep(&pause, nullptr);
}

// The folder of the file a Windows-form path names, links followed (so that
// copies reaching one file through different links meet at it), and its name
// there. Reached folder by folder, so paths of any length work. -1 when there
// is none (also for a link that cannot be followed, which no save gets past).
int OpenFileFolder(const char* path, char* leaf) {
  int folder = -1;
  if (OsOpenParentChecked(path, &folder, leaf, NAME_MAX + 1) != 0) return -1;
  if (OsFollowLinks(&folder, leaf) != 0) {
    close(folder);
    return -1;
  }
  return folder;
}

// The lock file, opened (made where missing) beside the file, without
// waiting on a FIFO in its place. -1 when there is none.
int OpenLockFile(const char* path) {
  char leaf[NAME_MAX + 1];
  int folder = OpenFileFolder(path, leaf);
  if (folder < 0) return -1;
  char name[NAME_MAX + 1];
  int length = snprintf(name, sizeof(name), "%s%s", leaf, LOCK_SUFFIX);
  int descriptor = -1;
  if (length > 0 && static_cast<size_t>(length) < sizeof(name)) {
    const int flags = O_NOFOLLOW | O_NOCTTY;
    descriptor = OsOpenPlainAt(folder, name, O_RDWR | O_CREAT | flags, 0666);
    // One made by another user may still be locked through a read-only open.
    if (descriptor < 0 && (errno == EACCES || errno == EROFS)) descriptor = OsOpenPlainAt(folder, name, O_RDONLY | flags, 0);
  }
  close(folder);
  return descriptor;
}

// flock on the lock file until the deadline.
int LockTheLockFile(int descriptor, bool exclusive, int64_t deadline) {
  for (;;) {
    if (OsCalls().Flock(descriptor, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return OS_LOCK_HELD;
    if (errno != EWOULDBLOCK && errno != EINTR) return OS_LOCK_UNAVAILABLE;
    if (NowMs() >= deadline) return OS_LOCK_BUSY;
    Pause();
  }
}

// The lock on the file itself, an open file description's lock: it binds
// other opens in this process too, and leaves the flock that the file's own
// opens take to them. An exclusive lock makes the file where it is missing,
// so that a first game over has something to lock; a shared one has nothing
// to keep from a file that is not there. Whoever gets the lock after a
// rewrite holds the file renamed away: it tries again with the new one.
int LockTheFile(const char* path, bool exclusive, int64_t deadline, int* held) {
  for (;;) {
    char leaf[NAME_MAX + 1];
    int folder = OpenFileFolder(path, leaf);
    if (folder < 0) return OS_LOCK_UNAVAILABLE;
    const int flags = (exclusive ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NOCTTY;
    int descriptor = OsOpenPlainAt(folder, leaf, flags, 0666);
    if (descriptor < 0) {
      close(folder);
      return OS_LOCK_UNAVAILABLE;
    }
    struct flock range = {};
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    int result = OS_LOCK_HELD;
    while (OsCalls().LockRange(descriptor, F_OFD_SETLK, &range) != 0) {
      if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
        result = OS_LOCK_UNAVAILABLE;
        break;
      }
      if (NowMs() >= deadline) {
        result = OS_LOCK_BUSY;
        break;
      }
      Pause();
    }
    struct stat locked;
    struct stat named;
    const bool same = result == OS_LOCK_HELD && fstat(descriptor, &locked) == 0 &&
                      fstatat(folder, leaf, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == locked.st_dev &&
                      named.st_ino == locked.st_ino;
    close(folder);
    if (same) {
      *held = descriptor;
      return OS_LOCK_HELD;
    }
    close(descriptor);
    if (result != OS_LOCK_HELD) return result;
  }
}

}  // namespace

int OsLockBeside(const char* path, bool exclusive, int waitMs, OsFileLock* lock) {
  if (lock == nullptr) return OS_LOCK_UNAVAILABLE;
  lock->Descriptor = -1;
  if (path == nullptr) return OS_LOCK_UNAVAILABLE;
  const int64_t deadline = NowMs() + (waitMs > 0 ? waitMs : 0);
  int descriptor = OpenLockFile(path);
  if (descriptor >= 0) {
    int result = LockTheLockFile(descriptor, exclusive, deadline);
    if (result == OS_LOCK_HELD) {
      lock->Descriptor = descriptor;
      return result;
    }
    close(descriptor);
    if (result == OS_LOCK_BUSY) return result;
  }
  // No lock file to be had (not a plain file, no new file allowed, no flock
  // on the file system): the file itself.
  return LockTheFile(path, exclusive, deadline, &lock->Descriptor);
}

void OsUnlock(OsFileLock* lock) {
  if (lock == nullptr || lock->Descriptor < 0) return;
  // Closing the only descriptor of the open file lets the lock go.
  close(lock->Descriptor);
  lock->Descriptor = -1;
}

int OsHostPathForMessage(const char* path, char* out, size_t outSize) {
  if (path == nullptr || out == nullptr || outSize == 0) return -1;
  if (OsResolveNewPath(path, out, outSize) == 0) return 0;
  char names[PATH_MAX];
  if (OsSjisToUtf8(path, names, sizeof(names)) != 0) {
    snprintf(names, sizeof(names), "%s", path);
  }
  // Converted, a "\" can only be a separator: no UTF-8 sequence holds its byte.
  for (char* c = names; *c != '\0'; ++c) {
    if (*c == '\\') *c = '/';
  }
  const char* rest = names;
  if (((rest[0] | 0x20) == 'c') && rest[1] == ':') rest += 2;
  int length;
  if (rest[0] == '/') {
    length = snprintf(out, outSize, "%s", rest);
  } else {
    while (rest[0] == '.' && rest[1] == '/') rest += 2;
    char* cwd = getcwd(nullptr, 0);
    const char* folder = cwd == nullptr ? "." : strcmp(cwd, "/") == 0 ? "" : cwd;
    length = snprintf(out, outSize, "%s/%s", folder, rest);
    free(cwd);
  }
  return length >= 0 && static_cast<size_t>(length) < outSize ? 0 : -1;
}
