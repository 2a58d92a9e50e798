// Scratch files, one-member archives and the reference line splitter.
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "os/helpers.h"
#include "tools/packer/archive_writer.h"

namespace {

// Returns remove's result to nftw, so the first entry that cannot be removed stops the walk and
// leaves the folder for the check below.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveScratchFolder() {
  // FTW_DEPTH hands over a folder's contents before the folder itself, so each folder is empty
  // when removed; FTW_PHYS removes links without following them.
  nftw(FuzzScratchFolder().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  // Folders past PATH_MAX: rm walks them by descriptors.
  struct stat info;
  if (stat(FuzzScratchFolder().c_str(), &info) == 0) {
    // Leaves the folder first, as FuzzChangeDir may have made it the current directory.
    [[maybe_unused]] int left = chdir("/");
    [[maybe_unused]] int removed = std::system(("rm -rf '" + FuzzScratchFolder() + "'").c_str());
  }
}

// The folder opened step by step from the root (made where missing with
// `make`), so that paths past PATH_MAX work; aborts when it cannot.
int OpenFolder(const std::string& hostPath, bool make) {
  int folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Starting at 1 skips the leading "/", so hostPath must be absolute: "/tmp/a" opens "tmp", then
  // "a".
  size_t start = 1;
  while (folder >= 0 && start < hostPath.size()) {
    size_t end = hostPath.find('/', start);
    if (end == std::string::npos) end = hostPath.size();
    const std::string name = hostPath.substr(start, end - start);
    // An existing folder is accepted; any other failure to make one aborts.
    if (make && mkdirat(folder, name.c_str(), 0755) != 0 && errno != EEXIST) abort();
    int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The parent is closed at each step, so only one descriptor is held at a time.
    close(folder);
    folder = next;
    start = end + 1;
  }
  // Negative when any open failed, such as a missing folder when make is false.
  if (folder < 0) abort();
  return folder;
}

}  // namespace

const std::string& FuzzScratchFolder() {
  // Made on the first call only; every later call returns the same path.
  static const std::string folder = [] {
    char pattern[] = "/tmp/nupurika-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    return std::string(pattern);
  }();
  // Registered once, with the first call, so the folder is removed at exit.
  static const bool removedAtExit = atexit(RemoveScratchFolder) == 0;
  (void)removedAtExit;
  return folder;
}

void FuzzMakeFolder(const std::string& hostPath) { close(OpenFolder(hostPath, true)); }

void FuzzWriteFile(const std::string& hostPath, const uint8_t* data, size_t size) {
  FILE* out = fopen(hostPath.c_str(), "wb");
  if (out == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, out) != size) abort();
  if (fclose(out) != 0) abort();
}

void FuzzChangeDir(const std::string& hostPath) {
  int folder = OpenFolder(hostPath, false);
  if (fchdir(folder) != 0) abort();
  close(folder);
}

std::vector<uint8_t> FuzzPackOne(const std::string& memberPath, const std::string& bytes, bool compress,
                                 const char* keyString) {
  PackOptions options;
  options.Compress = compress;
  std::vector<uint8_t> image;
  std::string error;
  if (BuildArchiveImage({{memberPath, bytes, false}}, options, &image, &error) != 0) {
    fprintf(stderr, "packing failed: %s\n", error.c_str());
    abort();
  }
  ScrambleArchiveImage(&image, keyString);
  return image;
}

std::vector<std::string> ReferenceLines(const uint8_t* data, size_t size, int bufferSize) {
  std::vector<std::string> lines;
  // One byte of the buffer is kept for the NUL: with bufferSize 2 each read covers a single byte.
  const size_t piece = static_cast<size_t>(bufferSize) - 1;
  size_t position = 0;
  while (position < size) {
    const uint8_t* bytes = data + position;
    size_t read = size - position < piece ? size - position : piece;
    size_t length = 0;
    size_t consumed = read;  // a NUL or no end at all: the rest read is passed over
    while (length < read) {
      uint8_t b = bytes[length];
      if (b == 0) break;
      // Only a CR LF lying wholly in one read ends the line; a bare LF stays in it.
      if (b == '\r' && length + 1 < read && bytes[length + 1] == '\n') {
        consumed = length + 2;
        break;
      }
      if (IsSjisLeadByte(b)) {
        // With read 5 and a lead byte at index 4, the line is bytes 0 to 3 and the next read
        // starts at the lead byte.
        if (length + 1 == read) {
          // A cut pair starts the next line; alone, it is the line.
          if (length > 0) consumed = length;
          else length = 1;
          break;
        }
        // The trail byte is taken without being checked, so a NUL or CR there does not end the
        // line.
        length += 2;
        continue;
      }
      ++length;
    }
    lines.emplace_back(reinterpret_cast<const char*>(bytes), length);
    position += consumed;
  }
  return lines;
}

void FuzzCheck(bool condition, const char* message) {
  if (condition) return;
  fprintf(stderr, "fuzz check failed: %s\n", message);
  abort();
}
