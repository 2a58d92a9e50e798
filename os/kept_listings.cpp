// Kept folder listings, and how they stay true to the disk.
//
// Names are matched ignoring ASCII case by listing the folder; the last few
// listings are kept. A kept listing follows its folder through inotify, but
// events do not always settle a name: a rename queues MOVED_FROM a, MOVED_TO
// b, and an exchange of a and b queues MOVED_FROM a, MOVED_TO b, MOVED_FROM
// b, MOVED_TO a, the same four events as a renamed over b and then b back to
// a, which leaves b absent. So events only say which names changed: once the
// queue is read, each such name is looked up on the disk, by its exact name
// in the watched folder itself, and every listing kept below it is dropped,
// since its key names a path through it. A folder is watched only below a
// watched one and never through a link, so a move of any folder on the way
// from the base reaches some watch. A mount or an unmount reaches none: the
// mount table, asked with the queue, drops every listing when one happens.
//
// Where inotify is not to be had (or on a network file system, whose other
// clients send no events) a listing is checked against the folder's times
// once per batch and read again when they change; the change time also moves
// when the modification time is put back (as tar and rsync do), and file
// times move in ticks of a few milliseconds, so a listing read less than a
// margin after its folder's last change is used in one batch only.
#include "os/kept_listings.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>

#include "os/current_directory.h"
#include "os/helpers.h"
#include "os/long_path.h"

