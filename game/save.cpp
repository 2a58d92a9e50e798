// The save file's three operations over the OS layer: one whole read, one
// whole write, and the local time stamp of a stored record.
#include "game/save.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "os/file_lock.h"
#include "os/replace_file.h"

namespace {

uint32_t ByteCount(int count) { return count > 0 ? static_cast<uint32_t>(count) : 0; }

}  // namespace

int ReadWholeFile(const char* path, void* buffer, int byteCount) {
  OsHandle file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  // A short file leaves the rest of the caller's zeroed buffer as it was.
  uint32_t moved = 0;
  int read = ReadFile(file, buffer, ByteCount(byteCount), &moved, nullptr);
  CloseHandle(file);
  if (read == 0) {
    // A read that fails after the open is a file that cannot be read, not an
    // empty one; what it got is cleared back to the caller's zeros.
    std::memset(buffer, 0, moved);
    return -1;
  }
  return 0;
}

int ReadSaveFile(const char* path, void* buffer, int byteCount) {
  // Shared: readers go together, and none opens the file while a game over
  // holds it, which would make that game over's read or rename fail.
  OsFileLock lock;
  OsLockBeside(path, false, SAVE_LOCK_WAIT_MS, &lock);
  int result = ReadWholeFile(path, buffer, byteCount);
  OsUnlock(&lock);
  return result;
}

int WriteWholeFile(const char* path, const void* buffer, int byteCount) {
  // Old records or new ones, never a mix: the OS layer stages, flushes and
  // renames, and says why when it cannot.
  char reason[160];
  if (OsReplaceFile(path, buffer, ByteCount(byteCount), reason, sizeof(reason)) != 0) {
    ReportUnsavedRecords(path, reason);
    return -1;
  }
  return 0;
}

namespace {

void ReportLine(const char* opening, const char* path, const char* reason) {
  // The player looks for the file on disk, so it is named as the disk has it.
  char host[PATH_MAX];
  const char* shown = OsHostPathForMessage(path, host, sizeof(host)) == 0 ? host : path;
  std::fprintf(stderr, "%s %s: %s\n", opening, shown, reason);
}

}  // namespace

void ReportUnsavedRecords(const char* path, const char* reason) { ReportLine("records not saved to", path, reason); }

void ReportUnguardedRecords(const char* path) {
  ReportLine("records may not have been saved to", path,
             "no lock could be had on it or beside it, so another copy of the game may have written over them");
}

void StampLocalTime(ScoreRecord* record) { GetLocalTime(&record->AchievedAt); }
