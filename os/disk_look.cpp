// The fresh look at the disk: Windows-form paths walked folder by folder
// from the current directory or "/", as the folders stand at this moment.
#include "os/disk_look.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/helpers.h"
#include "os/sjis_conversion.h"
#include "os/system_calls.h"

namespace {

// What a Windows-form path asks for: from "/" or from the current directory,
// that many ".." above it, then the host names below.
struct FreshPlan {
  bool FromRoot = false;
  int Ups = 0;
  std::vector<std::string> Names;
};

// The names are split and taken lexically as the OS layer takes them: "."
// dropped, ".." removing the name before it, or going above the current
// directory when none is left (at "/" it stays there).
int PlanOf(const char* path, FreshPlan& plan) {
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(path);
  size_t at = 0;
  if (IsAsciiLetterByte(bytes[0]) && bytes[1] == ':') {
    if (LowerAsciiByte(bytes[0]) != 'c') {  // only the drive C exists
      errno = ENOENT;
      return -1;
    }
    at = 2;
  }
  plan.FromRoot = IsPathSeparator(bytes[at]);
  while (bytes[at] != '\0') {
    while (IsPathSeparator(bytes[at])) ++at;
    const size_t start = at;
    while (bytes[at] != '\0' && !IsPathSeparator(bytes[at])) {
      if (IsSjisLeadByte(bytes[at]) && bytes[at + 1] != '\0') ++at;
      ++at;
    }
    const std::string_view name(path + start, at - start);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!plan.Names.empty()) {
        plan.Names.pop_back();
      } else if (!plan.FromRoot) {
        ++plan.Ups;
      }
      continue;
    }
    std::string host;
    // A name that does not convert (a stand-in among them) is nowhere on the disk.
    if (SjisToUtf8(name.data(), name.size(), host) != 0 || host.empty()) {
      errno = ENOENT;
      return -1;
    }
    if (host.size() > NAME_MAX) {
      errno = ENAMETOOLONG;
      return -1;
    }
    plan.Names.push_back(std::move(host));
  }
  return 0;
}

// The entry for `name` in the folder as it stands: the exact name, else the
// first entry in byte order equal to it but for ASCII case, read from a
// listing made now. 0 with the entry, 1 when there is none, -1 with errno.
int FindEntry(int folder, const std::string& name, std::string& entry) {
  struct stat info;
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    entry = name;
    return 0;
  }
  if (errno != ENOENT) return -1;
  bool letters = false;
  for (char c : name) letters = letters || IsAsciiLetterByte(static_cast<uint8_t>(c));
  if (!letters) return 1;  // no other spelling of it can be there
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return -1;
  DIR* directory = fdopendir(listing);
  if (directory == nullptr) {
    close(listing);
    return -1;
  }
  entry.clear();
  while (const dirent* found = readdir(directory)) {
    if (SameIgnoringAsciiCase(found->d_name, name) && (entry.empty() || entry.compare(found->d_name) > 0)) {
      entry = found->d_name;
    }
  }
  closedir(directory);
  return entry.empty() ? 1 : 0;
}

// The names of the current directory's host path from "/", read now; none
// when it cannot be had.
std::vector<std::string> CurrentFolderNames() {
  std::vector<std::string> names;
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr || cwd[0] != '/') {
    free(cwd);
    return names;
  }
  for (const char* at = cwd + 1; *at != '\0';) {
    const char* end = strchr(at, '/');
    if (end == nullptr) end = at + strlen(at);
    if (end > at) names.emplace_back(at, static_cast<size_t>(end - at));
    at = *end == '/' ? end + 1 : end;
  }
  free(cwd);
  return names;
}

