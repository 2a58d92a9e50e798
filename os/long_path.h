// Paths of any length below a folder: one system call takes a path of less
// than PATH_MAX bytes, so a longer one is reached in steps, a descriptor of a
// folder on the way and the rest from it.
#pragma once

#include <string>

struct AtPath {
  int Folder = -1;
  std::string Rest;
  bool Owned = false;
  AtPath() = default;
  AtPath(const AtPath&) = delete;
  AtPath& operator=(const AtPath&) = delete;
  ~AtPath();
};

// `rel` below the open folder `base` as a folder and a rest short enough for
// one call ("." for an empty rel). 0, or -1 with errno set.
int Anchor(int base, const std::string& rel, AtPath& at);