namespace {

constexpr int64_t SETTLED_NS = 50000000;
constexpr uint32_t WATCHED_EVENTS =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct ListingCache {
  KeptListing Slots[KEPT_LISTING_SLOTS];
  uint64_t Clock = 0;
  uint64_t Generation = 0;  // the current directory's form they were kept under
  int Notify = -2;          // inotify descriptor; -2: not opened yet, -1: none to be had
  int Mounts = -1;          // /proc/self/mountinfo while Notify is open, or -1
  int Ready = -1;           // epoll of both: one look tells whether either has news
  bool EventsOff = false;   // a test made inotify unavailable
  bool Frozen = false;      // a test stopped the listings following the disk
  uint64_t DrainedIn = 0;
  uint64_t Changes = 1;
  // The names one drain's events touched, by watch: looked up once the queue is read.
  std::vector<std::pair<int, std::string>> Touched;
};

ListingCache& Listings() {
  static ListingCache cache;
  return cache;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(LowerAsciiByte(static_cast<uint8_t>(c)));
  return lower;
}

std::string KeyBelow(const std::string& key, const std::string& name) {
  return key == "/" ? "/" + name : key + "/" + name;
}

KeptListing* Find(const std::string& key) {
  const size_t hash = std::hash<std::string>()(key);
  for (KeptListing& l : Listings().Slots) {
    if (l.Hash == hash && !l.Folder.empty() && l.Folder == key) return &l;
  }
  return nullptr;
}

// Whether a listing other than `except` holds the watch (one folder kept
// under two keys: a part of the form, and its name in the part before).
bool WatchShared(int watch, const KeptListing* except) {
  for (const KeptListing& other : Listings().Slots) {
    if (&other != except && !other.Folder.empty() && other.Watch == watch) return true;
  }
  return false;
}

// removeWatch false: after a fork, when removing it would take it from the
// other process's queue too.
void DropOne(KeptListing& listing, bool removeWatch = true) {
  ListingCache& cache = Listings();
  if (listing.Folder.empty()) return;
  if (removeWatch && listing.Watch >= 0 && !WatchShared(listing.Watch, &listing)) {
    inotify_rm_watch(cache.Notify, listing.Watch);
  }
  listing.Folder.clear();
  listing.Names.clear();
  listing.Rel.clear();
  listing.Watch = -1;
  ++cache.Changes;
}

// The listing at `key` and every one kept below it: their keys name paths
// through its folder.
void DropAt(std::string key) {
  const std::string below = key == "/" ? key : key + "/";
  for (KeptListing& l : Listings().Slots) {
    if (!l.Folder.empty() && (l.Folder == key || l.Folder.compare(0, below.size(), below) == 0)) DropOne(l);
  }
}

void DropAll() {
  for (KeptListing& listing : Listings().Slots) DropOne(listing);
}

void CloseQueue() {
  ListingCache& cache = Listings();
  if (cache.Notify >= 0) close(cache.Notify);
  if (cache.Mounts >= 0) close(cache.Mounts);
  if (cache.Ready >= 0) close(cache.Ready);
  cache.Ready = -1;
  cache.Notify = -2;
  cache.Mounts = -1;
}

// A fork leaves parent and child reading one event queue, each taking events
// the other's listings need: both start a queue of their own at their next look.
std::atomic<bool> Forked{false};

void NoteFork() { Forked = true; }

void LeaveSharedQueue() {
  ListingCache& cache = Listings();
  for (KeptListing& listing : cache.Slots) {
    if (listing.Watch >= 0) DropOne(listing, false);
  }
  CloseQueue();
}

void PutName(KeptListing& listing, const std::string& name, bool present) {
  auto entry = std::make_pair(LowerAscii(name), name);
  auto at = std::lower_bound(listing.Names.begin(), listing.Names.end(), entry);
  const bool there = at != listing.Names.end() && *at == entry;
  if (present && !there) listing.Names.insert(at, std::move(entry));
  if (!present && there) listing.Names.erase(at);
  if (present != there) ++Listings().Changes;
}

// The names some events touched (`names`, one watch's), as the disk has
// them now, looked up in the listing's own folder: its path leads there
// still unless an event not yet read says otherwise, and then it is read
// again. Whatever was kept below a touched name may lead elsewhere now (a
// folder renamed, exchanged or replaced there).
void LookUp(KeptListing& listing, const std::pair<int, std::string>* names, size_t count) {
  AtPath at;
  struct stat info;
  const int folder = Anchor(listing.Base, listing.Rel, at) == 0
                         ? openat(at.Folder, at.Rest.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                         : -1;
  if (folder < 0 || fstat(folder, &info) != 0 || info.st_dev != listing.Device || info.st_ino != listing.Inode) {
    if (folder >= 0) close(folder);
    DropAt(listing.Folder);
    return;
  }
  for (size_t i = 0; i < count && !listing.Folder.empty(); ++i) {
    const std::string& name = names[i].second;
    DropAt(KeyBelow(listing.Folder, name));
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      PutName(listing, name, true);
    } else if (errno == ENOENT) {
      PutName(listing, name, false);
    } else {
      DropAt(listing.Folder);  // cannot tell: read again when asked
    }
  }
  close(folder);
}

// Brings the watched listings up to the events queued since the last look
// (once per batch).
void Drain() {
  ListingCache& cache = Listings();
  if (cache.Notify < 0 || LookedInThisBatch(&cache.DrainedIn)) return;
  // A mount or an unmount sends no event, yet may put another folder at any
  // kept path; the mount table tells that one happened. Both are asked in
  // one look that costs no more than a read of an empty queue.
  epoll_event news[2];
  const int count = epoll_wait(cache.Ready, news, 2, 0);
  bool events = false;
  for (int i = 0; i < count; ++i) {
    if (news[i].data.fd == cache.Mounts) {
      DropAll();
    } else {
      events = true;
    }
  }
  if (!events) return;
  cache.Touched.clear();
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    ssize_t got = read(cache.Notify, buffer, sizeof(buffer));
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        DropAll();
        cache.Touched.clear();
        continue;
      }
      if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
        for (KeptListing& listing : cache.Slots) {
          if (!listing.Folder.empty() && listing.Watch == event->wd) DropAt(listing.Folder);
        }
        continue;
      }
      if (event->len > 0) cache.Touched.emplace_back(event->wd, event->name);
    }
  }
  std::sort(cache.Touched.begin(), cache.Touched.end());
  cache.Touched.erase(std::unique(cache.Touched.begin(), cache.Touched.end()), cache.Touched.end());
  for (size_t i = 0, end = 0; i < cache.Touched.size(); i = end) {
    const int watch = cache.Touched[i].first;
    while (end < cache.Touched.size() && cache.Touched[end].first == watch) ++end;
    for (KeptListing& listing : cache.Slots) {
      if (!listing.Folder.empty() && listing.Watch == watch) LookUp(listing, &cache.Touched[i], end - i);
    }
  }
}

