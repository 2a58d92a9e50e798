// The current directory's drive form and its stand-ins.
#include "os/current_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "os/helpers.h"
#include "os/os.h"
#include "os/sjis_conversion.h"

namespace {

// --- Batches ------------------------------------------------------------------
struct PathBatch {
  uint64_t Id = 0;  // 0: no batch open
  int Depth = 0;
};

thread_local PathBatch Batch;
std::atomic<uint64_t> BatchCounter{0};

// --- Stand-in names -----------------------------------------------------------
// A marker pair and four pairs holding a number, all with the lead byte 0x85,
// a row CP932 leaves empty: no real name converts to such bytes, and
// upper-casing steps over pairs.
constexpr uint8_t STAND_IN_LEAD = 0x85;
constexpr uint8_t STAND_IN_MARK = 0x9F;
constexpr uint8_t STAND_IN_DIGIT = 0xA0;  // 0xA0..0xAF: one hex digit each
constexpr size_t STAND_IN_SLOTS = 64;
// Past this many bytes (without the NUL) the form trades names for stand-ins,
// so that the game's paths under it still fit a full path of 255 bytes.
constexpr size_t CURRENT_DIR_BUDGET = 192;

struct StandInTable {
  StandIn Slots[STAND_IN_SLOTS];
  uint32_t Next = 1;
  uint64_t Clock = 0;
};

StandInTable& StandIns() {
  static StandInTable table;
  return table;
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

// --- The form -----------------------------------------------------------------
// A host name's Shift-JIS spelling, when it converts back to the very same
// bytes and holds nothing Windows would read as a separator or a drive.
bool SpellingOf(std::string_view name, std::string& sjis) {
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
// archives lie) keep candidates of their own. Only the names that can end up
// in the form are spelt, each once: the budget bounds how many there are.
void MakeDriveForm(const std::string& host, CurrentDirectoryForm& form) {
  std::vector<size_t> ends;  // where each name ends in host
  std::vector<size_t> starts;
  for (size_t start = 1; start < host.size();) {
    size_t end = host.find('/', start);
    if (end == std::string::npos) end = host.size();
    if (end > start) {
      starts.push_back(start);
      ends.push_back(end);
    }
    start = end + 1;
  }
  const size_t n = ends.size();
  auto nameAt = [&](size_t i) { return std::string_view(host).substr(starts[i], ends[i] - starts[i]); };

  // The least each name can take (a name of at most a stand-in's size keeps
  // it), summed from the innermost out until no run could hold more.
  std::vector<std::string> spelt(n);
  std::vector<char> plain(n);
  std::vector<size_t> least(n);
  size_t first = n;
  size_t sum = 0;
  while (first > 0) {
    const size_t i = first - 1;
    plain[i] = SpellingOf(nameAt(i), spelt[i]) ? 1 : 0;
    least[i] = 1 + (plain[i] != 0 ? std::min(spelt[i].size(), STAND_IN_SIZE) : STAND_IN_SIZE);
    if (2 + sum + least[i] > CURRENT_DIR_BUDGET) break;
    sum += least[i];
    first = i;
  }
  // No run when every name fits; else the fewest outer folders that make the
  // rest fit beside the run's own stand-in.
  size_t run = first;
  if (run > 0) {
    while (2 + 1 + STAND_IN_SIZE + sum > CURRENT_DIR_BUDGET) sum -= least[run++];
  }
  std::vector<char> standIn(n);
  size_t total = 2 + (run > 0 ? 1 + STAND_IN_SIZE : 0);
  std::vector<size_t> longest;
  for (size_t i = run; i < n; ++i) {
    standIn[i] = plain[i] == 0 ? 1 : 0;
    total += 1 + (standIn[i] != 0 ? STAND_IN_SIZE : spelt[i].size());
    if (standIn[i] == 0 && spelt[i].size() > STAND_IN_SIZE) longest.push_back(i);
  }
  // The longest first, the outer of equals first.
  std::stable_sort(longest.begin(), longest.end(),
                   [&spelt](size_t a, size_t b) { return spelt[a].size() > spelt[b].size(); });
  for (size_t k = 0; k < longest.size() && total > CURRENT_DIR_BUDGET; ++k) {
    standIn[longest[k]] = 1;
    total -= spelt[longest[k]].size() - STAND_IN_SIZE;
  }

  const uint64_t tick = ++StandIns().Clock;
  form.Parts.clear();
  std::string windows = "C:";
  auto add = [&](const std::string& part, size_t i) {
    form.Parts.push_back({part, host.substr(0, ends[i]), -1});
    windows += "\\" + part;
  };
  if (run > 0) add(StandInFor(host.substr(0, ends[run - 1]), UpperSjis(windows), tick), run - 1);
  for (size_t i = run; i < n; ++i) {
    add(standIn[i] != 0 ? StandInFor(host.substr(0, ends[i]), UpperSjis(windows), tick) : spelt[i], i);
  }
  form.Windows = n == 0 ? "C:\\" : windows;
  const size_t outerEnd = run > 1 ? ends[run - 2] : 0;
  form.OuterHost = outerEnd == 0 ? "/" : host.substr(0, outerEnd);
}

struct FormState {
  CurrentDirectoryForm Form = {};
  bool Made = false;
  uint64_t CheckedIn = 0;
  int Root = -1;
};

FormState& State() {
  static FormState state;
  return state;
}

void CloseForm(CurrentDirectoryForm& form) {
  for (FormPart& part : form.Parts) {
    if (part.Folder >= 0) close(part.Folder);
  }
  form.Parts.clear();
  if (form.Outer >= 0) close(form.Outer);
  form.Outer = -1;
}

// Makes the form of the folder open as `current` (taken over), and opens the
// folder behind each part by going up from it, one step per part: the run
// counts as one, however deep it is.
bool MakeForm(int current, const struct stat& info, CurrentDirectoryForm& form) {
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr || cwd[0] != '/') {
    free(cwd);
    close(current);
    return false;
  }
  const std::string host = cwd;
  free(cwd);
  CloseForm(form);
  MakeDriveForm(host, form);
  form.Device = info.st_dev;
  form.Inode = info.st_ino;
  ++form.Generation;
  int folder = current;
  for (size_t i = form.Parts.size(); i-- > 0;) {
    form.Parts[i].Folder = folder;
    folder = openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) break;
  }
  if (form.Parts.empty()) {
    close(current);
    folder = -1;
  }
  form.Outer = folder;
  for (const FormPart& part : form.Parts) {
    if (part.Folder < 0) return false;
  }
  return form.Parts.empty() || form.Outer >= 0;
}

}  // namespace

