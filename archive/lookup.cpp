// Finding a member by its path inside an open archive: search names, directory
// search, entering subdirectories and walking paths.
#include "archive/archive_state.h"

#include <cstring>

namespace {

// An empty search name (Units 0, which MakeArchiveSearchName leaves for a name that did not fit)
// never matches. Otherwise units and checksum act as a cheap filter before the byte compare, which
// covers all Units * 4 bytes, zero padding included.
bool SameName(const ArchiveState* state, const ArchiveFileRecord* record, const ArchiveSearchName* name) {
  if (name->Units == 0) return false;
  const ArchiveNameEntry* entry = ArchiveNameOf(state, record);
  if (entry == nullptr || entry->Units != name->Units || entry->Checksum != name->Checksum) return false;
  return memcmp(entry + 1, name->Name, static_cast<size_t>(name->Units) * 4) == 0;
}

// The first record of the wanted kind that matches, in record order.
const ArchiveFileRecord* SearchDir(const ArchiveState* state, const ArchiveDirRecord* dir,
                                   const ArchiveSearchName* name, bool wantDirectory) {
  for (uint32_t i = 0; i < dir->FileCount; ++i) {
    const ArchiveFileRecord* record = ArchiveFileRecordAt(state, dir, i);
    if (record == nullptr) return nullptr;  // the rest lies outside the table block
    bool isDirectory = (record->Attributes & ARCHIVE_ATTR_DIRECTORY) != 0;
    if (isDirectory == wantDirectory && SameName(state, record, name)) return record;
  }
  return nullptr;
}

// The root directory record sits at the very start of the directory table.
const ArchiveDirRecord* Root(const ArchiveState* state) {
  return reinterpret_cast<const ArchiveDirRecord*>(state->DirTable);
}

// The walk of ArchiveChangeDir step 3; *stop receives the offset just after the
// last component handled.
int WalkPath(ArchiveState* state, const char* path, ArchiveSearchName* name, int32_t* stop) {
  int32_t at = 0;
  for (;;) {
    int32_t taken = 0;
    MakeArchiveSearchName(name, path + at, &taken);
    *stop = at + taken;
    // An empty component before a backslash, as at the start of "\X" or between two backslashes,
    // moves to the root instead of searching for an empty name.
    if (taken == 0 && path[at] == '\\') {
      state->CurrentDir = Root(state);
    } else if (ArchiveEnterSubdir(state, name) != 0) {
      return -1;
    }
    at += taken;
    // The walk ends at the string's end or at one trailing backslash, so "A\B\" enters A, then B,
    // and returns 0.
    if (path[at] == '\0' || (path[at] == '\\' && path[at + 1] == '\0')) return 0;
    at += 1;  // the backslash
  }
}

}  // namespace

const ArchiveDirRecord* ArchiveDirAt(const ArchiveState* state, uint32_t offset) {
  // The offset counts from the directory table and is bounded by TableBlockSize; the 64-bit sum
  // cannot wrap, so a damaged offset gives null.
  uint64_t at = static_cast<uint64_t>(state->Header.DirTableOffset) + offset;
  if (at + sizeof(ArchiveDirRecord) > state->Header.TableBlockSize) return nullptr;
  return reinterpret_cast<const ArchiveDirRecord*>(state->TableBlock + at);
}

const ArchiveFileRecord* ArchiveFileRecordAt(const ArchiveState* state, const ArchiveDirRecord* dir,
                                             uint32_t index) {
  uint64_t size = static_cast<uint64_t>(ArchiveFileRecordSize(state->Header.Version));
  // Records of one directory lie in a run from FirstFileOffset; their size depends on the header
  // version.
  uint64_t at = static_cast<uint64_t>(state->Header.FileTableOffset) + dir->FirstFileOffset + index * size;
  if (at + size > state->Header.TableBlockSize) return nullptr;
  return reinterpret_cast<const ArchiveFileRecord*>(state->TableBlock + at);
}

const ArchiveNameEntry* ArchiveNameOf(const ArchiveState* state, const ArchiveFileRecord* record) {
  uint64_t at = record->NameOffset;
  if (at + sizeof(ArchiveNameEntry) > state->Header.TableBlockSize) return nullptr;
  const auto* entry = reinterpret_cast<const ArchiveNameEntry*>(state->NameTable + at);
  // Units is read only after the entry's fixed part is checked, then its name bytes are checked
  // too.
  if (at + sizeof(ArchiveNameEntry) + entry->Units * 4ull > state->Header.TableBlockSize) return nullptr;
  return entry;
}

