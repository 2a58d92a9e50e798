// A plain decoder of compressed member blocks, one byte at a time, written from
// the format alone: the yardstick the reader's decoder is checked against by the
// tests and the fuzz target. Block: a 9-byte head (uncompressed size, total size
// with the head, escape byte E), then codes up to the smaller of the total size
// and the bytes held. A byte other than E is itself; E E is one E; E c (c not E)
// is a back-reference: value v = c - 1 when c > E, else c; length (v >> 3) + 4,
// plus (x << 5) from a further byte x when bit 2 of v is set; then (v & 3) + 1
// little-endian distance bytes, distance = their value + 1 (v & 3 == 3: damage).
#pragma once

#include <cstdint>

namespace reference {

// The bytes decoded, or -1 at damage (the stream runs short, distance bits 3,
// a distance before the output, output past outSize). *written, if given,
// receives the bytes written before the end or the damage; a back-reference
// that does not fit writes nothing, a literal byte is written while room lasts.
inline int64_t Decompress(const uint8_t* block, int64_t blockSize, uint8_t* out, int64_t outSize,
                          int64_t* written = nullptr) {
  int64_t n = 0;
  auto finish = [&](int64_t result) {
    if (written != nullptr) *written = n;
    return result;
  };
  if (block == nullptr || blockSize < 9 || outSize < 0) return finish(-1);
  const uint32_t total = static_cast<uint32_t>(block[4]) | static_cast<uint32_t>(block[5]) << 8 |
                         static_cast<uint32_t>(block[6]) << 16 | static_cast<uint32_t>(block[7]) << 24;
  if (total < 9) return finish(-1);
  const int64_t end = total < blockSize ? static_cast<int64_t>(total) : blockSize;
  const uint8_t escape = block[8];
  int64_t in = 9;
  while (in < end) {
    const uint8_t b = block[in++];
    if (b != escape) {
      if (n >= outSize) return finish(-1);
      out[n++] = b;
      continue;
    }
    if (in >= end) return finish(-1);
    const uint8_t c = block[in++];
    if (c == escape) {
      if (n >= outSize) return finish(-1);
      out[n++] = escape;
      continue;
    }
    const int value = c > escape ? c - 1 : c;
    int64_t length = value >> 3;
    if ((value & 4) != 0) {
      if (in >= end) return finish(-1);
      length += static_cast<int64_t>(block[in++]) << 5;
    }
    length += 4;
    const int distanceBytes = (value & 3) + 1;
    if (distanceBytes == 4 || in + distanceBytes > end) return finish(-1);
    int64_t distance = 0;
    for (int i = 0; i < distanceBytes; ++i) distance |= static_cast<int64_t>(block[in++]) << (8 * i);
    distance += 1;
    if (distance > n || length > outSize - n) return finish(-1);
    for (int64_t i = 0; i < length; ++i, ++n) out[n] = out[n - distance];
  }
  return finish(n);
}

}  // namespace reference
