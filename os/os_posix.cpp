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

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/helpers.h"

namespace {

// One conversion with a fresh descriptor: iconv descriptors are not shared
// between threads, and the OS layer is also called outside the kit's lock.
int Convert(const char* to, const char* from, const char* text, size_t length, std::string& out) {
  iconv_t descriptor = iconv_open(to, from);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return -1;
  out.assign(length * 3 + 4, '\0');
  char* input = const_cast<char*>(text);
  size_t inputLeft = length;
  char* output = out.data();
  size_t outputLeft = out.size();
  size_t done = iconv(descriptor, &input, &inputLeft, &output, &outputLeft);
  if (done != static_cast<size_t>(-1)) done = iconv(descriptor, nullptr, nullptr, &output, &outputLeft);
  iconv_close(descriptor);
  if (done == static_cast<size_t>(-1) || inputLeft != 0) return -1;
  out.resize(out.size() - outputLeft);
  return 0;
}

int CopyOut(const std::string& text, char* out, size_t outSize) {
  if (out == nullptr || text.size() + 1 > outSize) return -1;
  memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

bool IsSeparator(uint8_t b) { return b == '\\' || b == '/'; }

bool IsAsciiLetter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

uint8_t AsciiLower(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b - 'A' + 'a') : b; }

bool SameIgnoringAsciiCase(const std::string& a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (AsciiLower(static_cast<uint8_t>(a[i])) != AsciiLower(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

bool CurrentDirectory(std::string& out) {
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return false;
  out = cwd;
  free(cwd);
  return true;
}

// A component on its way to a host path: either a host name already (taken from
// the current directory) or Shift-JIS bytes still to be matched on disk.
struct Component {
  std::string Bytes;
  bool Host;
};

// The parent folder (a host path) joined with a name.
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder's entry for a Shift-JIS name: the exact name first, then the first
// entry (in byte order, so the choice is stable) equal but for ASCII case.
// -1 when the name does not convert or no entry matches.
int MatchInFolder(const std::string& folder, const std::string& sjisName, std::string& found) {
  std::string name;
  if (Convert("UTF-8", "CP932", sjisName.data(), sjisName.size(), name) != 0 || name.empty()) return -1;
  if (name.find('/') != std::string::npos) return -1;
  struct stat info;
  if (lstat(Join(folder, name).c_str(), &info) == 0) {
    found = name;
    return 0;
  }
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return -1;
  bool any = false;
  while (dirent* entry = readdir(directory)) {
    if (SameIgnoringAsciiCase(name, entry->d_name) && (!any || found.compare(entry->d_name) > 0)) {
      found = entry->d_name;
      any = true;
    }
  }
  closedir(directory);
  if (!any) {
    found = name;  // the caller decides whether a missing leaf will do
    return 1;
  }
  return 0;
}

// The Windows-form path as a host path. A missing leaf is allowed when
// newLeaf is set (its folder must exist).
int Resolve(const char* path, bool newLeaf, char* out, size_t outSize) {
  if (path == nullptr || path[0] == '\0' || out == nullptr) return -1;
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
      if (end > start) parts.push_back({cwd.substr(start, end - start), true});
      start = end + 1;
    }
  }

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
    parts.push_back({name, false});
  }

  std::string host = "/";
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name = parts[i].Bytes;
    if (!parts[i].Host) {
      int match = MatchInFolder(host, parts[i].Bytes, name);
      bool leaf = i + 1 == parts.size();
      if (match < 0 || (match > 0 && !(leaf && newLeaf))) return -1;
      if (match > 0) {
        struct stat info;
        if (stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return -1;
      }
    }
    host = Join(host, name);
  }
  if (!newLeaf || parts.empty()) {
    struct stat info;
    if (stat(host.c_str(), &info) != 0) return -1;
  }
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
  if (Convert("UTF-8", "CP932", sjis.data(), sjis.size(), base) != 0 || base.empty()) return false;
  for (char& c : base) c = static_cast<char>(AsciiLower(static_cast<uint8_t>(c)));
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
  if (Convert("UTF-8", "CP932", sjis, strlen(sjis), text) != 0) return -1;
  return CopyOut(text, out, outSize);
}

int OsUtf8ToSjis(const char* utf8, char* out, size_t outSize) {
  if (utf8 == nullptr) return -1;
  std::string text;
  if (Convert("CP932", "UTF-8", utf8, strlen(utf8), text) != 0) return -1;
  return CopyOut(text, out, outSize);
}

int OsResolvePath(const char* path, char* out, size_t outSize) { return Resolve(path, false, out, outSize); }

int OsResolveNewPath(const char* path, char* out, size_t outSize) { return Resolve(path, true, out, outSize); }

uint32_t GetCurrentDirectoryA(uint32_t length, char* buffer) {
  std::string cwd;
  if (!CurrentDirectory(cwd)) return 0;
  std::string sjis;
  if (Convert("CP932", "UTF-8", cwd.data(), cwd.size(), sjis) != 0) return 0;
  // "/" is never the second byte of a pair, so every one is a separator.
  for (char& c : sjis) {
    if (c == '/') c = '\\';
  }
  std::string drive = "C:" + sjis;
  if (buffer == nullptr || drive.size() + 1 > length) return static_cast<uint32_t>(drive.size() + 1);
  memcpy(buffer, drive.c_str(), drive.size() + 1);
  return static_cast<uint32_t>(drive.size());
}

int SetCurrentDirectoryA(const char* path) {
  char host[PATH_MAX];
  if (OsResolvePath(path, host, sizeof(host)) != 0) return 0;
  struct stat info;
  if (stat(host, &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
  return chdir(host) == 0 ? 1 : 0;
}

int MoveFileExA(const char* existing, const char* newName, uint32_t flags) {
  char from[PATH_MAX];
  char to[PATH_MAX];
  if (existing == nullptr || newName == nullptr) return 0;
  if (OsResolvePath(existing, from, sizeof(from)) != 0) return 0;
  if (OsResolveNewPath(newName, to, sizeof(to)) != 0) return 0;
  struct stat info;
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && stat(to, &info) == 0) return 0;
  return rename(from, to) == 0 ? 1 : 0;
}

int DeleteFileA(const char* path) {
  char host[PATH_MAX];
  if (path == nullptr || OsResolvePath(path, host, sizeof(host)) != 0) return 0;
  return unlink(host) == 0 ? 1 : 0;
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
