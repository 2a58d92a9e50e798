// libFuzzer target of the packer's encoder, which takes any file a modder
// packs: every block it makes decodes, by the plain reference decoder, to the
// very bytes it was given, within the size it was allowed; one it refuses
// would have passed that size. One encoder serves every input, as one serves
// every member of a pack, so entries left from earlier inputs are exercised.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/reference_decoder.h"
#include "tools/packer/compress_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BlockEncoder encoder;
  if (size < 1 || size > (1u << 20)) return 0;
  // The first byte: how far below the input the block must stay (0: it may
  // take whatever it needs).
  const size_t shortBy = data[0];
  const uint8_t* bytes = data + 1;
  const size_t length = size - 1;
  const size_t most = shortBy == 0 ? SIZE_MAX : (length + 9 > shortBy ? length + 9 - shortBy : 9);
  // Exact sizes, so the sanitizers see any byte read outside.
  std::vector<uint8_t> input(bytes, bytes + length);
  const uint8_t* block = nullptr;
  size_t blockSize = 0;
  if (EncodeBlock(&encoder, input.data(), input.size(), most, &block, &blockSize) != 0) {
    if (shortBy == 0) abort();  // an encoder without a bound never gives up
    return 0;
  }
  if (blockSize > most) abort();
  std::vector<uint8_t> copy(block, block + blockSize), out(length);
  int64_t written = 0;
  const int64_t got = reference::Decompress(copy.data(), static_cast<int64_t>(copy.size()), out.data(),
                                            static_cast<int64_t>(out.size()), &written);
  if (got != static_cast<int64_t>(length) || out != input) abort();
  return 0;
}
