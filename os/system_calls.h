// The system calls through which the OS layer opens files, flushes them and
// renames them, held in one table: tests put in their own to watch the order
// of calls or to change the disk between two of them.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

struct OsSystemCalls {
  int (*OpenAt)(int folder, const char* path, int flags, mode_t mode);
  int (*Fsync)(int descriptor);
  int (*RenameAt)(int fromFolder, const char* from, int toFolder, const char* to);
  // The locks a save takes: flock on its lock file, an open file description's
  // lock (F_OFD_SETLK) on the file itself. Left null, the real call.
  int (*Flock)(int descriptor, int operation);
  int (*LockRange)(int descriptor, int command, struct flock* range);
};

// The table in use; the real calls unless a test installed others.
const OsSystemCalls& OsCalls();
// Installs a table (copied; null entries take the real calls); null puts the
// real calls back.
void OsSetSystemCalls(const OsSystemCalls* calls);

// Opens a plain file without ever waiting: O_NONBLOCK keeps a FIFO or a device
// from stalling the open, the type is checked on the open descriptor (so a name
// swapped after any earlier look cannot slip through), and the flag is then
// cleared. The descriptor, or -1 with errno set; EINVAL for anything but a
// plain file. `size`, when given, receives the file's size.
int OsOpenPlainAt(int folder, const char* path, int flags, mode_t mode, int64_t* size = nullptr);

// The folder of a Windows-form path opened (O_RDONLY | O_DIRECTORY) into
// *folder, and the host name of its last component in leaf: the entry that
// matches it when there is one, else the name converted. Paths of any length
// below the system's own limits. 0, or -1 with errno set (ENOENT or ENOTDIR:
// a folder on the way is missing; ENAMETOOLONG: a name too long for the
// system; EACCES ...).
int OsOpenParentFolder(const char* path, int* folder, char* leaf, size_t leafSize);

// Follows a link at leaf in *folder to the file it names, folder by folder (so
// paths of any length work): *folder and leaf (NAME_MAX + 1 bytes) then name
// that file, which may not exist. 0, also when leaf is no link; -1 with errno
// set (ELOOP: too many links; EISDIR: the link names a folder), *folder then
// being a folder on the way, still open.
int OsFollowLinks(int* folder, char* leaf);
