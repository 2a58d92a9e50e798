// The cache of open archives, shared by every file open inside them.
#include "archive/cache.h"

#include <cstring>

#include "archive/reader_state.h"

// A slot number indexes the reader's Cache array and Path is copied into its buffer, so the sizes
// must match.
static_assert(ARCHIVE_READER_CACHE_SLOTS == ARCHIVE_CACHE_SLOTS);
static_assert(ARCHIVE_READER_PATH_SIZE == ARCHIVE_PATH_SIZE);

namespace {

ArchiveCacheEntry* EntryAt(int slot) {
  // Out of range gives null, which covers a hint of -1.
  if (slot < 0 || slot >= ARCHIVE_CACHE_SLOTS) return nullptr;
  return GetArchiveReaderState().Cache[slot];
}

}  // namespace

int ArchiveCacheOpen(const char* path, int hint) {
  ArchiveReaderState& reader = GetArchiveReaderState();
  if (path == nullptr) return -1;
  ArchiveCacheEntry* hinted = EntryAt(hint);
  // A hint naming the same path reuses its slot without a scan.
  if (hinted != nullptr && KitCompareString(hinted->Path, path) == 0) {
    ++hinted->RefCount;
    return hint;
  }
  int freeSlot = -1;
  // The scan stops once CacheCount used entries are seen, and freeSlot keeps the last gap met. For
  // example, with slots 0 and 2 used and a count of 2, it stops at slot 2 with freeSlot 1.
  for (int slot = 0, seen = 0; slot < ARCHIVE_CACHE_SLOTS && seen < reader.CacheCount; ++slot) {
    ArchiveCacheEntry* entry = reader.Cache[slot];
    if (entry == nullptr) {
      freeSlot = slot;
      continue;
    }
    ++seen;
    if (KitCompareString(entry->Path, path) == 0) {
      ++entry->RefCount;
      return slot;
    }
  }
  // A path of 256 bytes or more leaves no room for its NUL in Path.
  if (strlen(path) >= ARCHIVE_PATH_SIZE) return -1;
  if (reader.CacheCount == ARCHIVE_CACHE_SLOTS) {
    ArchiveCacheSweep();
    // The sweep frees only archives at count 0, so a cache whose every archive is in use stays
    // full.
    if (reader.CacheCount == ARCHIVE_CACHE_SLOTS) return -1;
  }
  if (freeSlot < 0) {
    // No gap lay below the last used entry, so the lowest free slot is taken. One exists because
    // the count is below the slot total.
    freeSlot = 0;
    while (reader.Cache[freeSlot] != nullptr) ++freeSlot;
  }

  ArchiveState state;
  ArchiveStateClear(&state);
  const char* keyString = reader.HasKeyString == 1 ? reader.KeyString : nullptr;
  if (ArchiveOpen(&state, path, keyString) != 0) return -1;
  auto* entry = static_cast<ArchiveCacheEntry*>(TrackedAlloc(sizeof(ArchiveCacheEntry), "archive cache", __LINE__));
  if (entry == nullptr) {
    ArchiveClose(&state);
    ArchiveStateTerminate(&state);
    return -1;
  }
  // The opened state is moved in whole. It holds no pointer to itself, so the copy stays valid.
  entry->State = state;
  entry->RefCount = 1;
  KitCopyString(entry->Path, path);
  reader.Cache[freeSlot] = entry;
  ++reader.CacheCount;
  return freeSlot;
}

int ArchiveCacheRelease(int slot) {
  ArchiveCacheEntry* entry = EntryAt(slot);
  // A count already at 0 is refused, so it never goes negative.
  if (entry == nullptr || entry->RefCount == 0) return -1;
  --entry->RefCount;
  return 0;
}

void ArchiveCacheSweep() {
  ArchiveReaderState& reader = GetArchiveReaderState();
  // Captured once, since CacheCount drops as entries are freed while seen still counts every used
  // slot.
  const int count = reader.CacheCount;
  for (int slot = 0, seen = 0; slot < ARCHIVE_CACHE_SLOTS && seen < count; ++slot) {
    ArchiveCacheEntry* entry = reader.Cache[slot];
    if (entry == nullptr) continue;
    ++seen;
    if (entry->RefCount != 0) continue;
    ArchiveClose(&entry->State);
    ArchiveStateTerminate(&entry->State);
    TrackedFree(entry);
    reader.Cache[slot] = nullptr;
    --reader.CacheCount;
  }
}

ArchiveState* ArchiveCacheState(int slot) {
  ArchiveCacheEntry* entry = EntryAt(slot);
  return entry != nullptr ? &entry->State : nullptr;
}
