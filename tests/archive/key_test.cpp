// The archive key: how the key string is laid into 12 bytes, and the
// scrambling by absolute offset.
#include <cstring>
#include <string>
#include <vector>

#include "archive/key.h"
#include "archive_test_util.h"
#include "os/plain_file.h"

namespace {

std::vector<uint8_t> KeyOf(const char* text) {
  std::vector<uint8_t> key(ARCHIVE_KEY_LENGTH);
  MakeArchiveKey(text, key.data());
  return key;
}

TEST(ArchiveKeyTest, ShortStringsRepeatWholeThenFillFromTheirStart) {
  struct Case {
    const char* Text;
    const char* Laid;  // the 12 bytes the string is laid into
  } cases[] = {
      {"Q", "QQQQQQQQQQQQ"},
      {"abcd", "abcdabcdabcd"},
      {"abcdef", "abcdefabcdef"},
      {"abcde", "abcdeabcdeab"},
      {"abcdefg", "abcdefgabcde"},
      {"abcdefghijkl", "abcdefghijkl"},
      {"abcdefghijklm", "abcdefghijkl"},
      {"NupurikaBoxesTurns", "NupurikaBoxe"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyOf(c.Text), KeyOf(c.Laid)) << c.Text;
  // Every byte position has its own operation, so different strings differ.
  EXPECT_NE(KeyOf("abcdefghijkl"), KeyOf("abcdefghijkm"));
  EXPECT_NE(KeyOf("bbcdefghijkl"), KeyOf("abcdefghijkl"));
}

TEST(ArchiveKeyTest, NoStringAndEmptyStringGiveTheFillKey) {
  EXPECT_EQ(KeyOf(nullptr), KeyOf(""));
  std::string fill(ARCHIVE_KEY_LENGTH, static_cast<char>(ARCHIVE_KEY_FILL_BYTE));
  EXPECT_EQ(KeyOf(nullptr), KeyOf(fill.c_str()));
  std::vector<uint8_t> fallback(ARCHIVE_KEY_LENGTH);
  MakeFallbackArchiveKey(fallback.data());
  EXPECT_EQ(fallback, std::vector<uint8_t>(ARCHIVE_KEY_LENGTH, ARCHIVE_FALLBACK_KEY_BYTE));
  EXPECT_NE(KeyOf(nullptr), fallback);
}

TEST(ArchiveKeyTest, XorFollowsTheByteRuleAtEveryOffsetAndLength) {
  std::vector<uint8_t> key = KeyOf("scramble");
  std::vector<uint8_t> plain(100);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 37 + 11);
  for (int32_t offset : {0, 1, 7, 10, 11, 12, 13, 1000003}) {
    for (uint32_t length : {0u, 1u, 5u, 11u, 12u, 13u, 30u, 100u}) {
      std::vector<uint8_t> buffer(plain.begin(), plain.begin() + length);
      ArchiveKeyXor(buffer.data(), length, offset, key.data());
      for (uint32_t i = 0; i < length; ++i) {
        ASSERT_EQ(buffer[i], plain[i] ^ key[(offset + i) % 12]) << offset << " " << length << " " << i;
      }
      ArchiveKeyXor(buffer.data(), length, offset, key.data());
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), plain.begin())) << "twice restores";
    }
  }
}

TEST(ArchiveKeyTest, PiecesAtTheirOwnOffsetsEqualOneCall) {
  std::vector<uint8_t> key = KeyOf("pieces");
  std::vector<uint8_t> whole(64, 0x5A), pieces(64, 0x5A);
  ArchiveKeyXor(whole.data(), 64, 3, key.data());
  for (uint32_t at : {0u, 5u, 22u, 23u, 50u}) {
    uint32_t end = at == 50 ? 64 : (at == 0 ? 5 : at == 5 ? 22 : at == 22 ? 23 : 50);
    ArchiveKeyXor(pieces.data() + at, end - at, static_cast<int32_t>(3 + at), key.data());
  }
  EXPECT_EQ(whole, pieces);
}

// The wide loops against the plain byte rule: every key phase (also far into
// the file), every length up to 400 (below, at and past the first lanes and
// several groups of them), and buffers starting anywhere within a cache line,
// so every length of the byte-wise run up to an aligned lane is met.
TEST(ArchiveKeyTest, WideLoopsEqualTheByteRuleAtEveryPhaseLengthAndAlignment) {
  std::vector<uint8_t> key = KeyOf("WideLoopKey!");
  constexpr uint32_t LINE = 64;
  alignas(LINE) uint8_t plain[400 + LINE];
  alignas(LINE) uint8_t buffer[sizeof(plain)];
  uint8_t expected[sizeof(plain)];
  for (size_t i = 0; i < sizeof(plain); ++i) plain[i] = static_cast<uint8_t>(i * 131 + 7);
  for (int32_t base : {0, 12 * 1000003}) {
    for (int32_t phase = 0; phase < ARCHIVE_KEY_LENGTH; ++phase) {
      for (uint32_t length = 0; length <= 400; ++length) {
        for (uint32_t shift : {0u, 1u, 5u, 15u, 16u, 31u, 32u, 33u, 48u, 63u}) {
          memcpy(buffer, plain, sizeof(plain));
          ArchiveKeyXor(buffer + shift, length, base + phase, key.data());
          memcpy(expected, plain, sizeof(plain));
          for (uint32_t i = 0; i < length; ++i) expected[shift + i] ^= key[(phase + i) % ARCHIVE_KEY_LENGTH];
          ASSERT_EQ(memcmp(buffer, expected, sizeof(plain)), 0)
              << "phase " << phase << " length " << length << " shift " << shift;
        }
      }
    }
  }
}

// Reads longer than one piece are descrambled piece by piece at their own
// offsets; a read past the end reads nothing, zeroes the buffer and keeps the
// position.
TEST(ArchiveKeyTest, ReadXorInPiecesAndPastTheEnd) {
  test_support::TempFolder folder;
  ASSERT_TRUE(folder.Make("key"));
  std::vector<uint8_t> key = KeyOf("pieces");
  std::string plain(300001, '\0');
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7 + i / 251);
  std::string scrambled = plain;
  ArchiveKeyXor(scrambled.data(), static_cast<uint32_t>(scrambled.size()), 0, key.data());
  archive_test::WriteHostFile(folder.At("k.bin"), scrambled);
  FileHandle file = PlainFileOpen(folder.At("k.bin").c_str(), 0, 1);
  ASSERT_NE(file, 0u);
  for (int32_t at : {0, 5, 131072 - 3}) {
    const int32_t size = static_cast<int32_t>(plain.size()) - at;
    std::string buffer(static_cast<size_t>(size), '\0');
    ASSERT_EQ(PlainFileSeek(file, at, SEEK_FROM_START), 0);
    EXPECT_EQ(ArchiveReadXor(buffer.data(), size, file, key.data()), 0);
    EXPECT_TRUE(buffer == plain.substr(static_cast<size_t>(at))) << at;
    EXPECT_EQ(PlainFileTell(file), static_cast<int32_t>(plain.size()));
  }
  std::string buffer(200000, 'x');
  ASSERT_EQ(PlainFileSeek(file, 100002, SEEK_FROM_START), 0);
  EXPECT_EQ(ArchiveReadXor(buffer.data(), 200000, file, key.data()), -1);
  EXPECT_EQ(buffer, std::string(200000, '\0'));
  EXPECT_EQ(PlainFileTell(file), 100002);
  EXPECT_EQ(PlainFileEof(file), -1);
  PlainFileClose(file);
}

}  // namespace
