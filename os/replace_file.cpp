// Durable whole-file replacement over POSIX: staging file, fsync, rename,
// folder fsync; in-place writing where the folder refuses new files.
#include "os/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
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

// Staging files are "<name>.new-" and eight letters or digits; "<name>.new" is
// the one fixed name earlier versions used. Both are removed once stale.
constexpr char STAGING_MARK[] = ".new";
constexpr size_t STAGING_MARK_LENGTH = sizeof(STAGING_MARK) - 1;
constexpr int STAGING_LETTERS = 8;
constexpr int STAGING_TRIES = 16;

struct Reason {
  char* Text;
  size_t Size;
};

int Fail(const Reason& reason, const char* step, int error) {
  if (reason.Text == nullptr || reason.Size == 0) return -1;
  const char* text = error != 0 ? strerrordesc_np(error) : nullptr;
  if (text != nullptr) {
    snprintf(reason.Text, reason.Size, "%s: %s", step, text);
  } else {
    snprintf(reason.Text, reason.Size, "%s", step);
  }
  return -1;
}

// SIGXFSZ ends the process by default. Blocked on this thread, an over-limit
// write fails with EFBIG instead; the signal it leaves pending on the thread
// is taken off again before the caller's mask is put back.
struct SignalHold {
  sigset_t Previous;
  bool WasPending;
};

void HoldFileSizeSignal(SignalHold* hold) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &only, &hold->Previous);
  sigset_t pending;
  hold->WasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

void ReleaseFileSizeSignal(const SignalHold& hold) {
  sigset_t pending;
  if (!hold.WasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGXFSZ);
    timespec none = {0, 0};
    sigtimedwait(&only, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &hold.Previous, nullptr);
}

bool IsStagingLetter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

bool IsStagingName(const char* entry, const char* leaf) {
  size_t leafLength = strlen(leaf);
  if (strncmp(entry, leaf, leafLength) != 0) return false;
  const char* rest = entry + leafLength;
  if (strncmp(rest, STAGING_MARK, STAGING_MARK_LENGTH) != 0) return false;
  rest += STAGING_MARK_LENGTH;
  if (rest[0] == '\0') return true;
  if (rest[0] != '-') return false;
  for (int i = 1; i <= STAGING_LETTERS; ++i) {
    if (!IsStagingLetter(rest[i])) return false;
  }
  return rest[STAGING_LETTERS + 1] == '\0';
}

// A writer holds the lock on its staging file from its creation to its rename,
// so one that can be locked is left from a write that was killed.
void RemoveStaleStaging(int folder, const char* leaf) {
  int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* directory = fdopendir(listing);
  if (directory == nullptr) {
    close(listing);
    return;
  }
  while (dirent* entry = readdir(directory)) {
    // Plain files only: a folder, a link or a device of that name is not ours.
    struct stat named;
    if (!IsStagingName(entry->d_name, leaf) || fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode)) {
      continue;
    }
    int file = OsOpenPlainAt(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NOCTTY, 0);
    if (file < 0) continue;
    struct stat opened;
    if (fstat(file, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        flock(file, LOCK_EX | LOCK_NB) == 0 && fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      unlinkat(folder, entry->d_name, 0);
    }
    close(file);
  }
  closedir(directory);
}

void RandomLetters(char* out) {
  static const char LETTERS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint8_t noise[STAGING_LETTERS];
  if (getrandom(noise, sizeof(noise), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(noise))) {
    // No entropy yet: the clock and the process id still differ between writers.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                   (static_cast<uint64_t>(getpid()) << 40);
    for (uint8_t& b : noise) {
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
      b = static_cast<uint8_t>(mix >> 56);
    }
  }
  for (int i = 0; i < STAGING_LETTERS; ++i) out[i] = LETTERS[noise[i] % (sizeof(LETTERS) - 1)];
  out[STAGING_LETTERS] = '\0';
}

