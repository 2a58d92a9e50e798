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
#include <utility>
#include <vector>

#include "os/helpers.h"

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

// --- Stand-in names ---------------------------------------------------------
// A folder name that Shift-JIS cannot spell (say "josé"), or one so long that
// the current directory would not fit a Windows path, appears in the current
// directory's Windows form as a stand-in: a marker pair and four pairs holding
// a number, all with the lead byte 0x85, a row CP932 leaves empty. No real name
// converts to such bytes, upper-casing steps over pairs, and a stand-in
// followed by more bytes (".dat") stands for the real name followed by them.
constexpr uint8_t STAND_IN_LEAD = 0x85;
constexpr uint8_t STAND_IN_MARK = 0x9F;
constexpr uint8_t STAND_IN_DIGIT = 0xA0;  // 0xA0..0xAF: one hex digit each
constexpr size_t STAND_IN_SIZE = 10;
constexpr size_t STAND_IN_SLOTS = 64;
// Past this many bytes (without the NUL) the current directory's Windows form
// trades its longest names for stand-ins, so that the game's paths under it
// still fit a full path of 255 bytes.
constexpr size_t CURRENT_DIR_BUDGET = 192;

struct StandIn {
  uint32_t Number;  // 0: slot unused
  std::string Name;  // the host name, UTF-8
};

struct StandInTable {
  StandIn Slots[STAND_IN_SLOTS];
  uint32_t Next = 1;
};

StandInTable& StandIns() {
  static StandInTable table;
  return table;
}

// The stand-in of a host name, made once and then kept; the oldest gives way
// when the table is full, and its number is never given out again soon (it
// only stops resolving).
std::string StandInFor(const std::string& name) {
  StandInTable& table = StandIns();
  StandIn* slot = nullptr;
  for (StandIn& s : table.Slots) {
    if (s.Number != 0 && s.Name == name) slot = &s;
  }
  if (slot == nullptr) {
    slot = &table.Slots[table.Next % STAND_IN_SLOTS];
    *slot = {table.Next, name};
    table.Next = table.Next == 0xFFFF ? 1 : table.Next + 1;
  }
  std::string bytes = {static_cast<char>(STAND_IN_LEAD), static_cast<char>(STAND_IN_MARK)};
  for (int shift = 12; shift >= 0; shift -= 4) {
    bytes += static_cast<char>(STAND_IN_LEAD);
    bytes += static_cast<char>(STAND_IN_DIGIT + ((slot->Number >> shift) & 0xF));
  }
  return bytes;
}

// 1 and the host name when the Shift-JIS component begins with a stand-in (its
// number unknown: -1); 0 when it does not.
int NameOfStandIn(const std::string& component, std::string& name) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(component.data());
  if (component.size() < STAND_IN_SIZE || bytes[0] != STAND_IN_LEAD || bytes[1] != STAND_IN_MARK) return 0;
  uint32_t number = 0;
  for (size_t i = 2; i < STAND_IN_SIZE; i += 2) {
    if (bytes[i] != STAND_IN_LEAD || bytes[i + 1] < STAND_IN_DIGIT || bytes[i + 1] > STAND_IN_DIGIT + 0xF) return -1;
    number = number << 4 | static_cast<uint32_t>(bytes[i + 1] - STAND_IN_DIGIT);
  }
  const StandIn& slot = StandIns().Slots[number % STAND_IN_SLOTS];
  if (number == 0 || slot.Number != number) return -1;
  name = slot.Name;
  return 1;
}

// --- Folder listings --------------------------------------------------------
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
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return nullptr;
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
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return nullptr;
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

// The folder's entry for a UTF-8 name: the exact name first, then the first
// entry (in byte order, so the choice is stable) equal but for ASCII case.
// 0 when found, 1 when the folder has no such entry, -1 when the folder cannot
// be listed and holds no entry of the exact name.
int MatchInFolder(const std::string& folder, const std::string& name, std::string& found, WalkBudget& budget) {
  const Listing* listing = ListingOf(folder, budget);
  if (listing == nullptr) {
    struct stat info;
    if (budget.Exceeded || lstat(Join(folder, name).c_str(), &info) != 0) return -1;
    found = name;
    return 0;
  }
  const std::string lower = LowerAscii(name);
  auto at = std::lower_bound(listing->Names.begin(), listing->Names.end(), std::make_pair(lower, std::string()));
  const std::string* first = nullptr;
  for (; at != listing->Names.end() && at->first == lower; ++at) {
    if (at->second == name) {
      found = name;
      return 0;
    }
    if (first == nullptr) first = &at->second;
  }
  if (first == nullptr) return 1;
  found = *first;
  return 0;
}

