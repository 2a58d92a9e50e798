// The packer's progress line: on a terminal only, and only once a pack has run
// for about 2 s, one line on stderr rewritten in place ("\r") with the files
// and bytes packed, and cleared at the end. NUPURIKA_PACK_PROGRESS_AFTER_MS
// sets another delay, for the tests of the line.
#pragma once

#include <cstddef>
#include <cstdint>

struct PackProgress {
  bool Terminal;
  int64_t StartMs, AfterMs, LastShownMs;
  size_t TotalMembers;
  uint64_t TotalBytes;
  size_t Shown;  // length of the line on screen; 0: none
};

void StartProgress(PackProgress* progress, size_t totalMembers, uint64_t totalBytes);
void ShowProgress(PackProgress* progress, size_t members, uint64_t bytes);
// Clears the line, if one is shown, so that the next line starts clean.
void ClearProgress(PackProgress* progress);
