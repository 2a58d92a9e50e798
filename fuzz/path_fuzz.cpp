// libFuzzer target of the path maker and the OS layer's path resolution. The
// input is a cwd choice byte, a buffer-size byte, then a Windows-form path
// (up to its first NUL). From a fixed tree of folders (a Japanese name, mixed
// case, one not expressible in Shift-JIS, one Shift-JIS spells one way only,
// one beside a twin that differs only in case and sorts first, 20 nested
// folders outside Shift-JIS, one deeper than 259 bytes and one past PATH_MAX):
// - MakeFullPath must agree with a plain reference of the full-path rules,
//   keep its form (no empty, "." or ".." component but the last, no slash or
//   lowercase letter outside a pair) and give itself back when fed its result;
// - OsResolvePath and OsResolveNewPath must name an existing file (or the
//   folder of a new one), fit the buffer given and agree with each other and,
//   where the rules meet, with the resolution of the full path;
// - the fresh look at the disk must take any path and give one name, and what
//   it or the layer finds must not be called missing by the checked calls;
// - GetCurrentDirectoryA must keep to a buffer of any length, and its result,
//   as given or upper-cased, must lead back to the very folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/full_path.h"
#include "fuzz/fuzz_support.h"
#include "os/disk_look.h"
#include "os/helpers.h"
#include "os/os.h"

namespace {

constexpr uint8_t CANARY = 0x5A;

std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}

bool IsSeparator(uint8_t b) { return b == '\\' || b == '/'; }

// Offsets of the bytes that are not the second byte of a pair, from `from` on.
std::vector<size_t> Singles(const std::string& text, size_t from) {
  std::vector<size_t> at;
  for (size_t i = from; i < text.size(); ++i) {
    at.push_back(i);
    if (IsSjisLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size()) ++i;
  }
  return at;
}

enum class Made { Done, EmptyComponent, TooLong };

// The full-path rules, on strings without a length limit; TooLong when a
// component, the result or a step on the way reaches FULL_PATH_SIZE.
Made ReferenceFullPath(const std::string& current, const std::string& path, std::string* out) {
  bool tooLong = false;
  size_t at = 0;
  if (!path.empty() && path[0] == '\\') {
    *out = current.substr(0, 2);
    at = 1;
  } else if (path.size() >= 2 && path[1] == ':') {
    char drive = path[0] >= 'a' && path[0] <= 'z' ? static_cast<char>(path[0] - 0x20) : path[0];
    *out = std::string(1, drive) + ":";
    at = path.size() > 2 && path[2] == '\\' ? 3 : 2;
  } else {
    *out = current;
    tooLong = current.size() >= FULL_PATH_SIZE;
    std::vector<size_t> singles = Singles(*out, 0);
    if (!singles.empty() && singles.back() == out->size() - 1 && IsSeparator(static_cast<uint8_t>(out->back()))) {
      out->pop_back();
    }
  }
  std::string component;
  auto append = [&] {
    *out += "\\" + component;
    if (out->size() >= FULL_PATH_SIZE) tooLong = true;
  };
  for (;;) {
    uint8_t b = at < path.size() ? static_cast<uint8_t>(path[at]) : 0;
    if (b == 0 || IsSeparator(b)) {
      if (b == 0) {
        if (!component.empty()) append();
        return tooLong ? Made::TooLong : Made::Done;
      }
      if (component.empty()) return Made::EmptyComponent;
      if (component == "..") {
        std::vector<size_t> singles = Singles(*out, 0);
        // Back to the last separator after the two bytes of the drive.
        for (size_t i = singles.size(); i-- > 0 && singles[i] >= 2;) {
          if (IsSeparator(static_cast<uint8_t>((*out)[singles[i]]))) {
            out->resize(singles[i]);
            break;
          }
        }
      } else if (component != ".") {
        append();
      }
      component.clear();
      ++at;
      continue;
    }
    if (IsSjisLeadByte(b) && at + 1 < path.size()) {
      component += path.substr(at, 2);
      at += 2;
    } else {
      component += static_cast<char>(b >= 'a' && b <= 'z' ? b - 0x20 : b);
      ++at;
    }
    if (component.size() >= FULL_PATH_SIZE) tooLong = true;
  }
}

// A made full path: a drive of two bytes, then "\" and a non-empty component
// for each part, "." and ".." last only, no slash or a-z outside a pair.
void CheckFullPathForm(const std::string& full) {
  FuzzCheck(full.size() >= 2 && full[1] == ':', "a full path starts with its drive");
  std::vector<size_t> singles = Singles(full, 2);
  std::string component;
  bool first = true;
  auto finish = [&](bool last) {
    if (first) {
      FuzzCheck(component.empty(), "the drive is followed by a backslash");
      first = false;
      return;
    }
    FuzzCheck(!component.empty(), "no empty component");
    FuzzCheck(last || (component != "." && component != ".."), "no . or .. but the last component");
  };
  for (size_t i = 0; i < singles.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(full[singles[i]]);
    size_t end = i + 1 < singles.size() ? singles[i + 1] : full.size();
    FuzzCheck(b != '/' && !(b >= 'a' && b <= 'z'), "no slash or lowercase letter outside a pair");
    if (b == '\\') {
      finish(false);
      component.clear();
    } else {
      component += full.substr(singles[i], end - singles[i]);
    }
  }
  if (!first) finish(true);
}

