// The archive-aware set's operations by handle, and the set itself.
#include <climits>

#include "archive/cache.h"
#include "archive/file_entry.h"
#include "archive/reader_state.h"
#include "os/os.h"
#include "os/plain_file.h"

// Handles index ArchiveReaderState.Files by slot, so both tables must have the same number of
// slots for EntryOf's bound to cover the reader's array.
static_assert(ARCHIVE_READER_FILE_SLOTS == FILE_TABLE_SLOTS);

namespace {

// Keeps the low 28 bits as the slot. The tag bits are dropped unchecked, so any value whose low
// bits name a filled slot reaches that entry.
constexpr FileHandle SLOT_MASK = 0x0FFFFFFFu;
constexpr uint32_t GET_DIR_SIZE = 256;

FileEntry* EntryOf(FileHandle file) {
  FileHandle slot = file & SLOT_MASK;
  // A slot past the table gives null. An empty slot in range gives null too, since Files holds
  // null there.
  if (slot >= static_cast<FileHandle>(FILE_TABLE_SLOTS)) return nullptr;
  return GetArchiveReaderState().Files[slot];
}

}  // namespace

const FileFunctionTable ArchiveAwareFileFunctions = {
    .Open = ArchiveAwareOpen,
    .Close = ArchiveAwareClose,
    .Tell = ArchiveAwareTell,
    .Seek = ArchiveAwareSeek,
    .Read = ArchiveAwareRead,
    .Eof = ArchiveAwareEof,
    .IdleCheck = ArchiveAwareIdleCheck,
    .SetDir = ArchiveAwareSetDir,
    .GetDir = ArchiveAwareGetDir,
};

int ArchiveAwareClose(FileHandle file) {
  FileEntry* entry = EntryOf(file);
  if (entry == nullptr) return -1;
  if (entry->InArchive == 0) {
    PlainFileClose(entry->PlainFile);
    entry->PlainFile = 0;
  } else {
    // The member's archive gets its reference back but stays open in the cache until a sweep finds
    // it idle.
    ArchiveCacheRelease(entry->CacheIndex);
    ArchiveMemberClose(&entry->Member);
  }
  TrackedFree(entry);
  ArchiveReaderState& reader = GetArchiveReaderState();
  // Clearing the slot makes any later call with this handle find null and return -1.
  reader.Files[file & SLOT_MASK] = nullptr;
  --reader.OpenCount;
  return 0;
}

int32_t ArchiveAwareTell(FileHandle file) {
  FileEntry* entry = EntryOf(file);
  if (entry == nullptr) return -1;
  return entry->InArchive == 0 ? PlainFileTell(entry->PlainFile) : ArchiveMemberTell(&entry->Member);
}

int ArchiveAwareSeek(FileHandle file, int32_t offset, int origin) {
  FileEntry* entry = EntryOf(file);
  if (entry == nullptr) return -1;
  if (entry->InArchive == 0) return PlainFileSeek(entry->PlainFile, offset, origin);
  return ArchiveMemberSeek(&entry->Member, offset, origin);
}

int32_t ArchiveAwareRead(void* buffer, int32_t elementSize, int32_t count, FileHandle file) {
  FileEntry* entry = EntryOf(file);
  if (entry == nullptr) return -1;
  if (entry->InArchive == 0) return PlainFileRead(buffer, elementSize, count, entry->PlainFile);
  // The product in 64 bits: a negative or overflowing request asks for nothing
  // or for everything that is left.
  int64_t bytes = static_cast<int64_t>(elementSize) * count;
  // For example, element size 4 and count 3 ask for 12 bytes, while a count of -1 asks for 0.
  if (elementSize <= 0 || count <= 0) bytes = 0;
  // For example, 65536 * 65536 = 4294967296 is clamped to 2147483647.
  if (bytes > INT32_MAX) bytes = INT32_MAX;
  return ArchiveMemberRead(&entry->Member, buffer, static_cast<int32_t>(bytes));
}

int ArchiveAwareEof(FileHandle file) {
  FileEntry* entry = EntryOf(file);
  if (entry == nullptr) return -1;
  return entry->InArchive == 0 ? PlainFileEof(entry->PlainFile) : ArchiveMemberEof(&entry->Member);
}

int ArchiveAwareTakeData(FileHandle file, uint8_t** data, int32_t* size) {
  FileEntry* entry = EntryOf(file);
  // A loose file has no decoded member bytes to hand over, so -1 sends the caller back to reading
  // the file.
  if (entry == nullptr || entry->InArchive == 0 || data == nullptr || size == nullptr) return -1;
  return ArchiveMemberTakeData(&entry->Member, data, size);
}

int ArchiveAwareIdleCheck(FileHandle file) {
  (void)file;
  // Opens finish at once, so every handle reports its work done.
  return 1;
}

int ArchiveAwareSetDir(const char* path) {
  // The result of SetCurrentDirectoryA is ignored.
  SetCurrentDirectoryA(path);
  return 0;
}

int ArchiveAwareGetDir(char* buffer) {
  // At most GET_DIR_SIZE (256) characters are written. A null buffer is skipped.
  if (buffer != nullptr) GetCurrentDirectoryA(GET_DIR_SIZE, buffer);
  return 0;
}
