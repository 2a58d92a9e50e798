// Archives written byte by byte from the format's tables, without the packer or
// the reader's own records and key code, read back through the file layer: a
// misreading shared by the packer and the reader shows here.
#include <cstdint>
#include <string>
#include <vector>

#include "archive_test_util.h"

namespace {

using archive_test::ArchiveFolderTest;
using archive_test::ReadThroughLayer;

// The little-endian image of an archive, built field by field at fixed offsets.
class Image {
 public:
  void Put8(size_t at, uint8_t value) {
    if (bytes_.size() <= at) bytes_.resize(at + 1, 0);
    bytes_[at] = value;
  }
  void Put16(size_t at, uint16_t value) {
    Put8(at, static_cast<uint8_t>(value));
    Put8(at + 1, static_cast<uint8_t>(value >> 8));
  }
  void Put32(size_t at, uint32_t value) {
    Put16(at, static_cast<uint16_t>(value));
    Put16(at + 2, static_cast<uint16_t>(value >> 16));
  }
  void PutBytes(size_t at, const std::vector<uint8_t>& values) {
    for (size_t i = 0; i < values.size(); ++i) Put8(at + i, values[i]);
  }
  void PutText(size_t at, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) Put8(at + i, static_cast<uint8_t>(text[i]));
  }

  // A name entry: Units = length / 4 + 1, the byte sum of the name field, the
  // name and its one to four NULs. Returns the entry's size.
  size_t PutName(size_t at, const std::string& name) {
    uint16_t units = static_cast<uint16_t>(name.size() / 4 + 1);
    uint16_t sum = 0;
    for (char c : name) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(c));
    Put16(at, units);
    Put16(at + 2, sum);
    PutText(at + 4, name);
    for (size_t i = name.size(); i < units * 4u; ++i) Put8(at + 4 + i, 0);
    return 4 + units * 4u;
  }

  // The header: magic "DX", version, then the five table and data fields.
  void PutHeader(uint16_t version, uint32_t tableSize, uint32_t dataStart, uint32_t tableOffset, uint32_t fileTable,
                 uint32_t dirTable) {
    PutText(0, "DX");
    Put16(2, version);
    Put32(4, tableSize);
    Put32(8, dataStart);
    Put32(12, tableOffset);
    Put32(16, fileTable);
    Put32(20, dirTable);
  }

  // Every byte XORed with key byte (offset mod 12).
  std::string Scrambled(const std::vector<uint8_t>& key) const {
    std::string out(bytes_.size(), '\0');
    for (size_t i = 0; i < bytes_.size(); ++i) out[i] = static_cast<char>(bytes_[i] ^ key[i % 12]);
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
};

uint8_t Rotate(uint8_t b, int count) { return static_cast<uint8_t>((b << count) | (b >> (8 - count))); }

// The key of a key string of 1 to 12 bytes: whole copies laid end to end, the
// rest from its start, then each byte's own fixed operation. The masks and the
// rotation counts are the format's: every shipped archive depends on them.
std::vector<uint8_t> KeyOf(const std::string& text) {
  std::vector<uint8_t> key(12);
  for (size_t i = 0; i < 12; ++i) key[i] = static_cast<uint8_t>(text[i % text.size()]);
  key[0] = static_cast<uint8_t>(~key[0]);
  key[1] = Rotate(key[1], 3);
  key[2] ^= 0x8A;
  key[3] = static_cast<uint8_t>(~Rotate(key[3], 5));
  key[4] = static_cast<uint8_t>(~key[4]);
  key[5] ^= 0xD3;
  key[6] = static_cast<uint8_t>(~key[6]);
  key[7] = static_cast<uint8_t>(~Rotate(key[7], 1));
  key[8] = Rotate(key[8], 6);
  key[9] ^= 0x6B;
  key[10] = static_cast<uint8_t>(Rotate(key[10], 2) ^ 0x35);
  key[11] ^= 0xE4;
  return key;
}

// Tried when the key made from the string does not reveal the magic.
const std::vector<uint8_t> FALLBACK_KEY(12, 0xFF);

constexpr const char* KEY_STRING = "Nupri";  // laid as NupriNupriNu

class HandmadeArchiveTest : public ArchiveFolderTest {
 protected:
  void SetUp() override {
    ArchiveFolderTest::SetUp();
    SetArchiveExtension("dat");
    SetArchiveKeyString(KEY_STRING);
  }
};

