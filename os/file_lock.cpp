// The lock beside a file, over flock on a lock file of its own: the file
// itself cannot carry it, since a rewrite renames a new file over it and a
// lock on the old one would no longer bind anyone who opens the name.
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

// The lock file, opened (made where missing) beside the file, or beside the
// file a link leads to, so that copies reaching one file through different
// links share a lock. Reached folder by folder, so paths of any length work,
// and opened without waiting on a FIFO in its place. -1 when there is none
// (also for a link that cannot be followed, which no save gets past either).
int OpenLockFile(const char* path) {
  int folder = -1;
  char leaf[NAME_MAX + 1];
  if (OsOpenParentFolder(path, &folder, leaf, sizeof(leaf)) != 0) return -1;
  if (OsFollowLinks(&folder, leaf) != 0) {
    close(folder);
    return -1;
  }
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

}  // namespace

int OsLockBeside(const char* path, bool exclusive, int waitMs, OsFileLock* lock) {
  if (lock == nullptr) return OS_LOCK_UNAVAILABLE;
  lock->Descriptor = -1;
  if (path == nullptr) return OS_LOCK_UNAVAILABLE;
  int descriptor = OpenLockFile(path);
  if (descriptor < 0) return OS_LOCK_UNAVAILABLE;
  const int64_t deadline = NowMs() + (waitMs > 0 ? waitMs : 0);
  for (;;) {
    if (flock(descriptor, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
      lock->Descriptor = descriptor;
      return OS_LOCK_HELD;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      close(descriptor);
      return OS_LOCK_UNAVAILABLE;
    }
    if (NowMs() >= deadline) {
      close(descriptor);
      return OS_LOCK_BUSY;
    }
    timespec pause = {0, POLL_NS};
    nanosleep(&pause, nullptr);
  }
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
