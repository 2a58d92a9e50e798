// The OS layer's Windows calls over POSIX: file handles, the current
// directory, local time and shared libraries. Paths become host paths in
// os/host_path.cpp, under the current directory's form of os/current_directory.cpp.
#include "os/os.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/current_directory.h"
#include "os/disk_look.h"
#include "os/helpers.h"
#include "os/host_path.h"
#include "os/sjis_conversion.h"
#include "os/system_calls.h"

namespace {

// --- The system calls ---------------------------------------------------------
int RealOpenAt(int folder, const char* path, int flags, mode_t mode) { return openat(folder, path, flags, mode); }
int RealFsync(int descriptor) { return fsync(descriptor); }
int RealRenameAt(int fromFolder, const char* from, int toFolder, const char* to) {
  return renameat(fromFolder, from, toFolder, to);
}

int RealFlock(int descriptor, int operation) { return flock(descriptor, operation); }
int RealLockRange(int descriptor, int command, struct flock* range) { return fcntl(descriptor, command, range); }

// As many links as the kernel follows in one path.
constexpr int LINK_HOPS_MAX = 40;

constexpr OsSystemCalls REAL_CALLS = {.OpenAt = RealOpenAt,
                                      .Fsync = RealFsync,
                                      .RenameAt = RealRenameAt,
                                      .Flock = RealFlock,
                                      .LockRange = RealLockRange};
OsSystemCalls Calls = REAL_CALLS;

int ResolveInto(const char* path, PathTake take, char* out, size_t outSize) {
  if (out == nullptr) return -1;
  std::string host;
  PathRequest request = {.Take = take, .Host = &host};
  if (ResolveWindowsPath(path, request) != 0) return -1;
  if (host.size() + 1 > outSize) return -1;
  memcpy(out, host.c_str(), host.size() + 1);
  return 0;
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
    if (IsPathSeparator(bytes[i]) || bytes[i] == ':') return false;
    if (IsSjisLeadByte(bytes[i]) && bytes[i + 1] != '\0') ++i;
  }
  std::string sjis = name;
  if (sjis.size() > 4 && SameIgnoringAsciiCase(sjis.substr(sjis.size() - 4), ".dll")) sjis.resize(sjis.size() - 4);
  std::string base;
  if (SjisToUtf8(sjis.data(), sjis.size(), base) != 0 || base.empty()) return false;
  for (char& c : base) c = static_cast<char>(LowerAsciiByte(static_cast<uint8_t>(c)));
  if (base == "." || base == "..") return false;
  file = "lib" + base + ".so";
  return true;
}

ModuleHandle OpenLibraryIn(const std::string& folder, const std::string& file) {
  std::string path = folder == "/" ? "/" + file : folder + "/" + file;
  // Looked at through a plain open that cannot stall on a FIFO. dlopen keeps
  // its own open by name: handed a descriptor's path, it would take libraries
  // opened later through the same descriptor number for the first one.
  int descriptor = path.size() < PATH_MAX ? OsOpenPlainAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NOCTTY, 0) : -1;
  if (descriptor < 0) return nullptr;
  close(descriptor);
  // The path holds a "/", so dlopen takes it as it is and searches nowhere else.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

int OsResolvePath(const char* path, char* out, size_t outSize) { return ResolveInto(path, PathTake::Stat, out, outSize); }

int OsResolveNewPath(const char* path, char* out, size_t outSize) {
  return ResolveInto(path, PathTake::NewLeaf, out, outSize);
}

int OsOpenForReading(const char* path, int64_t* size) {
  PathRequest request = {.Take = PathTake::OpenPlain, .Flags = O_RDONLY | O_NOCTTY};
  if (ResolveWindowsPath(path, request) != 0) return -1;
  if (size != nullptr) *size = request.Size;
  return request.Descriptor;
}

const OsSystemCalls& OsCalls() { return Calls; }

void OsSetSystemCalls(const OsSystemCalls* calls) {
  Calls = calls != nullptr ? *calls : REAL_CALLS;
  if (Calls.OpenAt == nullptr) Calls.OpenAt = RealOpenAt;
  if (Calls.Fsync == nullptr) Calls.Fsync = RealFsync;
  if (Calls.RenameAt == nullptr) Calls.RenameAt = RealRenameAt;
  if (Calls.Flock == nullptr) Calls.Flock = RealFlock;
  if (Calls.LockRange == nullptr) Calls.LockRange = RealLockRange;
}

int OsOpenPlainAt(int folder, const char* path, int flags, mode_t mode, int64_t* size) {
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
  if (size != nullptr) *size = static_cast<int64_t>(info.st_size);
  return descriptor;
}

int OsOpenParentFolder(const char* path, int* folder, char* leaf, size_t leafSize) {
  if (folder == nullptr || leaf == nullptr) {
    errno = EINVAL;
    return -1;
  }
  PathRequest request = {.Take = PathTake::OpenParent, .Leaf = leaf, .LeafSize = leafSize};
  if (ResolveWindowsPath(path, request) != 0) return -1;
  *folder = request.Descriptor;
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

uint32_t GetCurrentDirectoryA(uint32_t length, char* buffer) {
  std::string drive;
  {
    std::lock_guard<std::mutex> lock(OsPathLock());
    const CurrentDirectoryForm* form = CheckedCurrentForm();
    if (form == nullptr) return 0;
    drive = form->Windows;
  }
  if (buffer == nullptr || drive.size() + 1 > length) return static_cast<uint32_t>(drive.size() + 1);
  memcpy(buffer, drive.c_str(), drive.size() + 1);
  return static_cast<uint32_t>(drive.size());
}

int SetCurrentDirectoryA(const char* path) {
  PathRequest request = {.Take = PathTake::OpenFolder};
  if (ResolveWindowsPath(path, request) != 0) return 0;
  int changed = fchdir(request.Descriptor);
  close(request.Descriptor);
  std::lock_guard<std::mutex> lock(OsPathLock());
  ForgetCurrentDirectoryCheck();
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
  if (creation != OPEN_EXISTING && creation != CREATE_ALWAYS) return INVALID_HANDLE_VALUE;  // the program asks for no other
  PathRequest request = {.Take = creation == OPEN_EXISTING ? PathTake::OpenPlain : PathTake::CreatePlain, .Flags = flags};
  int descriptor = ResolveWindowsPath(path, request) == 0 ? request.Descriptor : -1;
  // "Missing" may rest on kept listings that another program's swap left
  // behind: the disk has the last word before a save file counts as absent.
  if (descriptor < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    descriptor = OsOpenPlainOnDisk(path, flags | (creation == CREATE_ALWAYS ? O_CREAT : 0), 0666);
  }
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
