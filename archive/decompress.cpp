// Decoding of compressed member blocks, whole, into their final buffer.
#include "archive/decompress.h"

#include <cstring>

#include "archive/format.h"

namespace {

// A back-reference whose distance is shorter than its length, by copies that
// double: each source lies wholly before its destination, so memcpy is safe.
void CopyBack(uint8_t* out, int64_t at, int64_t length, int64_t distance) {
  if (distance >= length) {
    memcpy(out + at, out + at - distance, static_cast<size_t>(length));
    return;
  }
  int64_t k = distance;
  while (k < length) {
    memcpy(out + at, out + at - k, static_cast<size_t>(k));
    at += k;
    length -= k;
    k *= 2;
  }
  memcpy(out + at, out + at - k, static_cast<size_t>(length));
}

}  // namespace

int32_t ArchiveDecompress(const uint8_t* block, int32_t blockSize, uint8_t* out, int32_t outSize) {
  CompressedBlockHeader header;
  if (block == nullptr || blockSize < static_cast<int32_t>(sizeof(header)) || outSize < 0) return -1;
  memcpy(&header, block, sizeof(header));
  if (header.TotalSize < sizeof(header)) return -1;
  // Never past the bytes actually read, whatever the header claims.
  const int64_t end = header.TotalSize < static_cast<uint32_t>(blockSize) ? header.TotalSize : blockSize;
  const uint8_t escape = header.EscapeByte;
  int64_t at = sizeof(header);
  int64_t produced = 0;
  while (at < end) {
    uint8_t b = block[at];
    if (b != escape || (at + 1 < end && block[at + 1] == escape)) {
      if (produced >= outSize) return -1;
      out[produced++] = b;
      at += b != escape ? 1 : 2;
      continue;
    }
    if (at + 1 >= end) return -1;
    int code = block[at + 1] > escape ? block[at + 1] - 1 : block[at + 1];
    at += 2;
    int64_t length = code >> 3;
    if ((code & 0x4) != 0) {
      if (at >= end) return -1;
      length += static_cast<int64_t>(block[at]) << 5;
      at += 1;
    }
    length += 4;
    int distanceBytes = (code & 0x3) + 1;
    if (distanceBytes == 4 || at + distanceBytes > end) return -1;
    int64_t distance = 0;
    for (int i = 0; i < distanceBytes; ++i) distance |= static_cast<int64_t>(block[at + i]) << (8 * i);
    distance += 1;
    at += distanceBytes;
    if (distance > produced || produced + length > outSize) return -1;
    CopyBack(out, produced, length, distance);
    produced += length;
  }
  return static_cast<int32_t>(produced);
}
