// Helpers shared by every layer above the OS: the library lock, the log,
// tracked memory, and Shift-JIS string and byte operations. The archive reader
// uses these and the plain file functions only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

using FileHandle = uint32_t;  // 0 = failure

constexpr int SEEK_FROM_START = 0;
constexpr int SEEK_FROM_CURRENT = 1;
constexpr int SEEK_FROM_END = 2;

// The kit's library lock: every kit operation holds it, and the file layer
// relies on it (it keeps no lock of its own). Recursive, since kit operations
// call one another.
std::recursive_mutex& KitLibraryLock();
using KitLockGuard = std::lock_guard<std::recursive_mutex>;

// The log switch (KitSetLogOutput) shared by LogWrite.
void KitSetLogEnabled(int on);
// The Windows-form folder the log lives in, whatever the current directory is
// later; empty means the current directory. Copied.
void LogSetFolder(const char* folder);

void* TrackedAlloc(size_t size, const char* tag, int line);  // not cleared; null on failure
void TrackedFree(void* block);                                  // null ignored
int LogWrite(const char* text);  // appends to the log; nothing while log output is off
int KitCopyString(char* destination, const char* source);
int KitCompareString(const char* a, const char* b);        // 0 equal, else 1
int KitCompareBytes(const void* a, const void* b, size_t n);  // 0 equal, else 1
char* KitUpperCaseSjis(char* text);                          // ASCII a-z only, pairs stepped over
const char* KitFindCharSjis(const char* text, int byte);     // never a pair's second byte
void KitFillBytes(void* destination, int value, size_t n);
void KitMoveBytes(void* destination, const void* source, size_t n);
// A Shift-JIS lead byte: 0x81..0x9F or 0xE0..0xFC.
inline bool IsSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Either separator of a Windows-form path.
inline bool IsPathSeparator(uint8_t b) { return b == '\\' || b == '/'; }
inline uint8_t LowerAsciiByte(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b - 'A' + 'a') : b; }
inline bool IsAsciiLetterByte(uint8_t b) { return LowerAsciiByte(b) >= 'a' && LowerAsciiByte(b) <= 'z'; }
// Host (UTF-8) names equal but for ASCII case: the bytes of other characters
// are all 0x80 or above and are compared as they are.
inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAsciiByte(static_cast<uint8_t>(a[i])) != LowerAsciiByte(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}
