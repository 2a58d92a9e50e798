// Windows-form paths to host paths: the plan, kept listings and the walk.
#include "os/host_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "os/current_directory.h"
#include "os/helpers.h"
#include "os/os.h"
#include "os/sjis_conversion.h"
#include "os/system_calls.h"

namespace {

bool IsSeparator(uint8_t b) { return b == '\\' || b == '/'; }

bool IsAsciiLetter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

uint8_t AsciiLower(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b - 'A' + 'a') : b; }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(AsciiLower(static_cast<uint8_t>(c)));
  return lower;
}

// Equal but for ASCII case, Shift-JIS pairs compared whole.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<uint8_t>(a[i]);
    if (IsSjisLeadByte(x) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (AsciiLower(x) != AsciiLower(static_cast<uint8_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ParentOf(const std::string& host) {
  size_t slash = host.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : host.substr(0, slash);
}

std::string LastNameOf(const std::string& host) { return host.substr(host.rfind('/') + 1); }

// --- Paths of any length below a folder ---------------------------------------
// One call takes a path of less than PATH_MAX bytes; a longer one is reached
// in steps, a descriptor of a folder on the way and the rest from it.
struct AtPath {
  int Folder = -1;
  std::string Rest;
  bool Owned = false;
  AtPath() = default;
  AtPath(const AtPath&) = delete;
  AtPath& operator=(const AtPath&) = delete;
  ~AtPath() {
    if (Owned) close(Folder);
  }
};

int Anchor(int base, const std::string& rel, AtPath& at) {
  at.Folder = base;
  if (rel.size() < PATH_MAX) {
    at.Rest = rel.empty() ? "." : rel;
    return 0;
  }
  size_t start = 0;
  while (rel.size() - start >= PATH_MAX) {
    size_t end = rel.rfind('/', start + PATH_MAX - 1);
    if (end == std::string::npos || end <= start) {
      errno = ENAMETOOLONG;
      return -1;
    }
    int next = openat(at.Folder, rel.substr(start, end - start).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int error = errno;
    if (at.Owned) close(at.Folder);
    at.Owned = next >= 0;
    at.Folder = next;
    if (next < 0) {
      errno = error;
      return -1;
    }
    start = end + 1;
  }
  at.Rest = rel.substr(start);
  return 0;
}

// --- Folder listings ----------------------------------------------------------
// Names are matched ignoring ASCII case by listing the folder; the last few
// listings are kept. A kept listing follows its folder through inotify: each
// name made, removed or renamed there is put in or taken out as it happens,
// so a busy folder is not listed again. Where inotify is not to be had (or on
// a network file system, whose other clients send no events) a listing is
// checked against the folder's times once per batch and read again when they
// change; file times move in ticks of a few milliseconds, so a listing read
// less than a margin after a change is used in one batch only.
constexpr size_t LISTING_SLOTS = 128;  // a form of one-byte names has 95 parts, each probed
constexpr int64_t SETTLED_NS = 50000000;
constexpr uint32_t WATCHED_EVENTS =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Listing {
  std::string Folder;  // the plan's key of its base, then the names below; empty: slot unused
  size_t Hash;         // of Folder, looked at first
  dev_t Device;
  ino_t Inode;
  timespec Modified;
  timespec Changed;
  bool Settled;
  int Watch;           // inotify watch, or -1: checked by its times
  uint64_t CheckedIn;  // the batch that last found it current
  uint64_t LastUse;
  // Names sorted by their lower-cased form, then by their bytes.
  std::vector<std::pair<std::string, std::string>> Names;
};

struct ListingCache {
  Listing Slots[LISTING_SLOTS];
  uint64_t Clock = 0;
  uint64_t Generation = 0;  // the current directory's form they were kept under
  int Notify = -2;          // inotify descriptor; -2: not opened yet, -1: none to be had
  uint64_t DrainedIn = 0;
  uint64_t Changes = 1;     // counts changes to the slots or their names (answers kept from them note it)
};

ListingCache& Listings() {
  static ListingCache cache;
  return cache;
}

void Drop(Listing& listing) {
  ListingCache& cache = Listings();
  if (listing.Watch >= 0) {
    bool shared = false;
    for (const Listing& other : cache.Slots) {
      if (&other != &listing && !other.Folder.empty() && other.Watch == listing.Watch) shared = true;
    }
    if (!shared) inotify_rm_watch(cache.Notify, listing.Watch);
  }
  listing.Folder.clear();
  listing.Names.clear();
  listing.Watch = -1;
  ++cache.Changes;
}

void DropAll() {
  for (Listing& listing : Listings().Slots) {
    if (!listing.Folder.empty()) Drop(listing);
  }
}

// A fork leaves parent and child reading one event queue, each taking events
// the other's listings need: both start a queue of their own at their next look.
std::atomic<bool> Forked{false};

void NoteFork() { Forked = true; }

void LeaveSharedQueue() {
  ListingCache& cache = Listings();
  for (Listing& listing : cache.Slots) {
    if (listing.Watch < 0) continue;
    // Not removed from the queue: that would take it from the other process too.
    listing.Folder.clear();
    listing.Names.clear();
    listing.Watch = -1;
  }
  ++cache.Changes;
  if (cache.Notify >= 0) close(cache.Notify);
  cache.Notify = -2;
}

void PutName(Listing& listing, const char* name, bool present) {
  auto entry = std::make_pair(LowerAscii(name), std::string(name));
  auto at = std::lower_bound(listing.Names.begin(), listing.Names.end(), entry);
  const bool there = at != listing.Names.end() && *at == entry;
  if (present && !there) listing.Names.insert(at, std::move(entry));
  if (!present && there) listing.Names.erase(at);
  if (present != there) ++Listings().Changes;
}

// Brings the watched listings up to the events queued since the last look
// (once per batch). Names are set in or out, never toggled, so events of
// changes made while a folder was being listed leave it right.
void Drain() {
  ListingCache& cache = Listings();
  if (cache.Notify < 0 || LookedInThisBatch(&cache.DrainedIn)) return;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    ssize_t got = read(cache.Notify, buffer, sizeof(buffer));
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        DropAll();
        continue;
      }
      for (Listing& listing : cache.Slots) {
        if (listing.Folder.empty() || listing.Watch != event->wd) continue;
        if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
          Drop(listing);
          continue;
        }
        if (event->len == 0) continue;
        const bool present = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
        // A folder gone from here takes the listings kept below it along.
        if (!present && (event->mask & IN_ISDIR) != 0) {
          const std::string below = Join(listing.Folder, event->name) + "/";
          const std::string gone = below.substr(0, below.size() - 1);
          for (Listing& inner : cache.Slots) {
            if (!inner.Folder.empty() && (inner.Folder == gone || inner.Folder.compare(0, below.size(), below) == 0)) {
              Drop(inner);
            }
          }
        }
        PutName(listing, event->name, present);
      }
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

int Watch(int folder) {
  ListingCache& cache = Listings();
  if (cache.Notify == -2) {
    static const bool noted = pthread_atfork(nullptr, NoteFork, NoteFork) == 0;
    cache.Notify = noted ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
  }
  if (cache.Notify < 0 || !EventsReachUs(folder)) return -1;
  char proc[64];
  snprintf(proc, sizeof(proc), "/proc/self/fd/%d", folder);
  return inotify_add_watch(cache.Notify, proc, WATCHED_EVENTS);
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

Listing* FindListing(const std::string& host) {
  const size_t hash = std::hash<std::string>()(host);
  for (Listing& l : Listings().Slots) {
    if (l.Hash == hash && !l.Folder.empty() && l.Folder == host) return &l;
  }
  return nullptr;
}

// A kept listing that is current without a look at the disk, or null.
const Listing* KeptListing(const std::string& host) {
  Listing* slot = FindListing(host);
  if (slot == nullptr) return nullptr;
  const uint64_t batch = PathBatchId();
  if (slot->Watch < 0 && (batch == 0 || slot->CheckedIn != batch)) return nullptr;
  slot->LastUse = ++Listings().Clock;
  return slot;
}

// The listing of the folder at `rel` below `base` (kept as `host`), checked
// or read; null when it is no folder or cannot be read.
const Listing* ListingOf(int base, const std::string& rel, const std::string& host) {
  if (const Listing* kept = KeptListing(host)) return kept;
  ListingCache& cache = Listings();
  Listing* slot = FindListing(host);
  AtPath at;
  if (Anchor(base, rel, at) != 0) return nullptr;
  struct stat info;
  if (slot != nullptr) {
    if (fstatat(at.Folder, at.Rest.c_str(), &info, 0) != 0 || !S_ISDIR(info.st_mode)) return nullptr;
    if (slot->Settled && slot->Device == info.st_dev && slot->Inode == info.st_ino &&
        SameTime(slot->Modified, info.st_mtim) && SameTime(slot->Changed, info.st_ctim)) {
      slot->LastUse = ++cache.Clock;
      slot->CheckedIn = PathBatchId();
      return slot;
    }
    Drop(*slot);
  } else {
    slot = &cache.Slots[0];
    for (Listing& l : cache.Slots) {
      if (l.Folder.empty() || l.LastUse < slot->LastUse) slot = &l;
      if (l.Folder.empty()) break;
    }
    if (!slot->Folder.empty()) Drop(*slot);
  }
  int descriptor = openat(at.Folder, at.Rest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0 || fstat(descriptor, &info) != 0) {
    if (descriptor >= 0) close(descriptor);
    return nullptr;
  }
  // Watched before it is read, so no change after the read goes unseen.
  const int watch = Watch(descriptor);
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  DIR* directory = fdopendir(descriptor);
  if (directory == nullptr) {
    close(descriptor);
    if (watch >= 0) inotify_rm_watch(cache.Notify, watch);
    return nullptr;
  }
  while (dirent* entry = readdir(directory)) slot->Names.emplace_back(LowerAscii(entry->d_name), entry->d_name);
  closedir(directory);
  std::sort(slot->Names.begin(), slot->Names.end());
  slot->Folder = host;
  slot->Hash = std::hash<std::string>()(host);
  slot->Device = info.st_dev;
  slot->Inode = info.st_ino;
  slot->Modified = info.st_mtim;
  slot->Changed = info.st_ctim;
  slot->Settled = Nanoseconds(now) - Nanoseconds(info.st_mtim) > SETTLED_NS;
  slot->Watch = watch;
  slot->CheckedIn = PathBatchId();  // even unsettled: a batch is one moment
  slot->LastUse = ++cache.Clock;
  ++cache.Changes;
  return slot;
}

// --- Names known missing --------------------------------------------------------
// Each open by name asks for an archive beside every folder of its full path,
// mostly names no folder has, answered by kept listings that events follow.
// That answer is kept under the path's bytes for as long as no kept listing
// has changed (nor the current directory's form, whose change drops them all),
// so a deep install folder does not plan the whole path again for each folder.
constexpr size_t MISSING_WAYS = 8;  // a form has at most 95 parts: sets seldom overflow
constexpr size_t MISSING_SLOTS = 64 * MISSING_WAYS;
constexpr size_t MISSING_PATH_SIZE = 256;
constexpr size_t MISSING_LISTINGS = 4;
static_assert(LISTING_SLOTS <= 256, "a kept answer names its listings' slots in a byte");

struct Missing {
  uint64_t Changes = 0;  // the listings' count when kept; 0: unused
  size_t Hash = 0;
  size_t Length = 0;
  // The slots that answered, used again in the order the walk used them.
  uint8_t Listings[MISSING_LISTINGS];
  size_t ListingCount = 0;
  uint64_t Kept = 0;  // when, for the choice of a way to give up
  char Path[MISSING_PATH_SIZE];
};

Missing MissingAnswers[MISSING_SLOTS];
uint64_t MissingClock = 0;

size_t PathHash(std::string_view path) { return std::hash<std::string_view>()(path); }

// The first slot of the path's set.
size_t SetOf(size_t hash) { return hash % (MISSING_SLOTS / MISSING_WAYS) * MISSING_WAYS; }

// True when the path was found missing under the listings as they stand.
bool KnownMissing(std::string_view path, size_t hash) {
  ListingCache& cache = Listings();
  const size_t set = SetOf(hash);
  for (size_t i = set; i < set + MISSING_WAYS; ++i) {
    const Missing& kept = MissingAnswers[i];
    if (kept.Changes == cache.Changes && kept.Hash == hash && kept.Length == path.size() &&
        memcmp(kept.Path, path.data(), path.size()) == 0) {
      for (size_t k = 0; k < kept.ListingCount; ++k) cache.Slots[kept.Listings[k]].LastUse = ++cache.Clock;
      return true;
    }
  }
  return false;
}

// A name from the path on its way to the disk, in UTF-8. Its first Fixed bytes
// are a real name given out in the current directory's form, which must match
// exactly; the rest matches ignoring ASCII case.
struct Component {
  std::string Name;
  size_t Fixed;
};

// The listing's entry for a component: the exact name first, then the first
// entry (in byte order, so the choice is stable) equal but for ASCII case.
// 0 when found, 1 when the folder has no such entry.
int MatchInListing(const Listing& listing, const Component& part, std::string& found) {
  const std::string& name = part.Name;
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
    if (at->second.compare(0, part.Fixed, name, 0, part.Fixed) == 0) {
      if (first == nullptr) first = &at->second;
    } else if (other == nullptr && !has(at->second.substr(0, part.Fixed))) {
      // Not when it spells a folder beside the real one ("Game.dat" beside a
      // twin "Game"): that name belongs to the twin.
      other = &at->second;
    }
  }
  if (first == nullptr) first = other;
  if (first == nullptr) return 1;
  found = *first;
  return 0;
}

// --- The plan -----------------------------------------------------------------
// Where a Windows-form path leads: a host folder known without looking at the
// disk (kept open), and the names still to be matched below it.
struct Plan {
  const std::string* Base = nullptr;  // its host path: the form's, or Own
  std::string Own;
  std::string Key;  // names the base among kept listings: short for the form's folders
  int Folder = -1;
  bool Owned = false;
  std::vector<Component> Parts;
  Plan() = default;
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  ~Plan() {
    if (Owned) close(Folder);
  }
};

// The base at the folder of form part `index` (-1: the folder holding the first).
void BaseAtPart(const CurrentDirectoryForm& form, long index, Plan& plan) {
  // Listings are dropped with the form, so its parts' numbers name their
  // folders as long as they are kept, without comparing long host paths.
  plan.Key = "#" + std::to_string(index);
  if (index < 0) {
    plan.Base = &form.OuterHost;
    plan.Folder = form.Outer >= 0 ? form.Outer : RootFolder();
  } else {
    plan.Base = &form.Parts[static_cast<size_t>(index)].Host;
    plan.Folder = form.Parts[static_cast<size_t>(index)].Folder;
  }
}

// The base at the folder holding the folder a stand-in stands for: through
// the form when the stand-in is one of its parts (the current form's
// stand-ins are never given to another folder while it stands), else opened
// from the root.
int BaseAtParentOf(const CurrentDirectoryForm& form, std::string_view standIn, const std::string& host, Plan& plan) {
  for (size_t i = 0; i < form.Parts.size(); ++i) {
    if (form.Parts[i].Windows == standIn) {
      BaseAtPart(form, static_cast<long>(i) - 1, plan);
      return 0;
    }
  }
  plan.Own = ParentOf(host);
  plan.Base = &plan.Own;
  plan.Key = plan.Own;
  plan.Folder = OpenHostFolder(plan.Own, true);
  plan.Owned = plan.Folder >= 0;
  return plan.Folder >= 0 ? 0 : -1;
}

// A Shift-JIS name as a component; -1 with errno when it cannot be one.
int ComponentOf(std::string_view sjis, const std::string& fixed, Component& part) {
  std::string converted;
  if (SjisToUtf8(sjis.data(), sjis.size(), converted) != 0) {
    errno = ENOENT;
    return -1;
  }
  part = {fixed + converted, fixed.size()};
  if (part.Name.empty() || part.Name.find('/') != std::string::npos || part.Name == "." || part.Name == "..") {
    errno = ENOENT;
    return -1;
  }
  if (part.Name.size() > NAME_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

// The Windows components are taken lexically first ("." dropped, ".." removing
// the one before, as Windows does), with the current directory's form in front
// of a relative path. The longest run of them that names the current directory
// whatever the case then leads to its real folders, so a folder beside it that
// differs only in case is never taken for it; a stand-in leads to its folder.
// Only the rest is matched on the disk.
int PlanOf(const char* path, const CurrentDirectoryForm& form, Plan& plan) {
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(path);
  size_t at = 0;
  bool fromRoot = false;
  if (IsAsciiLetter(bytes[0]) && bytes[1] == ':') {
    if (AsciiLower(bytes[0]) != 'c') {  // only the drive C exists
      errno = ENOENT;
      return -1;
    }
    at = 2;
    fromRoot = IsSeparator(bytes[at]);  // "C:name" is relative to the current directory
  } else {
    fromRoot = IsSeparator(bytes[0]);
  }

  // Views into the form and the path, both stable for the call; the first
  // `kept` are the form's own parts.
  std::vector<std::string_view> names;
  size_t kept = 0;
  if (!fromRoot) {
    for (const FormPart& part : form.Parts) names.push_back(part.Windows);
    kept = names.size();
  }
  // Split on either separator, never on the second byte of a pair.
  while (bytes[at] != '\0') {
    while (IsSeparator(bytes[at])) ++at;
    size_t start = at;
    while (bytes[at] != '\0' && !IsSeparator(bytes[at])) {
      if (IsSjisLeadByte(bytes[at]) && bytes[at + 1] != '\0') ++at;
      ++at;
    }
    std::string_view name(path + start, at - start);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();  // ".." at the root stays there
      kept = std::min(kept, names.size());
      continue;
    }
    names.push_back(name);
  }

  size_t known = kept;
  while (known < names.size() && known < form.Parts.size() && SameIgnoringCase(names[known], form.Parts[known].Windows)) {
    ++known;
  }
  if (known > 0) {
    BaseAtPart(form, static_cast<long>(known) - 1, plan);
  } else {
    plan.Own.assign(1, '/');
    plan.Base = &plan.Own;
    plan.Key = plan.Own;
    plan.Folder = RootFolder();
  }
  plan.Parts.clear();
  size_t next = known;
  // The deepest stand-in at its place leads to its folder's parent, with the
  // folder's own name fixed.
  for (size_t i = names.size(); i-- > known;) {
    const StandIn* standIn = nullptr;
    int kind = StandInOf(names[i], &standIn);
    if (kind < 0) {
      errno = ENOENT;
      return -1;
    }
    if (kind == 0) continue;
    std::string parent = "C:";
    for (size_t j = 0; j < i; ++j) {
      parent += '\\';
      parent += names[j];
    }
    if (UpperSjis(parent) != standIn->Parent) {
      errno = ENOENT;
      return -1;
    }
    const std::string& folder = standIn->Host;
    if (plan.Owned) close(plan.Folder);
    plan.Owned = false;
    if (BaseAtParentOf(form, names[i].substr(0, STAND_IN_SIZE), folder, plan) != 0) return -1;
    Component part;
    if (names[i].size() == STAND_IN_SIZE) {
      part = {LastNameOf(folder), LastNameOf(folder).size()};
    } else if (ComponentOf(names[i].substr(STAND_IN_SIZE), LastNameOf(folder), part) != 0) {
      return -1;
    }
    plan.Parts.push_back(part);
    next = i + 1;
    break;
  }
  if (next == known && known < names.size() && known < form.Parts.size()) {
    // A folder of the current directory with more after its name ("GAME.dat"
    // beside the folder "game"): that folder's real name, then the rest.
    const std::string& given = form.Parts[known].Windows;
    if (names[known].size() > given.size() && SameIgnoringCase(names[known].substr(0, given.size()), given)) {
      const std::string& host = form.Parts[known].Host;
      BaseAtPart(form, static_cast<long>(known) - 1, plan);
      Component part;
      if (ComponentOf(names[known].substr(given.size()), LastNameOf(host), part) != 0) return -1;
      plan.Parts.push_back(part);
      next = known + 1;
    }
  }
  for (size_t i = next; i < names.size(); ++i) {
    if (StandInOf(names[i], nullptr) != 0) {
      errno = ENOENT;
      return -1;
    }
    Component part;
    if (ComponentOf(names[i], std::string(), part) != 0) return -1;
    plan.Parts.push_back(part);
  }
  if (plan.Folder < 0) {
    errno = ENOENT;
    return -1;
  }
  return 0;
}

// --- The walk -----------------------------------------------------------------
// The host names of the plan's parts. Quick: from listings current without a
// look at the disk, the names as written elsewhere (`guessed`); 1 when a
// current listing shows a name is not there. Full: every folder on the way
// listed (or checked), -1 with errno when a name is missing (a missing leaf is
// allowed with newLeaf: its folder must exist).
struct Guesses {
  bool Any = false;
  bool Leaf = false;
  // The listings a quick walk took its answers from, in order (the first few).
  const Listing* Used[MISSING_LISTINGS] = {};
  size_t UsedCount = 0;
  bool NotKeepable = false;  // one of them is checked by its times, or more were used
};

int NamesOf(const Plan& plan, bool newLeaf, bool full, std::vector<std::string>& names, Guesses& guesses) {
  names.assign(plan.Parts.size(), std::string());
  std::string key = plan.Key;
  std::string rel;
  guesses = {};
  for (size_t i = 0; i < plan.Parts.size(); ++i) {
    const Component& part = plan.Parts[i];
    const bool leaf = i + 1 == plan.Parts.size();
    const Listing* listing = full ? ListingOf(plan.Folder, rel, key) : KeptListing(key);
    std::string& name = names[i];
    int match;
    if (listing != nullptr) {
      if (!full) {
        if (listing->Watch < 0 || guesses.UsedCount == MISSING_LISTINGS) guesses.NotKeepable = true;
        if (guesses.UsedCount < MISSING_LISTINGS) guesses.Used[guesses.UsedCount++] = listing;
      }
      match = MatchInListing(*listing, part, name);
    } else if (!full) {
      name = part.Name;
      guesses.Any = true;
      guesses.Leaf = leaf;
      match = 0;
    } else {
      // A folder that cannot be listed: the exact name, when it is there.
      AtPath at;
      struct stat info;
      const std::string named = rel.empty() ? part.Name : rel + "/" + part.Name;
      match = Anchor(plan.Folder, named, at) == 0 && fstatat(at.Folder, at.Rest.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -1;
      if (match == 0) name = part.Name;
    }
    if (match != 0) {
      // A listed folder is a folder; one that cannot be listed said ENOENT
      // for the name only when it is a folder that lacks it.
      if (!(leaf && newLeaf) || (match < 0 && errno != ENOENT)) {
        if (match > 0) errno = ENOENT;
        return full || match < 0 ? -1 : 1;
      }
      name = part.Name;
    }
    key = Join(key, name);
    rel = rel.empty() ? name : rel + "/" + name;
  }
  return 0;
}

void KeepMissing(std::string_view path, size_t hash, const Guesses& guesses) {
  if (path.size() > MISSING_PATH_SIZE) return;
  ListingCache& cache = Listings();
  // A stale way first, else the one kept longest ago.
  const size_t set = SetOf(hash);
  size_t pick = set;
  for (size_t i = set; i < set + MISSING_WAYS; ++i) {
    if (MissingAnswers[i].Changes != cache.Changes) {
      pick = i;
      break;
    }
    if (MissingAnswers[i].Kept < MissingAnswers[pick].Kept) pick = i;
  }
  Missing& slot = MissingAnswers[pick];
  slot.Kept = ++MissingClock;
  slot.Changes = cache.Changes;
  slot.Hash = hash;
  slot.Length = path.size();
  for (size_t k = 0; k < guesses.UsedCount; ++k) {
    slot.Listings[k] = static_cast<uint8_t>(guesses.Used[k] - cache.Slots);
  }
  slot.ListingCount = guesses.UsedCount;
  memcpy(slot.Path, path.data(), path.size());
}

std::string RelativeOf(const std::vector<std::string>& names, size_t count) {
  std::string rel;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) rel += '/';
    rel += names[i];
  }
  return rel;
}

// The takes whose last name need not exist yet.
bool TakesNewLeaf(PathTake take) {
  return take == PathTake::NewLeaf || take == PathTake::CreatePlain || take == PathTake::OpenParent;
}

// Does what the request asks with the names found. A guessed leaf that a
// NewLeaf-kind request must not take blindly is first looked for: missing,
// the caller walks in full to find it written in another case.
int Take(const Plan& plan, const std::vector<std::string>& names, bool leafGuessed, PathRequest& request) {
  const std::string rel = RelativeOf(names, names.size());
  AtPath at;
  if (Anchor(plan.Folder, rel, at) != 0) return -1;
  struct stat info;
  const bool newLeaf = TakesNewLeaf(request.Take);
  if (newLeaf && (names.empty() || leafGuessed) && fstatat(at.Folder, at.Rest.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return -1;
  }
  switch (request.Take) {
    case PathTake::Stat:
      return fstatat(at.Folder, at.Rest.c_str(), &info, 0);
    case PathTake::NewLeaf:
      return 0;
    case PathTake::OpenPlain:
    case PathTake::CreatePlain: {
      const int flags = request.Flags | (request.Take == PathTake::CreatePlain ? O_CREAT : 0);
      request.Descriptor = OsOpenPlainAt(at.Folder, at.Rest.c_str(), flags, 0666, &request.Size);
      return request.Descriptor >= 0 ? 0 : -1;
    }
    case PathTake::OpenFolder:
      request.Descriptor = openat(at.Folder, at.Rest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      return request.Descriptor >= 0 ? 0 : -1;
    case PathTake::OpenParent: {
      std::string host = *plan.Base;
      for (const std::string& name : names) host = Join(host, name);
      if (host == "/") {
        errno = EISDIR;
        return -1;
      }
      const std::string leaf = LastNameOf(host);
      if (leaf.size() + 1 > request.LeafSize) {
        errno = ENAMETOOLONG;
        return -1;
      }
      int folder = -1;
      if (names.empty()) {
        folder = OpenHostFolder(ParentOf(host), false);
      } else {
        AtPath parent;
        if (Anchor(plan.Folder, RelativeOf(names, names.size() - 1), parent) != 0) return -1;
        folder = openat(parent.Folder, parent.Rest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      }
      if (folder < 0) return -1;
      memcpy(request.Leaf, leaf.c_str(), leaf.size() + 1);
      request.Descriptor = folder;
      return 0;
    }
  }
  return -1;
}

// The host path found, when the request asks for it; 0.
int GiveHost(const Plan& plan, const std::vector<std::string>& names, PathRequest& request) {
  if (request.Host != nullptr) *request.Host = names.empty() ? *plan.Base : Join(*plan.Base, RelativeOf(names, names.size()));
  return 0;
}

}  // namespace

int OpenHostFolder(const std::string& host, bool pathOnly) {
  const int root = RootFolder();
  if (root < 0) return -1;
  AtPath at;
  if (Anchor(root, host.size() > 1 ? host.substr(1) : std::string(), at) != 0) return -1;
  return openat(at.Folder, at.Rest.c_str(), (pathOnly ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC);
}

int ResolveWindowsPath(const char* path, PathRequest& request) {
  std::lock_guard<std::mutex> lock(OsPathLock());
  const CurrentDirectoryForm* form = CheckedCurrentForm();
  if (form == nullptr) return -1;
  ListingCache& cache = Listings();
  // Listings kept under another current directory name its folders by paths
  // that may since lead elsewhere.
  if (cache.Generation != form->Generation) {
    DropAll();
    cache.Generation = form->Generation;
  }
  if (Forked.exchange(false)) LeaveSharedQueue();
  Drain();
  const bool newLeaf = TakesNewLeaf(request.Take);
  const std::string_view whole = path != nullptr ? std::string_view(path) : std::string_view();
  const size_t hash = newLeaf ? 0 : PathHash(whole);
  if (!newLeaf && KnownMissing(whole, hash)) {
    errno = ENOENT;
    return -1;
  }
  Plan plan;
  if (PlanOf(path, *form, plan) != 0) return -1;

  // Listings kept and current answer at once; the names as written are tried
  // with one look at the disk, and listing folders only when that finds nothing.
  std::vector<std::string> names;
  Guesses guesses;
  int quick = NamesOf(plan, newLeaf, false, names, guesses);
  // Planned without a look at the disk and answered by listings that events
  // keep current (one checked by its times holds for its batch only).
  if (quick > 0 && !guesses.Any && !guesses.NotKeepable && !newLeaf && !plan.Owned) {
    KeepMissing(whole, hash, guesses);
  }
  if (quick < 0 || (quick > 0 && !guesses.Any)) return -1;
  if (quick == 0) {
    if (Take(plan, names, guesses.Leaf, request) == 0) return GiveHost(plan, names, request);
    if (!guesses.Any || (errno != ENOENT && errno != ENOTDIR)) return -1;
  }
  if (NamesOf(plan, newLeaf, true, names, guesses) != 0) return -1;
  if (Take(plan, names, false, request) != 0) return -1;
  return GiveHost(plan, names, request);
}
