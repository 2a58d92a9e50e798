// The archive-aware set of file functions and the entry of each file open
// through it. A FileHandle of this set is FILE_HANDLE_TAG OR the slot of its
// FileEntry in ArchiveReaderState.Files; the slot is the handle's low 28 bits
// and the tag bits are not tested. An entry is a loose file (the plain set's
// handle) or an archive member, which holds a reference on its cached archive
// until the close. Reads count whole elements for a loose file and bytes for a
// member; the two agree at element size 1.
#pragma once

#include <cstdint>

#include "archive/file_layer.h"
#include "archive/member.h"

struct FileEntry {
  int32_t InArchive;          // 1: a member; 0: a loose file
  FileHandle PlainFile;       // a loose file's plain handle
  int32_t CacheIndex;         // a member's archive in the cache
  ArchiveMemberHandle Member;
};

// Looks for an archive standing in for a folder of the path, outermost first,
// and opens the file inside it; without one, the loose file under the path as
// given. A FileHandle, or 0.
FileHandle ArchiveAwareOpen(const char* path, int async, int mode);
int ArchiveAwareClose(FileHandle file);
int32_t ArchiveAwareTell(FileHandle file);
int ArchiveAwareSeek(FileHandle file, int32_t offset, int origin);
int32_t ArchiveAwareRead(void* buffer, int32_t elementSize, int32_t count, FileHandle file);
int ArchiveAwareEof(FileHandle file);
// A compressed member's decoded bytes, handed over (see FileTakeMemberData): 0 or -1.
int ArchiveAwareTakeData(FileHandle file, uint8_t** data, int32_t* size);
int ArchiveAwareIdleCheck(FileHandle file);  // 1: all work is done at once
int ArchiveAwareSetDir(const char* path);    // 0 whether or not the folder exists
int ArchiveAwareGetDir(char* buffer);        // 0; the buffer holds at least 256 bytes
