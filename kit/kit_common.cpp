// Kit code shared by the SDL and headless kits: file-layer start and end, the
// log switch, random numbers and archive settings.
#include "kit/kit_common.h"

#include "archive/file_layer.h"
#include "os/os.h"

namespace {

struct SharedKitState {
  char StartDirectory[OS_MAX_PATH];
  uint64_t RandomState;
};

SharedKitState& Shared() {
  static SharedKitState state = {{0}, 0x853C49E6748FEA9Bull};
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

void KitStartFileLayer() {
  KitLockGuard guard(KitLibraryLock());
  ArchiveReaderInit();
  InstallFileFunctions(nullptr);
  // The built-in sets write at most 260 bytes, and leave the buffer alone when
  // the directory does not fit; start from an empty text either way.
  Shared().StartDirectory[0] = '\0';
  FileGetDir(Shared().StartDirectory);
  LogSetFolder(Shared().StartDirectory);
}

void KitEndFileLayer() {
  KitLockGuard guard(KitLibraryLock());
  if (Shared().StartDirectory[0] != '\0') FileSetDir(Shared().StartDirectory);
  ArchiveReaderEnd();
}

int KitSetLogOutput(int on) {
  KitLockGuard guard(KitLibraryLock());
  KitTrace("KitSetLogOutput", {on}, nullptr);
  KitSetLogEnabled(on);
  return 0;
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

// Weak so that the headless kit's recording version takes its place.
__attribute__((weak)) void KitTrace(const char*, std::initializer_list<long long>, const char*) {}
