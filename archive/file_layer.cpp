// The file layer: the installed file-function table, its entry points, the
// use-archive switch and the archive settings.
#include "archive/file_layer.h"

#include "archive/cache.h"
#include "archive/file_entry.h"
#include "archive/reader_state.h"
#include "os/os.h"
#include "os/plain_file.h"

namespace {

// Every path into this layer holds the kit's library lock; it keeps none of its own.
ArchiveReaderState ReaderState;
// Filled at compile time, so the entry points work before any other code runs.
constinit FileFunctionTable ActiveFileFunctions = {
    .Open = ArchiveAwareOpen,
    .Close = ArchiveAwareClose,
    .Tell = ArchiveAwareTell,
    .Seek = ArchiveAwareSeek,
    .Read = ArchiveAwareRead,
    .Eof = ArchiveAwareEof,
    .IdleCheck = ArchiveAwareIdleCheck,
    .SetDir = ArchiveAwareSetDir,
    .GetDir = ArchiveAwareGetDir,
};
// 1 selects the plain set as the built-in one; any other value the archive-aware set.
int32_t ArchiveDisabled = 0;

const FileFunctionTable& BuiltinFileFunctions() {
  return ArchiveDisabled == 1 ? PlainFileFunctions : ArchiveAwareFileFunctions;
}

}  // namespace

ArchiveReaderState& GetArchiveReaderState() { return ReaderState; }

FileHandle FileOpen(const char* path, int async, int mode) {
  return ActiveFileFunctions.Open(path, async, mode);
}
int FileClose(FileHandle file) { return ActiveFileFunctions.Close(file); }
int32_t FileTell(FileHandle file) { return ActiveFileFunctions.Tell(file); }
int FileSeek(FileHandle file, int32_t offset, int origin) {
  return ActiveFileFunctions.Seek(file, offset, origin);
}
int32_t FileRead(void* buffer, int32_t elementSize, int32_t count, FileHandle file) {
  return ActiveFileFunctions.Read(buffer, elementSize, count, file);
}
int FileEof(FileHandle file) { return ActiveFileFunctions.Eof(file); }
int FileIdleCheck(FileHandle file) { return ActiveFileFunctions.IdleCheck(file); }
int FileSetDir(const char* path) { return ActiveFileFunctions.SetDir(path); }
int FileGetDir(char* buffer) { return ActiveFileFunctions.GetDir(buffer); }

int FileTakeMemberData(FileHandle file, uint8_t** data, int32_t* size) {
  if (ActiveFileFunctions.Open != ArchiveAwareOpen || ActiveFileFunctions.Read != ArchiveAwareRead) return -1;
  return ArchiveAwareTakeData(file, data, size);
}

int InstallFileFunctions(const FileFunctionTable* table) {
  ActiveFileFunctions = table != nullptr ? *table : BuiltinFileFunctions();
  return 0;
}

int IsBuiltinFileFunctions() {
  const FileFunctionTable& builtin = BuiltinFileFunctions();
  const FileFunctionTable& active = ActiveFileFunctions;
  // IdleCheck is left out of the comparison.
  bool same = active.Open == builtin.Open && active.Close == builtin.Close &&
              active.Tell == builtin.Tell && active.Seek == builtin.Seek &&
              active.Read == builtin.Read && active.Eof == builtin.Eof &&
              active.SetDir == builtin.SetDir && active.GetDir == builtin.GetDir;
  return same ? 1 : 0;
}

int SetUseArchive(int on) {
  int32_t disabled = on == 0 ? 1 : 0;
  if (disabled == ArchiveDisabled) return 0;
  // Only a built-in set follows the switch; a caller's table stays installed.
  int wasBuiltin = IsBuiltinFileFunctions();
  ArchiveDisabled = disabled;
  if (wasBuiltin == 1) InstallFileFunctions(nullptr);
  return 0;
}

int SetArchiveExtension(const char* text) {
  int length = lstrlenA(text);
  if (text != nullptr && length > 0 && length < ARCHIVE_EXTENSION_SIZE) {
    KitCopyString(ReaderState.Extension, text);
    ReaderState.ExtensionLength = length;
  } else {
    ReaderState.Extension[0] = '\0';
    ReaderState.ExtensionLength = 0;
  }
  return 0;
}

int ArchiveSetExtensionEntry(const char* text) { return SetArchiveExtension(text); }

int SetArchiveKeyString(const char* text) {
  if (text == nullptr) {
    // The old bytes stay but go unread while the flag is off.
    ReaderState.HasKeyString = 0;
    return 0;
  }
  ReaderState.HasKeyString = 1;
  constexpr int keep = ARCHIVE_KEY_STRING_SIZE - 1;
  if (lstrlenA(text) > keep) {
    // Bytes, not characters: a Shift-JIS pair may be cut in two.
    KitMoveBytes(ReaderState.KeyString, text, keep);
    ReaderState.KeyString[keep] = '\0';
  } else {
    KitCopyString(ReaderState.KeyString, text);
  }
  return 0;
}

int ArchiveSetKeyStringEntry(const char* text) { return SetArchiveKeyString(text); }

int ArchiveReaderInit() {
  KitFillBytes(&ReaderState, 0, sizeof(ReaderState));
  return 0;
}

int ArchiveReaderEnd() {
  // Files still open, and their archives, stay as they are.
  ArchiveCacheSweep();
  return 0;
}
