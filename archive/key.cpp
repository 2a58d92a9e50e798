// The archive key and the scrambling of archive bytes by absolute offset.
#include "archive/key.h"

#include <cstring>

#include "os/plain_file.h"

namespace {

uint8_t RotateLeft(uint8_t b, int count) {
  return static_cast<uint8_t>((b << count) | (b >> (8 - count)));
}

uint8_t Invert(uint8_t b) { return static_cast<uint8_t>(~b); }

// Fixed for the format: changing one makes every shipped archive unreadable.
constexpr uint8_t MASK_2 = 0x8A;
constexpr uint8_t MASK_5 = 0xD3;
constexpr uint8_t MASK_9 = 0x6B;
constexpr uint8_t MASK_10 = 0x35;
constexpr uint8_t MASK_11 = 0xE4;
constexpr int ROTATE_1 = 3;
constexpr int ROTATE_3 = 5;
constexpr int ROTATE_7 = 1;
constexpr int ROTATE_8 = 6;
constexpr int ROTATE_10 = 2;

// The key repeats every 12 bytes. Three lanes of 16 (or 32) bytes hold 48 (or
// 96) bytes of key, a whole number of repeats, so after each group of three
// lanes the key starts again at the same byte.
using Lane16 = uint8_t __attribute__((vector_size(16)));
using Lane32 = uint8_t __attribute__((vector_size(32)));
constexpr uint32_t PATTERN_SIZE = 3 * sizeof(Lane32);
static_assert(3 * sizeof(Lane16) % ARCHIVE_KEY_LENGTH == 0 && PATTERN_SIZE % ARCHIVE_KEY_LENGTH == 0);
constexpr uintptr_t LANE_ALIGNMENT = 64;

// One lane of key applied in place.
template <typename Lane>
__attribute__((always_inline)) inline void XorLane(uint8_t* p, const Lane& key) {
  Lane lane;
  memcpy(&lane, p, sizeof(Lane));
  lane ^= key;
  memcpy(p, &lane, sizeof(Lane));
}

// Whole groups of three lanes from bytes + *at on, with the key laid out in
// pattern from the phase of bytes + *at; *at moves past them.
template <typename Lane>
__attribute__((always_inline)) inline void XorLaneGroups(uint8_t* bytes, uint32_t* at, uint32_t length,
                                                         const uint8_t* pattern) {
  constexpr uint32_t L = sizeof(Lane);
  Lane k0, k1, k2;
  memcpy(&k0, pattern, L);
  memcpy(&k1, pattern + L, L);
  memcpy(&k2, pattern + 2 * L, L);
  uint32_t i = *at;
#pragma GCC unroll 2
  for (; length - i >= 3 * L; i += 3 * L) {
    XorLane(bytes + i, k0);
    XorLane(bytes + i + L, k1);
    XorLane(bytes + i + 2 * L, k2);
  }
  *at = i;
}

void XorLanes16(uint8_t* bytes, uint32_t* at, uint32_t length, const uint8_t* pattern) {
  XorLaneGroups<Lane16>(bytes, at, length, pattern);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void XorLanes32(uint8_t* bytes, uint32_t* at, uint32_t length,
                                                const uint8_t* pattern) {
  XorLaneGroups<Lane32>(bytes, at, length, pattern);
}

bool HaveWideLanes() {
  static const bool have = __builtin_cpu_supports("avx2") != 0;
  return have;
}
#endif

// A long read is taken in pieces, each descrambled right after its read while
// it is still in cache. Pieces stay large since every read is a system call,
// which costs microseconds in a sandbox.
constexpr int32_t READ_PIECE = 1024 * 1024;

}  // namespace

void MakeArchiveKey(const char* keyString, uint8_t key[ARCHIVE_KEY_LENGTH]) {
  size_t length = keyString != nullptr ? strlen(keyString) : 0;
  if (length == 0) {
    memset(key, ARCHIVE_KEY_FILL_BYTE, ARCHIVE_KEY_LENGTH);
  } else if (length >= ARCHIVE_KEY_LENGTH) {
    memcpy(key, keyString, ARCHIVE_KEY_LENGTH);
  } else {
    size_t at = 0;
    while (at + length <= ARCHIVE_KEY_LENGTH) {
      memcpy(key + at, keyString, length);
      at += length;
    }
    memcpy(key + at, keyString, ARCHIVE_KEY_LENGTH - at);
  }
  key[0] = Invert(key[0]);
  key[1] = RotateLeft(key[1], ROTATE_1);
  key[2] ^= MASK_2;
  key[3] = Invert(RotateLeft(key[3], ROTATE_3));
  key[4] = Invert(key[4]);
  key[5] ^= MASK_5;
  key[6] = Invert(key[6]);
  key[7] = Invert(RotateLeft(key[7], ROTATE_7));
  key[8] = RotateLeft(key[8], ROTATE_8);
  key[9] ^= MASK_9;
  key[10] = static_cast<uint8_t>(RotateLeft(key[10], ROTATE_10) ^ MASK_10);
  key[11] ^= MASK_11;
}

void MakeFallbackArchiveKey(uint8_t key[ARCHIVE_KEY_LENGTH]) {
  memset(key, ARCHIVE_FALLBACK_KEY_BYTE, ARCHIVE_KEY_LENGTH);
}

void ArchiveKeyXor(void* buffer, uint32_t length, int32_t offset, const uint8_t key[ARCHIVE_KEY_LENGTH]) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint32_t index = static_cast<uint32_t>(offset) % ARCHIVE_KEY_LENGTH;
  uint32_t i = 0;
  auto oneByte = [&] {
    bytes[i++] ^= key[index];
    index = index + 1 == ARCHIVE_KEY_LENGTH ? 0 : index + 1;
  };
  if (length >= 3 * sizeof(Lane32) + LANE_ALIGNMENT) {
    // Lanes that straddle cache lines run up to a third slower: the first
    // bytes go one at a time up to an aligned lane.
    while (reinterpret_cast<uintptr_t>(bytes + i) % LANE_ALIGNMENT != 0) oneByte();
    uint8_t pattern[PATTERN_SIZE];
    for (uint32_t p = 0; p < PATTERN_SIZE; ++p) pattern[p] = key[(index + p) % ARCHIVE_KEY_LENGTH];
#if defined(__x86_64__)
    if (HaveWideLanes()) XorLanes32(bytes, &i, length, pattern);
#endif
    XorLanes16(bytes, &i, length, pattern);
  }
  // The lanes cover whole groups, so the key index is where they found it.
  while (i < length) oneByte();
}

int ArchiveReadXor(void* buffer, int32_t size, FileHandle archiveFile, const uint8_t key[ARCHIVE_KEY_LENGTH]) {
  if (size <= 0) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  const int32_t offset = PlainFileTell(archiveFile);
  if (offset >= 0 && offset + static_cast<int64_t>(size) <= PlainFileSize(archiveFile)) {
    int32_t done = 0;
    while (done < size) {
      const int32_t piece = size - done < READ_PIECE ? size - done : READ_PIECE;
      if (PlainFileRead(bytes + done, piece, 1, archiveFile) != 1) break;
      ArchiveKeyXor(bytes + done, static_cast<uint32_t>(piece), offset + done, key);
      done += piece;
    }
    if (done == size) return 0;
    // The file shrank under us: whole or nothing, so the position goes back.
    PlainFileSeek(archiveFile, offset, SEEK_FROM_START);
  } else if (offset >= 0) {
    // Past the end: the one-element read fails without reading and sets the end flag.
    PlainFileRead(buffer, size, 1, archiveFile);
  }
  // A damaged archive may promise more than the file holds: hand back zeros,
  // never what the buffer held before.
  memset(buffer, 0, static_cast<size_t>(size));
  return -1;
}
