// The data archive's on-disk records. A data archive is one file standing in for
// a data folder: a 24-byte ArchiveHeader at offset 0, member data, and a table
// block holding the name table (at offset 0 of the block), the file-record table
// and the directory-record table. Every offset stored in a record counts from the
// start of the table it points into; the root directory is the record at offset
// 0 of the directory table. Multi-byte fields are little-endian, and the whole
// file is scrambled with the archive key (archive/key.h).
//
// Versions 0 and 1 have 40-byte file records and stored members only; versions 2
// and 3 add CompressedSize, and a member whose CompressedSize is not
// ARCHIVE_NOT_COMPRESSED is a compressed block (archive/decompress.h).
//
// A name entry holds the name in its search form (upper-cased ASCII, Shift-JIS
// pairs unchanged) followed by one to four NULs, Units = length / 4 + 1 units of
// 4 bytes, and the byte sum of the name field as Checksum.
//
// The records are packed: the tables may sit at any offset of the block, so a
// record is never assumed aligned. The reader and the packer share them.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "archive records are read in place as little-endian");

constexpr uint8_t ARCHIVE_MAGIC[2] = {0x44, 0x58};  // "DX"
constexpr uint16_t ARCHIVE_VERSION_MAX = 3;
constexpr uint32_t ARCHIVE_ATTR_DIRECTORY = 0x10;
constexpr uint32_t ARCHIVE_NOT_COMPRESSED = 0xFFFFFFFFu;
constexpr uint32_t ARCHIVE_NO_PARENT = 0xFFFFFFFFu;
constexpr int32_t ARCHIVE_FILE_RECORD_SIZE_V0 = 40;  // versions 0 and 1
constexpr int32_t ARCHIVE_FILE_RECORD_SIZE_V2 = 44;  // versions 2 and 3

struct __attribute__((packed)) ArchiveHeader {
  uint8_t Magic[2];
  uint16_t Version;
  uint32_t TableBlockSize;
  uint32_t DataStart;         // absolute offset every DataOffset counts from
  uint32_t TableBlockOffset;  // absolute offset of the table block
  uint32_t FileTableOffset;   // within the table block
  uint32_t DirTableOffset;    // within the table block
};
static_assert(sizeof(ArchiveHeader) == 24 && alignof(ArchiveHeader) == 1);

// One file or directory. CompressedSize exists from version 2 on only: in older
// archives the next record starts where it would be.
struct __attribute__((packed)) ArchiveFileRecord {
  uint32_t NameOffset;  // in the name table
  uint32_t Attributes;  // ARCHIVE_ATTR_DIRECTORY; no other bit is read
  uint8_t Unused[24];   // not read by the reader
  uint32_t DataOffset;  // a file: from DataStart; a directory: in the directory table
  uint32_t DataSize;    // a file: its size after decompression
  uint32_t CompressedSize;
};
static_assert(sizeof(ArchiveFileRecord) == ARCHIVE_FILE_RECORD_SIZE_V2 && alignof(ArchiveFileRecord) == 1);

struct __attribute__((packed)) ArchiveDirRecord {
  uint32_t Unused;          // not read by the reader (the packer puts its own file record's offset)
  uint32_t ParentOffset;    // ARCHIVE_NO_PARENT at the root
  uint32_t FileCount;       // files and subdirectories together
  uint32_t FirstFileOffset; // in the file-record table
};
static_assert(sizeof(ArchiveDirRecord) == 16 && alignof(ArchiveDirRecord) == 1);

// The fixed part of a name entry; Units * 4 name bytes follow it.
struct __attribute__((packed)) ArchiveNameEntry {
  uint16_t Units;
  uint16_t Checksum;
};
static_assert(sizeof(ArchiveNameEntry) == 4 && alignof(ArchiveNameEntry) == 1);

// The head of a compressed block; the code stream follows up to TotalSize.
struct __attribute__((packed)) CompressedBlockHeader {
  uint32_t UncompressedSize;
  uint32_t TotalSize;  // these 9 bytes included
  uint8_t EscapeByte;
};
static_assert(sizeof(CompressedBlockHeader) == 9 && alignof(CompressedBlockHeader) == 1);

inline int32_t ArchiveFileRecordSize(uint16_t version) {
  return version >= 2 ? ARCHIVE_FILE_RECORD_SIZE_V2 : ARCHIVE_FILE_RECORD_SIZE_V0;
}