// Other clients of a network file system send no events.
bool EventsReachUs(int folder) {
  struct statfs info;
  if (fstatfs(folder, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
    case 0x47504653:  // GPFS
    case 0x7461636F:  // OCFS2
    case 0x01161970:  // GFS2
      return false;
    default:
      return true;
  }
}

// The epoll of the event queue and the mount table; false when either is not
// to be had.
bool WatchMounts() {
  ListingCache& cache = Listings();
  cache.Mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  cache.Ready = epoll_create1(EPOLL_CLOEXEC);
  if (cache.Mounts < 0 || cache.Ready < 0) return false;
  epoll_event queue = {.events = EPOLLIN, .data = {.fd = cache.Notify}};
  epoll_event mounts = {.events = EPOLLPRI, .data = {.fd = cache.Mounts}};
  return epoll_ctl(cache.Ready, EPOLL_CTL_ADD, cache.Notify, &queue) == 0 &&
         epoll_ctl(cache.Ready, EPOLL_CTL_ADD, cache.Mounts, &mounts) == 0;
}

int Watch(int folder) {
  ListingCache& cache = Listings();
  if (cache.EventsOff) return -1;
  if (cache.Notify == -2) {
    static const bool noted = pthread_atfork(nullptr, NoteFork, NoteFork) == 0;
    cache.Notify = noted ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
    if (cache.Notify >= 0 && !WatchMounts()) {
      CloseQueue();
      cache.Notify = -1;
    }
  }
  if (cache.Notify < 0 || !EventsReachUs(folder)) return -1;
  char proc[64];
  snprintf(proc, sizeof(proc), "/proc/self/fd/%d", folder);
  return inotify_add_watch(cache.Notify, proc, WATCHED_EVENTS);
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The slot for a new listing: an unused one, else the one used longest ago.
KeptListing& FreeSlot() {
  ListingCache& cache = Listings();
  KeptListing* slot = &cache.Slots[0];
  for (KeptListing& l : cache.Slots) {
    if (l.Folder.empty()) return l;
    if (l.LastUse < slot->LastUse) slot = &l;
  }
  DropAt(slot->Folder);
  return *slot;
}

}  // namespace

void RefreshKeptListings(uint64_t generation) {
  ListingCache& cache = Listings();
  // Listings kept under another current directory name its folders by paths
  // that may since lead elsewhere.
  if (cache.Generation != generation) {
    DropAll();
    cache.Generation = generation;
  }
  if (cache.Frozen) return;
  if (Forked.exchange(false)) LeaveSharedQueue();
  Drain();
}

const KeptListing* CurrentKeptListing(const std::string& key) {
  KeptListing* slot = Find(key);
  if (slot == nullptr) return nullptr;
  const uint64_t batch = PathBatchId();
  if (slot->Watch < 0 && !Listings().Frozen && (batch == 0 || slot->CheckedIn != batch)) return nullptr;
  slot->LastUse = ++Listings().Clock;
  return slot;
}

const KeptListing* ReadKeptListing(int base, bool baseLasts, const std::string& rel, const std::string& key,
                                   const std::string* parentKey) {
  if (const KeptListing* kept = CurrentKeptListing(key)) return kept;
  ListingCache& cache = Listings();
  AtPath at;
  if (Anchor(base, rel, at) != 0) return nullptr;
  struct stat info;
  if (KeptListing* slot = Find(key)) {
    if (fstatat(at.Folder, at.Rest.c_str(), &info, 0) != 0 || !S_ISDIR(info.st_mode)) return nullptr;
    if (slot->Settled && slot->Device == info.st_dev && slot->Inode == info.st_ino &&
        SameTime(slot->Modified, info.st_mtim) && SameTime(slot->Changed, info.st_ctim)) {
      slot->LastUse = ++cache.Clock;
      slot->CheckedIn = PathBatchId();
      return slot;
    }
    DropAt(key);
  }
  // Reached through a link, the folder can move with no event to any watch.
  const bool link = fstatat(at.Folder, at.Rest.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
  KeptListing& slot = FreeSlot();
  const KeptListing* parent = parentKey != nullptr ? Find(*parentKey) : nullptr;
  const bool watchable = baseLasts && !link && (parentKey == nullptr || (parent != nullptr && parent->Watch >= 0));
  int folder = openat(at.Folder, at.Rest.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || fstat(folder, &info) != 0) {
    if (folder >= 0) close(folder);
    return nullptr;
  }
  // Watched before it is read, so no change after the read goes unseen.
  const int watch = watchable ? Watch(folder) : -1;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* directory = readable >= 0 ? fdopendir(readable) : nullptr;
  if (directory == nullptr) {
    if (readable >= 0) close(readable);
    close(folder);
    if (watch >= 0 && !WatchShared(watch, nullptr)) inotify_rm_watch(cache.Notify, watch);
    return nullptr;
  }
  while (dirent* entry = readdir(directory)) slot.Names.emplace_back(LowerAscii(entry->d_name), entry->d_name);
  closedir(directory);
  std::sort(slot.Names.begin(), slot.Names.end());
  close(folder);
  slot.Folder = key;
  slot.Hash = std::hash<std::string>()(key);
  slot.Device = info.st_dev;
  slot.Inode = info.st_ino;
  slot.Modified = info.st_mtim;
  slot.Changed = info.st_ctim;
  // The modification time may have been put back: the change time tells when
  // the folder last changed.
  slot.Settled = Nanoseconds(now) - std::max(Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)) > SETTLED_NS;
  slot.Watch = watch;
  slot.Base = base;
  slot.Rel = rel;
  slot.CheckedIn = PathBatchId();  // even unsettled: a batch is one moment
  slot.LastUse = ++cache.Clock;
  ++cache.Changes;
  return &slot;
}

int MatchInKeptListing(const KeptListing& listing, const std::string& name, size_t fixed, std::string& found) {
  auto has = [&listing](const std::string& entry) {
    return std::binary_search(listing.Names.begin(), listing.Names.end(), std::make_pair(LowerAscii(entry), entry));
  };
  const std::string lower = LowerAscii(name);
  auto at = std::lower_bound(listing.Names.begin(), listing.Names.end(), std::make_pair(lower, std::string()));
  const std::string* first = nullptr;
  const std::string* other = nullptr;  // the real name written otherwise ("GAME.dat" for "game")
  for (; at != listing.Names.end() && at->first == lower; ++at) {
    if (at->second == name) {
      found = name;
      return 0;
    }
    if (at->second.compare(0, fixed, name, 0, fixed) == 0) {
      if (first == nullptr) first = &at->second;
    } else if (other == nullptr && !has(at->second.substr(0, fixed))) {
      other = &at->second;
    }
  }
  if (first == nullptr) first = other;
  if (first == nullptr) return 1;
  found = *first;
  return 0;
}

uint64_t KeptListingChanges() { return Listings().Changes; }

size_t KeptListingSlot(const KeptListing& listing) { return static_cast<size_t>(&listing - Listings().Slots); }

void UseKeptListing(size_t slot) {
  ListingCache& cache = Listings();
  cache.Slots[slot].LastUse = ++cache.Clock;
}

void OsSetKeptListingEvents(int on) {
  std::lock_guard<std::mutex> lock(OsPathLock());
  ListingCache& cache = Listings();
  DropAll();
  CloseQueue();
  cache.EventsOff = on == 0;
}

void OsSetKeptListingsFollowDisk(int on) {
  std::lock_guard<std::mutex> lock(OsPathLock());
  ListingCache& cache = Listings();
  cache.Frozen = on == 0;
  if (on != 0) DropAll();
}