std::mutex& OsPathLock() {
  static std::mutex lock;
  return lock;
}

uint64_t PathBatchId() { return Batch.Id; }

bool LookedInThisBatch(uint64_t* mark) {
  if (Batch.Id != 0 && *mark == Batch.Id) return true;
  *mark = Batch.Id;
  return false;
}

const CurrentDirectoryForm* CheckedCurrentForm() {
  FormState& state = State();
  if (state.Made && LookedInThisBatch(&state.CheckedIn)) return &state.Form;
  struct stat info;
  if (stat(".", &info) != 0) return nullptr;
  // The kept descriptor holds the folder, so its inode number cannot be
  // given to another folder while it is kept.
  if (state.Made && info.st_dev == state.Form.Device && info.st_ino == state.Form.Inode) return &state.Form;
  state.Made = false;
  int current = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (current < 0 || fstat(current, &info) != 0) {
    if (current >= 0) close(current);
    return nullptr;
  }
  if (!MakeForm(current, info, state.Form)) {
    CloseForm(state.Form);
    return nullptr;
  }
  state.Made = true;
  state.CheckedIn = Batch.Id;
  return &state.Form;
}

void ForgetCurrentDirectoryCheck() { State().CheckedIn = 0; }

int RootFolder() {
  FormState& state = State();
  if (state.Root < 0) state.Root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return state.Root;
}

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

std::string UpperSjis(std::string_view text) {
  // Windows-form names hold no NUL, so the C-string helper sees them whole.
  std::string upper(text);
  KitUpperCaseSjis(upper.data());
  return upper;
}

void OsBeginPathBatch() {
  if (Batch.Depth++ == 0) Batch.Id = ++BatchCounter;
}

void OsEndPathBatch() {
  if (Batch.Depth > 0 && --Batch.Depth == 0) Batch.Id = 0;
}
