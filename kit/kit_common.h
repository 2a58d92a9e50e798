// Pieces both kits share (kit/*.cpp): the file layer's start and end and the
// random generator. KitRandom, the file operations and the archive settings of
// kit.h are shared code as well; each kit implements the rest. The library
// lock and the log switch are in os/helpers.h.
#pragma once

#include <initializer_list>

#include "kit/kit.h"

// KitInit's part: ArchiveReaderInit, InstallFileFunctions(null), then FileGetDir
// into the start directory.
void KitStartFileLayer();
// KitEnd's part: FileSetDir back to the start directory, then ArchiveReaderEnd.
void KitEndFileLayer();

// Seeds the generator behind KitRandom (shared code); KitInit seeds it from
// the clock, the headless kit's tests with a fixed value.
void KitSeedRandom(uint32_t seed);

// The shared code traces the kit settings it owns through this. The default
// (weak, in kit_common.cpp) ignores them; the headless kit records them.
void KitTrace(const char* name, std::initializer_list<long long> args, const char* text);
