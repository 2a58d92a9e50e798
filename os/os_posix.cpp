// The OS layer over POSIX: Windows-form Shift-JIS paths, the current directory,
// file handles, local time and shared libraries.
#include "os/os.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/helpers.h"
#include "os/system_calls.h"

namespace {

// The OS layer is also called outside the kit's lock, so its caches take this one.
std::mutex& OsCacheLock() {
  static std::mutex lock;
  return lock;
}

// One iconv descriptor per direction and thread, opened on first use: opening
// one costs far more than a conversion, and descriptors are not shared between
// threads.
struct Converter {
  const char* To;
  const char* From;
  iconv_t Descriptor = reinterpret_cast<iconv_t>(-1);
  Converter(const char* to, const char* from) : To(to), From(from) {}
  ~Converter() {
    if (Descriptor != reinterpret_cast<iconv_t>(-1)) iconv_close(Descriptor);
  }
};

int Convert(Converter& converter, const char* text, size_t length, std::string& out) {
  if (converter.Descriptor == reinterpret_cast<iconv_t>(-1)) {
    converter.Descriptor = iconv_open(converter.To, converter.From);
    if (converter.Descriptor == reinterpret_cast<iconv_t>(-1)) return -1;
  }
  iconv(converter.Descriptor, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  out.assign(length * 3 + 4, '\0');
  char* input = const_cast<char*>(text);
  size_t inputLeft = length;
  char* output = out.data();
  size_t outputLeft = out.size();
  size_t done = iconv(converter.Descriptor, &input, &inputLeft, &output, &outputLeft);
  if (done != static_cast<size_t>(-1)) done = iconv(converter.Descriptor, nullptr, nullptr, &output, &outputLeft);
  if (done == static_cast<size_t>(-1) || inputLeft != 0) return -1;
  out.resize(out.size() - outputLeft);
  return 0;
}

int SjisToUtf8(const char* text, size_t length, std::string& out) {
  thread_local Converter converter("UTF-8", "CP932");
  return Convert(converter, text, length, out);
}

int Utf8ToSjis(const char* text, size_t length, std::string& out) {
  thread_local Converter converter("CP932", "UTF-8");
  return Convert(converter, text, length, out);
}

int CopyOut(const std::string& text, char* out, size_t outSize) {
  if (out == nullptr || text.size() + 1 > outSize) return -1;
  memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

bool IsSeparator(uint8_t b) { return b == '\\' || b == '/'; }

bool IsAsciiLetter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

uint8_t AsciiLower(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b - 'A' + 'a') : b; }

std::string LowerAscii(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(AsciiLower(static_cast<uint8_t>(c)));
  return lower;
}

bool SameIgnoringAsciiCase(const std::string& a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (AsciiLower(static_cast<uint8_t>(a[i])) != AsciiLower(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

// A batch (OsBeginPathBatch) stands for one moment: inside it the current
// directory is read once, and a folder's listing checked once.
struct PathBatch {
  uint64_t Id = 0;  // 0: no batch open
  int Depth = 0;
  std::string Cwd;  // empty until read
};

thread_local PathBatch Batch;
std::atomic<uint64_t> BatchCounter{0};

bool CurrentDirectory(std::string& out) {
  if (Batch.Id != 0 && !Batch.Cwd.empty()) {
    out = Batch.Cwd;
    return true;
  }
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return false;
  out = cwd;
  free(cwd);
  if (Batch.Id != 0) Batch.Cwd = out;
  return true;
}

// The parent folder (a host path) joined with a name.
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// A host path's folder and last name ("/" for a name in the root).
std::string ParentOf(const std::string& host) {
  size_t slash = host.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : host.substr(0, slash);
}

std::string LastNameOf(const std::string& host) { return host.substr(host.rfind('/') + 1); }

// --- The system calls ---------------------------------------------------------
int RealOpenAt(int folder, const char* path, int flags, mode_t mode) { return openat(folder, path, flags, mode); }
int RealFsync(int descriptor) { return fsync(descriptor); }
int RealRenameAt(int fromFolder, const char* from, int toFolder, const char* to) {
  return renameat(fromFolder, from, toFolder, to);
}

// As many links as the kernel follows in one path.
constexpr int LINK_HOPS_MAX = 40;

constexpr OsSystemCalls REAL_CALLS = {.OpenAt = RealOpenAt, .Fsync = RealFsync, .RenameAt = RealRenameAt};
OsSystemCalls Calls = REAL_CALLS;

// --- Host paths of any length -------------------------------------------------
// One call takes a path of less than PATH_MAX bytes, but a folder may lie deeper:
// a longer path is reached in steps, a descriptor of a folder on the way and
// the rest of the path from it.
struct HostAt {
  int Folder = AT_FDCWD;
  std::string Rest;
  HostAt() = default;
  HostAt(const HostAt&) = delete;
  HostAt& operator=(const HostAt&) = delete;
  ~HostAt() {
    if (Folder >= 0) close(Folder);
  }
};

int Anchor(const std::string& host, HostAt& at) {
  if (host.size() < PATH_MAX) {
    at.Rest = host;
    return 0;
  }
  int folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  size_t start = 1;
  while (host.size() - start >= PATH_MAX) {
    size_t end = host.rfind('/', start + PATH_MAX - 1);
    if (end == std::string::npos || end <= start) {
      close(folder);
      errno = ENAMETOOLONG;
      return -1;
    }
    int next = openat(folder, host.substr(start, end - start).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int error = errno;
    close(folder);
    if (next < 0) {
      errno = error;
      return -1;
    }
    folder = next;
    start = end + 1;
  }
  at.Folder = folder;
  at.Rest = host.substr(start);
  return 0;
}

int StatHost(const std::string& host, struct stat* info, int flags) {
  HostAt at;
  if (Anchor(host, at) != 0) return -1;
  return fstatat(at.Folder, at.Rest.c_str(), info, flags);
}

int OpenHost(const std::string& host, int flags) {
  HostAt at;
  if (Anchor(host, at) != 0) return -1;
  return openat(at.Folder, at.Rest.c_str(), flags | O_CLOEXEC);
}

int OpenPlainHost(const std::string& host, int flags, mode_t mode) {
  HostAt at;
  if (Anchor(host, at) != 0) return -1;
  return OsOpenPlainAt(at.Folder, at.Rest.c_str(), flags, mode);
}

// --- Stand-in names -----------------------------------------------------------
// A folder whose name does not come back byte for byte from Shift-JIS (say
// "josé", or "〜", which CP932 turns into the code of "～"), or a run of folders
// too long for the program's paths, appears in the current directory's
// Windows form as a stand-in: a marker pair and four pairs holding a number,
// all with the lead byte 0x85, a row CP932 leaves empty. No real name converts
// to such bytes and upper-casing steps over pairs. A stand-in stands for one
// host folder (the whole run) at its place in the Windows form it was given
// out in, and followed by more bytes (".dat") for the folder's last name
// followed by them, so every candidate archive keeps its place.
constexpr uint8_t STAND_IN_LEAD = 0x85;
constexpr uint8_t STAND_IN_MARK = 0x9F;
constexpr uint8_t STAND_IN_DIGIT = 0xA0;  // 0xA0..0xAF: one hex digit each
constexpr size_t STAND_IN_SIZE = 10;
constexpr size_t STAND_IN_SLOTS = 64;
// Past this many bytes (without the NUL) the current directory's Windows form
// trades names for stand-ins, so that the game's paths under it still fit a
// full path of 255 bytes.
constexpr size_t CURRENT_DIR_BUDGET = 192;

struct StandIn {
  uint32_t Number;      // 0: slot unused
  std::string Host;     // the folder, an absolute host path
  std::string Parent;   // the Windows form before it, upper-cased ("C:\GAMES")
  uint64_t LastUse;
};

struct StandInTable {
  StandIn Slots[STAND_IN_SLOTS];
  uint32_t Next = 1;
  uint64_t Clock = 0;
};

StandInTable& StandIns() {
  static StandInTable table;
  return table;
}

// ASCII a-z upper-cased, Shift-JIS pairs stepped over.
std::string UpperSjis(const std::string& text) {
  std::string upper = text;
  for (size_t i = 0; i < upper.size(); ++i) {
    const auto b = static_cast<uint8_t>(upper[i]);
    if (IsSjisLeadByte(b) && i + 1 < upper.size()) {
      ++i;
    } else if (b >= 'a' && b <= 'z') {
      upper[i] = static_cast<char>(b - 'a' + 'A');
    }
  }
  return upper;
}

// The stand-in of a host folder at its place; the least recently given out
// gives way when the table is full, and its number then stops resolving. Every
// stand-in of one form is given out at one clock tick, so none of them makes
// way for another of the same form.
std::string StandInFor(const std::string& host, const std::string& parent, uint64_t tick) {
  StandInTable& table = StandIns();
  StandIn* slot = nullptr;
  for (StandIn& s : table.Slots) {
    if (s.Number != 0 && s.Host == host && s.Parent == parent) slot = &s;
  }
  if (slot == nullptr) {
    slot = &table.Slots[0];
    for (StandIn& s : table.Slots) {
      if (s.Number == 0) {
        slot = &s;
        break;
      }
      if (s.LastUse < slot->LastUse) slot = &s;
    }
    *slot = {table.Next, host, parent, tick};
    table.Next = table.Next == 0xFFFF ? 1 : table.Next + 1;
  }
  slot->LastUse = tick;
  std::string bytes = {static_cast<char>(STAND_IN_LEAD), static_cast<char>(STAND_IN_MARK)};
  for (int shift = 12; shift >= 0; shift -= 4) {
    bytes += static_cast<char>(STAND_IN_LEAD);
    bytes += static_cast<char>(STAND_IN_DIGIT + ((slot->Number >> shift) & 0xF));
  }
  return bytes;
}

// 1 with the slot when the Shift-JIS component begins with a stand-in given
// out; -1 when it begins with one that is not (or no longer); 0 when it has none.
int StandInOf(std::string_view component, const StandIn** found) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(component.data());
  if (component.size() < STAND_IN_SIZE || bytes[0] != STAND_IN_LEAD || bytes[1] != STAND_IN_MARK) return 0;
  uint32_t number = 0;
  for (size_t i = 2; i < STAND_IN_SIZE; i += 2) {
    if (bytes[i] != STAND_IN_LEAD || bytes[i + 1] < STAND_IN_DIGIT || bytes[i + 1] > STAND_IN_DIGIT + 0xF) return -1;
    number = number << 4 | static_cast<uint32_t>(bytes[i + 1] - STAND_IN_DIGIT);
  }
  for (const StandIn& slot : StandIns().Slots) {
    if (number != 0 && slot.Number == number) {
      if (found != nullptr) *found = &slot;
      return 1;
    }
  }
  return -1;
}

// --- The current directory's Windows form -------------------------------------
// Each part of the form is one Windows component (a name, or a stand-in) and
// the host folder it leads to.
struct FormPart {
  std::string Windows;
  std::string Host;
};

struct CurrentDirectoryForm {
  std::string Host;  // as getcwd gave it
  std::string Windows;
  std::vector<FormPart> Parts;
};

CurrentDirectoryForm& CurrentForm() {
  static CurrentDirectoryForm form;
  return form;
}

// A host name's Shift-JIS spelling, when it converts back to the very same
// bytes and holds nothing Windows would read as a separator or a drive.
bool SpellingOf(const std::string& name, std::string& sjis) {
  std::string back;
  if (Utf8ToSjis(name.data(), name.size(), sjis) != 0 || SjisToUtf8(sjis.data(), sjis.size(), back) != 0 ||
      back != name) {
    return false;
  }
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto b = static_cast<uint8_t>(sjis[i]);
    if (IsSjisLeadByte(b) && i + 1 < sjis.size()) {
      ++i;
    } else if (b == '\\' || b == ':') {
      return false;
    }
  }
  return true;
}

// The drive form of a host folder. Each name as it is spelt, a stand-in where
// it cannot be; then, while the whole passes the budget, stand-ins for the
// longest names. When even that does not fit, the outermost folders go into
// one stand-in for the run, as few as will do, so the inner folders (where
// archives lie) keep candidates of their own.
void MakeDriveForm(const std::string& host, CurrentDirectoryForm& form) {
  std::vector<std::string> names;
  std::vector<std::string> prefixes;  // the host folder of each name
  size_t start = 1;
  while (start < host.size()) {
    size_t end = host.find('/', start);
    if (end == std::string::npos) end = host.size();
    if (end > start) {
      names.push_back(host.substr(start, end - start));
      prefixes.push_back(host.substr(0, end));
    }
    start = end + 1;
  }
  const size_t n = names.size();
  std::vector<std::string> spelt(n);
  std::vector<bool> plain(n);
  for (size_t i = 0; i < n; ++i) plain[i] = SpellingOf(names[i], spelt[i]);

  size_t run = 0;  // folders in the outer run (0: none)
  std::vector<bool> standIn(n);
  for (; run <= n; ++run) {
    size_t total = 2 + (run > 0 ? 1 + STAND_IN_SIZE : 0);
    for (size_t i = run; i < n; ++i) {
      standIn[i] = !plain[i];
      total += 1 + (standIn[i] ? STAND_IN_SIZE : spelt[i].size());
    }
    while (total > CURRENT_DIR_BUDGET) {
      size_t longest = n;
      for (size_t i = run; i < n; ++i) {
        if (!standIn[i] && spelt[i].size() > STAND_IN_SIZE && (longest == n || spelt[i].size() > spelt[longest].size())) {
          longest = i;
        }
      }
      if (longest == n) break;
      standIn[longest] = true;
      total -= spelt[longest].size() - STAND_IN_SIZE;
    }
    if (total <= CURRENT_DIR_BUDGET) break;
  }

  const uint64_t tick = ++StandIns().Clock;
  form.Host = host;
  form.Parts.clear();
  std::string windows = "C:";
  auto add = [&](const std::string& part, const std::string& folder) {
    form.Parts.push_back({part, folder});
    windows += "\\" + part;
  };
  if (run > 0) add(StandInFor(prefixes[run - 1], UpperSjis(windows), tick), prefixes[run - 1]);
  for (size_t i = run; i < n; ++i) {
    add(standIn[i] ? StandInFor(prefixes[i], UpperSjis(windows), tick) : spelt[i], prefixes[i]);
  }
  form.Windows = n == 0 ? "C:\\" : windows;
}

// The form of the current directory, made again at each change of it; used
// under the cache lock only.
const CurrentDirectoryForm& CurrentFormOf(const std::string& cwd) {
  CurrentDirectoryForm& form = CurrentForm();
  if (form.Host != cwd || form.Windows.empty()) MakeDriveForm(cwd, form);
  return form;
}

// --- Folder listings ----------------------------------------------------------
// Names are matched ignoring ASCII case by listing the folder; the last few
// listings are kept, and a listing is read again once the folder's times or
// identity change. File times come from a clock that moves in ticks of a few
// milliseconds, so a folder changed less than a margin before its listing was
// read may change again without a new time: such a listing is used once only.
constexpr size_t LISTING_SLOTS = 32;
constexpr int64_t SETTLED_NS = 50000000;

struct Listing {
  std::string Folder;  // host path; empty: slot unused
  dev_t Device;
  ino_t Inode;
  timespec Modified;
  timespec Changed;
  bool Settled;
  uint64_t CheckedIn;  // the batch that last found it current
  uint64_t LastUse;
  // Names sorted by their lower-cased form, then by their bytes.
  std::vector<std::pair<std::string, std::string>> Names;
};

struct ListingCache {
  Listing Slots[LISTING_SLOTS];
  uint64_t Clock = 0;
};

ListingCache& Listings() {
  static ListingCache cache;
  return cache;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// How a walk may look at the disk: Full reads whatever it needs; Cached only
// uses listings already kept and checks at most one of them again.
struct WalkBudget {
  bool CachedOnly;
  int ChecksLeft;
  bool Exceeded;
};

// The folder's listing, read again when needed; null when it is no folder or
// cannot be read (or, on a cached-only walk, when that would take more).
const Listing* ListingOf(const std::string& folder, WalkBudget& budget) {
  ListingCache& cache = Listings();
  Listing* slot = nullptr;
  for (Listing& l : cache.Slots) {
    if (!l.Folder.empty() && l.Folder == folder) slot = &l;
  }
  if (slot != nullptr && Batch.Id != 0 && slot->CheckedIn == Batch.Id) {
    slot->LastUse = ++cache.Clock;
    return slot;
  }
  if (budget.CachedOnly && (slot == nullptr || budget.ChecksLeft-- <= 0)) {
    budget.Exceeded = true;
    return nullptr;
  }
  struct stat info;
  if (StatHost(folder, &info, 0) != 0 || !S_ISDIR(info.st_mode)) return nullptr;
  if (slot != nullptr && slot->Settled && slot->Device == info.st_dev && slot->Inode == info.st_ino &&
      SameTime(slot->Modified, info.st_mtim) && SameTime(slot->Changed, info.st_ctim)) {
    slot->LastUse = ++cache.Clock;
    slot->CheckedIn = Batch.Id;
    return slot;
  }
  if (slot == nullptr) {
    slot = &cache.Slots[0];
    for (Listing& l : cache.Slots) {
      if (l.Folder.empty() || l.LastUse < slot->LastUse) slot = &l;
      if (l.Folder.empty()) break;
    }
  }
  slot->Folder.clear();
  slot->Names.clear();
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int descriptor = OpenHost(folder, O_RDONLY | O_DIRECTORY);
  DIR* directory = descriptor >= 0 ? fdopendir(descriptor) : nullptr;
  if (directory == nullptr) {
    if (descriptor >= 0) close(descriptor);
    return nullptr;
  }
  while (dirent* entry = readdir(directory)) {
    slot->Names.emplace_back(LowerAscii(entry->d_name), entry->d_name);
  }
  closedir(directory);
  std::sort(slot->Names.begin(), slot->Names.end());
  slot->Folder = folder;
  slot->Device = info.st_dev;
  slot->Inode = info.st_ino;
  slot->Modified = info.st_mtim;
  slot->Changed = info.st_ctim;
  slot->Settled = Nanoseconds(now) - Nanoseconds(info.st_mtim) > SETTLED_NS;
  slot->CheckedIn = Batch.Id;  // even unsettled: a batch is one moment
  slot->LastUse = ++cache.Clock;
  return slot;
}

// A name from the path on its way to the disk, in UTF-8. Its first Fixed bytes
// are a real name given out in the current directory's form, which must match
// exactly; the rest matches ignoring ASCII case.
struct Component {
  std::string Name;
  size_t Fixed;
};

// The folder's entry for a component: the exact name first, then the first
// entry (in byte order, so the choice is stable) equal but for ASCII case.
// 0 when found, 1 when the folder has no such entry, -1 when the folder cannot
// be listed and holds no entry of the exact name.
int MatchInFolder(const std::string& folder, const Component& part, std::string& found, WalkBudget& budget) {
  const std::string& name = part.Name;
  const Listing* listing = ListingOf(folder, budget);
  if (listing == nullptr) {
    struct stat info;
    if (budget.Exceeded || StatHost(Join(folder, name), &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    found = name;
    return 0;
  }
  auto has = [listing](const std::string& entry) {
    auto pair = std::make_pair(LowerAscii(entry), entry);
    return std::binary_search(listing->Names.begin(), listing->Names.end(), pair);
  };
  const std::string lower = LowerAscii(name);
  auto at = std::lower_bound(listing->Names.begin(), listing->Names.end(), std::make_pair(lower, std::string()));
  const std::string* first = nullptr;
  const std::string* other = nullptr;  // the real name written otherwise ("GAME.dat" for "game")
  for (; at != listing->Names.end() && at->first == lower; ++at) {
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

// Matches the components folder by folder from a known folder. 0 and the host
// path; -1 with errno when a component is missing (a missing leaf is allowed
// with newLeaf, its folder must exist); 1 when a cached-only walk would need more.
int Walk(const std::string& base, const std::vector<Component>& parts, bool newLeaf, WalkBudget& budget,
         std::string& host) {
  host = base;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name;
    int match = MatchInFolder(host, parts[i], name, budget);
    if (budget.Exceeded) return 1;
    bool leaf = i + 1 == parts.size();
    if (match != 0) {
      // A listed folder is a folder; one that cannot be listed said ENOENT
      // for the name only when it is a folder that lacks it.
      if (!(leaf && newLeaf) || (match < 0 && errno != ENOENT)) {
        if (match > 0) errno = ENOENT;
        return -1;
      }
      name = parts[i].Name;
    }
    host = Join(host, name);
  }
  return 0;
}

// Where a Windows-form path leads: a host folder known without looking at the
// disk, and the names still to be matched below it.
struct Plan {
  std::string Base;
  std::vector<Component> Parts;
};

// A Shift-JIS name as a component; -1 with errno when it cannot be one.
int ComponentOf(const std::string& sjis, const std::string& fixed, Component& part) {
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

// The Windows components are taken lexically first ("." dropped, ".." removing
// the one before, as Windows does), with the current directory's form in front
// of a relative path. The longest run of them that names the current directory
// whatever the case then leads to its real folders, so a folder beside it that
// differs only in case is never taken for it; a stand-in leads to its folder.
// Only the rest is matched on the disk.
int PlanOf(const char* path, Plan& plan) {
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
  std::string cwd;
  if (!CurrentDirectory(cwd)) return -1;
  const CurrentDirectoryForm& form = CurrentFormOf(cwd);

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
  plan.Base = known > 0 ? form.Parts[known - 1].Host : "/";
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
    plan.Base = ParentOf(standIn->Host);
    Component part;
    if (names[i].size() == STAND_IN_SIZE) {
      part = {LastNameOf(standIn->Host), LastNameOf(standIn->Host).size()};
    } else if (ComponentOf(std::string(names[i].substr(STAND_IN_SIZE)), LastNameOf(standIn->Host), part) != 0) {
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
      plan.Base = ParentOf(host);
      Component part;
      if (ComponentOf(std::string(names[known].substr(given.size())), LastNameOf(host), part) != 0) return -1;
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
    if (ComponentOf(std::string(names[i]), std::string(), part) != 0) return -1;
    plan.Parts.push_back(part);
  }
  return 0;
}

// How a resolved path is taken: checked with stat, its folder checked for a
// new leaf, or opened as a plain file (the open is then the check).
enum class Take { Stat, NewLeaf, OpenPlain };

// The Windows-form path as a host path, and with OpenPlain its descriptor,
// opened with the flags given. 0, or -1 with errno set.
int Resolve(const char* path, Take take, std::string& host, int flags = 0, int* descriptor = nullptr) {
  Plan plan;
  std::lock_guard<std::mutex> lock(OsCacheLock());
  if (PlanOf(path, plan) != 0) return -1;
  const bool newLeaf = take == Take::NewLeaf;

  auto finish = [&](bool mustExist) {
    if (take == Take::OpenPlain) {
      *descriptor = OpenPlainHost(host, flags, 0666);
      return *descriptor >= 0 ? 0 : -1;
    }
    struct stat info;
    if (mustExist && StatHost(host, &info, 0) != 0) return -1;
    return 0;
  };

  // Listings kept and checked moments ago answer at once; otherwise the names
  // as they are come first, with one look at the disk, and matching ignoring
  // case only when that finds nothing.
  WalkBudget cached = {true, 1, false};
  int walked = Walk(plan.Base, plan.Parts, newLeaf, cached, host);
  if (walked <= 0) return walked < 0 ? -1 : finish(!newLeaf || plan.Parts.empty());

  host = plan.Base;
  for (const Component& part : plan.Parts) host = Join(host, part.Name);
  if (take == Take::OpenPlain) {
    if (finish(true) == 0) return 0;
  } else {
    struct stat info;
    if (StatHost(host, &info, 0) == 0) return 0;
  }
  WalkBudget full = {false, 0, false};
  if (Walk(plan.Base, plan.Parts, newLeaf, full, host) != 0) return -1;
  return finish(!newLeaf || plan.Parts.empty());
}

int ResolveInto(const char* path, Take take, char* out, size_t outSize) {
  if (out == nullptr) return -1;
  std::string host;
  if (Resolve(path, take, host) != 0) return -1;
  return CopyOut(host, out, outSize);
}


// Descriptors travel as handles shifted by one, so neither null nor
// INVALID_HANDLE_VALUE can name a descriptor that is open.
OsHandle HandleOf(int descriptor) { return reinterpret_cast<OsHandle>(static_cast<intptr_t>(descriptor) + 1); }

int DescriptorOf(OsHandle handle) {
  intptr_t value = reinterpret_cast<intptr_t>(handle) - 1;
  return (value < 0 || value > INT_MAX) ? -1 : static_cast<int>(value);
}

// The library name as "lib<name>.so": the base name lower-cased, ".dll" dropped.
bool LibraryFileName(const char* name, std::string& file) {
  if (name == nullptr || name[0] == '\0') return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(name);
  for (size_t i = 0; bytes[i] != '\0'; ++i) {
    // A plain file name only: the name is the program's own, never a path.
    if (IsSeparator(bytes[i]) || bytes[i] == ':') return false;
    if (IsSjisLeadByte(bytes[i]) && bytes[i + 1] != '\0') ++i;
  }
  std::string sjis = name;
  if (sjis.size() > 4 && SameIgnoringAsciiCase(sjis.substr(sjis.size() - 4), ".dll")) sjis.resize(sjis.size() - 4);
  std::string base;
  if (SjisToUtf8(sjis.data(), sjis.size(), base) != 0 || base.empty()) return false;
  base = LowerAscii(base);
  if (base == "." || base == "..") return false;
  file = "lib" + base + ".so";
  return true;
}

ModuleHandle OpenLibraryIn(const std::string& folder, const std::string& file) {
  std::string path = Join(folder, file);
  // Looked at through a plain open that cannot stall on a FIFO. dlopen keeps
  // its own open by name: handed a descriptor's path, it would take libraries
  // opened later through the same descriptor number for the first one.
  int descriptor = OpenPlainHost(path, O_RDONLY | O_NOCTTY, 0);
  if (descriptor < 0) return nullptr;
  close(descriptor);
  // The path holds a "/", so dlopen takes it as it is and searches nowhere else.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

int OsSjisToUtf8(const char* sjis, char* out, size_t outSize) {
  if (sjis == nullptr) return -1;
  std::string text;
  if (SjisToUtf8(sjis, strlen(sjis), text) != 0) return -1;
  return CopyOut(text, out, outSize);
}

int OsUtf8ToSjis(const char* utf8, char* out, size_t outSize) {
  if (utf8 == nullptr) return -1;
  std::string text;
  if (Utf8ToSjis(utf8, strlen(utf8), text) != 0) return -1;
  return CopyOut(text, out, outSize);
}

int OsResolvePath(const char* path, char* out, size_t outSize) { return ResolveInto(path, Take::Stat, out, outSize); }

int OsResolveNewPath(const char* path, char* out, size_t outSize) {
  return ResolveInto(path, Take::NewLeaf, out, outSize);
}

int OsOpenForReading(const char* path) {
  std::string host;
  int descriptor = -1;
  return Resolve(path, Take::OpenPlain, host, O_RDONLY | O_NOCTTY, &descriptor) == 0 ? descriptor : -1;
}

const OsSystemCalls& OsCalls() { return Calls; }

void OsSetSystemCalls(const OsSystemCalls* calls) { Calls = calls != nullptr ? *calls : REAL_CALLS; }

int OsOpenPlainAt(int folder, const char* path, int flags, mode_t mode) {
  int descriptor = Calls.OpenAt(folder, path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (descriptor < 0) return -1;
  struct stat info;
  int error = 0;
  if (fstat(descriptor, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  } else if (fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // F_SETFL takes only the status flags (O_APPEND stays as asked): one call, not two.
    error = errno;
  }
  if (error != 0) {
    close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

int OsOpenParentFolder(const char* path, int* folder, char* leaf, size_t leafSize) {
  if (folder == nullptr || leaf == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::string host;
  if (Resolve(path, Take::NewLeaf, host) != 0) return -1;
  if (host == "/") {
    errno = EISDIR;
    return -1;
  }
  const std::string name = LastNameOf(host);
  if (name.size() + 1 > leafSize) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int descriptor = OpenHost(ParentOf(host), O_RDONLY | O_DIRECTORY);
  if (descriptor < 0) return -1;
  memcpy(leaf, name.c_str(), name.size() + 1);
  *folder = descriptor;
  return 0;
}

int OsFollowLinks(int* folder, char* leaf) {
  for (int hops = 0;; ++hops) {
    struct stat info;
    if (fstatat(*folder, leaf, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) return 0;
    if (hops == LINK_HOPS_MAX) {
      errno = ELOOP;
      return -1;
    }
    char target[PATH_MAX];
    ssize_t length = readlinkat(*folder, leaf, target, sizeof(target) - 1);
    if (length < 0) return -1;
    target[length] = '\0';
    char* slash = strrchr(target, '/');
    const char* name = slash != nullptr ? slash + 1 : target;
    if (name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strlen(name) > NAME_MAX) {
      errno = EISDIR;
      return -1;
    }
    if (slash != nullptr) {
      *slash = '\0';
      int next = openat(*folder, slash == target ? "/" : target, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) return -1;
      close(*folder);
      *folder = next;
    }
    memmove(leaf, name, strlen(name) + 1);
  }
}

void OsBeginPathBatch() {
  if (Batch.Depth++ == 0) {
    Batch.Id = ++BatchCounter;
    Batch.Cwd.clear();
  }
}

void OsEndPathBatch() {
  if (Batch.Depth > 0 && --Batch.Depth == 0) {
    Batch.Id = 0;
    Batch.Cwd.clear();
  }
}

uint32_t GetCurrentDirectoryA(uint32_t length, char* buffer) {
  std::string cwd;
  if (!CurrentDirectory(cwd)) return 0;
  std::string drive;
  {
    std::lock_guard<std::mutex> lock(OsCacheLock());
    drive = CurrentFormOf(cwd).Windows;
  }
  if (drive.empty()) return 0;
  if (buffer == nullptr || drive.size() + 1 > length) return static_cast<uint32_t>(drive.size() + 1);
  memcpy(buffer, drive.c_str(), drive.size() + 1);
  return static_cast<uint32_t>(drive.size());
}

int SetCurrentDirectoryA(const char* path) {
  std::string host;
  if (Resolve(path, Take::Stat, host) != 0) return 0;
  int folder = OpenHost(host, O_RDONLY | O_DIRECTORY);
  if (folder < 0) return 0;
  int changed = fchdir(folder);
  close(folder);
  Batch.Cwd.clear();
  return changed == 0 ? 1 : 0;
}

int lstrlenA(const char* text) { return text == nullptr ? 0 : static_cast<int>(strlen(text)); }

OsHandle CreateFileA(const char* path, uint32_t access, uint32_t shareMode, void* security,
                     uint32_t creation, uint32_t attributes, OsHandle templateFile) {
  (void)security;
  (void)attributes;
  (void)templateFile;
  bool reading = (access & GENERIC_READ) != 0;
  bool writing = (access & GENERIC_WRITE) != 0;
  if (path == nullptr || (!reading && !writing)) return INVALID_HANDLE_VALUE;
  int flags = O_NOCTTY | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
  std::string host;
  int descriptor = -1;
  if (creation == OPEN_EXISTING) {
    if (Resolve(path, Take::OpenPlain, host, flags, &descriptor) != 0) return INVALID_HANDLE_VALUE;
  } else if (creation == CREATE_ALWAYS) {
    if (Resolve(path, Take::NewLeaf, host) != 0) return INVALID_HANDLE_VALUE;
    descriptor = OpenPlainHost(host, flags | O_CREAT, 0666);
    if (descriptor < 0) return INVALID_HANDLE_VALUE;
  } else {
    return INVALID_HANDLE_VALUE;  // the program asks for no other creation
  }
  // Share mode 0 keeps every other open out; any other mode admits other
  // sharing opens. Advisory locks stand in for Windows' sharing check: they
  // bind only opens made through this function, which are all the program makes.
  int lock = (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB;
  if (flock(descriptor, lock) != 0) {
    close(descriptor);
    return INVALID_HANDLE_VALUE;
  }
  // Truncate only once the lock is held, so a refused open leaves the file as it was.
  if (creation == CREATE_ALWAYS && ftruncate(descriptor, 0) != 0) {
    close(descriptor);
    return INVALID_HANDLE_VALUE;
  }
  return HandleOf(descriptor);
}

int ReadFile(OsHandle file, void* buffer, uint32_t bytes, uint32_t* moved, void* overlapped) {
  (void)overlapped;
  if (moved != nullptr) *moved = 0;
  int descriptor = DescriptorOf(file);
  if (descriptor < 0 || (buffer == nullptr && bytes > 0)) return 0;
  uint32_t done = 0;
  while (done < bytes) {
    ssize_t got = read(descriptor, static_cast<uint8_t*>(buffer) + done, bytes - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (moved != nullptr) *moved = done;
      return 0;
    }
    if (got == 0) break;  // the end of the file is a success with fewer bytes
    done += static_cast<uint32_t>(got);
  }
  if (moved != nullptr) *moved = done;
  return 1;
}

int WriteFile(OsHandle file, const void* buffer, uint32_t bytes, uint32_t* moved, void* overlapped) {
  (void)overlapped;
  if (moved != nullptr) *moved = 0;
  int descriptor = DescriptorOf(file);
  if (descriptor < 0 || (buffer == nullptr && bytes > 0)) return 0;
  uint32_t done = 0;
  while (done < bytes) {
    ssize_t put = write(descriptor, static_cast<const uint8_t*>(buffer) + done, bytes - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (moved != nullptr) *moved = done;
      return 0;
    }
    done += static_cast<uint32_t>(put);
  }
  if (moved != nullptr) *moved = done;
  return 1;
}

int CloseHandle(OsHandle file) {
  int descriptor = DescriptorOf(file);
  if (descriptor < 0) return 0;
  return close(descriptor) == 0 ? 1 : 0;
}

void GetLocalTime(SYSTEMTIME* time) {
  if (time == nullptr) return;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  time->wYear = static_cast<uint16_t>(local.tm_year + 1900);
  time->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<uint16_t>(local.tm_wday);  // 0 = Sunday on both sides
  time->wDay = static_cast<uint16_t>(local.tm_mday);
  time->wHour = static_cast<uint16_t>(local.tm_hour);
  time->wMinute = static_cast<uint16_t>(local.tm_min);
  time->wSecond = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);  // no leap second
  time->wMilliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

ModuleHandle LoadLibraryA(const char* name) {
  std::string file;
  if (!LibraryFileName(name, file)) return nullptr;
  // Beside the program only: a library lying in whatever folder the player
  // starts from must never be loaded and run.
  char program[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
  if (length <= 0) return nullptr;
  program[length] = '\0';
  char* slash = strrchr(program, '/');
  if (slash == nullptr) return nullptr;
  const std::string folder(program, slash == program ? 1 : static_cast<size_t>(slash - program));
  return OpenLibraryIn(folder, file);
}

void* GetProcAddress(ModuleHandle module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return dlsym(module, name);
}

int FreeLibrary(ModuleHandle module) {
  if (module == nullptr) return 0;
  return dlclose(module) == 0 ? 1 : 0;
}
