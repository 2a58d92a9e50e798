// The LZ77 encoder of compressed member blocks: greedy matching over hash
// chains, with the block's escape byte chosen as the rarest byte value.
#include <cstring>

#include "archive/format.h"
#include "tools/packer/archive_writer.h"

namespace {

constexpr int MIN_MATCH = 4;
constexpr int MAX_MATCH = 8195;
constexpr int64_t MAX_DISTANCE = 1 << 24;
constexpr int CHAIN_DEPTH = 24;
constexpr int HASH_BITS = 16;

uint32_t HashAt(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - HASH_BITS);
}

int DistanceBytes(int64_t distance) {
  int64_t stored = distance - 1;
  return stored < 0x100 ? 1 : stored < 0x10000 ? 2 : 3;
}

int ReferenceCost(int length, int64_t distance) {
  return 2 + (length - MIN_MATCH > 31 ? 1 : 0) + DistanceBytes(distance);
}

}  // namespace

std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t size) {
  size_t counts[256] = {};
  for (size_t i = 0; i < size; ++i) ++counts[data[i]];
  uint8_t escape = 0;
  for (int b = 1; b < 256; ++b) {
    if (counts[b] < counts[escape]) escape = static_cast<uint8_t>(b);
  }

  std::vector<uint8_t> block(sizeof(CompressedBlockHeader));
  block.reserve(size / 2 + 64);
  std::vector<int64_t> head(size_t{1} << HASH_BITS, -1);
  std::vector<int64_t> previous(size, -1);
  const int64_t length = static_cast<int64_t>(size);
  auto insert = [&](int64_t at) {
    if (at + MIN_MATCH > length) return;
    uint32_t hash = HashAt(data + at);
    previous[at] = head[hash];
    head[hash] = at;
  };

  int64_t at = 0;
  while (at < length) {
    int bestLength = 0;
    int64_t bestDistance = 0;
    if (at + MIN_MATCH <= length) {
      int64_t candidate = head[HashAt(data + at)];
      int64_t limit = length - at < MAX_MATCH ? length - at : MAX_MATCH;
      for (int depth = 0; candidate >= 0 && depth < CHAIN_DEPTH; ++depth) {
        int64_t distance = at - candidate;
        if (distance > MAX_DISTANCE) break;
        int matched = 0;
        while (matched < limit && data[candidate + matched] == data[at + matched]) ++matched;
        if (matched > bestLength) {
          bestLength = matched;
          bestDistance = distance;
          if (matched == limit) break;
        }
        candidate = previous[candidate];
      }
    }
    int literalCost = 0;
    for (int i = 0; i < bestLength; ++i) literalCost += data[at + i] == escape ? 2 : 1;
    if (bestLength >= MIN_MATCH && ReferenceCost(bestLength, bestDistance) < literalCost) {
      int extra = bestLength - MIN_MATCH;
      int distanceBytes = DistanceBytes(bestDistance);
      int code = ((extra & 31) << 3) | (extra > 31 ? 4 : 0) | (distanceBytes - 1);
      block.push_back(escape);
      block.push_back(static_cast<uint8_t>(code < escape ? code : code + 1));
      if (extra > 31) block.push_back(static_cast<uint8_t>(extra >> 5));
      int64_t stored = bestDistance - 1;
      for (int i = 0; i < distanceBytes; ++i) block.push_back(static_cast<uint8_t>(stored >> (8 * i)));
      for (int i = 0; i < bestLength; ++i) insert(at + i);
      at += bestLength;
    } else {
      block.push_back(data[at]);
      if (data[at] == escape) block.push_back(escape);
      insert(at);
      at += 1;
    }
  }

  CompressedBlockHeader header;
  header.UncompressedSize = static_cast<uint32_t>(size);
  header.TotalSize = static_cast<uint32_t>(block.size());
  header.EscapeByte = escape;
  memcpy(block.data(), &header, sizeof(header));
  return block;
}
