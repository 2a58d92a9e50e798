// libFuzzer target of the compressed-block decoder: the input (after one byte
// choosing the output size) is a block. The decoder must stay inside its two
// buffers and agree with the plain reference decoder, in its result and in
// every byte the reference wrote.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/decompress.h"
#include "tests/support/reference_decoder.h"

namespace {

constexpr int64_t MAX_OUTPUT = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  const uint8_t mode = data[0];
  const uint8_t* block = data + 1;
  const int64_t blockSize = static_cast<int64_t>(size - 1);
  // The size the header claims (as the reader uses it), or one of its own.
  int64_t outSize = 0;
  if (mode < 128 && blockSize >= 4) {
    uint32_t claimed;
    memcpy(&claimed, block, 4);
    outSize = claimed > MAX_OUTPUT ? MAX_OUTPUT : claimed;
  } else {
    outSize = static_cast<int64_t>(mode) * 257 % MAX_OUTPUT;
  }
  // Exact sizes, so the sanitizers see any byte outside.
  std::vector<uint8_t> in(block, block + blockSize);
  std::vector<uint8_t> fast(static_cast<size_t>(outSize)), plain(static_cast<size_t>(outSize));
  int64_t written = 0;
  const int64_t expected = reference::Decompress(in.data(), blockSize, plain.data(), outSize, &written);
  const int32_t got = ArchiveDecompress(in.data(), static_cast<int32_t>(blockSize), fast.data(),
                                        static_cast<int32_t>(outSize));
  if (got != expected) abort();
  if (written > 0 && memcmp(fast.data(), plain.data(), static_cast<size_t>(written)) != 0) abort();
  return 0;
}