// Takes one component up to a backslash or NUL, upper-casing ASCII and summing every byte into a
// 16-bit checksum. The name is zero-padded to whole 4-byte units with at least one NUL: "AB" has
// length 2, padded (2 + 4) & ~3 = 4, Units 1; "ABCD" pads to 8, Units 2. It returns 0 every time.
int MakeArchiveSearchName(ArchiveSearchName* name, const char* text, int32_t* taken) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  int32_t length = 0;
  uint32_t checksum = 0;
  bool fits = true;
  auto put = [&](uint8_t b) {
    // 1023 bytes at most, so the NULs after it still fit the buffer.
    if (length >= ARCHIVE_SEARCH_NAME_SIZE - 1) fits = false;
    if (fits) name->Name[length] = b;
    checksum += b;
    ++length;
  };
  while (bytes[length] != '\0' && bytes[length] != '\\') {
    uint8_t b = bytes[length];
    // A Shift-JIS pair is copied without upper-casing, and its second byte is never tested as a
    // separator, so 0x5C there stays in the name.
    if (IsSjisLeadByte(b) && bytes[length + 1] != '\0') {
      uint8_t second = bytes[length + 1];
      put(b);
      put(second);
    } else {
      // A lone lead byte at the very end is taken as it is.
      put(b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 0x20) : b);
    }
  }
  if (taken != nullptr) *taken = length;
  // An oversized name becomes the empty name, but taken still counts the whole component, so a
  // walk steps past it.
  if (!fits) {
    memset(name->Name, 0, sizeof(name->Name));
    name->Checksum = 0;
    name->Units = 0;
    return 0;
  }
  int32_t padded = (length + 4) & ~3;
  memset(name->Name + length, 0, static_cast<size_t>(padded - length));
  name->Checksum = static_cast<uint16_t>(checksum);
  name->Units = static_cast<uint16_t>(padded / 4);
  return 0;
}

int ArchiveEnterSubdir(ArchiveState* state, const ArchiveSearchName* name) {
  // Only directory records of the current directory are searched. On failure CurrentDir is left
  // unchanged.
  const ArchiveFileRecord* record = SearchDir(state, state->CurrentDir, name, true);
  if (record == nullptr) return -1;
  const ArchiveDirRecord* dir = ArchiveDirAt(state, record->DataOffset);
  if (dir == nullptr) return -1;
  state->CurrentDir = dir;
  return 0;
}

int ArchiveChangeDir(ArchiveState* state, const char* path, ArchiveSearchName* lastName) {
  // ".", "\" and ".." are special only as the whole path; those returns leave lastName untouched.
  if (strcmp(path, ".") == 0) return 0;
  if (strcmp(path, "\\") == 0) {
    state->CurrentDir = Root(state);
    return 0;
  }
  if (strcmp(path, "..") == 0) {
    // The root has no parent, so ".." there fails.
    if (state->CurrentDir->ParentOffset == ARCHIVE_NO_PARENT) return -1;
    const ArchiveDirRecord* parent = ArchiveDirAt(state, state->CurrentDir->ParentOffset);
    if (parent == nullptr) return -1;
    state->CurrentDir = parent;
    return 0;
  }
  ArchiveSearchName name;
  int result;
  if (KitFindCharSjis(path, '\\') == nullptr) {
    MakeArchiveSearchName(&name, path, nullptr);
    result = ArchiveEnterSubdir(state, &name);
  } else {
    int32_t stop = 0;
    // On failure CurrentDir stays wherever the walk stopped.
    result = WalkPath(state, path, &name, &stop);
  }
  if (lastName != nullptr) *lastName = name;
  return result;
}

const ArchiveFileRecord* ArchiveFindFile(ArchiveState* state, const char* path) {
  // CurrentDir is put back before returning, so a lookup leaves the current directory as it found
  // it.
  const ArchiveDirRecord* saved = state->CurrentDir;
  const ArchiveFileRecord* found = nullptr;
  ArchiveSearchName name;
  bool search = true;
  if (KitFindCharSjis(path, '\\') == nullptr) {
    MakeArchiveSearchName(&name, path, nullptr);
  } else {
    int32_t stop = 0;
    if (WalkPath(state, path, &name, &stop) == 0) {
      search = false;  // the path names a directory
    } else {
      // Only the last component may be missing as a directory: it is the file.
      search = path[stop] == '\0' || (path[stop] == '\\' && path[stop + 1] == '\0');
    }
  }
  // Only file records are searched, so a last component naming a directory finds nothing.
  if (search) found = SearchDir(state, state->CurrentDir, &name, false);
  state->CurrentDir = saved;
  return found;
}
