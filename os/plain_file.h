// The kit's plain file functions: loose files opened read-only through the OS
// layer, and PlainFileFunctions, the table that holds them.
#pragma once

#include <cstdint>

#include "os/file_table.h"

// Slots of the plain file records; a handle is its slot + 1, so never 0.
constexpr int PLAIN_FILE_SLOTS = 1024;

// A Windows-form path of an existing file, opened for reading (others may read
// it too); position 0, end flag clear, size noted. 0 when it cannot be opened.
// The asynchronous flag and the mode are ignored: reads are always synchronous.
FileHandle PlainFileOpen(const char* path, int async, int mode);
// 0, or -1 for a bad handle or when the system's close fails; the slot is free either way.
int PlainFileClose(FileHandle file);
// The position in bytes, or -1 for a bad handle.
int32_t PlainFileTell(FileHandle file);
// Offset from the start, the position or the size (origin 0, 1, 2), not clamped
// to the size; clears the end flag. -1 for a bad handle or origin, or a position
// outside 0..INT32_MAX, which the system refuses (the position then stays).
int PlainFileSeek(FileHandle file, int32_t offset, int origin);
// Whole elements only: the count is cut to the whole elements left before the
// size. The elements read; 0 and the end flag set when none is left; -1 for a
// bad handle.
int32_t PlainFileRead(void* buffer, int32_t elementSize, int32_t count, FileHandle file);
// -1 when the end flag is set (or the handle is bad), else 0.
int PlainFileEof(FileHandle file);
int PlainFileIdleCheck(FileHandle file);  // 1: no read thread ever runs
// SetCurrentDirectoryA's result.
int PlainFileSetDir(const char* path);
// GetCurrentDirectoryA(260, buffer)'s result; the buffer holds 260 bytes.
int PlainFileGetDir(char* buffer);

// The plain set as a table: loose files through the OS layer.
extern const FileFunctionTable PlainFileFunctions;
// The size noted at open, or -1 for a bad handle.
int64_t PlainFileSize(FileHandle file);
// 1 when the file may change what the program loads: owned by the player (real
// or effective user) or by root, and not writable by everyone. Else 0.
int PlainFileIsTrusted(FileHandle file);
