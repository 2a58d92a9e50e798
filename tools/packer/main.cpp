// nupurika-pack: packs a data folder into the key-scrambled archive that stands
// in for it, e.g. data/images into data/images.dat.
// Usage: nupurika-pack <folder> <archive-file> <key>
//
// Anything it cannot pack faithfully is refused: it names the file on a line,
// exits 1 and leaves no archive, not even a part of one. Refused are a file it
// cannot read whole, a file larger than the reader takes for a member, a name
// the archive cannot hold (host_names.h; see BuildArchiveImage for the rest),
// anything but files, folders and links (a FIFO or a device is never opened),
// a link that leads out of the folder or nowhere, and a link to a folder. A
// link to a file inside the folder is packed as a copy of that file under the
// link's name, since the archive has no links.
//
// The whole folder is looked over first, so that a refusal comes before any
// packing; then the files are read, packed and written one at a time, into a
// file beside the archive that takes its name only once it is whole.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "archive/key.h"
#include "archive/member.h"
#include "os/os.h"
#include "os/system_calls.h"
#include "tools/packer/archive_writer.h"
#include "tools/packer/host_names.h"
#include "tools/packer/large_buffer.h"
#include "tools/packer/progress.h"

#ifndef NUPURIKA_ARCHIVE_KEY_TEXT
#define NUPURIKA_ARCHIVE_KEY_TEXT ""
#endif

