// What the OS layer keeps of the disk: the listings of the folders it matched
// names in, and how they stay true. A watched listing follows its folder
// through inotify, each name an event touches looked up on the disk; one
// without events (none to be had, or a network file system) is checked
// against its folder's times. All under OsPathLock.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One folder's names. Keyed by the walk's base ("#3": the current directory
// form's part 3, or a host path) and the names below it.
struct KeptListing {
  std::string Folder;  // the key; empty: slot unused
  size_t Hash = 0;     // of Folder, looked at first
  dev_t Device = 0;
  ino_t Inode = 0;
  timespec Modified = {};
  timespec Changed = {};
  bool Settled = false;    // read well after the folder's last change
  int Watch = -1;          // inotify watch, or -1: checked by its times
  // Where a watched folder is looked up again (kept as a path, since a kept
  // descriptor would hold its file system mounted): below the base folder.
  int Base = -1;
  std::string Rel;
  uint64_t CheckedIn = 0;  // the batch that last found it current
  uint64_t LastUse = 0;
  // Names sorted by their lower-cased form, then by their bytes.
  std::vector<std::pair<std::string, std::string>> Names;
};

constexpr size_t KEPT_LISTING_SLOTS = 128;  // a form of one-byte names has 95 parts, each probed

// Brings the kept listings up to the disk's changes reported since the last
// look (once per batch); drops them all when the current directory's form is
// another than the one they were kept under (`generation`).
void RefreshKeptListings(uint64_t generation);

// The kept listing at `key` that is current without a look at the disk, or
// null: a watched one whose every folder up from the base was watched all the
// time it was kept, or one found current by its times in this batch.
const KeptListing* CurrentKeptListing(const std::string& key);

// The listing of the folder at `rel` below the open folder `base`, kept at
// `key`: kept and current, checked, or read. `parentKey` names the listing of
// the folder holding it (null for the base): a folder is watched only below
// a watched one, since a move of its parent would send it no event, and only
// when `base` stays open as long as the listings are (the form's folders, not
// one opened by its host path for the moment). Null when it is no folder or
// cannot be read. May drop other listings.
const KeptListing* ReadKeptListing(int base, bool baseLasts, const std::string& rel, const std::string& key,
                                   const std::string* parentKey);

// The listing's entry for a name: the exact name first, then the first entry
// (in byte order, so the choice is stable) equal but for ASCII case whose
// first `fixed` bytes are the name's exactly; failing that, one that is the
// name's first `fixed` bytes written otherwise and more, unless it spells a
// folder beside that one ("Game.dat" beside a twin "Game": the twin's).
// 0 when found, 1 when the folder has no such entry.
int MatchInKeptListing(const KeptListing& listing, const std::string& name, size_t fixed, std::string& found);

// Counts every change to the kept listings or their names: an answer kept
// from them holds while the count stands.
uint64_t KeptListingChanges();
// The slot of a listing, and marking one used again (kept answers name slots).
size_t KeptListingSlot(const KeptListing& listing);
void UseKeptListing(size_t slot);

// For tests: 0 makes inotify unavailable to the process, as where its limits
// are spent; kept listings are then checked by their folders' times. 1 puts
// it back. Either way every listing is dropped. Takes OsPathLock.
void OsSetKeptListingEvents(int on);

// For tests: 0 stops the kept listings, and the answers kept from them, from
// following the disk, as a change they cannot see would leave them; 1 lets
// them follow again, every listing dropped. Takes OsPathLock.
void OsSetKeptListingsFollowDisk(int on);
