// The archive writer of nupurika-pack, also a library for the tests and the
// benchmark: builds a data archive in the reader's format (archive/format.h)
// from a list of files and folders, compressing members where it pays, and
// scrambles it with a key string (archive/key.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/packer/compress_block.h"
#include "tools/packer/large_buffer.h"

// One file or folder of the archive. Path: Shift-JIS components separated by
// "\" or "/", relative to the folder the archive stands for. A file's folders
// need no entry of their own; an empty folder does.
struct PackEntry {
  std::string Path;
  std::string Bytes;
  bool IsDirectory = false;
};

struct PackOptions {
  uint16_t Version = 3;  // 0 and 1: 40-byte records, every member stored
  bool Compress = true;  // versions 2 and 3 only
};

// A member's bytes as Load fills them: room grown without clearing (only what
// is read in counts in memory), kept from one member to the next.
struct MemberBytes {
  LargeBuffer Room;
  size_t Size = 0;
};
// Room for `size` bytes, their content undefined, and Size set: the room, or
// null when there is no memory for it.
uint8_t* ResizeMemberBytes(MemberBytes* bytes, size_t size);

// Where a writer that packs one member at a time puts the archive's bytes and
// finds each member's. Write puts `size` unscrambled bytes at `offset` of the
// archive (members in order from offset 24, then the table block, the header
// last): 0, or -1 to stop. Load, when given, fills *bytes with the file of
// entries[index] (whose Bytes are then not used): 0, or -1 to stop. Progress,
// when given, hears after each member how many are written and their bytes
// as packed (before compression).
struct PackOutput {
  int (*Write)(void* context, uint64_t offset, const uint8_t* bytes, size_t size);
  int (*Load)(void* context, size_t index, MemberBytes* bytes);
  void (*Progress)(void* context, size_t members, uint64_t bytes);
  void* Context;
};

// Packs the entries into `output`, holding at most one member (and its block)
// at a time: 0, or -1 with *error saying why, as BuildArchiveImage, or with
// *error untouched when Write or Load stopped it.
int WriteArchive(const std::vector<PackEntry>& entries, const PackOptions& options, const PackOutput& output,
                 std::string* error);
// The unscrambled archive image. 0, or -1 with *error saying why: an empty or
// "."/".." component, two entries of one name and kind in a folder (names
// compare as the reader compares them, ASCII case ignored), a name the format
// cannot hold (a control character, a path of more than 255 bytes), a file
// larger than the reader takes for a member (ARCHIVE_MEMBER_SIZE_MAX), or an
// archive beyond 2^31 bytes. A file and a folder of one name
// may stand side by side, as the format allows.
int BuildArchiveImage(const std::vector<PackEntry>& entries, const PackOptions& options,
                      std::vector<uint8_t>* image, std::string* error);
// A file and a folder whose names match as the reader compares them, in one
// folder: the file could never be read from the archive, since a lookup goes
// into the folder. 0 when there is none, else -1 with *error naming both.
int FindFileFolderTwins(const std::vector<PackEntry>& entries, std::string* error);
// Scrambles (or descrambles) the whole image with the key made from keyString.
void ScrambleArchiveImage(std::vector<uint8_t>* image, const char* keyString);