// Version 3: the table block right after the header and the data behind it;
// the root holds a subdirectory with a stored member and a compressed member
// (the format's worked examples), each record 44 bytes.
TEST_F(HandmadeArchiveTest, Version3WithStoredAndCompressedMembers) {
  Image image;
  const size_t block = 24;
  // Name table at block offset 0.
  size_t names = 0;
  const size_t systemName = names;
  names += image.PutName(block + names, "SYSTEM");
  const size_t stageName = names;
  names += image.PutName(block + names, "STAGE.TXT");
  const size_t codesName = names;
  names += image.PutName(block + names, "CODES.BIN");
  // File records: the root's two, then SYSTEM's one.
  const size_t files = names;
  const std::string stage = "5,5,3,1\r\n";
  // "ABC", a reference of length 6 from 3 back, the escaped escape byte, then
  // a reference of length 44 from 1 back (code 0x45 above the escape byte).
  const std::vector<uint8_t> codes = {0x41, 0x42, 0x43, 0x40, 0x10, 0x02, 0x40, 0x40, 0x40, 0x45, 0x01, 0x00};
  const uint32_t blockSize = 9 + static_cast<uint32_t>(codes.size());
  const std::string decoded = "ABCABCABC@" + std::string(44, '@');
  auto record = [&](size_t index, uint32_t name, uint32_t attributes, uint32_t offset, uint32_t size,
                    uint32_t compressed) {
    size_t at = block + files + 44 * index;
    image.Put32(at, name);
    image.Put32(at + 4, attributes);
    for (size_t i = 8; i < 32; ++i) image.Put8(at + i, 0xA5);  // not read
    image.Put32(at + 32, offset);
    image.Put32(at + 36, size);
    image.Put32(at + 40, compressed);
  };
  // Data: the compressed block at 0, the stored member at 5 past its end.
  const uint32_t stageOffset = blockSize + 5;
  record(0, systemName, 0x10, 16, 0, 0xFFFFFFFF);
  record(1, codesName, 0x20, 0, static_cast<uint32_t>(decoded.size()), blockSize);
  record(2, stageName, 0x20, stageOffset, static_cast<uint32_t>(stage.size()), 0xFFFFFFFF);
  // Directory records: the root at 0, SYSTEM at 16.
  const size_t dirs = files + 3 * 44;
  image.Put32(block + dirs, 0);
  image.Put32(block + dirs + 4, 0xFFFFFFFF);
  image.Put32(block + dirs + 8, 2);
  image.Put32(block + dirs + 12, 0);
  image.Put32(block + dirs + 16, 0);
  image.Put32(block + dirs + 20, 0);
  image.Put32(block + dirs + 24, 1);
  image.Put32(block + dirs + 28, 2 * 44);
  const uint32_t tableSize = static_cast<uint32_t>(dirs + 32);
  // DataStart lies 3 bytes past the table block.
  const uint32_t dataStart = static_cast<uint32_t>(block) + tableSize + 3;
  // The compressed block's head: 54 bytes decoded, its whole size, escape 0x40.
  image.Put32(dataStart, static_cast<uint32_t>(decoded.size()));
  image.Put32(dataStart + 4, blockSize);
  image.Put8(dataStart + 8, 0x40);
  image.PutBytes(dataStart + 9, codes);
  image.PutText(dataStart + stageOffset, stage);
  image.PutHeader(3, tableSize, dataStart, static_cast<uint32_t>(block), static_cast<uint32_t>(files),
                  static_cast<uint32_t>(dirs));
  archive_test::WriteHostFile(At("data.dat"), image.Scrambled(KeyOf(KEY_STRING)));

  EXPECT_EQ(ReadThroughLayer(".\\data\\system\\stage.txt"), stage);
  EXPECT_EQ(ReadThroughLayer("data\\Codes.bin"), decoded);
  // The directory is no file, and a file is not looked for as a directory.
  EXPECT_EQ(ReadThroughLayer("data\\system"), "<no file>");
  EXPECT_EQ(ReadThroughLayer("data\\codes.bin\\x"), "<no file>");
}

// Version 0: 40-byte records without a compressed size, the data right after
// the header and the table block behind it, scrambled with the fallback key.
// The bytes after a record (the next record's name offset) are never taken for
// a compressed size.
TEST_F(HandmadeArchiveTest, Version0WithTheFallbackKey) {
  Image image;
  const std::vector<std::string> members = {"first member", "second"};
  const uint32_t dataStart = 24;
  image.PutText(dataStart, members[0]);
  image.PutText(dataStart + members[0].size(), members[1]);
  const size_t block = dataStart + members[0].size() + members[1].size() + 1;
  size_t names = 0;
  const size_t firstName = names;
  names += image.PutName(block + names, "ONE.TXT");
  const size_t secondName = names;
  names += image.PutName(block + names, "TWO");
  const size_t files = names;
  auto record = [&](size_t index, uint32_t name, uint32_t offset, uint32_t size) {
    size_t at = block + files + 40 * index;
    image.Put32(at, name);
    image.Put32(at + 4, 0x20);
    image.Put32(at + 32, offset);
    image.Put32(at + 36, size);
  };
  record(0, static_cast<uint32_t>(firstName), 0, static_cast<uint32_t>(members[0].size()));
  record(1, static_cast<uint32_t>(secondName), static_cast<uint32_t>(members[0].size()),
         static_cast<uint32_t>(members[1].size()));
  const size_t dirs = files + 2 * 40;
  image.Put32(block + dirs + 4, 0xFFFFFFFF);
  image.Put32(block + dirs + 8, 2);
  image.Put32(block + dirs + 12, 0);
  const uint32_t tableSize = static_cast<uint32_t>(dirs + 16);
  image.PutHeader(0, tableSize, dataStart, static_cast<uint32_t>(block), static_cast<uint32_t>(files),
                  static_cast<uint32_t>(dirs));
  archive_test::WriteHostFile(At("old.dat"), image.Scrambled(FALLBACK_KEY));

  EXPECT_EQ(ReadThroughLayer("old\\one.txt"), members[0]);
  EXPECT_EQ(ReadThroughLayer("old\\two"), members[1]);
}

}  // namespace
