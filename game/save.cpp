// The save file's three operations over the OS layer: one whole read, one
// whole write, and the local time stamp of a stored record.
#include "game/save.h"

#include <cstdio>

namespace {

uint32_t ByteCount(int count) { return count > 0 ? static_cast<uint32_t>(count) : 0; }

}  // namespace

int ReadWholeFile(const char* path, void* buffer, int byteCount) {
  OsHandle file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  // A short file leaves the rest of the caller's zeroed buffer as it was.
  uint32_t moved = 0;
  ReadFile(file, buffer, ByteCount(byteCount), &moved, nullptr);
  CloseHandle(file);
  return 0;
}

int WriteWholeFile(const char* path, const void* buffer, int byteCount) {
  // The bytes go to a file beside the target first, which then replaces it in
  // one step: a full disk or a failed write never leaves the stored records
  // truncated, and a failure is reported as one.
  char staging[OS_MAX_PATH];
  int length = snprintf(staging, sizeof(staging), "%s.new", path);
  if (length < 0 || length >= static_cast<int>(sizeof(staging))) return -1;
  OsHandle file = CreateFileA(staging, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  uint32_t moved = 0;
  int written = WriteFile(file, buffer, ByteCount(byteCount), &moved, nullptr);
  int closed = CloseHandle(file);
  if (written == 0 || closed == 0 || moved != ByteCount(byteCount) ||
      MoveFileExA(staging, path, MOVEFILE_REPLACE_EXISTING) == 0) {
    DeleteFileA(staging);
    return -1;
  }
  return 0;
}

void StampLocalTime(ScoreRecord* record) { GetLocalTime(&record->AchievedAt); }
