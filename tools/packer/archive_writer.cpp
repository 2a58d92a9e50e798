// Building an archive image: the folder tree, its records and tables, the
// member data, and the scrambling.
#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "archive/archive_state.h"
#include "archive/format.h"
#include "archive/key.h"
#include "archive/member.h"
#include "tools/packer/archive_writer.h"

namespace {

struct Node {
  std::string Name;        // Shift-JIS as given
  std::string SearchForm;  // the name field as stored: upper-cased and NUL-filled
  ArchiveNameEntry Entry;
  bool IsDirectory = false;
  size_t Source = 0;  // files: the index of their PackEntry
  std::vector<int> Children;
  int Parent = -1;
  uint32_t RecordOffset = 0;  // in the file-record table
  uint32_t DirOffset = 0;     // directories: in the directory table
};

// Paths inside an archive reach the reader shorter than this, and no folder
// or file name the game's system can spell holds a byte below 0x20.
constexpr size_t MAX_PATH_BYTES = 255;

int SetName(Node* node, const std::string& name, std::string* error) {
  for (char c : name) {
    if (static_cast<uint8_t>(c) < 0x20) {
      *error = "a name the archive cannot hold (a control character): " + name;
      return -1;
    }
  }
  ArchiveSearchName search;
  int32_t taken = 0;
  MakeArchiveSearchName(&search, name.c_str(), &taken);
  if (search.Units == 0 || taken != static_cast<int32_t>(name.size())) {
    *error = "a name the archive cannot hold: " + name;
    return -1;
  }
  node->Name = name;
  node->SearchForm.assign(reinterpret_cast<const char*>(search.Name), search.Units * 4u);
  node->Entry = {search.Units, search.Checksum};
  return 0;
}

// Splits on "\" and "/", never inside a Shift-JIS pair.
int SplitPath(const std::string& path, std::vector<std::string>* parts, std::string* error) {
  std::string part;
  for (size_t i = 0; i <= path.size(); ++i) {
    uint8_t b = i < path.size() ? static_cast<uint8_t>(path[i]) : 0;
    if (b == 0 || b == '\\' || b == '/') {
      if (part.empty() || part == "." || part == "..") {
        *error = "an empty, \".\" or \"..\" component in " + path;
        return -1;
      }
      parts->push_back(part);
      part.clear();
      continue;
    }
    part += static_cast<char>(b);
    if (IsSjisLeadByte(b) && i + 1 < path.size()) part += path[++i];
  }
  return 0;
}

// Each node under its folder, its kind and its search form, so that a folder
// of many thousand files is built in n log n, not n squared.
using ChildIndex = std::map<std::tuple<int, bool, std::string>, int>;

int TooLarge(const PackEntry& entry, std::string* error) {
  *error = "a file over the " + std::to_string(ARCHIVE_MEMBER_SIZE_MAX >> 20) +
           " MiB the reader takes for one member: " + entry.Path;
  return -1;
}

int AddEntry(std::vector<Node>* nodes, ChildIndex* children, const std::vector<PackEntry>& entries, size_t index,
             std::string* error) {
  const PackEntry& entry = entries[index];
  std::vector<std::string> parts;
  if (SplitPath(entry.Path, &parts, error) != 0) return -1;
  size_t pathBytes = parts.size() - 1;  // the separators
  for (const std::string& part : parts) pathBytes += part.size();
  if (pathBytes > MAX_PATH_BYTES) {
    *error = "a path the reader cannot look up (over 255 bytes): " + entry.Path;
    return -1;
  }
  if (!entry.IsDirectory && entry.Bytes.size() > ARCHIVE_MEMBER_SIZE_MAX) return TooLarge(entry, error);
  int at = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    bool directory = !last || entry.IsDirectory;
    Node node;
    if (SetName(&node, parts[i], error) != 0) return -1;
    auto [child, made] = children->try_emplace({at, directory, node.SearchForm}, static_cast<int>(nodes->size()));
    if (!made && !directory) {
      *error = "two files of one name: " + entry.Path;
      return -1;
    }
    if (made) {
      node.IsDirectory = directory;
      node.Parent = at;
      node.Source = index;
      nodes->push_back(node);
      (*nodes)[at].Children.push_back(child->second);
    }
    at = child->second;
  }
  return 0;
}

template <typename T>
void Put(std::vector<uint8_t>* out, size_t at, const T& value) {
  memcpy(out->data() + at, &value, sizeof(value));
}

// The image in memory, grown as the writer puts bytes at any offset.
int PutInImage(void* context, uint64_t offset, const uint8_t* bytes, size_t size) {
  auto* image = static_cast<std::vector<uint8_t>*>(context);
  if (image->size() < offset + size) image->resize(offset + size);
  if (size != 0) memcpy(image->data() + offset, bytes, size);
  return 0;
}

