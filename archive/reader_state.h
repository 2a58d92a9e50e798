// The archive reader's one state record: the cache and file tables, the archive
// settings and the remembered archive. ArchiveReaderInit clears every byte of it
// and closes nothing; every path into the reader holds the kit's library lock.
#pragma once

#include <cstdint>

struct ArchiveCacheEntry;
struct FileEntry;

constexpr int ARCHIVE_EXTENSION_SIZE = 64;   // at most 63 characters and a NUL
constexpr int ARCHIVE_KEY_STRING_SIZE = 13;  // at most 12 bytes and a NUL
constexpr int ARCHIVE_READER_CACHE_SLOTS = 512;
constexpr int ARCHIVE_READER_FILE_SLOTS = 512;
constexpr int ARCHIVE_READER_PATH_SIZE = 256;

struct ArchiveReaderState {
  ArchiveCacheEntry* Cache[ARCHIVE_READER_CACHE_SLOTS];  // null marks a free slot
  FileEntry* Files[ARCHIVE_READER_FILE_SLOTS];           // a FileHandle names a slot here
  char Extension[ARCHIVE_EXTENSION_SIZE];                // without the dot; empty means "DXA"
  int32_t ExtensionLength;
  int32_t HasKeyString;
  char KeyString[ARCHIVE_KEY_STRING_SIZE];
  int32_t CacheCount;  // occupied Cache slots
  int32_t OpenCount;   // occupied Files slots
  // The remembered archive: the one the last successful search opened, the
  // cache slot it was found in (a hint only), and the length of the folder
  // prefix it stands for (0: nothing remembered).
  int32_t LastCacheIndex;
  char LastArchivePath[ARCHIVE_READER_PATH_SIZE];
  int32_t LastPrefixLength;
};

// The record itself, for the reader's parts and for tests.
ArchiveReaderState& GetArchiveReaderState();
