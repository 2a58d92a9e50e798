// The install folders a player may pick, as host folder names from a test's
// own folder down to the game's: names Shift-JIS spells only one way, twins
// that differ only in case, deep and long paths. Paths past PATH_MAX are made
// and entered folder by folder.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace test_support {

struct InstallFolder {
  std::string Label;
  std::vector<std::string> Folders;  // host (UTF-8) names, outermost first; the last is the game's
  bool Twins;                        // siblings equal but for case, sorting first, beside every level
};

// Characters glibc's CP932 turns into codes that convert back to others; "¥"
// becomes the byte of "\", a separator inside the program.
inline std::vector<std::string> OneWayCharacters() {
  return {Host(u8"\u00A5"), Host(u8"\u301C"), Host(u8"\u2014"), Host(u8"\u2212"), Host(u8"\u00A3"), Host(u8"\u00A2"), Host(u8"\u00AC"), Host(u8"\u2016"), Host(u8"\u203E")};
}

inline std::vector<InstallFolder> InstallFolders() {
  std::vector<InstallFolder> folders;
  std::string several;
  for (const std::string& c : OneWayCharacters()) {
    folders.push_back({"the folder " + c, {c, "game"}, false});
    folders.push_back({"the folder v" + c + " among twins", {"games", "v" + c, "game"}, true});
    several += c;
  }
  folders.push_back({"a folder holding all of them", {several, "game"}, false});
  folders.push_back({"a folder holding all of them among twins", {"run", "x" + several, "game"}, true});
  folders.push_back({"a short ASCII path among twins", {"games", "run", "game"}, true});
  for (int depth : {20, 60}) {
    std::vector<std::string> accents(depth, Host(u8"\u00E9"));
    accents.push_back("game");
    folders.push_back({std::to_string(depth) + " nested " + Host(u8"\u00E9") + " folders", accents, false});
  }
  std::vector<std::string> ascii;
  for (int i = 1; i <= 20; ++i) ascii.push_back("folder" + std::string(i < 10 ? "00000" : "0000") + std::to_string(i));
  ascii.push_back("game");
  folders.push_back({"20 nested 12-byte ASCII folders", ascii, false});
  folders.push_back({"20 nested 12-byte ASCII folders among twins", ascii, true});
  std::vector<std::string> longPath;
  for (int i = 0; i < 17; ++i) longPath.push_back(std::string(249, 'l') + static_cast<char>('a' + i));
  longPath.push_back("game");
  folders.push_back({"a path past 4,250 bytes", longPath, false});
  folders.push_back({"a path past 4,250 bytes among twins", longPath, true});
  std::vector<std::string> longMixed;
  for (int i = 0; i < 40; ++i) longMixed.push_back(std::string(100, 'm') + OneWayCharacters()[i % 9] + static_cast<char>('a' + i % 26));
  longMixed.push_back("game");
  folders.push_back({"a path past 4,100 bytes of names Shift-JIS spells one way, among twins", longMixed, true});
  return folders;
}

// The name's twins, each sorting before it: its first ASCII letter turned to
// upper case, and all its letters (the form the program's paths take); none
// when the name has no lower-case letter.
inline std::vector<std::string> TwinsOf(const std::string& name) {
  std::vector<std::string> twins;
  std::string first = name;
  std::string all = name;
  bool turned = false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] < 'a' || name[i] > 'z') continue;
    all[i] = static_cast<char>(name[i] - 'a' + 'A');
    if (!turned) first[i] = all[i];
    turned = true;
  }
  if (!turned) return twins;
  twins.push_back(first);
  if (all != first) twins.push_back(all);
  return twins;
}

// Writes a file at a path relative to an open folder; false when it cannot.
inline bool WriteFileAt(int folder, const std::string& path, const std::string& bytes) {
  int file = openat(folder, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return false;
  bool written = write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(file) == 0 && written;
}

// Opens (making it where missing) each folder below the folder open as
// `base`, and gives the innermost's descriptor, or -1. With `twins`, makes the
// twins beside every level and hands the level's folder and each twin's name
// to `decoy`, which may fill it.
using DecoyMaker = std::function<void(int folder, const std::string& twin)>;

inline int OpenNestedFolders(int base, const std::vector<std::string>& names, bool twins,
                             const DecoyMaker& decoy = nullptr) {
  int folder = dup(base);
  for (const std::string& name : names) {
    for (const std::string& twin : twins ? TwinsOf(name) : std::vector<std::string>()) {
      if (mkdirat(folder, twin.c_str(), 0755) == 0 && decoy) decoy(folder, twin);
    }
    if (mkdirat(folder, name.c_str(), 0755) != 0 && errno != EEXIST) {
      close(folder);
      return -1;
    }
    int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    if (next < 0) return -1;
    folder = next;
  }
  return folder;
}

// The length of the host path the folders make below `base`.
inline size_t NestedLength(const std::string& base, const std::vector<std::string>& names) {
  size_t length = base.size();
  for (const std::string& name : names) length += 1 + name.size();
  return length;
}

}  // namespace test_support
