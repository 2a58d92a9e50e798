// The LZ77 encoder of compressed member blocks: hash chains over a bounded
// window, a one-step lazy choice, and a growing step over bytes that find no
// match (compress_block.h says why each is bounded).
#include "tools/packer/compress_block.h"

#include <algorithm>
#include <cstring>

#include "archive/format.h"

namespace {

constexpr int MIN_MATCH = 4;
constexpr int MAX_MATCH = 8195;
constexpr int SHORT_MATCH_MAX = MIN_MATCH + 31;  // longer ones take a length byte
// The chain (4 bytes a position) covers the last 64 KiB, so that it and the
// data it leads to stay in cache however short and many the matches (text,
// code); the table's own entry, a hash's latest position, is taken as far as
// 3 distance bytes reach, which finds the long repeats of music and pictures.
constexpr uint32_t WINDOW = 1u << 16;
constexpr size_t FAR = size_t{1} << 24;
constexpr int HASH_BITS = 17;
constexpr int CHAIN_DEPTH = 8;
// A match this long is good enough: the rest of the chain is walked a quarter as deep.
constexpr int GOOD_MATCH = 32;
// A match shorter than this is weighed against the one starting a byte later.
constexpr int LAZY_MATCH_MAX = 32;
// After 2^SKIP_SHIFT positions in a row without a match the step grows by one,
// up to SKIP_MAX; bytes stepped over go into the table, so that a repeat of
// them is still found, but are not searched from.
constexpr int SKIP_SHIFT = 5;
constexpr size_t SKIP_MAX = 16;
// ... and the search walks the chain only this deep.
constexpr int SKIP_CHAIN_DEPTH = 2;
// Of a long match, only the positions this near its ends go into the table:
// its inner positions repeat earlier ones that are there already.
constexpr size_t INSERT_EDGE = 16;
// Room past `most` in the output for the code that passes it: the longest
// code, or a skipped run of literals that are all escape bytes.
constexpr size_t SLACK = 2 * SKIP_MAX + 16;

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof(v));
  return v;
}

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof(v));
  return v;
}

int DistanceBytes(uint32_t distance) {
  const uint32_t stored = distance - 1;
  return stored < 0x100 ? 1 : stored < 0x10000 ? 2 : 3;
}

int ReferenceCost(int length, uint32_t distance) {
  return 2 + (length > SHORT_MATCH_MAX ? 1 : 0) + DistanceBytes(distance);
}

// Bytes equal from `older` and `at` onwards, at most `limit`; both ranges lie
// inside the data.
int MatchLength(const uint8_t* older, const uint8_t* at, int limit) {
  int n = 0;
  while (n + 8 <= limit) {
    const uint64_t differ = Load64(older + n) ^ Load64(at + n);
    if (differ != 0) return n + (__builtin_ctzll(differ) >> 3);
    n += 8;
  }
  while (n < limit && older[n] == at[n]) ++n;
  return n;
}

struct Match {
  int Length;  // 0: none
  uint32_t Distance;
  int Score;   // bytes saved against literals (escape bytes not counted); above 0
};

// One block's view of the encoder's tables. They hold Base + position + 1,
// so entries left by earlier blocks (at or below Base) read as none and the
// tables need no clearing between blocks. Chain is indexed by position modulo
// the window, so an entry is only followed while it lies within the window,
// before a later position could have taken its slot.
struct Finder {
  const uint8_t* Data;
  size_t Size;
  uint32_t Base;
  uint32_t* Head;
  uint32_t* Chain;
  size_t NextInsert;  // positions below it are in the table (or passed over)
};

uint32_t HashAt(const Finder& f, size_t at) { return (Load32(f.Data + at) * 2654435761u) >> (32 - HASH_BITS); }

void Insert(Finder* f, size_t at) {
  if (at < f->NextInsert || at + MIN_MATCH > f->Size) return;
  uint32_t& head = f->Head[HashAt(*f, at)];
  f->Chain[at & (WINDOW - 1)] = head;
  head = f->Base + static_cast<uint32_t>(at) + 1;
  f->NextInsert = at + 1;
}

