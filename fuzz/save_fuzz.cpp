// libFuzzer target of the save file: the input is save.dat. It is read as the
// title screen reads it, written back whole, and read again; the first 68
// bytes (zeros past a short file) must come back, as exactly 68 bytes on disk.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/save.h"

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

std::string SavePath() { return Folder() + "/data/save.dat"; }

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
}

void Check(bool holds, const char* what) {
  if (holds) return;
  fprintf(stderr, "save round trip: %s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where possible: every save flushes, and flushes to a disk would
  // make each run take milliseconds.
  char memory[] = "/dev/shm/nupurika-save-fuzz-XXXXXX";
  char disk[] = "/tmp/nupurika-save-fuzz-XXXXXX";
  const char* folder = mkdtemp(memory);
  if (folder == nullptr) folder = mkdtemp(disk);
  if (folder == nullptr || chdir(folder) != 0 || mkdir("data", 0755) != 0) abort();
  Folder() = folder;
  atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* out = fopen(SavePath().c_str(), "wb");
  if (out == nullptr) abort();
  if (size > 0) fwrite(data, 1, size, out);
  fclose(out);

  SaveData save;
  memset(&save, 0, sizeof(save));
  Check(ReadWholeFile(SAVE_PATH, &save, SAVE_FILE_SIZE) == 0, "the file did not read");
  uint8_t expected[SAVE_FILE_SIZE] = {};
  memcpy(expected, data, size < sizeof(expected) ? size : sizeof(expected));
  Check(memcmp(&save, expected, sizeof(expected)) == 0, "the first read differs from the file");

  Check(WriteWholeFile(SAVE_PATH, &save, SAVE_FILE_SIZE) == 0, "the write failed");
  struct stat info;
  Check(stat(SavePath().c_str(), &info) == 0 && info.st_size == SAVE_FILE_SIZE, "the file is not 68 bytes");

  SaveData again;
  memset(&again, 0, sizeof(again));
  Check(ReadWholeFile(SAVE_PATH, &again, SAVE_FILE_SIZE) == 0, "the written file did not read");
  Check(memcmp(&again, expected, sizeof(expected)) == 0, "the second read differs from the first");
  return 0;
}