// A component on its way to a host path: a host name taken from the current
// directory, or a name from the path, converted to UTF-8 and still to be
// matched on disk. Bad marks a name that does not convert: the path fails if
// it is still there once ".." has been applied.
struct Component {
  std::string Name;
  bool Host;
  bool Bad;
};

Component FromPath(const std::string& sjis) {
  Component part = {std::string(), false, false};
  std::string name;
  std::string suffix = sjis;
  int standIn = NameOfStandIn(sjis, name);
  if (standIn < 0) {
    part.Bad = true;
    return part;
  }
  if (standIn > 0) suffix = sjis.substr(STAND_IN_SIZE);
  std::string converted;
  if (SjisToUtf8(suffix.data(), suffix.size(), converted) != 0) {
    part.Bad = true;
    return part;
  }
  part.Name = name + converted;
  part.Bad = part.Name.empty() || part.Name.find('/') != std::string::npos;
  return part;
}

// Matches the components folder by folder. 0 and the host path; -1 when a
// component is missing (a missing leaf is allowed with newLeaf, its folder
// must exist); 1 when a cached-only walk would need more.
int Walk(const std::vector<Component>& parts, bool newLeaf, WalkBudget& budget, std::string& host) {
  host = "/";
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name = parts[i].Name;
    if (!parts[i].Host) {
      int match = MatchInFolder(host, parts[i].Name, name, budget);
      if (budget.Exceeded) return 1;
      bool leaf = i + 1 == parts.size();
      if (match < 0 || (match > 0 && !(leaf && newLeaf))) return -1;
      struct stat info;
      if (match > 0 && (stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) return -1;
    }
    host = Join(host, name);
  }
  return 0;
}

// How a resolved path is taken: checked with stat, or opened for reading
// (the open is then the check).
enum class Take { Stat, NewLeaf, OpenForReading };

// The Windows-form path as a host path, and with OpenForReading its open
// descriptor in *descriptor.
int Resolve(const char* path, Take take, std::string& host, int* descriptor) {
  if (path == nullptr || path[0] == '\0') return -1;
  const bool newLeaf = take == Take::NewLeaf;
  const auto* bytes = reinterpret_cast<const uint8_t*>(path);
  size_t at = 0;
  std::vector<Component> parts;
  bool fromRoot = false;
  if (IsAsciiLetter(bytes[0]) && bytes[1] == ':') {
    if (AsciiLower(bytes[0]) != 'c') return -1;  // only the drive C exists
    at = 2;
    fromRoot = IsSeparator(bytes[at]);  // "C:name" is relative to the current directory
  } else {
    fromRoot = IsSeparator(bytes[0]);
  }
  if (!fromRoot) {
    std::string cwd;
    if (!CurrentDirectory(cwd)) return -1;
    size_t start = 1;
    while (start < cwd.size()) {
      size_t end = cwd.find('/', start);
      if (end == std::string::npos) end = cwd.size();
      if (end > start) parts.push_back({cwd.substr(start, end - start), true, false});
      start = end + 1;
    }
  }

  std::lock_guard<std::mutex> lock(OsCacheLock());
  // Split on either separator, never on the second byte of a pair; "." and
  // ".." are taken lexically, as Windows does, before anything is looked up.
  while (bytes[at] != '\0') {
    while (IsSeparator(bytes[at])) ++at;
    size_t start = at;
    while (bytes[at] != '\0' && !IsSeparator(bytes[at])) {
      if (IsSjisLeadByte(bytes[at]) && bytes[at + 1] != '\0') ++at;
      ++at;
    }
    std::string name(path + start, at - start);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." at the root stays there
      continue;
    }
    parts.push_back(FromPath(name));
  }
  for (const Component& part : parts) {
    if (part.Bad) return -1;
  }

  auto finish = [&](bool mustExist) {
    if (take == Take::OpenForReading) {
      // O_NONBLOCK keeps a FIFO from stalling the open.
      *descriptor = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      return *descriptor >= 0 ? 0 : -1;
    }
    struct stat info;
    if (mustExist && stat(host.c_str(), &info) != 0) return -1;
    return 0;
  };

  // Listings kept and checked moments ago answer at once; otherwise the names
  // as they are come first, with one look at the disk, and matching ignoring
  // case only when that finds nothing.
  WalkBudget cached = {true, 1, false};
  int walked = Walk(parts, newLeaf, cached, host);
  if (walked <= 0) return walked < 0 ? -1 : finish(!newLeaf || parts.empty());

  host = "/";
  for (const Component& part : parts) host = Join(host, part.Name);
  if (take == Take::OpenForReading) {
    if (finish(true) == 0) return 0;
  } else {
    struct stat info;
    if (stat(host.c_str(), &info) == 0) return 0;
  }
  WalkBudget full = {false, 0, false};
  if (Walk(parts, newLeaf, full, host) != 0) return -1;
  return finish(!newLeaf || parts.empty());
}

