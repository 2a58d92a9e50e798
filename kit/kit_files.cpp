// The kit's file operations by name and handle, over the file layer's entry points.
#include <cstdint>

#include "archive/file_layer.h"
#include "archive/member.h"
#include "kit/kit_common.h"

FileHandle KitOpenFile(const char* path) {
  KitLockGuard guard(KitLibraryLock());
  KitTrace("KitOpenFile", {}, path);
  return FileOpen(path, 0, 1);
}

int KitSeekFile(FileHandle file, int32_t offset, int origin) {
  KitLockGuard guard(KitLibraryLock());
  return FileSeek(file, offset, origin);
}

int KitIsFileAtEnd(FileHandle file) {
  KitLockGuard guard(KitLibraryLock());
  int32_t position = FileTell(file);
  FileSeek(file, 0, SEEK_FROM_END);
  int32_t size = FileTell(file);
  FileSeek(file, position, SEEK_FROM_START);
  return position == size ? 1 : 0;
}

int32_t KitSplitLine(const uint8_t* bytes, int32_t count, int32_t* consumed) {
  int32_t length = 0;
  *consumed = count;  // a NUL, or no end at all, leaves the rest read behind
  while (length < count) {
    uint8_t b = bytes[length];
    if (b == 0) break;
    if (b == '\r' && length + 1 < count && bytes[length + 1] == '\n') {
      *consumed = length + 2;
      break;
    }
    if (IsSjisLeadByte(b)) {
      if (length + 1 >= count) {
        // The pair is cut: the next line starts at its lead byte. A lead byte
        // read alone (the file's last byte) is taken as it is, or the next
        // call would read it again for ever.
        if (length > 0) {
          *consumed = length;
        } else {
          length = 1;
        }
        break;
      }
      length += 2;
      continue;
    }
    ++length;
  }
  return length;
}

int KitReadLine(char* buffer, int size, FileHandle file) {
  KitLockGuard guard(KitLibraryLock());
  // Below two bytes no line fits, and reading nothing would never reach the end.
  if (buffer == nullptr || size < 2) return -1;
  if (FileEof(file) != 0) return -1;
  int32_t start = FileTell(file);
  if (start < 0) return -1;
  int32_t read = FileRead(buffer, 1, size - 1, file);
  if (read <= 0) return -1;
  int32_t consumed = 0;
  int32_t length = KitSplitLine(reinterpret_cast<const uint8_t*>(buffer), read, &consumed);
  buffer[length] = '\0';
  FileSeek(file, start + consumed, SEEK_FROM_START);
  return length;
}

int32_t KitReadFile(void* buffer, int32_t size, FileHandle file) {
  KitLockGuard guard(KitLibraryLock());
  if (buffer == nullptr || size <= 0) return 0;
  return FileRead(buffer, 1, size, file);
}

int KitCloseFile(FileHandle file) {
  KitLockGuard guard(KitLibraryLock());
  return FileClose(file);
}

static_assert(static_cast<uint32_t>(KIT_MAX_WHOLE_FILE_BYTES) == ARCHIVE_MEMBER_SIZE_MAX);

int KitReadWholeFile(const char* path, uint8_t** data, int32_t* size) {
  return KitReadWholeFileUpTo(path, KIT_MAX_WHOLE_FILE_BYTES, data, size);
}

int KitReadWholeFileUpTo(const char* path, int32_t most, uint8_t** data, int32_t* size) {
  KitLockGuard guard(KitLibraryLock());
  if (path == nullptr || data == nullptr || size == nullptr) return -1;
  if (most > KIT_MAX_WHOLE_FILE_BYTES) most = KIT_MAX_WHOLE_FILE_BYTES;
  if (most < 0) return -1;
  // A compressed member is decoded at open: the limit must reach the open.
  const uint32_t limit = ArchiveSetMemberSizeLimit(static_cast<uint32_t>(most));
  FileHandle file = FileOpen(path, 0, 1);
  ArchiveSetMemberSizeLimit(limit);
  if (file == 0) return -1;
  // A compressed member already lies decoded in memory: take those bytes
  // rather than hold a second copy of them.
  if (FileTakeMemberData(file, data, size) == 0) {
    FileClose(file);
    return 0;
  }
  int result = -1;
  uint8_t* block = nullptr;
  int32_t length = -1;
  if (FileSeek(file, 0, SEEK_FROM_END) == 0) length = FileTell(file);
  // No picture or sound within the kit's limits is near this size; a larger
  // loose file would be read whole before any decoder could refuse it.
  if (length > most) length = -1;
  if (length >= 0 && FileSeek(file, 0, SEEK_FROM_START) == 0) {
    block = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(length), "KitReadWholeFile", __LINE__));
    if (block != nullptr && (length == 0 || FileRead(block, 1, length, file) == length)) result = 0;
  }
  FileClose(file);
  if (result != 0) {
    TrackedFree(block);
    return -1;
  }
  *data = block;
  *size = length;
  return 0;
}
