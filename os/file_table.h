// The shape of a set of file functions: the plain set (os/plain_file.h) and
// the archive-aware set (archive/file_layer.h) both fill one.
#pragma once

#include <cstdint>

#include "os/helpers.h"

struct FileFunctionTable {
  FileHandle (*Open)(const char* path, int async, int mode);  // 0 on failure
  int (*Close)(FileHandle file);                               // 0 or -1
  int32_t (*Tell)(FileHandle file);                            // position or -1
  int (*Seek)(FileHandle file, int32_t offset, int origin);    // 0 or -1
  // Amount read (whole elements for a loose file, bytes for an archive member),
  // 0 when nothing is left, -1 for a bad handle.
  int32_t (*Read)(void* buffer, int32_t elementSize, int32_t count, FileHandle file);
  int (*Eof)(FileHandle file);        // -1 when the end flag is set, else 0
  int (*IdleCheck)(FileHandle file);  // 1 when no asynchronous work is outstanding
  int (*SetDir)(const char* path);
  int (*GetDir)(char* buffer);
};