int ResolveInto(const char* path, Take take, char* out, size_t outSize) {
  if (out == nullptr) return -1;
  std::string host;
  if (Resolve(path, take, host, nullptr) != 0) return -1;
  return CopyOut(host, out, outSize);
}

// --- The current directory --------------------------------------------------
struct CurrentDirectoryForm {
  std::string Host;     // as getcwd gave it
  std::string Windows;  // its drive form; empty when it has none
};

CurrentDirectoryForm& CurrentForm() {
  static CurrentDirectoryForm form;
  return form;
}

// The drive form of a host folder: each name converted to Shift-JIS, a
// stand-in for a name that does not convert or holds a character Windows
// reads as a separator or a drive, then stand-ins for the longest names
// until the whole fits the budget. Empty when even that does not fit.
std::string DriveFormOf(const std::string& host) {
  std::vector<std::string> names;
  std::vector<std::string> forms;
  size_t start = 1;
  while (start < host.size()) {
    size_t end = host.find('/', start);
    if (end == std::string::npos) end = host.size();
    if (end > start) {
      names.push_back(host.substr(start, end - start));
      std::string sjis;
      bool plain = Utf8ToSjis(names.back().data(), names.back().size(), sjis) == 0;
      for (size_t i = 0; plain && i < sjis.size(); ++i) {
        const auto b = static_cast<uint8_t>(sjis[i]);
        if (IsSjisLeadByte(b) && i + 1 < sjis.size()) {
          ++i;
        } else if (b == '\\' || b == ':') {
          plain = false;  // Windows would read a separator or a drive there
        }
      }
      forms.push_back(plain ? sjis : StandInFor(names.back()));
    }
    start = end + 1;
  }
  auto length = [&forms] {
    size_t total = 2;  // "C:"
    for (const std::string& f : forms) total += 1 + f.size();
    return forms.empty() ? 3 : total;
  };
  while (length() > CURRENT_DIR_BUDGET) {
    size_t longest = forms.size();
    for (size_t i = 0; i < forms.size(); ++i) {
      if (forms[i].size() > STAND_IN_SIZE && (longest == forms.size() || forms[i].size() > forms[longest].size())) {
        longest = i;
      }
    }
    if (longest == forms.size()) break;
    forms[longest] = StandInFor(names[longest]);
  }
  if (length() + 1 > static_cast<size_t>(OS_MAX_PATH)) return std::string();
  std::string drive = "C:";
  for (const std::string& f : forms) drive += "\\" + f;
  return forms.empty() ? "C:\\" : drive;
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
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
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
  return Resolve(path, Take::OpenForReading, host, &descriptor) == 0 ? descriptor : -1;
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
    // Converted once for each change of the current directory.
    std::lock_guard<std::mutex> lock(OsCacheLock());
    CurrentDirectoryForm& form = CurrentForm();
    if (form.Host != cwd || form.Windows.empty()) {
      form.Host = cwd;
      form.Windows = DriveFormOf(cwd);
    }
    drive = form.Windows;
  }
  if (drive.empty()) return 0;
  if (buffer == nullptr || drive.size() + 1 > length) return static_cast<uint32_t>(drive.size() + 1);
  memcpy(buffer, drive.c_str(), drive.size() + 1);
  return static_cast<uint32_t>(drive.size());
}

int SetCurrentDirectoryA(const char* path) {
  char host[PATH_MAX];
  if (OsResolvePath(path, host, sizeof(host)) != 0) return 0;
  struct stat info;
  if (stat(host, &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
  Batch.Cwd.clear();
  return chdir(host) == 0 ? 1 : 0;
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
  int flags = O_CLOEXEC | O_NOCTTY | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
  char host[PATH_MAX];
  if (creation == OPEN_EXISTING) {
    if (OsResolvePath(path, host, sizeof(host)) != 0) return INVALID_HANDLE_VALUE;
  } else if (creation == CREATE_ALWAYS) {
    if (OsResolveNewPath(path, host, sizeof(host)) != 0) return INVALID_HANDLE_VALUE;
    flags |= O_CREAT;
  } else {
    return INVALID_HANDLE_VALUE;  // the program asks for no other creation
  }
  struct stat info;
  if (stat(host, &info) == 0 && !S_ISREG(info.st_mode)) return INVALID_HANDLE_VALUE;
  int descriptor = open(host, flags, 0666);
  if (descriptor < 0) return INVALID_HANDLE_VALUE;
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