namespace {

namespace fs = std::filesystem;

const char USAGE[] = "usage: nupurika-pack <folder> <archive-file> <key>\n";

void PrintHelp(FILE* to) {
  fprintf(to,
          "%s"
          "Packs <folder> into <archive-file>, scrambled with <key>. The game reads an\n"
          "archive named <folder>.dat beside a folder in place of that folder, e.g.\n"
          "  nupurika-pack data/images data/images.dat '%s'\n"
          "The key must be the one the game was built with, its build setting\n"
          "NUPURIKA_ARCHIVE_KEY (\"%s\" in this build).\n",
          USAGE, NUPURIKA_ARCHIVE_KEY_TEXT, NUPURIKA_ARCHIVE_KEY_TEXT);
}

// The progress line, if any, is cleared before a line of its own is printed.
PackProgress progress = {};

int Refuse(const std::string& hostPath, const std::string& why) {
  ClearProgress(&progress);
  fprintf(stderr, "nupurika-pack: %s: %s\n", hostPath.c_str(), why.c_str());
  return -1;
}

std::string TooLargeWhy() {
  return "larger than the " + std::to_string(ARCHIVE_MEMBER_SIZE_MAX >> 20) + " MiB the game reads of one file";
}

// A plain file opened without ever waiting, in case a FIFO took its place
// since it was listed: the descriptor and its size, or -1 with the file
// named.
int OpenPlain(const std::string& hostPath, int64_t* size) {
  const int file = OsOpenPlainAt(AT_FDCWD, hostPath.c_str(), O_RDONLY | O_NOCTTY, 0, size);
  if (file < 0 && (errno == EINVAL || errno == EISDIR)) return Refuse(hostPath, "not a plain file or folder");
  if (file < 0) return Refuse(hostPath, std::string("cannot be read: ") + strerror(errno));
  if (static_cast<uint64_t>(*size) > ARCHIVE_MEMBER_SIZE_MAX) {
    close(file);
    return Refuse(hostPath, TooLargeWhy());
  }
  return file;
}

// The whole of a plain file, checked by what the reads return: the size stat
// gives before anything is read, then exactly that many bytes and the end.
int ReadWhole(const std::string& hostPath, MemberBytes* bytes) {
  int64_t size = 0;
  const int file = OpenPlain(hostPath, &size);
  if (file < 0) return -1;
  int result = -1;
  uint8_t* room = ResizeMemberBytes(bytes, static_cast<size_t>(size));
  if (room == nullptr) {
    close(file);
    return Refuse(hostPath, "cannot be read: no memory for it");
  }
  size_t got = 0;
  ssize_t n = 0;
  char extra;
  while (got < bytes->Size && (n = read(file, room + got, bytes->Size - got)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got += static_cast<size_t>(n);
  }
  if (n < 0) {
    Refuse(hostPath, std::string("cannot be read: ") + strerror(errno));
  } else if (got != bytes->Size || read(file, &extra, 1) != 0) {
    Refuse(hostPath, "cannot be read whole: its size changed while it was read");
  } else {
    result = 0;
  }
  close(file);
  return result;
}

// What the folder holds: the archive's entries, and for each file the host
// file its bytes come from (a link's target) and its size when looked at.
struct Walk {
  fs::path Root;      // the source folder as given, for the names in messages
  fs::path RealRoot;  // ... and with every link resolved, for where links lead
  std::vector<PackEntry> Entries;
  std::vector<std::string> Sources;  // by entry; empty for a folder
  size_t Files = 0;
  uint64_t Bytes = 0;
};

// A link's target, when it is a file inside the folder: its real path.
int FollowLink(const Walk& walk, const fs::path& link, fs::path* target) {
  std::error_code error;
  *target = fs::canonical(link, error);
  if (error) return Refuse(link.string(), "a link that leads nowhere");
  const fs::path inside = target->lexically_relative(walk.RealRoot);
  if (inside.empty() || *inside.begin() == "..") return Refuse(link.string(), "a link that leads out of the folder");
  const fs::file_status status = fs::status(*target, error);
  if (error) return Refuse(link.string(), "a link that leads nowhere");
  if (fs::is_directory(status)) return Refuse(link.string(), "a link to a folder");
  return 0;
}

// Every file and folder below `folder` (`relative` inside the archive, in
// Shift-JIS), in the order the listing gives; the writer sorts. Each file is
// opened once here, so that one that cannot be read is refused before any
// packing.
int CollectFolder(Walk* walk, const fs::path& folder, const std::string& relative) {
  std::error_code error;
  fs::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    const fs::path path = it->path();
    PackEntry entry;
    std::string sjis, why;
    if (PackableName(path.filename().string(), &sjis, &why) != 0) return Refuse(path.string(), why);
    entry.Path = relative.empty() ? sjis : relative + "/" + sjis;
    // The link itself, not what it leads to.
    const fs::file_status status = it->symlink_status(error);
    if (error) return Refuse(path.string(), "cannot be read: " + error.message());
    if (fs::is_directory(status)) {
      entry.IsDirectory = true;
      walk->Entries.push_back(entry);
      walk->Sources.emplace_back();
      if (CollectFolder(walk, path, entry.Path) != 0) return -1;
      continue;
    }
    fs::path source = path;
    if (fs::is_symlink(status)) {
      if (FollowLink(*walk, path, &source) != 0) return -1;
    } else if (!fs::is_regular_file(status)) {
      return Refuse(path.string(), "not a plain file or folder");
    }
    int64_t size = 0;
    const int file = OpenPlain(source.string(), &size);
    if (file < 0) {
      if (source != path) Refuse(path.string(), "a link to a file that cannot be packed");
      return -1;
    }
    close(file);
    walk->Entries.push_back(std::move(entry));
    walk->Sources.push_back(source.string());
    walk->Files += 1;
    walk->Bytes += static_cast<uint64_t>(size);
  }
  if (error) return Refuse(folder.string(), "cannot be read: " + error.message());
  return 0;
}

// The archive as it is written: scrambled by absolute offset through a
// bounded buffer, whatever the size of what is put.
struct ArchiveFile {
  int File = -1;
  uint8_t Key[ARCHIVE_KEY_LENGTH];
  LargeBuffer Scrambled;  // not cleared: a small archive touches a page of it
  uint64_t End = 0;
  int Error = 0;  // errno of the write that failed
  const Walk* Folder = nullptr;
};

int PutInFile(void* context, uint64_t offset, const uint8_t* bytes, size_t size) {
  auto* out = static_cast<ArchiveFile*>(context);
  for (size_t done = 0; done < size;) {
    const size_t piece = std::min(size - done, out->Scrambled.Capacity);
    memcpy(out->Scrambled.Data, bytes + done, piece);
    // The writer keeps every offset below 2^31.
    ArchiveKeyXor(out->Scrambled.Data, static_cast<uint32_t>(piece), static_cast<int32_t>(offset + done), out->Key);
    for (size_t put = 0; put < piece;) {
      const ssize_t n = pwrite(out->File, out->Scrambled.Data + put, piece - put,
                               static_cast<off_t>(offset + done + put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        out->Error = n < 0 ? errno : ENOSPC;
        return -1;
      }
      put += static_cast<size_t>(n);
    }
    done += piece;
  }
  out->End = std::max(out->End, offset + size);
  return 0;
}

int LoadFile(void* context, size_t index, MemberBytes* bytes) {
  const auto* out = static_cast<ArchiveFile*>(context);
  const std::string& source = out->Folder->Sources[index];
  return ReadWhole(source, bytes);
}

void ShowPacked(void*, size_t members, uint64_t bytes) { ShowProgress(&progress, members, bytes); }

// The file being written, removed should the pack be interrupted.
char partPath[PATH_MAX];

void RemovePartAndStop(int signal) {
  if (partPath[0] != '\0') unlink(partPath);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Packs into a new file beside the target, which takes the target's name only
// once every byte is written; on any failure it is removed.
int PackInto(const std::string& target, const Walk& walk, const char* key, uint64_t* archiveSize) {
  std::string temporary = target + ".part-XXXXXX";
  if (temporary.size() >= sizeof(partPath)) return Refuse(target, "cannot be written: the name is too long");
  // Blocked while the name is noted, so that an interruption removes it.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int stop : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, stop);
  sigprocmask(SIG_BLOCK, &stops, &before);
  int file = mkstemp(temporary.data());
  if (file >= 0) memcpy(partPath, temporary.c_str(), temporary.size() + 1);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (file < 0) return Refuse(target, std::string("cannot be written: ") + strerror(errno));
  // The mode a plain create would give, not mkstemp's owner-only one.
  const mode_t mask = umask(0);
  umask(mask);
  ArchiveFile out;
  out.File = file;
  out.Folder = &walk;
  MakeArchiveKey(key, out.Key);
  bool written = ReserveLarge(&out.Scrambled, 1 << 20) != nullptr && fchmod(file, 0666 & ~mask) == 0;
  int error = errno;
  PackOutput output = {};
  output.Write = PutInFile;
  output.Load = LoadFile;
  output.Progress = ShowPacked;
  output.Context = &out;
  std::string why;
  StartProgress(&progress, walk.Files, walk.Bytes);
  bool refused = false;
  if (written && WriteArchive(walk.Entries, PackOptions{}, output, &why) != 0) {
    written = false;
    error = out.Error;
    refused = out.Error == 0;
    if (!why.empty()) {
      ClearProgress(&progress);
      fprintf(stderr, "nupurika-pack: %s\n", HostText(why).c_str());
    }
  }
  ClearProgress(&progress);
  if (written && fsync(file) != 0) {
    written = false;
    error = errno;
  }
  if (close(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temporary.c_str(), target.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) unlink(temporary.c_str());
  partPath[0] = '\0';
  if (written) {
    *archiveSize = out.End;
    return 0;
  }
  if (refused) return -1;  // the file was named already
  return Refuse(target, std::string("cannot be written: ") + strerror(error));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    PrintHelp(stdout);
    return 0;
  }
  if (argc != 4) {
    PrintHelp(stderr);
    return 2;
  }
  // A write past the file-size limit then fails and is cleaned up, instead of
  // ending the program with the part written.
  signal(SIGXFSZ, SIG_IGN);
  for (int stop : {SIGINT, SIGTERM, SIGHUP}) signal(stop, RemovePartAndStop);
  Walk walk;
  walk.Root = argv[1];
  std::error_code error;
  walk.RealRoot = fs::canonical(walk.Root, error);
  if (error || !fs::is_directory(walk.RealRoot, error)) {
    Refuse(argv[1], "not a folder");
    return 1;
  }
  if (CollectFolder(&walk, walk.Root, "") != 0) return 1;
  std::string twins;
  if (FindFileFolderTwins(walk.Entries, &twins) != 0) {
    fprintf(stderr, "nupurika-pack: %s\n", HostText(twins).c_str());
    return 1;
  }
  std::vector<char> key(strlen(argv[3]) * 2 + 4);
  if (OsUtf8ToSjis(argv[3], key.data(), key.size()) != 0) {
    fprintf(stderr, "nupurika-pack: the key has no Shift-JIS form\n");
    return 1;
  }
  uint64_t archiveSize = 0;
  if (PackInto(argv[2], walk, key.data(), &archiveSize) != 0) return 1;
  printf("%zu entries, %llu bytes\n", walk.Entries.size(), static_cast<unsigned long long>(archiveSize));
  return 0;
}
