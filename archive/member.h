// Members: files inside an open archive. A member is compressed when its
// archive's version is 2 or more and its CompressedSize is not
// ARCHIVE_NOT_COMPRESSED; its block is then read and decoded whole at open and
// served from memory. A stored member is read straight from the archive file,
// which every open member of that archive shares: a read seeks only when the
// file's position is not already where the member wants it. Positions run from
// 0 to the member's size; seeks clamp into that range and never fail. The end
// flag is set only by a read that starts at the end.
//
// Members larger than ARCHIVE_MEMBER_SIZE_MAX (64 MiB), decoded or as stored,
// are refused at open: a damaged or hostile archive cannot make the reader
// allocate or deliver more than that for one file. The game's largest file is a
// few MiB.
#pragma once

#include <cstdint>

#include "archive/archive_state.h"

constexpr uint32_t ARCHIVE_MEMBER_SIZE_MAX = 64u << 20;

struct ArchiveMemberHandle {
  ArchiveState* Archive;             // not owned: the cache keeps it open meanwhile
  const ArchiveFileRecord* Record;   // inside the archive's table block
  uint8_t* Data;                     // the decoded member when compressed; owned
  int32_t AtEnd;
  int32_t Position;
};

// 0 with the handle filled, or -1 and the handle untouched: no such file, a
// directory, data lying outside the archive file, a member beyond
// ARCHIVE_MEMBER_SIZE_MAX, a damaged compressed block, or no memory for its
// buffers.
int ArchiveMemberOpen(ArchiveMemberHandle* member, ArchiveState* archive, const char* path);
// The largest member an open may take, for a caller reading within a budget
// of its own: a larger one fails the open before a compressed block is read
// or decoded. At most ARCHIVE_MEMBER_SIZE_MAX (the default). Returns the limit
// it replaces, for the caller to put back.
uint32_t ArchiveSetMemberSizeLimit(uint32_t most);
int ArchiveMemberClose(ArchiveMemberHandle* member);  // 0
// Bytes delivered (at most wanted); 0 at the end, which sets the end flag.
int32_t ArchiveMemberRead(ArchiveMemberHandle* member, void* destination, int32_t wanted);
int ArchiveMemberSeek(ArchiveMemberHandle* member, int32_t offset, int origin);  // 0
int32_t ArchiveMemberTell(const ArchiveMemberHandle* member);
int ArchiveMemberEof(const ArchiveMemberHandle* member);  // -1 at the end flag, else 0
// Hands a compressed member's decoded bytes (from TrackedAlloc) to the caller,
// who frees them: 0, or -1 when the handle holds none (a stored member). The
// member then reads as if at its end.
int ArchiveMemberTakeData(ArchiveMemberHandle* member, uint8_t** data, int32_t* size);