// Replaces *folder by the folder at `name` in it (O_PATH), closing the old one.
int Step(int* folder, const char* name) {
  const int next = openat(*folder, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int error = errno;
  close(*folder);
  *folder = next;
  errno = error;
  return next >= 0 ? 0 : -1;
}

bool Present(int folder, const char* leaf) {
  struct stat info;
  return fstatat(folder, leaf, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SaysMissing(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

int OsOpenParentOnDisk(const char* path, int* folder, char* leaf, size_t leafSize) {
  if (folder == nullptr || leaf == nullptr) {
    errno = EINVAL;
    return -1;
  }
  FreshPlan plan;
  if (PlanOf(path, plan) != 0) return -1;
  if (plan.Names.empty()) {
    errno = EISDIR;  // a folder the current directory or "/" stands for
    return -1;
  }
  int at = openat(AT_FDCWD, plan.FromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return -1;
  for (int up = 0; up < plan.Ups; ++up) {
    if (Step(&at, "..") != 0) return -1;
  }
  // Climbing above the current directory or starting from "/", the walk
  // meets the current directory's own folders: each name that is one of
  // them but for case leads to that folder, never to a twin beside it.
  std::vector<std::string> own;
  size_t depth = 0;
  if (plan.FromRoot || plan.Ups > 0) {
    own = CurrentFolderNames();
    depth = plan.FromRoot ? 0 : own.size() - std::min(own.size(), static_cast<size_t>(plan.Ups));
  }
  auto findEntry = [&](const std::string& name, std::string& entry) {
    if (depth < own.size() && SameIgnoringAsciiCase(own[depth], name)) {
      entry = own[depth++];
      return 0;
    }
    depth = own.size();  // off the current directory's path for good
    return FindEntry(at, name, entry);
  };
  std::string entry;
  for (size_t i = 0; i + 1 < plan.Names.size(); ++i) {
    const int found = findEntry(plan.Names[i], entry);
    if (found != 0) {
      const int error = found > 0 ? ENOENT : errno;
      close(at);
      errno = error;
      return -1;
    }
    if (Step(&at, entry.c_str()) != 0) return -1;
  }
  const int found = findEntry(plan.Names.back(), entry);
  if (found > 0) entry = plan.Names.back();
  int opened = -1;
  int error = 0;
  if (found < 0) {
    error = errno;
  } else if (entry.size() + 1 > leafSize) {
    error = ENAMETOOLONG;
  } else {
    // The caller may flush or list it: a real descriptor, not a path one.
    opened = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    error = errno;
  }
  close(at);
  if (opened < 0) {
    errno = error;
    return -1;
  }
  memcpy(leaf, entry.c_str(), entry.size() + 1);
  *folder = opened;
  return 0;
}

int OsOpenParentChecked(const char* path, int* folder, char* leaf, size_t leafSize) {
  if (folder == nullptr || leaf == nullptr) {
    errno = EINVAL;
    return -1;
  }
  int kept = -1;
  const int layer = OsOpenParentFolder(path, &kept, leaf, leafSize);
  const int layerError = errno;
  if (layer == 0 && Present(kept, leaf)) {
    *folder = kept;
    return 0;
  }
  if (layer != 0 && !SaysMissing(layerError)) {
    errno = layerError;
    return -1;
  }
  // The layer says "missing", which may rest on what it keeps: the disk decides.
  int fresh = -1;
  char name[NAME_MAX + 1];
  if (OsOpenParentOnDisk(path, &fresh, name, sizeof(name)) == 0) {
    if ((layer != 0 || Present(fresh, name)) && strlen(name) < leafSize) {
      if (kept >= 0) close(kept);
      memcpy(leaf, name, strlen(name) + 1);
      *folder = fresh;
      return 0;
    }
    close(fresh);
  }
  if (layer != 0) {
    errno = layerError;
    return -1;
  }
  *folder = kept;
  return 0;
}

int OsOpenPlainOnDisk(const char* path, int flags, mode_t mode) {
  int folder = -1;
  char leaf[NAME_MAX + 1];
  if (OsOpenParentOnDisk(path, &folder, leaf, sizeof(leaf)) != 0) return -1;
  const int descriptor = OsOpenPlainAt(folder, leaf, flags, mode);
  const int error = errno;
  close(folder);
  errno = error;
  return descriptor;
}

int OsExistsChecked(const char* path) {
  int folder = -1;
  char leaf[NAME_MAX + 1];
  if (OsOpenParentChecked(path, &folder, leaf, sizeof(leaf)) != 0) return SaysMissing(errno) ? 0 : -1;
  struct stat info;
  const int result = fstatat(folder, leaf, &info, 0) == 0 ? 1 : SaysMissing(errno) ? 0 : -1;
  close(folder);
  return result;
}
