// The file layer every open by name goes through: a table of nine file
// functions, its entry points, the built-in tables and the archive settings.
// ArchiveAwareFileFunctions is installed from program start: its open looks for
// an archive standing in for a folder of the path. The use-archive switch set
// off (ArchiveDisabled 1) selects the kit's PlainFileFunctions instead.
#pragma once

#include <cstdint>

#include "os/file_table.h"
#include "os/plain_file.h"

constexpr uint32_t FILE_HANDLE_TAG = 0xF0000000u;
constexpr int FILE_TABLE_SLOTS = 512;

// The archive-aware set (archive/archive_aware.cpp), the default.
extern const FileFunctionTable ArchiveAwareFileFunctions;

// Entry points: each forwards to the same slot of the installed table.
FileHandle FileOpen(const char* path, int async, int mode);
int FileClose(FileHandle file);
int32_t FileTell(FileHandle file);
int FileSeek(FileHandle file, int32_t offset, int origin);
int32_t FileRead(void* buffer, int32_t elementSize, int32_t count, FileHandle file);
int FileEof(FileHandle file);
int FileIdleCheck(FileHandle file);
int FileSetDir(const char* path);
int FileGetDir(char* buffer);

// For a whole-file read: when the installed table is the archive-aware set and
// the file is a compressed member, hands over the member's decoded bytes (from
// TrackedAlloc; the caller frees them) instead of a copy, so one copy is held.
// 0, or -1 and nothing handed over: read the file instead. The file is then at
// its end and is closed as usual.
int FileTakeMemberData(FileHandle file, uint8_t** data, int32_t* size);

// Installs a table (copied), or with null the built-in set. 0.
int InstallFileFunctions(const FileFunctionTable* table);
// 1 when the installed table is the built-in set of the current switch.
int IsBuiltinFileFunctions();
// The use-archive switch. 0.
int SetUseArchive(int on);
int SetArchiveExtension(const char* text);
int ArchiveSetExtensionEntry(const char* text);
int SetArchiveKeyString(const char* text);
int ArchiveSetKeyStringEntry(const char* text);
// Clears the reader's tables and settings (not the switch). 0.
int ArchiveReaderInit();
// Closes the cached archives no open file uses. 0.
int ArchiveReaderEnd();
