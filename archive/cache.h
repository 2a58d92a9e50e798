// The archive cache: every archive the reader has opened stays open in one of
// ARCHIVE_CACHE_SLOTS slots, found again by its path (compared byte for byte,
// so case matters), with a count of the files open inside it. An archive stays
// open at count 0; only a sweep closes archives, and only idle ones: when the
// cache is full and another archive must be opened, and when the kit ends.
// Slots never move, so a slot number stays valid for its entry's whole life.
// A new archive takes the last free slot met below the last used one, else the
// lowest free slot.
#pragma once

#include <cstdint>

#include "archive/archive_state.h"

constexpr int ARCHIVE_CACHE_SLOTS = 512;
constexpr int ARCHIVE_PATH_SIZE = 256;

struct ArchiveCacheEntry {
  int32_t RefCount;
  ArchiveState State;  // members point at it: an entry never moves
  char Path[ARCHIVE_PATH_SIZE];
};

// The slot of the archive with one more reference, or -1 (missing, not an
// archive, a path of 256 bytes or more, no memory, or every slot in use). The
// hint slot (or -1) is tried first.
int ArchiveCacheOpen(const char* path, int hint);
// One reference fewer; the archive stays open. -1 for an empty slot or a count at 0.
int ArchiveCacheRelease(int slot);
// Closes and frees every cached archive without references.
void ArchiveCacheSweep();
// The open archive of a slot, or null.
ArchiveState* ArchiveCacheState(int slot);