// Positions [from, to): all of a short range, the two ends of a long one.
void InsertRange(Finder* f, size_t from, size_t to) {
  from = std::max(from, f->NextInsert);
  if (from >= to) return;
  if (to - from > 2 * INSERT_EDGE) {
    for (size_t at = from; at < from + INSERT_EDGE; ++at) Insert(f, at);
    f->NextInsert = to - INSERT_EDGE;
  }
  for (size_t at = std::max(from, f->NextInsert); at < to; ++at) Insert(f, at);
}

// The candidate that saves most at `at` (nearest first, so a tie keeps the
// nearer), then `at` joins the table. `at` + MIN_MATCH <= size.
Match FindAndInsert(Finder* f, size_t at, int chainDepth) {
  Match best = {0, 0, 0};
  const uint8_t* here = f->Data + at;
  const int limit = static_cast<int>(std::min<size_t>(f->Size - at, MAX_MATCH));
  const uint32_t first = Load32(here);
  uint32_t candidate = f->Head[HashAt(*f, at)];
  int bestLength = MIN_MATCH - 1;
  for (int depth = chainDepth; candidate > f->Base && depth > 0; --depth) {
    const size_t older = candidate - f->Base - 1;
    const size_t distance = at - older;
    if (distance > FAR) break;
    const uint8_t* from = f->Data + older;
    // A candidate that differs at bestLength cannot be longer, nor save more
    // from farther back.
    if (from[bestLength] == here[bestLength] && Load32(from) == first) {
      const int length = MatchLength(from, here, limit);
      const int score = length - ReferenceCost(length, static_cast<uint32_t>(distance));
      if (score > best.Score) {
        best = {length, static_cast<uint32_t>(distance), score};
        bestLength = length;
        if (length == limit) break;
        if (length >= GOOD_MATCH && depth > 4) depth = depth / 4 + 1;
      }
    }
    if (distance > WINDOW) break;  // its chain slot has been taken since
    candidate = f->Chain[older & (WINDOW - 1)];
  }
  Insert(f, at);
  return best;
}

struct Output {
  uint8_t* Bytes;
  size_t At;
  uint8_t Escape;
};

void PutLiteral(Output* out, uint8_t b) {
  out->Bytes[out->At++] = b;
  if (b == out->Escape) out->Bytes[out->At++] = b;
}

void PutReference(Output* out, int length, uint32_t distance) {
  const int extra = length - MIN_MATCH;
  const int distanceBytes = DistanceBytes(distance);
  const int code = ((extra & 31) << 3) | (extra > 31 ? 4 : 0) | (distanceBytes - 1);
  out->Bytes[out->At++] = out->Escape;
  out->Bytes[out->At++] = static_cast<uint8_t>(code < out->Escape ? code : code + 1);
  if (extra > 31) out->Bytes[out->At++] = static_cast<uint8_t>(extra >> 5);
  const uint32_t stored = distance - 1;
  for (int i = 0; i < distanceBytes; ++i) out->Bytes[out->At++] = static_cast<uint8_t>(stored >> (8 * i));
}

uint8_t RarestByte(const uint8_t* data, size_t size) {
  // Four tables, so that runs of one value do not wait on one counter.
  uint32_t counts[4][256] = {};
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    ++counts[0][data[i]];
    ++counts[1][data[i + 1]];
    ++counts[2][data[i + 2]];
    ++counts[3][data[i + 3]];
  }
  for (; i < size; ++i) ++counts[0][data[i]];
  uint8_t rarest = 0;
  uint64_t fewest = UINT64_MAX;
  for (int b = 0; b < 256; ++b) {
    const uint64_t n = uint64_t{counts[0][b]} + counts[1][b] + counts[2][b] + counts[3][b];
    if (n < fewest) {
      fewest = n;
      rarest = static_cast<uint8_t>(b);
    }
  }
  return rarest;
}

}  // namespace

