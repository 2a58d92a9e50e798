// The kit's plain file functions over POSIX descriptors, in a fixed slot table.
#include "os/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "os/os.h"

namespace {

// One slot of the table, live while InUse is non-zero. Position is kept here and every read passes
// it to pread, so the descriptor's own offset is never used; AtEnd is set only by a read that
// finds nothing and cleared only by a seek.
struct PlainFileRecord {
  int InUse;
  int Descriptor;
  int64_t Position;
  int64_t Size;  // noted at open
  int AtEnd;
};

// Touched only under the kit's library lock, like the file layer above it.
PlainFileRecord PlainFiles[PLAIN_FILE_SLOTS];

// A handle is its slot + 1: handle 1 is PlainFiles[0]. Null for 0, for a handle past the table,
// and for a slot that is free.
PlainFileRecord* RecordOf(FileHandle file) {
  if (file == 0 || file > static_cast<FileHandle>(PLAIN_FILE_SLOTS)) return nullptr;
  PlainFileRecord* record = &PlainFiles[file - 1];
  return record->InUse != 0 ? record : nullptr;
}

}  // namespace

// Routes the kit's file calls to the functions below.
const FileFunctionTable PlainFileFunctions = {
    .Open = PlainFileOpen,
    .Close = PlainFileClose,
    .Tell = PlainFileTell,
    .Seek = PlainFileSeek,
    .Read = PlainFileRead,
    .Eof = PlainFileEof,
    .IdleCheck = PlainFileIdleCheck,
    .SetDir = PlainFileSetDir,
    .GetDir = PlainFileGetDir,
};

FileHandle PlainFileOpen(const char* path, int async, int mode) {
  (void)async;
  (void)mode;
  if (path == nullptr) return 0;
  // The first free slot is looked for before opening, so a full table returns 0 without leaving a
  // descriptor open.
  int slot = 0;
  while (slot < PLAIN_FILE_SLOTS && PlainFiles[slot].InUse != 0) ++slot;
  if (slot == PLAIN_FILE_SLOTS) return 0;
  // A plain file, or nothing: the open checks the type and notes the size.
  int64_t size = 0;
  int descriptor = OsOpenForReading(path, &size);
  if (descriptor < 0) return 0;
  PlainFiles[slot] = {1, descriptor, 0, size, 0};
  return static_cast<FileHandle>(slot + 1);
}

int PlainFileClose(FileHandle file) {
  PlainFileRecord* record = RecordOf(file);
  if (record == nullptr) return -1;
  int result = close(record->Descriptor) == 0 ? 0 : -1;
  *record = {};
  return result;
}

int32_t PlainFileTell(FileHandle file) {
  PlainFileRecord* record = RecordOf(file);
  if (record == nullptr) return -1;
  return static_cast<int32_t>(record->Position);
}

int PlainFileSeek(FileHandle file, int32_t offset, int origin) {
  PlainFileRecord* record = RecordOf(file);
  if (record == nullptr) return -1;
  int64_t base;
  switch (origin) {
    case SEEK_FROM_START: base = 0; break;
    case SEEK_FROM_CURRENT: base = record->Position; break;
    case SEEK_FROM_END: base = record->Size; break;
    default: return -1;
  }
  // Seeks may pass the size. With size 100 and SEEK_FROM_END, offset -10 gives 90 and offset +10
  // gives 110. A read at 110 then finds a negative `left` and sets the end flag.
  int64_t position = base + offset;
  // Tell reports 32 bits, so a position it cannot report is refused like a negative one.
  if (position < 0 || position > INT32_MAX) return -1;
  record->Position = position;
  record->AtEnd = 0;
  return 0;
}

int32_t PlainFileRead(void* buffer, int32_t elementSize, int32_t count, FileHandle file) {
  PlainFileRecord* record = RecordOf(file);
  if (record == nullptr) return -1;
  if (buffer == nullptr || elementSize <= 0 || count <= 0) return 0;
  // With size 10, position 3 and elementSize 4: left is 7, wholeLeft is 1, so a count of 5 becomes
  // 1. Four bytes are read and the position moves to 7; the trailing 3 bytes can never be read
  // with this element size.
  int64_t left = record->Size - record->Position;
  int64_t wholeLeft = left > 0 ? left / elementSize : 0;
  int64_t wanted = count < wholeLeft ? count : wholeLeft;
  if (wanted == 0) {
    record->AtEnd = 1;
    return 0;
  }
  // The file may have shrunk since its size was noted: count what arrives.
  int64_t bytesWanted = wanted * elementSize;
  int64_t bytesRead = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (bytesRead < bytesWanted) {
    ssize_t got = pread(record->Descriptor, bytes + bytesRead, static_cast<size_t>(bytesWanted - bytesRead),
                        static_cast<off_t>(record->Position + bytesRead));
    if (got < 0 && errno == EINTR) continue;
    // 0 means the file ended early, after shrinking; any other error also stops the loop with what
    // has arrived.
    if (got <= 0) break;
    bytesRead += got;
  }
  // Bytes of a last, incomplete element are dropped, and the position moves by whole elements
  // only.
  int64_t elements = bytesRead / elementSize;
  if (elements == 0) {
    record->AtEnd = 1;
    return 0;
  }
  record->Position += elements * elementSize;
  return static_cast<int32_t>(elements);
}

int PlainFileEof(FileHandle file) {
  PlainFileRecord* record = RecordOf(file);
  if (record == nullptr) return -1;
  return record->AtEnd != 0 ? -1 : 0;
}

int PlainFileIdleCheck(FileHandle file) {
  (void)file;
  return 1;
}

int PlainFileSetDir(const char* path) { return SetCurrentDirectoryA(path); }

int PlainFileGetDir(char* buffer) {
  if (buffer == nullptr) return 0;
  // A result above 260 is the size that would have been needed; the buffer is then left untouched.
  return static_cast<int>(GetCurrentDirectoryA(OS_MAX_PATH, buffer));
}

int64_t PlainFileSize(FileHandle file) {
  PlainFileRecord* record = RecordOf(file);
  return record != nullptr ? record->Size : -1;
}

int PlainFileIsTrusted(FileHandle file) {
  PlainFileRecord* record = RecordOf(file);
  struct stat info;
  if (record == nullptr || fstat(record->Descriptor, &info) != 0) return 0;
  // Root counts as an owner alongside the real and effective user.
  const bool owner = info.st_uid == getuid() || info.st_uid == geteuid() || info.st_uid == 0;
  return owner && (info.st_mode & S_IWOTH) == 0 ? 1 : 0;
}
