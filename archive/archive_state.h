// One open data archive (ArchiveState) and the lookup of a member by its path
// inside it. Opening reads the 24-byte header at offset 0, descrambled with the
// key made from the key string; when that does not give the magic "DX" the
// FallbackArchiveKey is tried once. Versions above 3 are refused. The whole
// table block is then read and kept: lookups touch memory only.
//
// Lookups compare search names: a path component with ASCII a-z upper-cased,
// Shift-JIS pairs kept whole (their second byte never ends a component, even
// 0x5C), one to four NULs after it to a whole number of 4-byte units, and the
// 16-bit byte sum. A directory is searched linearly; a file and a subdirectory
// of one name can stand side by side, each found by its own kind of search.
// Every lookup starts from the root and leaves CurrentDir where it found it.
//
// An archive file owned by another user (neither the player nor root), or
// writable by everyone, is refused at open like a missing one, so the search
// goes on and the loose file is read.
//
// An archive's numbers are not trusted: a record, name or directory lying
// outside the table block counts as not found, and a table block outside the
// file refuses the archive at open.
#pragma once

#include <cstdint>

#include "archive/format.h"
#include "archive/key.h"
#include "os/helpers.h"

constexpr int ARCHIVE_SEARCH_NAME_SIZE = 1024;

struct ArchiveSearchName {
  uint8_t Name[ARCHIVE_SEARCH_NAME_SIZE];  // the name, then NULs to whole 4-byte units
  uint16_t Checksum;
  uint16_t Units;  // 0 for a component too long to hold: it matches nothing
};

// Every field zero while closed. Holds no pointer to itself, so an open state
// may be moved as a whole (the cache opens into a temporary and moves it in).
struct ArchiveState {
  ArchiveHeader Header;
  FileHandle File;                   // the archive file (plain file); owned
  uint8_t* TableBlock;               // owned, Header.TableBlockSize bytes
  const uint8_t* FileTable;          // TableBlock + Header.FileTableOffset
  const uint8_t* DirTable;           // TableBlock + Header.DirTableOffset
  const uint8_t* NameTable;          // TableBlock
  const ArchiveDirRecord* CurrentDir;  // the root whenever no lookup runs
  uint8_t Key[ARCHIVE_KEY_LENGTH];
  int32_t FileSize;                  // the archive file's size at open, for bounds
};

int ArchiveStateClear(ArchiveState* state);
// 0 with the state open, or -1 with nothing left open or allocated (a state
// already open: -1 and unchanged). keyString null means no key string.
int ArchiveOpen(ArchiveState* state, const char* path, const char* keyString);
// Closes the file, frees the table block, zeroes the state; nothing while closed. 0.
int ArchiveClose(ArchiveState* state);
int ArchiveStateTerminate(ArchiveState* state);

// The search form of text's first component (up to a NUL or a backslash);
// *taken (if given) receives the bytes it spans. 0.
int MakeArchiveSearchName(ArchiveSearchName* name, const char* text, int32_t* taken);
// Moves CurrentDir into the subdirectory of that name: 0, or -1 and unmoved.
int ArchiveEnterSubdir(ArchiveState* state, const ArchiveSearchName* name);
// "." stays, "\" goes to the root, ".." to the parent; otherwise walks the
// components. 0, or -1 at a component that names no subdirectory (CurrentDir
// then stays on the last one entered). lastName (if given) receives the search
// name of the last component handled.
int ArchiveChangeDir(ArchiveState* state, const char* path, ArchiveSearchName* lastName);
// The file record of a path from the root, or null (no such file, a directory,
// or a record outside the table block).
const ArchiveFileRecord* ArchiveFindFile(ArchiveState* state, const char* path);

// The directory record at an offset of the directory table, or null outside it.
const ArchiveDirRecord* ArchiveDirAt(const ArchiveState* state, uint32_t offset);
// Record `index` of a directory, or null outside the table block.
const ArchiveFileRecord* ArchiveFileRecordAt(const ArchiveState* state, const ArchiveDirRecord* dir, uint32_t index);
// The name entry of a record (its name field whole inside the table block), or null.
const ArchiveNameEntry* ArchiveNameOf(const ArchiveState* state, const ArchiveFileRecord* record);
