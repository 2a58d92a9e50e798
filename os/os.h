// The operating-system layer: the few Windows-style calls the game and the
// archive reader make, over POSIX.
//
// Paths keep Windows form inside the program: Shift-JIS bytes, "\" or "/" as
// separators, ASCII letters matching regardless of case. The POSIX root "/" is
// the drive "C:\" (so /work/game reads as C:\work\game); a path with any other
// drive letter does not exist. Names on disk are UTF-8; each component is
// converted from CP932 and matched against the folder's entries, exactly first,
// then ignoring ASCII case (through kept folder listings that follow their
// folders' changes). How: os/host_path.h, under os/current_directory.h.
//
// The current directory is given in a Windows form the program can spell and
// that leads back to exactly the folder it came from: a folder whose name does
// not come back byte for byte from Shift-JIS takes a stand-in, a 10-byte name
// of pairs no real name converts to, standing for that folder at its place;
// past 192 bytes the longest names take stand-ins, and past that one stand-in
// takes a run of the outermost folders. Every path call maps them back, also
// with more bytes after them ("<stand-in>.dat" is the folder's real name
// followed by ".dat"), and leads the components of the current directory to
// its real folders, whatever case the program writes them in. Paths past the
// system's PATH_MAX for one call are reached folder by folder.
#pragma once

#include <cstddef>
#include <cstdint>

using OsHandle = void*;
using ModuleHandle = void*;

inline OsHandle const INVALID_HANDLE_VALUE = reinterpret_cast<OsHandle>(static_cast<intptr_t>(-1));

constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr int OS_MAX_PATH = 260;

struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

// Opens for reading (OPEN_EXISTING) or writing (CREATE_ALWAYS: created or
// truncated). Share mode 0 is honoured with an advisory lock, so a second open
// of a file held open fails. INVALID_HANDLE_VALUE on failure.
OsHandle CreateFileA(const char* path, uint32_t access, uint32_t shareMode, void* security,
                     uint32_t creation, uint32_t attributes, OsHandle templateFile);
// Non-zero on success; *moved (if given) receives the bytes transferred.
int ReadFile(OsHandle file, void* buffer, uint32_t bytes, uint32_t* moved, void* overlapped);
int WriteFile(OsHandle file, const void* buffer, uint32_t bytes, uint32_t* moved, void* overlapped);
int CloseHandle(OsHandle file);

void GetLocalTime(SYSTEMTIME* time);

// "name.dll" is looked for as "libname.so" in the program's own directory only,
// never in the current directory. Null when missing or not loadable.
ModuleHandle LoadLibraryA(const char* name);
void* GetProcAddress(ModuleHandle module, const char* name);  // null when missing
int FreeLibrary(ModuleHandle module);                          // non-zero on success

// The current directory in drive form, e.g. "C:\work\game" (no trailing "\"
// except for the root "C:\"). Returns the length without the NUL; when the
// buffer is too small, the size needed with the NUL and the buffer untouched;
// 0 on failure.
uint32_t GetCurrentDirectoryA(uint32_t length, char* buffer);
int SetCurrentDirectoryA(const char* path);  // non-zero on success
int lstrlenA(const char* text);              // 0 for null

// Maps a Windows-form path to the POSIX path of an existing file or folder.
// 0 and the UTF-8 path in out, or -1 (errno set) when it does not exist or
// does not fit.
int OsResolvePath(const char* path, char* out, size_t outSize);
// As OsResolvePath, but the last component need not exist (for creating it):
// its folder must exist; the leaf is matched if present, else converted as is.
int OsResolveNewPath(const char* path, char* out, size_t outSize);

// The existing plain file at a Windows-form path opened read-only, without
// ever waiting on a FIFO or a device in its place: its (blocking) descriptor
// and, when asked, its size; or -1.
int OsOpenForReading(const char* path, int64_t* size = nullptr);

// Marks one moment, such as one open by name with its archive probes: inside
// it the current directory is checked once and each folder listing is brought
// up to date once. Batches nest; each thread has its own.
void OsBeginPathBatch();
void OsEndPathBatch();

// Shift-JIS (CP932) to UTF-8 and back; 0, or -1 when it does not convert or fit.
int OsSjisToUtf8(const char* sjis, char* out, size_t outSize);
int OsUtf8ToSjis(const char* utf8, char* out, size_t outSize);