std::string CurrentDirectory(bool* ok) {
  char buffer[OS_MAX_PATH];
  uint32_t length = GetCurrentDirectoryA(sizeof(buffer), buffer);
  *ok = length > 0 && length < sizeof(buffer);
  if (!*ok) return "";
  KitUpperCaseSjis(buffer);
  *ok = buffer[0] >= 'A' && buffer[0] <= 'Z' && buffer[1] == ':' && buffer[2] == '\\';
  return buffer;
}

bool CurrentDirectoryRoundTrips() {
  char windows[OS_MAX_PATH];
  uint32_t length = GetCurrentDirectoryA(sizeof(windows), windows);
  if (length == 0 || length >= sizeof(windows)) return false;
  char host[PATH_MAX];
  char actual[PATH_MAX];
  return OsResolvePath(windows, host, sizeof(host)) == 0 && getcwd(actual, sizeof(actual)) != nullptr &&
         strcmp(host, actual) == 0;
}

void CheckFullPath(const std::string& path) {
  std::vector<char> out(FULL_PATH_SIZE, static_cast<char>(CANARY));
  int result = MakeFullPath(path.c_str(), out.data());
  FuzzCheck(result == 0 || result == -1, "MakeFullPath gives 0 or -1");
  FuzzCheck(memchr(out.data(), '\0', out.size()) != nullptr, "MakeFullPath ends its text inside the buffer");
  std::string full = out.data();

  bool currentOk = false;
  std::string current = CurrentDirectory(&currentOk);
  if (currentOk) {
    std::string expected;
    Made made = ReferenceFullPath(current, path, &expected);
    if (made == Made::EmptyComponent) FuzzCheck(result == -1, "an empty component fails");
    if (made == Made::Done) FuzzCheck(result == 0 && full == expected, "MakeFullPath follows the rules");
  }
  if (result != 0) return;
  CheckFullPathForm(full);
  std::vector<char> again(FULL_PATH_SIZE);
  FuzzCheck(MakeFullPath(full.c_str(), again.data()) == 0 && full == again.data(), "a full path gives itself");
}

// The resolution into a buffer of exactly outSize bytes; "" when refused.
std::string Resolve(const std::string& path, bool newLeaf, size_t outSize, int* result) {
  std::vector<char> out(outSize, static_cast<char>(CANARY));
  *result = newLeaf ? OsResolveNewPath(path.c_str(), out.data(), outSize) : OsResolvePath(path.c_str(), out.data(), outSize);
  FuzzCheck(*result == 0 || *result == -1, "resolution gives 0 or -1");
  if (*result != 0) return "";
  FuzzCheck(memchr(out.data(), '\0', outSize) != nullptr, "a resolved path fits its buffer");
  std::string host = out.data();
  FuzzCheck(!host.empty() && host[0] == '/', "a resolved path is absolute");
  return host;
}

bool SameButForCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && ((a[i] | 0x20) != (b[i] | 0x20) || ((a[i] | 0x20) < 'a' || (a[i] | 0x20) > 'z'))) return false;
  }
  return true;
}

bool Exists(const std::string& host, bool folder) {
  struct stat info;
  return stat(host.c_str(), &info) == 0 && (!folder || S_ISDIR(info.st_mode));
}

