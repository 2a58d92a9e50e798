// libFuzzer target of what the OS layer keeps of the disk. The input's first
// byte says whether inotify is to be had; then each three bytes are one change
// made behind the layer's back in a scratch folder (the kind, and where), after
// which every name of a pool, in both cases and in folders below, is asked
// through the layer and must agree with a fresh look at the disk. The layer's
// kept state carries over from one input to the next, as it would in a game
// that runs on while the folder is emptied and filled again.
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_support.h"
#include "os/kept_listings.h"
#include "tests/support/disk_walk.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzChangeDir(FuzzScratchFolder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static int events = -1;
  if (events != (data[0] & 1)) {
    events = data[0] & 1;
    OsSetKeptListingEvents(events);
  }
  disk_walk::Walk walk("w");
  disk_walk::Tally tally;
  for (size_t at = 1; at + 3 <= size; at += 3) {
    walk.Step(data[at], data[at + 1], data[at + 2]);
    walk.Ask((data[at] & 0x80) != 0, tally);
    if (tally.Disagreements != 0) {
      std::fprintf(stderr, "%s inotify: %s", events != 0 ? "with" : "without", tally.First.c_str());
      FuzzCheck(false, "what the layer keeps agrees with the disk");
    }
  }
  return 0;
}
