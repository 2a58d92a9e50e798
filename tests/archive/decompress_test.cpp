// Compressed blocks: the codes of the format, its worked examples, the longest
// and farthest back-references, damaged blocks, and the packer's encoder.
#include <string>
#include <vector>

#include "archive/decompress.h"
#include "archive/format.h"
#include "archive_test_util.h"
#include "support/reference_decoder.h"

namespace {

std::vector<uint8_t> Block(uint8_t escape, const std::vector<uint8_t>& codes, uint32_t total = 0) {
  std::vector<uint8_t> block(9);
  uint32_t size = total != 0 ? total : static_cast<uint32_t>(9 + codes.size());
  memcpy(block.data() + 4, &size, 4);
  block[8] = escape;
  for (uint8_t code : codes) block.push_back(code);
  return block;
}

// A back-reference in the format's own terms.
void AppendReference(std::vector<uint8_t>* codes, uint8_t escape, int64_t length, int64_t distance) {
  int64_t extra = length - 4;
  int64_t stored = distance - 1;
  int bytes = stored < 0x100 ? 1 : stored < 0x10000 ? 2 : 3;
  int code = static_cast<int>(((extra & 31) << 3) | (extra > 31 ? 4 : 0) | (bytes - 1));
  codes->push_back(escape);
  codes->push_back(static_cast<uint8_t>(code < escape ? code : code + 1));
  if (extra > 31) codes->push_back(static_cast<uint8_t>(extra >> 5));
  for (int i = 0; i < bytes; ++i) codes->push_back(static_cast<uint8_t>(stored >> (8 * i)));
}

// Copies of the last byte until `count` more are written.
void AppendRun(std::vector<uint8_t>* codes, uint8_t escape, int64_t count) {
  while (count > 0) {
    int64_t length = count >= 8195 + 4 ? 8195 : (count > 8195 ? count - 4 : count);
    AppendReference(codes, escape, length, 1);
    count -= length;
  }
}

// The decoded bytes, or "<damaged>".
std::string Decode(const std::vector<uint8_t>& block, int32_t outSize) {
  std::vector<uint8_t> out(static_cast<size_t>(outSize) + 1, 0xEE);
  int32_t got = ArchiveDecompress(block.data(), static_cast<int32_t>(block.size()), out.data(), outSize);
  EXPECT_EQ(out[static_cast<size_t>(outSize)], 0xEE) << "wrote past the buffer";
  if (got < 0) return "<damaged>";
  return std::string(out.begin(), out.begin() + got);
}

TEST(DecompressTest, WorkedExamples) {
  EXPECT_EQ(Decode(Block(0x40, {0x41, 0x42, 0x43, 0x40, 0x10, 0x02, 0x40, 0x40}), 10), "ABCABCABC@");
  // Code value 0x44: length 8 + 32 + 4 = 44 from distance 1.
  EXPECT_EQ(Decode(Block(0x40, {0x5A, 0x40, 0x45, 0x01, 0x00}), 45), std::string(45, 'Z'));
  // Three distance bytes: 65536 + 1 back, length 4.
  std::vector<uint8_t> codes = {'a', 'b', 'c', 'd', 'x'};
  AppendRun(&codes, 0x40, 65537 - 5);
  codes.insert(codes.end(), {0x40, 0x02, 0x00, 0x00, 0x01});
  std::string out = Decode(Block(0x40, codes), 65537 + 4);
  EXPECT_EQ(out.substr(out.size() - 4), "abcd");
}

TEST(DecompressTest, EscapeByteEdges) {
  EXPECT_EQ(Decode(Block(0x40, {}), 0), "");  // total size 9: nothing
  // E E is one literal E; with E 0x00 every c loses 1, with E 0xFF none does.
  // c 0x01 above E 0x00 is code value 0; c 0x00 below E 0xFF stays 0: both
  // length 4 from distance 2.
  EXPECT_EQ(Decode(Block(0x00, {'q', 0x00, 0x00, 0x00, 0x01, 0x01}), 6), std::string("q\0q\0q\0", 6));
  EXPECT_EQ(Decode(Block(0xFF, {'q', 0xFF, 0xFF, 0xFF, 0x00, 0x01}), 6), std::string("q\xFFq\xFFq\xFF", 6));
  // Distance equal to the length copies without overlap.
  EXPECT_EQ(Decode(Block(0x40, {'w', 'x', 'y', 'z', 0x40, 0x00, 0x03}), 8), "wxyzwxyz");
}

TEST(DecompressTest, LongestBackReferences) {
  // Code values 0xFC, 0xFD, 0xFE with x = 0xFF: length 8195 with 1, 2, 3 distance bytes.
  for (int distanceBytes = 1; distanceBytes <= 3; ++distanceBytes) {
    std::vector<uint8_t> codes = {'m', 0x40, static_cast<uint8_t>(0xFC + distanceBytes - 1 + 1), 0xFF};
    for (int i = 0; i < distanceBytes; ++i) codes.push_back(0x00);
    EXPECT_EQ(Decode(Block(0x40, codes), 8196), std::string(8196, 'm')) << distanceBytes;
  }
}

TEST(DecompressTest, ThreeDistanceBytesReach16MiBBack) {
  // 'A', then 16,777,215 copies of 'B', then 0xFF 0xFF 0xFF: 16,777,216 back.
  std::vector<uint8_t> codes = {'A', 'B'};
  AppendRun(&codes, 0x40, (1 << 24) - 2);
  codes.insert(codes.end(), {0x40, 0x02, 0xFF, 0xFF, 0xFF});
  std::string out = Decode(Block(0x40, codes), (1 << 24) + 4);
  ASSERT_EQ(out.size(), static_cast<size_t>((1 << 24) + 4));
  EXPECT_EQ(out.substr(out.size() - 4), "ABBB");
}

TEST(DecompressTest, DamagedBlocksStopInsideTheirBuffers) {
  struct Case {
    const char* Why;
    std::vector<uint8_t> Block;
    int32_t OutSize;
  } cases[] = {
      {"total size below 9", Block(0x40, {'a'}, 8), 4},
      {"escape at the end", Block(0x40, {'a', 0x40}), 4},
      {"length byte missing", Block(0x40, {'a', 0x40, 0x05}), 64},
      {"distance bytes missing", Block(0x40, {'a', 0x40, 0x02, 0x00}), 64},
      {"distance bits 3", Block(0x40, {'a', 0x40, 0x03}), 64},
      {"distance before the output", Block(0x40, {'a', 0x40, 0x00, 0x01}), 64},
      {"reference past the output", Block(0x40, {'a', 0x40, 0x00, 0x00}), 4},
      {"literal past the output", Block(0x40, {'a', 'b', 'c'}), 2},
      {"escaped literal past the output", Block(0x40, {'a', 0x40, 0x40}), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.Block, c.OutSize), "<damaged>") << c.Why;
  // A total size beyond the bytes held reads only the bytes held.
  EXPECT_EQ(Decode(Block(0x40, {'a', 'b'}, 1000), 2), "ab");
}

TEST(DecompressTest, PackerBlocksDecodeToTheirInput) {
  std::vector<std::string> inputs = {"", "a", std::string(100000, '\0'), "abcabcabcabcabcabc"};
  std::string mixed;
  uint32_t seed = 7;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245 + 12345;
    mixed += static_cast<char>(i % 3000 < 1500 ? (seed >> 16) & 0xFF : "pattern"[i % 7]);
  }
  inputs.push_back(mixed);
  for (const std::string& input : inputs) {
    std::vector<uint8_t> block = CompressBlock(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    CompressedBlockHeader header;
    memcpy(&header, block.data(), sizeof(header));
    EXPECT_EQ(header.UncompressedSize, input.size());
    EXPECT_EQ(header.TotalSize, block.size());
    EXPECT_EQ(Decode(block, static_cast<int32_t>(input.size())), input);
  }
}

// A repeat farther back than the encoder's chain reaches (music loops, a
// picture's rows) is still found through the table's latest entry.
TEST(DecompressTest, PackerBlocksFindARepeatFarBack) {
  std::string input;
  uint32_t seed = 11;
  for (int i = 0; i < 200 * 1024; ++i) {
    seed = seed * 1103515245 + 12345;
    input += static_cast<char>(seed >> 16);
  }
  input += input.substr(0, 16 * 1024);
  std::vector<uint8_t> block = CompressBlock(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  EXPECT_LT(block.size() + 12 * 1024, input.size());
  EXPECT_EQ(Decode(block, static_cast<int32_t>(input.size())), input);
}

// A seeded stream of valid codes: literal runs, escaped literals and
// back-references of every kind (overlapping, distance 1, long, far).
std::vector<uint8_t> RandomCodes(uint32_t seed, uint8_t escape, int64_t* produced) {
  auto next = [&seed] {
    seed = seed * 1664525 + 1013904223;
    return seed >> 8;
  };
  std::vector<uint8_t> codes;
  int64_t n = 0;
  const int steps = static_cast<int>(next() % 400) + 1;
  for (int step = 0; step < steps; ++step) {
    uint32_t kind = next() % 8;
    if (n == 0 || kind < 3) {
      for (uint32_t i = next() % 40; i > 0; --i, ++n) {
        uint8_t b = static_cast<uint8_t>(next() % 6 == 0 ? "abcd"[next() % 4] : next());
        codes.push_back(b);
        if (b == escape) codes.push_back(escape);
      }
    } else if (kind == 3) {
      codes.insert(codes.end(), {escape, escape});
      ++n;
    } else {
      int64_t distance = kind == 4 ? 1 : kind == 5 ? static_cast<int64_t>(next() % 16) + 1 : 1 + next() % n;
      if (distance > n) distance = n;
      int64_t length = kind == 7 ? 4 + next() % 8192 : 4 + next() % 40;
      AppendReference(&codes, escape, length, distance);
      n += length;
    }
  }
  *produced = n;
  return codes;
}

// The decoder against the plain reference: the same result and the same bytes
// up to where the reference stopped, on valid blocks with exact and short
// outputs, on the same blocks damaged byte by byte or cut, and on noise.
TEST(DecompressTest, EqualsThePlainReferenceOnRandomAndDamagedBlocks) {
  auto compare = [](const std::vector<uint8_t>& block, int64_t outSize, const std::string& what) {
    std::vector<uint8_t> fast(static_cast<size_t>(outSize) + 1, 0xEE), plain(static_cast<size_t>(outSize) + 1, 0xEE);
    int64_t written = 0;
    int64_t expected = reference::Decompress(block.data(), static_cast<int64_t>(block.size()), plain.data(),
                                             outSize, &written);
    int32_t got = ArchiveDecompress(block.data(), static_cast<int32_t>(block.size()), fast.data(),
                                    static_cast<int32_t>(outSize));
    ASSERT_EQ(got, expected) << what;
    ASSERT_TRUE(std::equal(fast.begin(), fast.begin() + written, plain.begin())) << what;
    ASSERT_EQ(fast[static_cast<size_t>(outSize)], 0xEE) << what << ": wrote past the buffer";
  };
  uint32_t noise = 99;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const uint8_t escape = static_cast<uint8_t>(seed % 5 == 0 ? 0x00 : seed % 5 == 1 ? 0xFF : seed * 37);
    int64_t produced = 0;
    std::vector<uint8_t> block = Block(escape, RandomCodes(seed, escape, &produced));
    const std::string what = "seed " + std::to_string(seed);
    compare(block, produced, what);
    compare(block, produced + 100, what + " roomy");
    compare(block, produced / 2, what + " short");
    for (int damage = 0; damage < 8; ++damage) {
      std::vector<uint8_t> damaged = block;
      noise = noise * 1103515245 + 12345;
      size_t at = 9 + (noise >> 8) % (damaged.size() - 9 + 1);
      if (damage == 0) {
        damaged.resize(at);  // cut
      } else if (at < damaged.size()) {
        damaged[at] = damage % 2 == 0 ? escape : static_cast<uint8_t>(noise >> 20);
      }
      compare(damaged, produced, what + " damaged at " + std::to_string(at));
    }
  }
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::vector<uint8_t> block = Block(static_cast<uint8_t>(seed), {});
    for (int i = 0; i < 300; ++i) {
      noise = noise * 1103515245 + 12345;
      block.push_back(static_cast<uint8_t>(noise % 7 == 0 ? seed : noise >> 16));
    }
    uint32_t total = static_cast<uint32_t>(block.size());
    memcpy(block.data() + 4, &total, 4);
    compare(block, 4096, "noise " + std::to_string(seed));
  }
}

}  // namespace