// A new staging file beside the target, created exclusively and locked, its
// name in `name`. -1 with errno set when none can be made.
int CreateStaging(int folder, const char* leaf, char* name, size_t nameSize) {
  for (int attempt = 0; attempt < STAGING_TRIES; ++attempt) {
    char letters[STAGING_LETTERS + 1];
    RandomLetters(letters);
    int length = snprintf(name, nameSize, "%s%s-%s", leaf, STAGING_MARK, letters);
    if (length < 0 || static_cast<size_t>(length) >= nameSize || length > NAME_MAX) {
      errno = ENAMETOOLONG;
      return -1;
    }
    int file = OsOpenPlainAt(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
    if (file < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Another writer's clean-up may have taken it in the moment before the
    // lock: then it is unlinked or about to be, and a new name is tried.
    struct stat info;
    if (flock(file, LOCK_EX | LOCK_NB) == 0 && fstat(file, &info) == 0 && info.st_nlink > 0) return file;
    close(file);
  }
  errno = EEXIST;
  return -1;
}

bool WriteAllAt(int file, const void* bytes, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    ssize_t put = pwrite(file, static_cast<const uint8_t*>(bytes) + done, count - done, done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<uint32_t>(put);
  }
  return true;
}

// Overwrites the locked target where it stands. Nothing is truncated first, and
// a write the file-size limit would cut short is not begun, so a failure before
// the first byte leaves the old contents whole.
int WriteInPlace(int target, const void* bytes, uint32_t count, const Reason& reason) {
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < count) {
    return Fail(reason, "cannot write it in place", EFBIG);
  }
  if (!WriteAllAt(target, bytes, count)) return Fail(reason, "cannot write it in place", errno);
  if (ftruncate(target, count) != 0) return Fail(reason, "cannot write it in place", errno);
  if (OsCalls().Fsync(target) != 0) return Fail(reason, "cannot flush it to the disk", errno);
  return 0;
}

// The staging write, in order: create, write, flush, rename, flush the folder.
int WriteBeside(int folder, const char* leaf, int target, const void* bytes, uint32_t count, const Reason& reason) {
  RemoveStaleStaging(folder, leaf);
  char staging[NAME_MAX + 1];
  int file = CreateStaging(folder, leaf, staging, sizeof(staging));
  if (file < 0) {
    int error = errno;
    // A folder that refuses new files may still hold a file that can be written.
    if (target >= 0 && (error == EACCES || error == EPERM)) return WriteInPlace(target, bytes, count, reason);
    return Fail(reason, "cannot create a staging file beside it", error);
  }
  struct stat old;
  // The new file takes the old one's permissions, and its owner where that is
  // allowed (only root may give a file away).
  if (target >= 0 && fstat(target, &old) == 0) {
    [[maybe_unused]] int owned = fchown(file, old.st_uid, old.st_gid);
    fchmod(file, old.st_mode & 07777);
  }

  const char* step = nullptr;
  int error = 0;
  if (!WriteAllAt(file, bytes, count)) {
    step = "cannot write the staging file";
  } else if (OsCalls().Fsync(file) != 0) {
    step = "cannot flush the staging file to the disk";
  } else if (OsCalls().RenameAt(folder, staging, folder, leaf) != 0) {
    step = "cannot put the staging file in its place";
  }
  if (step != nullptr) {
    error = errno;
    unlinkat(folder, staging, 0);
    close(file);
    return Fail(reason, step, error);
  }
  close(file);
  // The rename is durable only once the folder is; file systems that cannot
  // flush a folder say so with EINVAL, and have nothing to flush.
  if (OsCalls().Fsync(folder) != 0 && errno != EINVAL) {
    return Fail(reason, "stored, but its folder could not be flushed to the disk", errno);
  }
  return 0;
}

int Replace(int folder, const char* leaf, const void* bytes, uint32_t count, const Reason& reason) {
  // Opened for writing and locked as CreateFileA with share mode 0 would, so a
  // file held open elsewhere, or one that may not be written, stays as it is.
  int target = OsOpenPlainAt(folder, leaf, O_WRONLY | O_NOFOLLOW | O_NOCTTY, 0);
  if (target < 0 && errno == EINVAL) return Fail(reason, "it is not a plain file", 0);
  if (target < 0 && errno != ENOENT) return Fail(reason, "cannot open it for writing", errno);
  if (target >= 0 && flock(target, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(target);
    if (error == EWOULDBLOCK) return Fail(reason, "it is held open elsewhere", 0);
    return Fail(reason, "cannot lock it", error);
  }
  int result = WriteBeside(folder, leaf, target, bytes, count, reason);
  // The lock is let go only once the new file stands in the old one's place.
  if (target >= 0) close(target);
  return result;
}

}  // namespace

int OsReplaceFile(const char* path, const void* bytes, uint32_t count, char* reason, size_t reasonSize) {
  Reason out = {reason, reasonSize};
  if (reason != nullptr && reasonSize > 0) reason[0] = '\0';
  if (path == nullptr || (bytes == nullptr && count > 0)) return Fail(out, "no file or no bytes", EINVAL);

  int folder = -1;
  char leaf[NAME_MAX + 1];
  if (OsOpenParentChecked(path, &folder, leaf, sizeof(leaf)) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(out, "its folder is missing", 0);
    // A name or a path too long, a folder that may not be searched: said as it is.
    return Fail(out, "cannot reach its folder", errno);
  }
  // Written through a link to the file it names, so the link stays a link.
  int result = 0;
  if (OsFollowLinks(&folder, leaf) != 0) {
    result = errno == EISDIR ? Fail(out, "its link names a folder", 0) : Fail(out, "cannot follow its link", errno);
  }
  if (result == 0) {
    SignalHold hold;
    HoldFileSizeSignal(&hold);
    result = Replace(folder, leaf, bytes, count, out);
    ReleaseFileSizeSignal(hold);
  }
  close(folder);
  return result;
}
