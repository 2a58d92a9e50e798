// Decoding of compressed member blocks, whole, into their final buffer.
#include "archive/decompress.h"

#include <cstring>

#include "archive/format.h"

namespace {

// Wide copies may write up to this many bytes past the end of what they
// decode (bytes decoded later overwrite them), so they are used only where the
// output has that much room left.
constexpr int64_t SLACK = 16;

// Copies `length` bytes in pieces of N, each piece's source lying wholly
// before it (distance >= N), so overlap repeats the pattern as a forward copy.
template <int N>
inline void CopyPieces(uint8_t* to, const uint8_t* from, int64_t length) {
  uint8_t* end = to + length;
  do {
    uint8_t piece[N];
    memcpy(piece, from, N);
    memcpy(to, piece, N);
    to += N;
    from += N;
  } while (to < end);
}

// A back-reference of `length` bytes from `distance` back, at `at`; the caller
// has checked that it stays inside the output.
void CopyBack(uint8_t* out, int64_t at, int64_t length, int64_t distance, int64_t outSize) {
  uint8_t* to = out + at;
  const uint8_t* from = to - distance;
  if (distance == 1) {
    memset(to, *from, static_cast<size_t>(length));
    return;
  }
  if (at + length + SLACK <= outSize) {
    if (distance >= 16) {
      CopyPieces<16>(to, from, length);
      return;
    }
    if (distance >= 8) {
      CopyPieces<8>(to, from, length);
      return;
    }
  }
  if (distance >= length) {
    memcpy(to, from, static_cast<size_t>(length));
    return;
  }
  // Copies that double: each source lies wholly before its destination.
  int64_t k = distance;
  while (k < length) {
    memcpy(to, to - k, static_cast<size_t>(k));
    to += k;
    length -= k;
    k *= 2;
  }
  memcpy(to, to - k, static_cast<size_t>(length));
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
    // A run of literals: everything up to the next escape byte, copied whole.
    const void* found = memchr(block + at, escape, static_cast<size_t>(end - at));
    const int64_t runEnd = found != nullptr ? static_cast<const uint8_t*>(found) - block : end;
    if (runEnd > at) {
      const int64_t run = runEnd - at;
      if (run > outSize - produced) {
        // As far as the output goes, as a byte-by-byte decoder would.
        if (produced < outSize) memcpy(out + produced, block + at, static_cast<size_t>(outSize - produced));
        return -1;
      }
      memcpy(out + produced, block + at, static_cast<size_t>(run));
      produced += run;
      at = runEnd;
      if (at == end) break;
    }
    // block[at] is the escape byte.
    if (at + 1 >= end) return -1;
    const uint8_t c = block[at + 1];
    if (c == escape) {
      if (produced >= outSize) return -1;
      out[produced++] = escape;
      at += 2;
      continue;
    }
    const int code = c > escape ? c - 1 : c;
    at += 2;
    int64_t length = code >> 3;
    if ((code & 0x4) != 0) {
      if (at >= end) return -1;
      length += static_cast<int64_t>(block[at]) << 5;
      at += 1;
    }
    length += 4;
    const int distanceBytes = (code & 0x3) + 1;
    if (distanceBytes == 4 || at + distanceBytes > end) return -1;
    int64_t distance = block[at];
    if (distanceBytes >= 2) distance |= static_cast<int64_t>(block[at + 1]) << 8;
    if (distanceBytes == 3) distance |= static_cast<int64_t>(block[at + 2]) << 16;
    distance += 1;
    at += distanceBytes;
    if (distance > produced || length > outSize - produced) return -1;
    CopyBack(out, produced, length, distance, outSize);
    produced += length;
  }
  return static_cast<int32_t>(produced);
}
