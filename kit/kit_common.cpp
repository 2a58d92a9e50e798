// Kit code shared by the SDL and headless kits: lock, file-layer start and end,
// log, random numbers, archive settings, memory and string helpers.
#include "platform/kit_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/file_layer.h"
#include "platform/os.h"

namespace {

struct SharedKitState {
  char StartDirectory[OS_MAX_PATH];
  int LogEnabled;
  uint64_t RandomState;
};

SharedKitState& Shared() {
  static SharedKitState state = {{0}, 1, 0x853C49E6748FEA9Bull};
  return state;
}

// PCG32 step: small, fast and the same sequence on every machine, so a seeded
// game replays exactly.
uint32_t NextRandom() {
  uint64_t old = Shared().RandomState;
  Shared().RandomState = old * 6364136223846793005ull + 1442695040888963407ull;
  uint32_t shifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  uint32_t rotation = static_cast<uint32_t>(old >> 59u);
  return (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
}

}  // namespace

std::recursive_mutex& KitLibraryLock() {
  static std::recursive_mutex lock;
  return lock;
}

void KitStartFileLayer() {
  KitLockGuard guard(KitLibraryLock());
  ArchiveReaderInit();
  InstallFileFunctions(nullptr);
  // The built-in sets write at most 260 bytes, and leave the buffer alone when
  // the directory does not fit; start from an empty text either way.
  Shared().StartDirectory[0] = '\0';
  FileGetDir(Shared().StartDirectory);
}

void KitEndFileLayer() {
  KitLockGuard guard(KitLibraryLock());
  if (Shared().StartDirectory[0] != '\0') FileSetDir(Shared().StartDirectory);
  ArchiveReaderEnd();
}

void KitSetLogEnabled(int on) {
  KitLockGuard guard(KitLibraryLock());
  Shared().LogEnabled = on != 0 ? 1 : 0;
}

int KitSetLogOutput(int on) {
  KitLockGuard guard(KitLibraryLock());
  KitTrace("KitSetLogOutput", {on}, nullptr);
  KitSetLogEnabled(on);
  return 0;
}

int LogWrite(const char* text) {
  KitLockGuard guard(KitLibraryLock());
  if (Shared().LogEnabled == 0 || text == nullptr) return 0;
  // The log lives in the start directory whatever the current directory is now.
  char windowsPath[OS_MAX_PATH + 16];
  const char* start = Shared().StartDirectory;
  if (start[0] != '\0') {
    size_t length = strlen(start);
    const char* separator = (length > 0 && start[length - 1] == '\\') ? "" : "\\";
    snprintf(windowsPath, sizeof(windowsPath), "%s%sLog.txt", start, separator);
  } else {
    snprintf(windowsPath, sizeof(windowsPath), "Log.txt");
  }
  char hostPath[4096];
  if (OsResolveNewPath(windowsPath, hostPath, sizeof(hostPath)) != 0) return -1;
  FILE* log = fopen(hostPath, "ab");
  if (log == nullptr) return -1;
  size_t length = strlen(text);
  int result = fwrite(text, 1, length, log) == length ? 0 : -1;
  if (fclose(log) != 0) result = -1;
  return result;
}

void KitSeedRandom(uint32_t seed) {
  KitLockGuard guard(KitLibraryLock());
  Shared().RandomState = 0;
  NextRandom();
  Shared().RandomState += seed;
  NextRandom();
}

int KitRandom(int n) {
  KitLockGuard guard(KitLibraryLock());
  if (n <= 0) return 0;
  uint64_t range = static_cast<uint64_t>(n) + 1;
  // Multiply-shift keeps the bias below range / 2^32, far too small to matter.
  return static_cast<int>((static_cast<uint64_t>(NextRandom()) * range) >> 32);
}

int KitSetUseArchive(int on) {
  KitLockGuard guard(KitLibraryLock());
  KitTrace("KitSetUseArchive", {on}, nullptr);
  return SetUseArchive(on);
}

int KitSetArchiveExtension(const char* extension) {
  KitLockGuard guard(KitLibraryLock());
  KitTrace("KitSetArchiveExtension", {}, extension);
  return ArchiveSetExtensionEntry(extension);
}

int KitSetArchiveKey(const char* key) {
  KitLockGuard guard(KitLibraryLock());
  KitTrace("KitSetArchiveKey", {}, key);
  return ArchiveSetKeyStringEntry(key);
}

void* TrackedAlloc(size_t size, const char* tag, int line) {
  (void)tag;
  (void)line;
  // malloc(0) may give null; every caller treats null as failure, so ask for
  // one byte instead.
  return malloc(size == 0 ? 1 : size);
}

void TrackedFree(void* block) { free(block); }

int KitCopyString(char* destination, const char* source) {
  if (destination == nullptr || source == nullptr) return -1;
  memmove(destination, source, strlen(source) + 1);
  return 0;
}

int KitCompareString(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : 1;
  return strcmp(a, b) == 0 ? 0 : 1;
}

int KitCompareBytes(const void* a, const void* b, size_t n) {
  if (n == 0) return 0;
  if (a == nullptr || b == nullptr) return 1;
  return memcmp(a, b, n) == 0 ? 0 : 1;
}

char* KitUpperCaseSjis(char* text) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p != '\0'; ++p) {
    uint8_t b = static_cast<uint8_t>(*p);
    if (IsSjisLeadByte(b)) {
      if (p[1] == '\0') break;  // a lone lead byte at the end
      ++p;
    } else if (b >= 'a' && b <= 'z') {
      *p = static_cast<char>(b - 'a' + 'A');
    }
  }
  return text;
}

const char* KitFindCharSjis(const char* text, int byte) {
  if (text == nullptr) return nullptr;
  for (const char* p = text; *p != '\0'; ++p) {
    uint8_t b = static_cast<uint8_t>(*p);
    if (b == static_cast<uint8_t>(byte)) return p;
    if (IsSjisLeadByte(b)) {
      if (p[1] == '\0') break;
      ++p;
    }
  }
  return nullptr;
}

void KitFillBytes(void* destination, int value, size_t n) {
  if (destination == nullptr || n == 0) return;
  memset(destination, value, n);
}

void KitMoveBytes(void* destination, const void* source, size_t n) {
  if (destination == nullptr || source == nullptr || n == 0) return;
  memmove(destination, source, n);
}

// Weak so that the headless kit's recording version takes its place.
__attribute__((weak)) void KitTrace(const char*, std::initializer_list<long long>, const char*) {}
