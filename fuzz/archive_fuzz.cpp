// libFuzzer target of the archive reader: the input (after a mode byte) is an
// archive, scrambled with the fuzz key or written as it is (so the fallback key
// and wrong keys are met too). Every member the tables name is opened through
// the file layer and read whole, then sought about; the input is also decoded
// as a compressed block.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_state.h"
#include "archive/cache.h"
#include "archive/decompress.h"
#include "archive/file_layer.h"
#include "archive/key.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr const char* KEY = "FuzzKeyText!";
constexpr size_t MAX_MEMBERS = 256;
constexpr size_t MAX_DIRECTORIES = 64;
constexpr int32_t MAX_READ = 1 << 20;

struct Pending {
  const ArchiveDirRecord* Dir;
  std::string Prefix;
};

// The paths of the files the tables name, breadth first, within limits (the
// tables may loop).
std::vector<std::string> MemberPaths(ArchiveState* state) {
  std::vector<std::string> files;
  std::vector<Pending> dirs = {{state->CurrentDir, ""}};
  for (size_t d = 0; d < dirs.size() && d < MAX_DIRECTORIES; ++d) {
    Pending pending = dirs[d];
    for (uint32_t i = 0; i < pending.Dir->FileCount && files.size() < MAX_MEMBERS; ++i) {
      const ArchiveFileRecord* record = ArchiveFileRecordAt(state, pending.Dir, i);
      if (record == nullptr) break;
      const ArchiveNameEntry* entry = ArchiveNameOf(state, record);
      if (entry == nullptr) continue;
      const char* name = reinterpret_cast<const char*>(entry + 1);
      std::string text(name, strnlen(name, entry->Units * 4u));
      if (text.size() > 100) continue;
      if ((record->Attributes & ARCHIVE_ATTR_DIRECTORY) != 0) {
        const ArchiveDirRecord* dir = ArchiveDirAt(state, record->DataOffset);
        if (dir != nullptr) dirs.push_back({dir, pending.Prefix + text + "\\"});
      } else {
        files.push_back(pending.Prefix + text);
      }
    }
  }
  return files;
}

void ReadMember(const std::string& path) {
  FileHandle file = FileOpen(path.c_str(), 0, 1);
  if (file == 0) return;
  static char buffer[4096];
  int32_t total = 0;
  int32_t got;
  while (total < MAX_READ && (got = FileRead(buffer, 1, sizeof(buffer), file)) > 0) total += got;
  FileSeek(file, -3, SEEK_FROM_END);
  FileRead(buffer, 4, 2, file);
  FileSeek(file, 1 << 30, SEEK_FROM_CURRENT);
  FileRead(buffer, 1, 1, file);
  FileEof(file);
  FileSeek(file, -(1 << 30), SEEK_FROM_START);
  FileTell(file);
  FileRead(buffer, 1, 16, file);
  FileClose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzChangeDir(FuzzScratchFolder());
  InstallFileFunctions(nullptr);
  ArchiveReaderInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> image(data + 1, data + size);
  if ((data[0] & 1) == 0) {
    uint8_t key[ARCHIVE_KEY_LENGTH];
    MakeArchiveKey(KEY, key);
    ArchiveKeyXor(image.data(), static_cast<uint32_t>(image.size()), 0, key);
  }
  FuzzWriteFile(FuzzScratchFolder() + "/fuzz.dxa", image.data(), image.size());

  ArchiveReaderInit();
  SetArchiveExtension("dxa");
  SetArchiveKeyString(KEY);
  ArchiveState state;
  ArchiveStateClear(&state);
  if (ArchiveOpen(&state, "fuzz.dxa", KEY) == 0) {
    for (const std::string& path : MemberPaths(&state)) ReadMember("fuzz\\" + path);
    ReadMember("fuzz\\no\\such\\file");
    ArchiveStateTerminate(&state);
  }
  ArchiveReaderEnd();

  static uint8_t decoded[1 << 16];
  ArchiveDecompress(data, static_cast<int32_t>(size < (1u << 30) ? size : 0), decoded, sizeof(decoded));
  return 0;
}
