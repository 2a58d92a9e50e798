// The packer's progress line (progress.h).
#include "tools/packer/progress.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t SHOWN_AFTER_MS = 2000;
constexpr int64_t REDRAWN_EVERY_MS = 100;  // a folder of many small files would flood the terminal

// Monotonic, so a change of the wall clock neither hides the line nor shows it early.
int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

double Mib(uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

}  // namespace

void StartProgress(PackProgress* progress, size_t totalMembers, uint64_t totalBytes) {
  *progress = {};
  // Off a terminal ShowProgress returns at once and Shown stays 0, so ClearProgress prints nothing
  // either.
  progress->Terminal = isatty(STDERR_FILENO) == 1;
  progress->StartMs = NowMs();
  progress->AfterMs = SHOWN_AFTER_MS;
  const char* after = getenv("NUPURIKA_PACK_PROGRESS_AFTER_MS");
  // A value atoll cannot read gives 0, which shows the line from the first call after its redraw
  // check.
  if (after != nullptr && *after != '\0') progress->AfterMs = atoll(after);
  // Lets the first call pass the redraw check: at now = 0, 0 - (-100) = 100 is not below 100.
  progress->LastShownMs = -REDRAWN_EVERY_MS;
  progress->TotalMembers = totalMembers;
  progress->TotalBytes = totalBytes;
}

void ShowProgress(PackProgress* progress, size_t members, uint64_t bytes) {
  if (!progress->Terminal) return;
  const int64_t now = NowMs() - progress->StartMs;
  if (now < progress->AfterMs || now - progress->LastShownMs < REDRAWN_EVERY_MS) return;
  progress->LastShownMs = now;
  char line[160];
  int length = snprintf(line, sizeof(line), "packing: %zu of %zu files, %.1f of %.1f MiB", members,
                        progress->TotalMembers, Mib(bytes), Mib(progress->TotalBytes));
  if (length < 0) return;
  // snprintf returns the length it would have written, so a cut line counts as 159 characters,
  // what the buffer holds.
  const size_t shown = static_cast<size_t>(length) < sizeof(line) ? static_cast<size_t>(length) : sizeof(line) - 1;
  // Spaces over what a longer line before left.
  fprintf(stderr, "\r%s%*s", line, progress->Shown > shown ? static_cast<int>(progress->Shown - shown) : 0, "");
  fflush(stderr);
  progress->Shown = shown;
}

void ClearProgress(PackProgress* progress) {
  if (progress->Shown == 0) return;
  // Spaces over the whole line, then back to its start, so the next message begins in column one.
  fprintf(stderr, "\r%*s\r", static_cast<int>(progress->Shown), "");
  fflush(stderr);
  progress->Shown = 0;
}