int EncodeBlock(BlockEncoder* encoder, const uint8_t* data, size_t size, size_t most, const uint8_t** block,
                size_t* blockSize) {
  // Members stay far below this (the reader takes 64 MiB).
  if (size > (1u << 30) || most < sizeof(CompressedBlockHeader)) return -1;
  most = std::min(most, 2 * size + sizeof(CompressedBlockHeader));
  // Only the pages written count in memory, and a chain entry is read only
  // once its position went into the table in this block, so Chain is never
  // cleared; Head starts as zeros, fresh from the system.
  const bool fresh = encoder->Head.Data == nullptr;
  if (ReserveLarge(&encoder->Out, most + SLACK) == nullptr ||
      ReserveLarge(&encoder->Head, sizeof(uint32_t) << HASH_BITS) == nullptr ||
      ReserveLarge(&encoder->Chain, sizeof(uint32_t) * WINDOW) == nullptr) {
    return -1;
  }
  auto* head = reinterpret_cast<uint32_t*>(encoder->Head.Data);
  if (fresh) encoder->Base = 0;
  if (UINT32_MAX - encoder->Base <= size + 1) {
    std::fill(head, head + (size_t{1} << HASH_BITS), 0);
    encoder->Base = 0;
  }
  Finder f = {data, size, encoder->Base, head, reinterpret_cast<uint32_t*>(encoder->Chain.Data), 0};
  encoder->Base += static_cast<uint32_t>(size) + 1;  // this block's entries are old for the next
  Output out = {encoder->Out.Data, sizeof(CompressedBlockHeader), RarestByte(data, size)};

  size_t at = 0;
  size_t misses = 0;
  while (at + MIN_MATCH <= size) {
    Match m = FindAndInsert(&f, at, misses >> SKIP_SHIFT != 0 ? SKIP_CHAIN_DEPTH : CHAIN_DEPTH);
    if (m.Length == 0) {
      const size_t step = std::min({1 + (misses >> SKIP_SHIFT), SKIP_MAX, size - at});
      PutLiteral(&out, data[at]);
      for (size_t i = 1; i < step; ++i) {
        Insert(&f, at + i);
        PutLiteral(&out, data[at + i]);
      }
      at += step;
      ++misses;
      if (out.At > most) return -1;
      continue;
    }
    misses = 0;
    // One byte later may start a match that saves more; then this byte goes
    // as a literal and that match is weighed in turn.
    while (m.Length < LAZY_MATCH_MAX && at + 1 + MIN_MATCH <= size) {
      const Match next = FindAndInsert(&f, at + 1, CHAIN_DEPTH);
      if (next.Score <= m.Score) break;
      PutLiteral(&out, data[at]);
      ++at;
      m = next;
      if (out.At > most) return -1;
    }
    PutReference(&out, m.Length, m.Distance);
    InsertRange(&f, at + 1, std::min<size_t>(at + static_cast<size_t>(m.Length), size - MIN_MATCH + 1));
    at += static_cast<size_t>(m.Length);
    if (out.At > most) return -1;
  }
  for (; at < size; ++at) PutLiteral(&out, data[at]);
  if (out.At > most) return -1;

  CompressedBlockHeader header;
  header.UncompressedSize = static_cast<uint32_t>(size);
  header.TotalSize = static_cast<uint32_t>(out.At);
  header.EscapeByte = out.Escape;
  memcpy(out.Bytes, &header, sizeof(header));
  *block = out.Bytes;
  *blockSize = out.At;
  return 0;
}

std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t size) {
  BlockEncoder encoder;
  const uint8_t* block = nullptr;
  size_t blockSize = 0;
  if (EncodeBlock(&encoder, data, size, SIZE_MAX, &block, &blockSize) != 0) return {};
  return std::vector<uint8_t>(block, block + blockSize);
}
