// Opening and closing one data archive: key, header, version and table block.
#include "archive/archive_state.h"

#include <cstring>

#include "os/plain_file.h"

namespace {

int ReadHeader(ArchiveState* state) {
  if (PlainFileSeek(state->File, 0, SEEK_FROM_START) != 0) return -1;
  if (ArchiveReadXor(&state->Header, sizeof(state->Header), state->File, state->Key) != 0) return -1;
  return memcmp(state->Header.Magic, ARCHIVE_MAGIC, sizeof(ARCHIVE_MAGIC)) == 0 ? 0 : -1;
}

// The table block must lie inside the file and hold the root directory; the
// file and directory tables must start inside it.
bool TableBlockFits(const ArchiveHeader& header, int32_t fileSize) {
  uint64_t blockEnd = static_cast<uint64_t>(header.TableBlockOffset) + header.TableBlockSize;
  if (blockEnd > static_cast<uint64_t>(fileSize)) return false;
  if (header.FileTableOffset > header.TableBlockSize) return false;
  return static_cast<uint64_t>(header.DirTableOffset) + sizeof(ArchiveDirRecord) <= header.TableBlockSize;
}

// Everything of the open after the file: key, header, version, table block.
int ReadArchive(ArchiveState* state, const char* keyString) {
  if (PlainFileSeek(state->File, 0, SEEK_FROM_END) != 0) return -1;
  state->FileSize = PlainFileTell(state->File);
  MakeArchiveKey(keyString, state->Key);
  if (ReadHeader(state) != 0) {
    MakeFallbackArchiveKey(state->Key);
    if (ReadHeader(state) != 0) return -1;
  }
  if (state->Header.Version > ARCHIVE_VERSION_MAX) return -1;
  if (state->FileSize <= 0 || !TableBlockFits(state->Header, state->FileSize)) return -1;
  state->TableBlock = static_cast<uint8_t*>(TrackedAlloc(state->Header.TableBlockSize, "archive tables", __LINE__));
  if (state->TableBlock == nullptr) return -1;
  // The block lies inside the file, whose size Tell gave as 32 bits: the offset fits.
  if (PlainFileSeek(state->File, static_cast<int32_t>(state->Header.TableBlockOffset), SEEK_FROM_START) != 0) {
    return -1;
  }
  int32_t size = static_cast<int32_t>(state->Header.TableBlockSize);
  if (ArchiveReadXor(state->TableBlock, size, state->File, state->Key) != 0) return -1;
  state->NameTable = state->TableBlock;
  state->FileTable = state->TableBlock + state->Header.FileTableOffset;
  state->DirTable = state->TableBlock + state->Header.DirTableOffset;
  state->CurrentDir = reinterpret_cast<const ArchiveDirRecord*>(state->DirTable);
  return 0;
}

}  // namespace

int ArchiveStateClear(ArchiveState* state) {
  memset(state, 0, sizeof(*state));
  return 0;
}

int ArchiveOpen(ArchiveState* state, const char* path, const char* keyString) {
  if (state->File != 0) return -1;
  state->File = PlainFileOpen(path, 0, 1);
  if (state->File == 0) return -1;
  // An archive takes over every file of its folder: one that another user
  // planted, or that anyone may rewrite, counts as absent.
  if (PlainFileIsTrusted(state->File) != 1) {
    PlainFileClose(state->File);
    ArchiveStateClear(state);
    return -1;
  }
  if (ReadArchive(state, keyString) != 0) {
    PlainFileClose(state->File);
    TrackedFree(state->TableBlock);
    ArchiveStateClear(state);
    return -1;
  }
  return 0;
}

int ArchiveClose(ArchiveState* state) {
  if (state->File == 0) return 0;
  PlainFileClose(state->File);
  TrackedFree(state->TableBlock);
  ArchiveStateClear(state);
  return 0;
}

int ArchiveStateTerminate(ArchiveState* state) {
  ArchiveClose(state);
  ArchiveStateClear(state);
  return 0;
}
