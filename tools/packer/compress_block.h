// The LZ77 encoder of compressed member blocks (archive/decompress.h decodes
// them): a 9-byte head, then literal bytes and back-references introduced by
// the block's escape byte, the rarest byte value of the data.
//
// Its cost is bounded whatever the data: a hash table, a chain over the last
// 64 KiB walked at most 8 candidates deep, and a search that steps
// further while no match is found, so bytes that do not compress are passed
// over quickly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/packer/large_buffer.h"

// The encoder's tables and output, kept from one block to the next so that a
// folder of many small files does not pay for making them each time: 768 KiB
// of tables, plus the output, of which only what is written counts.
struct BlockEncoder {
  LargeBuffer Head, Chain, Out;
  uint32_t Base = 0;  // table entries at or below it belong to earlier blocks
};

// The whole block, head included, when it takes at most `most` bytes: 0, with
// *block pointing at *blockSize bytes inside the encoder, valid until its next
// use. Otherwise -1, found out as soon as the codes pass `most` (or no memory).
int EncodeBlock(BlockEncoder* encoder, const uint8_t* data, size_t size, size_t most, const uint8_t** block,
                size_t* blockSize);
// The block whatever its size (at most twice the data plus the head).
std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t size);
