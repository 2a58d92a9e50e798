// A walk of changes made to a scratch folder behind the OS layer's back,
// with plain system calls (create, remove, rename, rename over, link, mkdir,
// rmdir, a tree removed, case changes, exchanges of any two entries, a
// folder's modification time put back as tar sets it), and after each the
// names of a pool asked through the layer and compared with a fresh look at
// the disk. The look knows only the layer's promise: ASCII letters match
// regardless of case; where names differ only in case, the exact one is
// taken, else the first in byte order.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "os/os.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace disk_walk {

struct Tally {
  long Steps = 0;
  long Answers = 0;
  long Disagreements = 0;
  std::string First;  // the first disagreement, with the steps that led to it
};

// Names on the disk, and the names asked: each in both cases.
inline const char* const NAMES[] = {"a", "A", "b", "B"};
constexpr size_t NAME_COUNT = 4;
constexpr int ASKED_DEPTH = 3;  // "w\a", "w\a\b", "w\a\b\A"
constexpr int CHANGED_DEPTH = 4;

struct Entry {
  std::string Path;  // host path below the root's parent ("w/a/B")
  bool Folder;
};

class Walk {
 public:
  // `root` is the scratch folder's name in the current directory, both its
  // host and its Windows name: made anew, empty.
  explicit Walk(std::string root) : root_(std::move(root)) {
    RemoveTree(root_);
    mkdir(root_.c_str(), 0755);
  }

  // One change, chosen by `op` among the kinds and aimed by `a` and `b`.
  void Step(uint32_t op, uint32_t a, uint32_t b) {
    std::vector<Entry> entries;
    Collect(root_, 1, entries);
    std::vector<std::string> folders = {root_};
    for (const Entry& e : entries) {
      if (e.Folder && Depth(e.Path) < CHANGED_DEPTH) folders.push_back(e.Path);
    }
    const std::string fresh = folders[a % folders.size()] + "/" + NAMES[b % NAME_COUNT];
    const Entry* one = entries.empty() ? nullptr : &entries[a % entries.size()];
    const Entry* two = entries.empty() ? nullptr : &entries[(b / NAME_COUNT) % entries.size()];
    std::string done;
    switch (op % 13) {
      case 0:
      case 1: {
        const int file = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const std::string content = "c" + std::to_string(++made_);
        if (file >= 0) {
          if (write(file, content.data(), content.size()) < 0) done = "(short write) ";
          close(file);
        }
        done += "create " + fresh;
        if (op % 13 == 1) {
          Age(Parent(fresh));
          done += " and age its folder";
        }
        break;
      }
      case 2:
        if (one == nullptr) break;
        done = "remove " + one->Path;
        (one->Folder ? rmdir(one->Path.c_str()) : unlink(one->Path.c_str()));
        break;
      case 3:
        if (one == nullptr) break;
        done = "rename " + one->Path + " to " + fresh;
        Rename(one->Path, fresh, RENAME_NOREPLACE);
        break;
      case 4:
        if (one == nullptr) break;
        done = "rename " + one->Path + " over " + two->Path;
        Rename(one->Path, two->Path, 0);
        break;
      case 5:
        if (one == nullptr || one->Folder) break;
        done = "link " + one->Path + " as " + fresh;
        link(one->Path.c_str(), fresh.c_str());
        break;
      case 6:
        done = "mkdir " + fresh;
        mkdir(fresh.c_str(), 0755);
        break;
      case 7:
        if (one == nullptr) break;
        done = "remove the tree " + one->Path;
        RemoveTree(one->Path);
        break;
      case 8: {
        if (one == nullptr) break;
        std::string other = one->Path;
        char& last = other.back();
        last = static_cast<char>(last ^ 0x20);  // the same name in the other case
        done = "rename " + one->Path + " to " + other + ((b & 1) != 0 ? " (over)" : "");
        Rename(one->Path, other, (b & 1) != 0 ? 0 : RENAME_NOREPLACE);
        break;
      }
      case 9:
      case 10:
      case 11:
        if (one == nullptr) break;
        done = "exchange " + one->Path + (one->Folder ? "/" : "") + " and " + two->Path + (two->Folder ? "/" : "");
        Rename(one->Path, two->Path, RENAME_EXCHANGE);
        break;
      case 12:
        done = "age " + folders[a % folders.size()];
        Age(folders[a % folders.size()]);
        break;
    }
    if (!done.empty()) {
      history_ += "  " + done + "\n";
      if (history_.size() > 4000) history_.erase(0, history_.size() - 4000);
    }
  }

