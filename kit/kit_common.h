// Pieces both kits share (platform/*.cpp): the library lock, the file layer's
// start and end, the log switch and the random generator. KitRandom, the file,
// string and memory operations and the archive settings of kit.h are shared
// code as well; each kit implements the rest.
#pragma once

#include <initializer_list>
#include <mutex>

#include "platform/kit.h"

// The kit's library lock: every kit operation holds it, and the file layer
// relies on it (it keeps no lock of its own). Recursive, since kit operations
// call one another.
std::recursive_mutex& KitLibraryLock();
using KitLockGuard = std::lock_guard<std::recursive_mutex>;

// KitInit's part: ArchiveReaderInit, InstallFileFunctions(null), then FileGetDir
// into the start directory.
void KitStartFileLayer();
// KitEnd's part: FileSetDir back to the start directory, then ArchiveReaderEnd.
void KitEndFileLayer();

// The log switch (KitSetLogOutput) shared by LogWrite.
void KitSetLogEnabled(int on);

// Seeds the generator behind KitRandom (shared code); KitInit seeds it from
// the clock, the headless kit's tests with a fixed value.
void KitSeedRandom(uint32_t seed);

// The shared code traces the kit settings it owns through this. The default
// (weak, in kit_common.cpp) ignores them; the headless kit records them.
void KitTrace(const char* name, std::initializer_list<long long> args, const char* text);
