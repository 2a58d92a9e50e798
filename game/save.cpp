// The save file's three operations over the OS layer: one whole read, one
// whole write, and the local time stamp of a stored record.
#include "game/save.h"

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
  OsHandle file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  uint32_t moved = 0;
  WriteFile(file, buffer, ByteCount(byteCount), &moved, nullptr);
  CloseHandle(file);
  return 0;
}

void StampLocalTime(ScoreRecord* record) { GetLocalTime(&record->AchievedAt); }