  // Every name of the pool, asked through the layer (all in one batch when
  // `batched`: nothing changes inside it) and compared with the disk.
  void Ask(bool batched, Tally& tally) {
    listings_.clear();
    if (batched) OsBeginPathBatch();
    std::vector<std::string> pool;
    Pool(root_, root_, 1, pool);
    for (const std::string& host : pool) {
      std::string windows = host;
      for (char& c : windows) c = c == '/' ? '\\' : c;
      std::string real;
      struct stat info;
      const bool there = Find(host, real) && lstat(real.c_str(), &info) == 0;
      const bool file = there && S_ISREG(info.st_mode);
      char out[4096];
      const bool resolved = OsResolvePath(windows.c_str(), out, sizeof(out)) == 0;
      std::string wanted = there ? Absolute(real) : "(missing)";
      std::string given = resolved ? std::string(out) : "(missing)";
      Compare(tally, "OsResolvePath(" + windows + ")", given, wanted);
      const int opened = OsOpenForReading(windows.c_str());
      given = opened >= 0 ? Contents(opened) : "(missing)";
      if (opened >= 0) close(opened);
      wanted = "(missing)";
      if (file) {
        const int direct = open(real.c_str(), O_RDONLY | O_CLOEXEC);
        wanted = direct >= 0 ? Contents(direct) : "(unreadable)";
        if (direct >= 0) close(direct);
      }
      Compare(tally, "OsOpenForReading(" + windows + ")", given, wanted);
    }
    if (batched) OsEndPathBatch();
    ++tally.Steps;
  }

  // The changes that led here, the latest last.
  const std::string& History() const { return history_; }

 private:
  static int Depth(const std::string& path) {
    int depth = 0;
    for (char c : path) depth += c == '/';
    return depth;
  }

  static std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

  static std::string Absolute(const std::string& path) {
    char here[4096];
    return std::string(getcwd(here, sizeof(here)) != nullptr ? here : "?") + "/" + path;
  }

  static void Rename(const std::string& from, const std::string& to, unsigned flags) {
    syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
  }

  static void Age(const std::string& folder) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, folder.c_str(), times, 0);
  }

  static void RemoveTree(const std::string& path) {
    std::vector<Entry> inner;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
      unlink(path.c_str());
      return;
    }
    for (const std::string& name : Read(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  }

  static std::vector<std::string> Read(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
      while (dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(directory);
    }
    return names;
  }

  static void Collect(const std::string& folder, int depth, std::vector<Entry>& entries) {
    if (depth > CHANGED_DEPTH) return;
    for (const std::string& name : Read(folder)) {
      const std::string path = folder + "/" + name;
      struct stat info;
      const bool isFolder = lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      entries.push_back({path, isFolder});
      if (isFolder) Collect(path, depth + 1, entries);
    }
  }

  static void Pool(const std::string& root, const std::string& prefix, int depth, std::vector<std::string>& pool) {
    if (depth > ASKED_DEPTH) return;
    for (const char* name : NAMES) {
      const std::string path = prefix + "/" + name;
      pool.push_back(path);
      Pool(root, path, depth + 1, pool);
    }
  }

  // The entry a written path names on the disk, by the promise: each name
  // exactly, else the first entry in byte order equal but for ASCII case.
  bool Find(const std::string& written, std::string& real) {
    real = root_;
    size_t at = root_.size();
    while (at < written.size()) {
      const size_t next = written.find('/', at + 1);
      const std::string name = written.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      auto known = listings_.find(real);
      if (known == listings_.end()) known = listings_.emplace(real, Read(real)).first;
      const std::string* pick = nullptr;
      for (const std::string& entry : known->second) {
        if (entry == name) {
          pick = &entry;
          break;
        }
        if (SameButCase(entry, name) && (pick == nullptr || entry < *pick)) pick = &entry;
      }
      if (pick == nullptr) return false;
      real += "/" + *pick;
      at = next == std::string::npos ? written.size() : next;
    }
    return true;
  }

  static bool SameButCase(const std::string& x, const std::string& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
      if (lower(x[i]) != lower(y[i])) return false;
    }
    return true;
  }

  static std::string Contents(int file) {
    char bytes[64];
    const ssize_t got = pread(file, bytes, sizeof(bytes), 0);
    return got >= 0 ? std::string(bytes, static_cast<size_t>(got)) : "(unreadable)";
  }

  void Compare(Tally& tally, const std::string& asked, const std::string& given, const std::string& wanted) {
    ++tally.Answers;
    if (given == wanted) return;
    if (tally.Disagreements++ == 0) {
      tally.First = asked + " gave " + given + ", the disk has " + wanted + ", after:\n" + history_;
    }
  }

  std::string root_;
  long made_ = 0;
  std::string history_;
  std::map<std::string, std::vector<std::string>> listings_;  // read once per Ask
};

}  // namespace disk_walk
