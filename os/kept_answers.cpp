// Names known missing. Each open by name asks for an archive beside every
// folder of its full path, mostly names no folder has, answered by kept
// listings that events keep current. That answer is kept under the path's
// bytes for as long as no kept listing has changed (nor the current
// directory's form, whose change drops them all), so a deep install folder
// does not plan the whole path again for each folder.
#include "os/kept_answers.h"

#include <cstdint>
#include <cstring>
#include <functional>

namespace {

constexpr size_t MISSING_WAYS = 8;  // a form has at most 95 parts: sets seldom overflow
constexpr size_t MISSING_SLOTS = 64 * MISSING_WAYS;
constexpr size_t MISSING_PATH_SIZE = 256;
static_assert(KEPT_LISTING_SLOTS <= 256, "a kept answer names its listings' slots in a byte");

struct Missing {
  uint64_t Changes = 0;  // the listings' count when kept; 0: unused
  size_t Hash = 0;
  size_t Length = 0;
  // The slots that answered, used again in the order the walk used them.
  uint8_t Listings[KEPT_ANSWER_LISTINGS];
  size_t ListingCount = 0;
  uint64_t Kept = 0;  // when, for the choice of a way to give up
  char Path[MISSING_PATH_SIZE];
};

Missing MissingAnswers[MISSING_SLOTS];
uint64_t MissingClock = 0;

// The first slot of the path's set.
size_t SetOf(size_t hash) { return hash % (MISSING_SLOTS / MISSING_WAYS) * MISSING_WAYS; }

}  // namespace

size_t KeptAnswerHash(std::string_view path) { return std::hash<std::string_view>()(path); }

bool KnownMissing(std::string_view path, size_t hash) {
  const uint64_t changes = KeptListingChanges();
  const size_t set = SetOf(hash);
  for (size_t i = set; i < set + MISSING_WAYS; ++i) {
    const Missing& kept = MissingAnswers[i];
    if (kept.Changes == changes && kept.Hash == hash && kept.Length == path.size() &&
        memcmp(kept.Path, path.data(), path.size()) == 0) {
      for (size_t k = 0; k < kept.ListingCount; ++k) UseKeptListing(kept.Listings[k]);
      return true;
    }
  }
  return false;
}

void KeepMissing(std::string_view path, size_t hash, const KeptListing* const* used, size_t count) {
  if (path.size() > MISSING_PATH_SIZE || count > KEPT_ANSWER_LISTINGS) return;
  const uint64_t changes = KeptListingChanges();
  // A stale way first, else the one kept longest ago.
  const size_t set = SetOf(hash);
  size_t pick = set;
  for (size_t i = set; i < set + MISSING_WAYS; ++i) {
    if (MissingAnswers[i].Changes != changes) {
      pick = i;
      break;
    }
    if (MissingAnswers[i].Kept < MissingAnswers[pick].Kept) pick = i;
  }
  Missing& slot = MissingAnswers[pick];
  slot.Kept = ++MissingClock;
  slot.Changes = changes;
  slot.Hash = hash;
  slot.Length = path.size();
  for (size_t k = 0; k < count; ++k) slot.Listings[k] = static_cast<uint8_t>(KeptListingSlot(*used[k]));
  slot.ListingCount = count;
  memcpy(slot.Path, path.data(), path.size());
}
