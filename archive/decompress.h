// Compressed member blocks: a byte-oriented LZ77 stream after a 9-byte
// CompressedBlockHeader (uncompressed size, total size with the header, escape
// byte E). A byte other than E is a literal; E E is a literal E; E c with c not E
// is a back-reference whose code value is c - 1 when c > E, else c:
//   bits 7..3  bits 4..0 of length - 4
//   bit 2      a byte x follows, giving bits 12..5 of length - 4
//   bits 1..0  distance bytes - 1 (1 to 3 bytes, little-endian, distance - 1);
//              3 defines no distance and counts as damage
// so lengths run 4..8195 and distances 1..16,777,216. The copy runs forward and
// may overlap the bytes it appends.
#pragma once

#include <cstdint>

// Decodes the block (blockSize bytes held; the stream ends at the smaller of
// that and the header's total size) into out (outSize bytes). Returns the bytes
// decoded (in a sound block, its uncompressed size), or -1 at damage: a total
// size below 9, a code running past the stream, output beyond outSize, a
// distance reaching before the output, or distance bits 3. Never reads or
// writes outside the two buffers; bytes of out past those decoded may be
// written. Literal runs (up to the next escape byte) and back-references are
// copied whole, in wide pieces where the output has room.
int32_t ArchiveDecompress(const uint8_t* block, int32_t blockSize, uint8_t* out, int32_t outSize);
