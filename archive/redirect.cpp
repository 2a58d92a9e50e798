// ArchiveAwareOpen: the redirection of every open by name into the archive
// that stands in for a folder of its full path.
//
// The search walks the folders of the full path outermost first, the drive
// ("C:") counting as the outermost, and tries "<folder prefix>.<extension>"
// for each; the file name itself is never a candidate. The first archive that
// opens stands for its folder and everything below it, and is remembered, so
// later paths below that folder go straight to it. Once an archive is found
// the file must be inside it: there is no way back to the loose file. The
// loose file, under the path as the caller gave it, is opened only when no
// folder has an archive, when the remembered archive covers the path but cannot
// be opened again, or when the path cannot be made into a full path.
#include <cstring>

#include "archive/cache.h"
#include "archive/file_entry.h"
#include "archive/full_path.h"
#include "archive/reader_state.h"
#include "os/os.h"
#include "os/plain_file.h"

namespace {

// "同時に開けるファイルの数が限界を超えました" and "ファイルの情報を格納するメモリの確保に
// 失敗しました" in Shift-JIS, spelt out so this file needs no execution charset.
constexpr char LIMIT_MESSAGE[] =
    "\x93\xaf\x8e\x9e\x82\xc9\x8a\x4a\x82\xaf\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x90\x94\x82\xaa"
    "\x8c\xc0\x8a\x45\x82\xf0\x92\xb4\x82\xa6\x82\xdc\x82\xb5\x82\xbd\n";
constexpr char MEMORY_MESSAGE[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8f\xee\x95\xf1\x82\xf0\x8a\x69\x94\x5b\x82\xb7\x82\xe9\x83\x81"
    "\x83\x82\x83\x8a\x82\xcc\x8a\x6d\x95\xdb\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\n";

constexpr char DEFAULT_EXTENSION[] = "DXA";

// The in-archive path when the remembered archive covers the full path, else null.
const char* InsideRemembered(const ArchiveReaderState& reader, const char* full) {
  int32_t length = reader.LastPrefixLength;
  if (length == 0 || static_cast<int32_t>(strlen(full)) <= length) return nullptr;
  if (KitCompareBytes(full, reader.LastArchivePath, static_cast<size_t>(length)) != 0) return nullptr;
  return full[length] == '\\' ? full + length + 1 : nullptr;
}

// Tries an archive for each folder of the full path, outermost first. The
// in-archive path with *slot holding its archive, or null when none opens.
const char* SearchArchive(ArchiveReaderState& reader, const char* full, int32_t* slot) {
  const char* extension = reader.ExtensionLength != 0 ? reader.Extension : DEFAULT_EXTENSION;
  const size_t extensionLength = strlen(extension);
  const auto* bytes = reinterpret_cast<const uint8_t*>(full);
  size_t at = 0;
  for (;;) {
    size_t end = at;
    while (bytes[end] != '\0' && bytes[end] != '\\') {
      end += IsSjisLeadByte(bytes[end]) && bytes[end + 1] != '\0' ? 2 : 1;
    }
    // An empty component, or the file name: nothing found.
    if (end == at || bytes[end] == '\0') return nullptr;
    // Deeper candidates are longer still, so one that does not fit ends the search.
    if (end + 1 + extensionLength >= ARCHIVE_PATH_SIZE) return nullptr;
    char candidate[ARCHIVE_PATH_SIZE];
    memcpy(candidate, full, end);
    candidate[end] = '.';
    memcpy(candidate + end + 1, extension, extensionLength + 1);
    *slot = ArchiveCacheOpen(candidate, -1);
    if (*slot != -1) {
      KitCopyString(reader.LastArchivePath, candidate);
      reader.LastPrefixLength = static_cast<int32_t>(end);
      reader.LastCacheIndex = *slot;
      return full + end + 1;
    }
    at = end + 1;
  }
}

void FreeEntry(ArchiveReaderState& reader, int slot) {
  TrackedFree(reader.Files[slot]);
  reader.Files[slot] = nullptr;
}

FileHandle OpenByName(const char* path, int async) {
  ArchiveReaderState& reader = GetArchiveReaderState();
  int slot = 0;
  while (slot < FILE_TABLE_SLOTS && reader.Files[slot] != nullptr) ++slot;
  if (reader.OpenCount >= FILE_TABLE_SLOTS || slot == FILE_TABLE_SLOTS) {
    LogWrite(LIMIT_MESSAGE);
    return 0;
  }
  auto* entry = static_cast<FileEntry*>(TrackedAlloc(sizeof(FileEntry), "file entry", __LINE__));
  if (entry == nullptr) {
    LogWrite(MEMORY_MESSAGE);
    return 0;
  }
  reader.Files[slot] = entry;
  entry->InArchive = 1;

  char full[FULL_PATH_SIZE];
  const char* inside = nullptr;
  // A path that makes no full path (an empty component, too long) is not
  // looked up in any archive.
  if (path != nullptr && MakeFullPath(path, full) == 0) {
    if (const char* covered = InsideRemembered(reader, full); covered != nullptr) {
      entry->CacheIndex = ArchiveCacheOpen(reader.LastArchivePath, reader.LastCacheIndex);
      if (entry->CacheIndex != -1) inside = covered;
    } else {
      inside = SearchArchive(reader, full, &entry->CacheIndex);
    }
  }

  if (inside != nullptr) {
    if (ArchiveMemberOpen(&entry->Member, ArchiveCacheState(entry->CacheIndex), inside) == 0) {
      ++reader.OpenCount;
      return FILE_HANDLE_TAG | static_cast<FileHandle>(slot);
    }
    ArchiveCacheRelease(entry->CacheIndex);
    FreeEntry(reader, slot);
    return 0;
  }

  entry->PlainFile = PlainFileOpen(path, async, 1);
  if (entry->PlainFile == 0) {
    FreeEntry(reader, slot);
    return 0;
  }
  entry->InArchive = 0;
  ++reader.OpenCount;
  return FILE_HANDLE_TAG | static_cast<FileHandle>(slot);
}

}  // namespace

FileHandle ArchiveAwareOpen(const char* path, int async, int mode) {
  (void)mode;
  // The probes and the open itself see the disk as of one moment.
  OsBeginPathBatch();
  FileHandle file = OpenByName(path, async);
  OsEndPathBatch();
  return file;
}
