// A lock beside a file, for a read and a rewrite of that file that must be
// one step across every copy of the program: whoever holds it reads what the
// holder before it wrote.
#pragma once

#include <cstddef>

struct OsFileLock {
  int Descriptor;  // -1: not held
};

constexpr int OS_LOCK_HELD = 0;
constexpr int OS_LOCK_BUSY = -1;
constexpr int OS_LOCK_UNAVAILABLE = 1;

// Takes the lock "<file>.lock" beside the file at a Windows-form path (beside
// the target, when the file is a link): exclusive for a read and rewrite,
// shared for a read alone. Where that lock file cannot be had (anything but a
// plain file in its place, a folder that takes no new file, a file system
// without flock), the lock is taken on the file itself, made empty where
// missing for an exclusive lock. Waits up to `waitMs` for holders it cannot
// share with. OS_LOCK_HELD; OS_LOCK_BUSY when they kept it all that time;
// OS_LOCK_UNAVAILABLE when neither can be had (no folder, no file that can be
// opened or made, no locks at all), so that the caller goes on without one
// and says so. The lock file stays: removing it would let two holders lock
// two different files.
int OsLockBeside(const char* path, bool exclusive, int waitMs, OsFileLock* lock);
// Lets the lock go (nothing when it is not held).
void OsUnlock(OsFileLock* lock);

// The host path a Windows-form path stands for, for messages: as the OS layer
// resolves it, or, where its folder is missing, the current directory followed
// by the path's own names. 0, or -1 when it does not fit.
int OsHostPathForMessage(const char* path, char* out, size_t outSize);
