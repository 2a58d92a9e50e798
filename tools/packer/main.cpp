// nupurika-pack: packs a data folder into the key-scrambled archive that stands
// in for it, e.g. data/images into data/images.dat.
// Usage: nupurika-pack <folder> <archive-file> <key>
//
// Anything it cannot pack faithfully is refused: it names the file on a line,
// exits 1 and leaves no archive, not even a part of one. Refused are a file it
// cannot read whole, a file larger than the reader takes for a member, a name
// the archive cannot hold (a backslash, which the archive takes for a folder
// separator; a name with no Shift-JIS form that converts back to it; see
// BuildArchiveImage for the rest), anything but files, folders and links (a
// FIFO or a device is never opened), a link that leads out of the folder or
// nowhere, and a link to a folder. A link to a file inside the folder is packed
// as a copy of that file under the link's name, since the archive has no links.
#include <fcntl.h>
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

#include "archive/member.h"
#include "os/os.h"
#include "os/system_calls.h"
#include "tools/packer/archive_writer.h"

namespace {

namespace fs = std::filesystem;

int Refuse(const std::string& hostPath, const std::string& why) {
  fprintf(stderr, "nupurika-pack: %s: %s\n", hostPath.c_str(), why.c_str());
  return -1;
}

// Host names are UTF-8; the archive's name tables hold Shift-JIS.
int ToSjis(const std::string& utf8, std::string* sjis) {
  std::vector<char> buffer(utf8.size() * 2 + 4);
  if (OsUtf8ToSjis(utf8.c_str(), buffer.data(), buffer.size()) != 0) return -1;
  *sjis = buffer.data();
  return 0;
}

// The Shift-JIS form of one host name, only if it converts back to the same
// name: some characters (such as 〜) convert one way only, and the game would
// look for another name than the one packed.
int ToFaithfulSjis(const std::string& utf8, std::string* sjis) {
  if (ToSjis(utf8, sjis) != 0) return -1;
  std::vector<char> back(sjis->size() * 3 + 4);
  if (OsSjisToUtf8(sjis->c_str(), back.data(), back.size()) != 0) return -1;
  return utf8 == back.data() ? 0 : -1;
}

// The whole of a plain file, checked by what the reads return: the size stat
// gives before anything is read, then exactly that many bytes and the end.
int ReadWhole(const std::string& hostPath, std::string* bytes) {
  // Never waits, in case a FIFO took the file's place since it was listed.
  int64_t size = 0;
  int file = OsOpenPlainAt(AT_FDCWD, hostPath.c_str(), O_RDONLY | O_NOCTTY, 0, &size);
  if (file < 0 && (errno == EINVAL || errno == EISDIR)) return Refuse(hostPath, "not a plain file or folder");
  if (file < 0) return Refuse(hostPath, std::string("cannot be read: ") + strerror(errno));
  int result = -1;
  if (static_cast<uint64_t>(size) > ARCHIVE_MEMBER_SIZE_MAX) {
    Refuse(hostPath, "larger than the " + std::to_string(ARCHIVE_MEMBER_SIZE_MAX >> 20) +
                         " MiB the game reads of one file");
  } else {
    bytes->resize(static_cast<size_t>(size));
    size_t got = 0;
    ssize_t n = 0;
    char extra;
    while (got < bytes->size() && (n = read(file, bytes->data() + got, bytes->size() - got)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      got += static_cast<size_t>(n);
    }
    if (n < 0) {
      Refuse(hostPath, std::string("cannot be read: ") + strerror(errno));
    } else if (got != bytes->size() || read(file, &extra, 1) != 0) {
      Refuse(hostPath, "cannot be read whole: its size changed while it was read");
    } else {
      result = 0;
    }
  }
  close(file);
  return result;
}

struct Walk {
  fs::path Root;     // the source folder as given, for the names in messages
  fs::path RealRoot; // ... and with every link resolved, for where links lead
  std::vector<PackEntry>* Entries;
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
// Shift-JIS), in the order the listing gives; the writer sorts.
int CollectFolder(const Walk& walk, const fs::path& folder, const std::string& relative) {
  std::error_code error;
  fs::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    const fs::path path = it->path();
    const std::string name = path.filename().string();
    if (name.find('\\') != std::string::npos) {
      return Refuse(path.string(), "a name the archive cannot hold (a backslash is a folder separator there)");
    }
    PackEntry entry;
    std::string sjis;
    if (ToFaithfulSjis(name, &sjis) != 0) {
      return Refuse(path.string(), "a name with no Shift-JIS form that converts back to it");
    }
    entry.Path = relative.empty() ? sjis : relative + "/" + sjis;
    // The link itself, not what it leads to.
    const fs::file_status status = it->symlink_status(error);
    if (error) return Refuse(path.string(), "cannot be read: " + error.message());
    if (fs::is_directory(status)) {
      entry.IsDirectory = true;
      walk.Entries->push_back(entry);
      if (CollectFolder(walk, path, entry.Path) != 0) return -1;
      continue;
    }
    fs::path source = path;
    if (fs::is_symlink(status)) {
      if (FollowLink(walk, path, &source) != 0) return -1;
    } else if (!fs::is_regular_file(status)) {
      return Refuse(path.string(), "not a plain file or folder");
    }
    if (ReadWhole(source.string(), &entry.Bytes) != 0) {
      if (source != path) Refuse(path.string(), "a link to a file that cannot be packed");
      return -1;
    }
    walk.Entries->push_back(std::move(entry));
  }
  if (error) return Refuse(folder.string(), "cannot be read: " + error.message());
  return 0;
}

// Shift-JIS in a writer's message back to the host's form where it converts.
std::string HostText(const std::string& sjis) {
  std::vector<char> buffer(sjis.size() * 3 + 4);
  return OsSjisToUtf8(sjis.c_str(), buffer.data(), buffer.size()) == 0 ? buffer.data() : sjis;
}

// Written whole into a new file beside the target, which takes the target's
// name only once every byte is written; on any failure it is removed.
int WriteArchive(const std::string& target, const std::vector<uint8_t>& image) {
  std::string temporary = target + ".part-XXXXXX";
  int file = mkstemp(temporary.data());
  if (file < 0) return Refuse(target, std::string("cannot be written: ") + strerror(errno));
  // The mode a plain create would give, not mkstemp's owner-only one.
  const mode_t mask = umask(0);
  umask(mask);
  bool written = fchmod(file, 0666 & ~mask) == 0;
  size_t done = 0;
  while (written && done < image.size()) {
    ssize_t n = write(file, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) written = false;
    else done += static_cast<size_t>(n);
  }
  written = written && fsync(file) == 0;
  int error = errno;
  if (close(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temporary.c_str(), target.c_str()) == 0) return 0;
  if (written) error = errno;
  unlink(temporary.c_str());
  return Refuse(target, std::string("cannot be written: ") + strerror(error));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: nupurika-pack <folder> <archive-file> <key>\n");
    return 2;
  }
  // A write past the file-size limit then fails and is cleaned up, instead of
  // ending the program with the part written.
  signal(SIGXFSZ, SIG_IGN);
  std::vector<PackEntry> entries;
  Walk walk{argv[1], {}, &entries};
  std::error_code error;
  walk.RealRoot = fs::canonical(walk.Root, error);
  if (error || !fs::is_directory(walk.RealRoot, error)) {
    Refuse(argv[1], "not a folder");
    return 1;
  }
  if (CollectFolder(walk, walk.Root, "") != 0) return 1;
  std::string twins;
  if (FindFileFolderTwins(entries, &twins) != 0) {
    fprintf(stderr, "nupurika-pack: %s\n", HostText(twins).c_str());
    return 1;
  }
  std::string key;
  if (ToSjis(argv[3], &key) != 0) {
    fprintf(stderr, "nupurika-pack: the key has no Shift-JIS form\n");
    return 1;
  }
  std::vector<uint8_t> image;
  std::string why;
  if (BuildArchiveImage(entries, PackOptions{}, &image, &why) != 0) {
    fprintf(stderr, "nupurika-pack: %s\n", HostText(why).c_str());
    return 1;
  }
  ScrambleArchiveImage(&image, key.c_str());
  if (WriteArchive(argv[2], image) != 0) return 1;
  printf("%zu entries, %zu bytes\n", entries.size(), image.size());
  return 0;
}