void CheckResolution(const std::string& path, size_t outSize) {
  int existing = 0;
  int fresh = 0;
  std::string host = Resolve(path, false, outSize, &existing);
  std::string leaf = Resolve(path, true, outSize, &fresh);
  if (existing == 0) {
    FuzzCheck(Exists(host, false), "a resolved path exists");
    FuzzCheck(fresh == 0 && leaf == host, "an existing leaf resolves alike for creating it");
  }
  if (fresh == 0 && leaf != "/") {
    size_t slash = leaf.rfind('/');
    FuzzCheck(Exists(slash == 0 ? "/" : leaf.substr(0, slash), true), "a new leaf's folder exists");
  }

  // Where the full-path rules and the OS rules meet (a current directory
  // whose Windows form leads back to it, a drive only as a letter and its
  // root, no "." or ".." kept as the last component), both name the same file.
  if (!CurrentDirectoryRoundTrips()) return;
  std::vector<char> full(FULL_PATH_SIZE);
  if (path.empty() || MakeFullPath(path.c_str(), full.data()) != 0) return;
  if (path.size() >= 2 && path[1] == ':') {
    // The OS knows drive letters only, and reads "c:name" from the drive's
    // current folder; the full path takes any byte as a drive, from its root.
    bool letter = (path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z');
    if (!letter || path.size() == 2 || path[2] != '\\') return;
  }
  std::string made = full.data();
  size_t last = made.rfind('\\');
  if (last != std::string::npos) {
    std::string tail = made.substr(last + 1);
    if (tail == "." || tail == "..") return;
  }
  if (made.size() == 2) made += "\\";  // a bare drive is its root; for the OS, its current folder
  int fromFull = 0;
  std::string wide = Resolve(path, false, PATH_MAX, &existing);
  std::string viaFull = Resolve(made, false, PATH_MAX, &fromFull);
  // The full path is upper-cased: below or beside the current directory's own
  // folders, where twins stand, a name written exactly takes its own folder
  // and the upper-cased one the first twin in byte order.
  FuzzCheck(existing == fromFull && (wide == viaFull || SameButForCase(wide, viaFull)),
            "the full path resolves to the same file");
}

// The fresh look at the disk, which the save file's checks fall back on,
// takes any path without harm and gives one name; what it or the layer finds
// the checked existence does not call missing.
void CheckFreshLook(const std::string& path) {
  int folder = -1;
  char leaf[NAME_MAX + 1];
  bool found = false;
  if (OsOpenParentOnDisk(path.c_str(), &folder, leaf, sizeof(leaf)) == 0) {
    struct stat info;
    found = fstatat(folder, leaf, &info, 0) == 0;
    FuzzCheck(leaf[0] != '\0' && strchr(leaf, '/') == nullptr, "the fresh look gives one name");
    close(folder);
  }
  char host[PATH_MAX];
  const bool resolved = OsResolvePath(path.c_str(), host, sizeof(host)) == 0;
  if (found || resolved) FuzzCheck(OsExistsChecked(path.c_str()) != 0, "a name found is not called missing");
}

// The current directory's form, as given or upper-cased as the file layer
// makes it, leads back to the folder itself, not to a twin beside it.
void CheckCurrentFormLeadsBack(bool upper) {
  char windows[OS_MAX_PATH];
  uint32_t length = GetCurrentDirectoryA(sizeof(windows), windows);
  FuzzCheck(length > 0 && length < sizeof(windows), "every current directory has a form that fits");
  if (upper) KitUpperCaseSjis(windows);
  struct stat before;
  struct stat after;
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FuzzCheck(here >= 0 && fstat(here, &before) == 0, "the current directory opens");
  FuzzCheck(SetCurrentDirectoryA(windows) != 0 && stat(".", &after) == 0, "the form given out can be set");
  FuzzCheck(after.st_dev == before.st_dev && after.st_ino == before.st_ino, "the form leads back to its folder");
  FuzzCheck(fchdir(here) == 0, "the current directory is set back");
  close(here);
}

void CheckCurrentDirectory(uint32_t length) {
  std::vector<char> buffer(length == 0 ? 1 : length, static_cast<char>(CANARY));
  uint32_t result = GetCurrentDirectoryA(length, length == 0 ? nullptr : buffer.data());
  if (result == 0) return;
  if (result < length) {
    FuzzCheck(strlen(buffer.data()) == result, "the length of the current directory");
  } else {
    for (char c : buffer) FuzzCheck(static_cast<uint8_t>(c) == CANARY, "a short buffer stays untouched");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = FuzzScratchFolder();
  std::string deep = root;
  while (deep.size() < 300) deep += "/a-rather-long-folder-name";
  for (const char* folder : {"/Data/System", "/Data/images", "/日本語", "/mixed", "/a b", "/josé", "/〜 —",
                             "/Twin/in", "/twin/in"}) {
    FuzzMakeFolder(root + folder);
  }
  FuzzMakeFolder(deep);
  std::string nested = root;
  for (int i = 0; i < 20; ++i) nested += "/é";
  FuzzMakeFolder(nested);
  std::string past = root;
  while (past.size() < PATH_MAX + 100) past += "/" + std::string(200, 'p');
  FuzzMakeFolder(past);
  for (const char* file : {"/Data/System/stage.txt", "/日本語/表.txt", "/mixed/Case.TXT", "/a b/x"}) {
    FuzzWriteFile(root + file, nullptr, 0);
  }
  Folders() = {root, root + "/Data/System", root + "/日本語", root + "/josé", deep, root + "/〜 —", root + "/twin/in",
               nested, past};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  FuzzChangeDir(Folders()[data[0] % Folders().size()]);
  std::string path(reinterpret_cast<const char*>(data + 2), size - 2);
  path.resize(strlen(path.c_str()));

  CheckFullPath(path);
  if (!path.empty()) CheckResolution(path, 1 + static_cast<size_t>(data[1]) * 2);
  CheckFreshLook(path);
  CheckCurrentDirectory(data[1]);
  CheckCurrentFormLeadsBack((data[1] & 1) != 0);
  if ((data[0] & 0x80) != 0) {
    std::vector<char> current(FULL_PATH_SIZE);
    bool ok = false;
    std::string expected = CurrentDirectory(&ok);
    if (MakeFullPath(nullptr, current.data()) == 0 && ok) {
      FuzzCheck(expected == current.data(), "a null path gives the current directory");
    }
  }
  return 0;
}
