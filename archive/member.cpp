// Opening, reading, seeking and closing members of an open archive.
#include "archive/member.h"

#include <cstring>

#include "archive/decompress.h"
#include "os/plain_file.h"

namespace {

bool IsCompressed(const ArchiveState* archive, const ArchiveFileRecord* record) {
  return archive->Header.Version >= 2 && record->CompressedSize != ARCHIVE_NOT_COMPRESSED;
}

// The largest member an open takes (ArchiveSetMemberSizeLimit).
uint32_t MemberSizeLimit = ARCHIVE_MEMBER_SIZE_MAX;

// The member's bytes as stored (its data, or its compressed block) must lie
// inside the archive file, both sizes within ARCHIVE_MEMBER_SIZE_MAX and its
// data within the limit set.
bool DataFits(const ArchiveState* archive, const ArchiveFileRecord* record) {
  uint64_t stored = IsCompressed(archive, record) ? record->CompressedSize : record->DataSize;
  if (record->DataSize > MemberSizeLimit || stored > ARCHIVE_MEMBER_SIZE_MAX) return false;
  uint64_t end = static_cast<uint64_t>(archive->Header.DataStart) + record->DataOffset + stored;
  return end <= static_cast<uint64_t>(archive->FileSize);
}

int64_t DataOffsetOf(const ArchiveMemberHandle* member) {
  return static_cast<int64_t>(member->Archive->Header.DataStart) + member->Record->DataOffset;
}

// The decoded member, or null. Every code byte yields at most 8195 / 4 bytes, so
// a size beyond that of the block is damage found without allocating.
uint8_t* Decode(ArchiveState* archive, const ArchiveFileRecord* record) {
  int32_t blockSize = static_cast<int32_t>(record->CompressedSize);
  int32_t dataSize = static_cast<int32_t>(record->DataSize);
  if (static_cast<int64_t>(dataSize) > static_cast<int64_t>(blockSize) * 2049) return nullptr;
  uint8_t* data = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(dataSize), "archive member", __LINE__));
  uint8_t* block = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(blockSize), "archive block", __LINE__));
  bool decoded = false;
  if (data != nullptr && block != nullptr) {
    int64_t offset = static_cast<int64_t>(archive->Header.DataStart) + record->DataOffset;
    // A damaged stream, or one that ends short of the member's size, fails the open.
    decoded = PlainFileSeek(archive->File, static_cast<int32_t>(offset), SEEK_FROM_START) == 0 &&
              ArchiveReadXor(block, blockSize, archive->File, archive->Key) == 0 &&
              ArchiveDecompress(block, blockSize, data, dataSize) == dataSize;
  }
  TrackedFree(block);
  if (!decoded) {
    TrackedFree(data);
    return nullptr;
  }
  return data;
}

}  // namespace

uint32_t ArchiveSetMemberSizeLimit(uint32_t most) {
  const uint32_t before = MemberSizeLimit;
  MemberSizeLimit = most < ARCHIVE_MEMBER_SIZE_MAX ? most : ARCHIVE_MEMBER_SIZE_MAX;
  return before;
}

int ArchiveMemberOpen(ArchiveMemberHandle* member, ArchiveState* archive, const char* path) {
  const ArchiveFileRecord* record = ArchiveFindFile(archive, path);
  if (record == nullptr || !DataFits(archive, record)) return -1;
  uint8_t* data = nullptr;
  if (IsCompressed(archive, record)) {
    data = Decode(archive, record);
    if (data == nullptr) return -1;
  }
  member->Archive = archive;
  member->Record = record;
  member->Data = data;
  member->AtEnd = 0;
  member->Position = 0;
  return 0;
}

int ArchiveMemberClose(ArchiveMemberHandle* member) {
  TrackedFree(member->Data);
  memset(member, 0, sizeof(*member));
  return 0;
}

int32_t ArchiveMemberRead(ArchiveMemberHandle* member, void* destination, int32_t wanted) {
  if (member->AtEnd != 0) return 0;
  int32_t size = static_cast<int32_t>(member->Record->DataSize);
  if (member->Position == size) {
    member->AtEnd = 1;
    return 0;
  }
  int32_t left = size - member->Position;
  int32_t n = wanted < left ? wanted : left;
  if (n < 0 || destination == nullptr) n = 0;
  if (n > 0) {
    if (IsCompressed(member->Archive, member->Record)) {
      if (member->Data == nullptr) {
        // Its bytes were handed over: nothing more to read.
        member->AtEnd = 1;
        return 0;
      }
      memcpy(destination, member->Data + member->Position, static_cast<size_t>(n));
    } else {
      ArchiveState* archive = member->Archive;
      int32_t wantedAt = static_cast<int32_t>(DataOffsetOf(member) + member->Position);
      bool there = PlainFileTell(archive->File) == wantedAt ||
                   PlainFileSeek(archive->File, wantedAt, SEEK_FROM_START) == 0;
      if (!there || ArchiveReadXor(destination, n, archive->File, archive->Key) != 0) {
        // The archive file shrank under us: nothing more can be delivered.
        member->AtEnd = 1;
        return 0;
      }
    }
  }
  member->AtEnd = 0;
  member->Position += n;
  return n;
}

int ArchiveMemberSeek(ArchiveMemberHandle* member, int32_t offset, int origin) {
  int64_t size = member->Record->DataSize;
  int64_t base = 0;
  if (origin == SEEK_FROM_CURRENT) base = member->Position;
  if (origin == SEEK_FROM_END) base = size;
  int64_t position = base + offset;
  if (position > size) position = size;
  if (position < 0) position = 0;
  member->Position = static_cast<int32_t>(position);
  member->AtEnd = 0;
  return 0;
}

int32_t ArchiveMemberTell(const ArchiveMemberHandle* member) { return member->Position; }

int ArchiveMemberEof(const ArchiveMemberHandle* member) { return member->AtEnd != 0 ? -1 : 0; }

int ArchiveMemberTakeData(ArchiveMemberHandle* member, uint8_t** data, int32_t* size) {
  if (member->Data == nullptr) return -1;
  *data = member->Data;
  *size = static_cast<int32_t>(member->Record->DataSize);
  member->Data = nullptr;
  member->Position = *size;
  return 0;
}