// Offsets, counts and sizes of an archive stay below 2^31 (the reader's signed
// 32-bit values).
constexpr uint64_t ARCHIVE_SIZE_LIMIT = 0x7FFFFFFFu;

}  // namespace

uint8_t* ResizeMemberBytes(MemberBytes* bytes, size_t size) {
  bytes->Size = 0;
  if (ReserveLarge(&bytes->Room, size) == nullptr) return nullptr;
  bytes->Size = size;
  return bytes->Room.Data;
}

int FindFileFolderTwins(const std::vector<PackEntry>& entries, std::string* error) {
  // Each file and folder (also those only implied by a deeper path) under its
  // folder's search form and its own; the first path seen for each kind.
  std::map<std::pair<std::string, std::string>, std::string> seen[2];
  for (const PackEntry& entry : entries) {
    std::vector<std::string> parts;
    std::string ignored;
    if (SplitPath(entry.Path, &parts, &ignored) != 0) continue;  // BuildArchiveImage says why
    std::string folder, path;
    for (size_t i = 0; i < parts.size(); ++i) {
      Node node;
      if (SetName(&node, parts[i], &ignored) != 0) break;
      path += (i == 0 ? "" : "/") + parts[i];
      const bool directory = i + 1 < parts.size() || entry.IsDirectory;
      const auto key = std::make_pair(folder, node.SearchForm);
      seen[directory ? 1 : 0].emplace(key, path);
      auto other = seen[directory ? 0 : 1].find(key);
      if (other != seen[directory ? 0 : 1].end()) {
        const std::string& file = directory ? other->second : path;
        const std::string& dir = directory ? path : other->second;
        *error = "a file and a folder of one name (case ignored): " + file + " and " + dir + "/";
        return -1;
      }
      folder += node.SearchForm + "\\";
    }
  }
  return 0;
}

