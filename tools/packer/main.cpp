// nupurika-pack: packs a data folder into the key-scrambled archive that stands
// in for it, e.g. data/images into data/images.dat.
// Usage: nupurika-pack <folder> <archive-file> <key>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "os/os.h"
#include "tools/packer/archive_writer.h"

namespace {

namespace fs = std::filesystem;

// Host names are UTF-8; the archive's name tables hold Shift-JIS.
int ToSjis(const std::string& utf8, std::string* sjis) {
  std::vector<char> buffer(utf8.size() * 2 + 4);
  if (OsUtf8ToSjis(utf8.c_str(), buffer.data(), buffer.size()) != 0) return -1;
  *sjis = buffer.data();
  return 0;
}

int CollectFolder(const fs::path& folder, std::vector<PackEntry>* entries) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error), end;
  if (error) {
    fprintf(stderr, "nupurika-pack: cannot read %s: %s\n", folder.c_str(), error.message().c_str());
    return -1;
  }
  for (; it != end; it.increment(error)) {
    if (error) break;
    const fs::directory_entry& item = *it;
    bool isFolder = item.is_directory(error);
    if (!isFolder && !item.is_regular_file(error)) continue;
    std::string relative = item.path().lexically_relative(folder).generic_string();
    PackEntry entry;
    if (ToSjis(relative, &entry.Path) != 0) {
      fprintf(stderr, "nupurika-pack: no Shift-JIS name for %s\n", relative.c_str());
      return -1;
    }
    entry.IsDirectory = isFolder;
    if (!isFolder) {
      std::ifstream in(item.path(), std::ios::binary);
      entry.Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) {
        fprintf(stderr, "nupurika-pack: cannot read %s\n", item.path().c_str());
        return -1;
      }
    }
    entries->push_back(std::move(entry));
  }
  if (error) {
    fprintf(stderr, "nupurika-pack: cannot read %s: %s\n", folder.c_str(), error.message().c_str());
    return -1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: nupurika-pack <folder> <archive-file> <key>\n");
    return 2;
  }
  std::vector<PackEntry> entries;
  if (CollectFolder(argv[1], &entries) != 0) return 1;
  std::string twins;
  if (FindFileFolderTwins(entries, &twins) != 0) {
    fprintf(stderr, "nupurika-pack: %s\n", twins.c_str());
    return 1;
  }
  std::string key;
  if (ToSjis(argv[3], &key) != 0) {
    fprintf(stderr, "nupurika-pack: the key has no Shift-JIS form\n");
    return 1;
  }
  std::vector<uint8_t> image;
  std::string error;
  if (BuildArchiveImage(entries, PackOptions{}, &image, &error) != 0) {
    fprintf(stderr, "nupurika-pack: %s\n", error.c_str());
    return 1;
  }
  ScrambleArchiveImage(&image, key.c_str());
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    fprintf(stderr, "nupurika-pack: cannot write %s\n", argv[2]);
    return 1;
  }
  printf("%zu entries, %zu bytes\n", entries.size(), image.size());
  return 0;
}
