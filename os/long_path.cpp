// Paths of any length below a folder, reached in steps.
#include "os/long_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

// Closes only a folder that Anchor opened on the way; the caller's base stays open.
AtPath::~AtPath() {
  if (Owned) close(Folder);
}

int Anchor(int base, const std::string& rel, AtPath& at) {
  at.Folder = base;
  if (rel.size() < PATH_MAX) {
    at.Rest = rel.empty() ? "." : rel;
    return 0;
  }
  size_t start = 0;
  while (rel.size() - start >= PATH_MAX) {
    // The last slash within PATH_MAX bytes of start, so each step fits one call; with none, a
    // single name is too long.
    size_t end = rel.rfind('/', start + PATH_MAX - 1);
    if (end == std::string::npos || end <= start) {
      errno = ENAMETOOLONG;
      return -1;
    }
    int next = openat(at.Folder, rel.substr(start, end - start).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Kept before the close below can change errno.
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