int WriteArchive(const std::vector<PackEntry>& entries, const PackOptions& options, const PackOutput& output,
                 std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (options.Version > ARCHIVE_VERSION_MAX) {
    *error = "no such version";
    return -1;
  }
  std::vector<Node> nodes(1);
  nodes[0].IsDirectory = true;
  SetName(&nodes[0], "", error);
  ChildIndex children;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (AddEntry(&nodes, &children, entries, i, error) != 0) return -1;
  }

  // Directories breadth first; each one's records follow one another, sorted
  // by stored name so the same folder always gives the same archive.
  const uint32_t recordSize = static_cast<uint32_t>(ArchiveFileRecordSize(options.Version));
  std::vector<int> directories = {0};
  std::vector<int> records = {0};  // the root's own record comes first
  for (size_t d = 0; d < directories.size(); ++d) {
    Node& dir = nodes[directories[d]];
    dir.DirOffset = static_cast<uint32_t>(d * sizeof(ArchiveDirRecord));
    std::sort(dir.Children.begin(), dir.Children.end(), [&](int a, int b) {
      if (nodes[a].SearchForm != nodes[b].SearchForm) return nodes[a].SearchForm < nodes[b].SearchForm;
      return nodes[a].IsDirectory && !nodes[b].IsDirectory;
    });
    for (int child : dir.Children) {
      records.push_back(child);
      if (nodes[child].IsDirectory) directories.push_back(child);
    }
  }
  for (size_t r = 0; r < records.size(); ++r) nodes[records[r]].RecordOffset = static_cast<uint32_t>(r * recordSize);

  // Member data from offset 0 of the data region, each member written as it
  // is packed, compressed where that is shorter; only one is held at a time.
  uint64_t dataSize = 0;
  std::vector<uint32_t> dataOffset(nodes.size()), dataSizeOf(nodes.size());
  std::vector<uint32_t> compressedSize(nodes.size(), ARCHIVE_NOT_COMPRESSED);
  MemberBytes loaded;
  BlockEncoder encoder;
  size_t membersDone = 0;
  uint64_t bytesDone = 0;
  for (int index : records) {
    const Node& node = nodes[index];
    if (node.IsDirectory) continue;
    const PackEntry& entry = entries[node.Source];
    const auto* bytes = reinterpret_cast<const uint8_t*>(entry.Bytes.data());
    size_t memberSize = entry.Bytes.size();
    if (output.Load != nullptr) {
      if (output.Load(output.Context, node.Source, &loaded) != 0) return -1;
      if (loaded.Size > ARCHIVE_MEMBER_SIZE_MAX) return TooLarge(entry, error);
      bytes = loaded.Room.Data;
      memberSize = loaded.Size;
    }
    const uint8_t* stored = bytes;
    size_t storedSize = memberSize;
    if (options.Version >= 2 && options.Compress && storedSize > 0 &&
        EncodeBlock(&encoder, bytes, storedSize, storedSize - 1, &stored, &storedSize) == 0) {
      compressedSize[index] = static_cast<uint32_t>(storedSize);
    } else {
      stored = bytes;
      storedSize = memberSize;
    }
    if (sizeof(ArchiveHeader) + dataSize + storedSize > ARCHIVE_SIZE_LIMIT) {
      *error = "the archive would reach 2^31 bytes";
      return -1;
    }
    dataOffset[index] = static_cast<uint32_t>(dataSize);
    dataSizeOf[index] = static_cast<uint32_t>(memberSize);
    if (output.Write(output.Context, sizeof(ArchiveHeader) + dataSize, stored, storedSize) != 0) return -1;
    dataSize += storedSize;
    ++membersDone;
    bytesDone += memberSize;
    if (output.Progress != nullptr) output.Progress(output.Context, membersDone, bytesDone);
  }

  std::vector<uint8_t> names;
  std::vector<uint32_t> nameOffset(nodes.size());
  for (int index : records) {
    const Node& node = nodes[index];
    nameOffset[index] = static_cast<uint32_t>(names.size());
    names.resize(names.size() + sizeof(ArchiveNameEntry));
    Put(&names, nameOffset[index], node.Entry);
    names.insert(names.end(), node.SearchForm.begin(), node.SearchForm.end());
  }

  const uint64_t fileTableOffset = names.size();
  const uint64_t dirTableOffset = fileTableOffset + records.size() * recordSize;
  const uint64_t tableBlockSize = dirTableOffset + directories.size() * sizeof(ArchiveDirRecord);
  const uint64_t tableBlockOffset = sizeof(ArchiveHeader) + dataSize;
  if (tableBlockOffset + tableBlockSize > ARCHIVE_SIZE_LIMIT) {
    *error = "the archive would reach 2^31 bytes";
    return -1;
  }

  std::vector<uint8_t> table(tableBlockSize, 0);
  std::copy(names.begin(), names.end(), table.begin());
  for (int index : records) {
    const Node& node = nodes[index];
    ArchiveFileRecord record = {};
    record.NameOffset = nameOffset[index];
    record.Attributes = node.IsDirectory ? ARCHIVE_ATTR_DIRECTORY : 0;
    record.DataOffset = node.IsDirectory ? node.DirOffset : dataOffset[index];
    record.DataSize = node.IsDirectory ? 0 : dataSizeOf[index];
    record.CompressedSize = compressedSize[index];
    // Older versions end their records before CompressedSize.
    memcpy(table.data() + fileTableOffset + node.RecordOffset, &record, recordSize);
  }
  for (int index : directories) {
    const Node& node = nodes[index];
    ArchiveDirRecord dir;
    dir.Unused = node.RecordOffset;
    dir.ParentOffset = node.Parent < 0 ? ARCHIVE_NO_PARENT : nodes[node.Parent].DirOffset;
    dir.FileCount = static_cast<uint32_t>(node.Children.size());
    dir.FirstFileOffset = node.Children.empty() ? 0 : nodes[node.Children.front()].RecordOffset;
    Put(&table, dirTableOffset + node.DirOffset, dir);
  }
  if (output.Write(output.Context, tableBlockOffset, table.data(), table.size()) != 0) return -1;

  // The header last, once everything it points at is written.
  ArchiveHeader header;
  memcpy(header.Magic, ARCHIVE_MAGIC, sizeof(header.Magic));
  header.Version = options.Version;
  header.TableBlockSize = static_cast<uint32_t>(tableBlockSize);
  header.DataStart = sizeof(ArchiveHeader);
  header.TableBlockOffset = static_cast<uint32_t>(tableBlockOffset);
  header.FileTableOffset = static_cast<uint32_t>(fileTableOffset);
  header.DirTableOffset = static_cast<uint32_t>(dirTableOffset);
  return output.Write(output.Context, 0, reinterpret_cast<const uint8_t*>(&header), sizeof(header));
}

int BuildArchiveImage(const std::vector<PackEntry>& entries, const PackOptions& options,
                      std::vector<uint8_t>* image, std::string* error) {
  image->clear();
  PackOutput output = {};
  output.Write = PutInImage;
  output.Context = image;
  return WriteArchive(entries, options, output, error);
}

void ScrambleArchiveImage(std::vector<uint8_t>* image, const char* keyString) {
  uint8_t key[ARCHIVE_KEY_LENGTH];
  MakeArchiveKey(keyString, key);
  ArchiveKeyXor(image->data(), static_cast<uint32_t>(image->size()), 0, key);
}
