// How a Windows-form path becomes a host path: the path plan (the Windows
// components, the current directory's form in front of a relative path, its
// stand-ins mapped back), then the names matched folder by folder from the
// deepest folder the form already knows, exact names taken at once, kept
// folder listings for names written in another case (os/kept_listings.h, and
// the answers kept from them in os/kept_answers.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What is done with the file or folder a path names, under the OS layer's
// path lock (the folders it starts from are kept descriptors).
enum class PathTake {
  Stat,         // it must exist
  NewLeaf,      // its folder must exist; the last name need not
  OpenPlain,    // opened as a plain file, without waiting (Flags)
  CreatePlain,  // as NewLeaf, then opened or made as a plain file (Flags)
  OpenParent,   // as NewLeaf; its folder opened, the last host name given
  OpenFolder,   // opened as a folder
};

struct PathRequest {
  PathTake Take;
  int Flags = 0;
  int Descriptor = -1;       // out: what OpenPlain, CreatePlain, OpenParent and OpenFolder opened
  int64_t Size = 0;          // out: the plain file's size
  std::string* Host = nullptr;  // out, when given: the host path
  char* Leaf = nullptr;      // out for OpenParent
  size_t LeafSize = 0;
};

// 0, or -1 with errno set (ENOENT for a name or folder that is not there).
int ResolveWindowsPath(const char* path, PathRequest& request);

// The host folder open (O_RDONLY | O_DIRECTORY, or O_PATH with pathOnly), also
// past PATH_MAX; -1 with errno set.
int OpenHostFolder(const std::string& host, bool pathOnly);
