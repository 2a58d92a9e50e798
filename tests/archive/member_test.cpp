// Members: reads that count bytes, the end flag, clamped seeks, stored and
// compressed members alike, members of one archive read in turns, and member
// data that lies outside the archive file.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_state.h"
#include "archive/member.h"
#include "archive_test_util.h"

namespace {

using archive_test::ArchiveFolderTest;

// The record of an image's one member lies right after the root's.
size_t MemberRecordOffset(const std::vector<uint8_t>& image) {
  ArchiveHeader header;
  memcpy(&header, image.data(), sizeof(header));
  return header.TableBlockOffset + header.FileTableOffset + ARCHIVE_FILE_RECORD_SIZE_V2;
}

ArchiveFileRecord MemberRecordOf(const std::vector<uint8_t>& image) {
  ArchiveFileRecord record;
  memcpy(&record, image.data() + MemberRecordOffset(image), sizeof(record));
  return record;
}

void SetMemberRecord(std::vector<uint8_t>& image, const ArchiveFileRecord& record) {
  memcpy(image.data() + MemberRecordOffset(image), &record, sizeof(record));
}

class MemberTest : public ArchiveFolderTest {
 protected:
  void TearDown() override {
    ArchiveStateTerminate(&state_);
    ArchiveFolderTest::TearDown();
  }
  // An image made by hand (a record changed) as the archive file, not yet opened.
  void WriteImage(const std::vector<uint8_t>& image) {
    ArchiveStateTerminate(&state_);
    archive_test::WriteHostFile(At("m.dxa"), archive_test::Scrambled(image, "member"));
  }
  void OpenArchive(const std::vector<PackEntry>& entries, PackOptions options = {}) {
    ArchiveStateTerminate(&state_);
    archive_test::WriteArchive(At("m.dxa"), entries, "member", options);
    ASSERT_EQ(ArchiveOpen(&state_, "m.dxa", "member"), 0);
  }
  ArchiveState state_ = {};
};

TEST_F(MemberTest, ReadsCountBytesAndSetTheEndFlagAfterwards) {
  for (bool compress : {false, true}) {
    PackOptions options;
    options.Compress = compress;
    OpenArchive({{"ten", "0123456789"}, {"zero", ""}}, options);
    ArchiveMemberHandle member;
    ASSERT_EQ(ArchiveMemberOpen(&member, &state_, "TEN"), 0);
    char buffer[16];
    EXPECT_EQ(ArchiveMemberRead(&member, buffer, 4), 4);
    EXPECT_EQ(ArchiveMemberRead(&member, buffer, 0), 0);  // before the end: no flag
    EXPECT_EQ(ArchiveMemberEof(&member), 0);
    EXPECT_EQ(ArchiveMemberRead(&member, buffer, 4), 4);
    EXPECT_EQ(ArchiveMemberRead(&member, buffer, 4), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(ArchiveMemberEof(&member), 0);  // a read that stops at the end
    EXPECT_EQ(ArchiveMemberRead(&member, buffer, 4), 0);
    EXPECT_EQ(ArchiveMemberEof(&member), -1);
    EXPECT_EQ(ArchiveMemberTell(&member), 10);
    ArchiveMemberClose(&member);
    EXPECT_EQ(member.Archive, nullptr);

    ASSERT_EQ(ArchiveMemberOpen(&member, &state_, "zero"), 0);
    EXPECT_EQ(ArchiveMemberRead(&member, buffer, 4), 0);
    EXPECT_EQ(ArchiveMemberEof(&member), -1);
    ArchiveMemberClose(&member);
  }
}

TEST_F(MemberTest, SeeksClampAndClearTheEndFlag) {
  OpenArchive({{"ten", "0123456789"}});
  ArchiveMemberHandle member;
  ASSERT_EQ(ArchiveMemberOpen(&member, &state_, "ten"), 0);
  struct Case {
    int32_t Offset;
    int Origin;
    int32_t Position;
  } cases[] = {
      {-5, SEEK_FROM_START, 0},    {100, SEEK_FROM_END, 10},         {-3, SEEK_FROM_END, 7},
      {2, SEEK_FROM_CURRENT, 9},   {-20, SEEK_FROM_CURRENT, 0},      {4, 7, 4},  // an unknown origin is the start
      {INT32_MAX, SEEK_FROM_END, 10}, {INT32_MIN, SEEK_FROM_CURRENT, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArchiveMemberSeek(&member, c.Offset, c.Origin), 0);
    EXPECT_EQ(ArchiveMemberTell(&member), c.Position) << c.Offset << " " << c.Origin;
  }
  char buffer[4];
  ArchiveMemberSeek(&member, 0, SEEK_FROM_END);
  EXPECT_EQ(ArchiveMemberRead(&member, buffer, 4), 0);
  EXPECT_EQ(ArchiveMemberEof(&member), -1);
  ArchiveMemberSeek(&member, 0, SEEK_FROM_END);
  EXPECT_EQ(ArchiveMemberEof(&member), 0);
  EXPECT_EQ(ArchiveMemberRead(&member, buffer, 4), 0);
  EXPECT_EQ(ArchiveMemberEof(&member), -1);
  ArchiveMemberSeek(&member, 6, SEEK_FROM_START);
  EXPECT_EQ(ArchiveMemberRead(&member, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  ArchiveMemberClose(&member);
}

TEST_F(MemberTest, TwoStoredMembersReadInTurns) {
  OpenArchive({{"a", "aaaaaaaaaaAAAAAAAAAA"}, {"b", "bbbbbbbbbbBBBBBBBBBB"}}, PackOptions{3, false});
  ArchiveMemberHandle a, b;
  ASSERT_EQ(ArchiveMemberOpen(&a, &state_, "A"), 0);
  ASSERT_EQ(ArchiveMemberOpen(&b, &state_, "B"), 0);
  std::string readA, readB;
  char buffer[3];
  for (int turn = 0; turn < 7; ++turn) {
    int32_t got = ArchiveMemberRead(&a, buffer, 3);
    readA.append(buffer, static_cast<size_t>(got));
    got = ArchiveMemberRead(&b, buffer, 3);
    readB.append(buffer, static_cast<size_t>(got));
  }
  EXPECT_EQ(readA, "aaaaaaaaaaAAAAAAAAAA");
  EXPECT_EQ(readB, "bbbbbbbbbbBBBBBBBBBB");
  ArchiveMemberClose(&a);
  ArchiveMemberClose(&b);
}

// A compressed member and the same bytes stored answer every read, seek and
// tell alike.
TEST_F(MemberTest, CompressedAndStoredAgree) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += "row " + std::to_string(i % 17) + ";";
  OpenArchive({{"c", bytes}});
  ArchiveState stored = {};
  archive_test::WriteArchive(At("s.dxa"), {{"c", bytes}}, "member", PackOptions{3, false});
  ASSERT_EQ(ArchiveOpen(&stored, "s.dxa", "member"), 0);
  ArchiveMemberHandle c, s;
  ASSERT_EQ(ArchiveMemberOpen(&c, &state_, "C"), 0);
  ASSERT_EQ(ArchiveMemberOpen(&s, &stored, "C"), 0);
  EXPECT_NE(c.Data, nullptr);
  EXPECT_LT(c.Record->CompressedSize, bytes.size());
  EXPECT_EQ(s.Data, nullptr);
  uint32_t seed = 3;
  for (int step = 0; step < 400; ++step) {
    seed = seed * 1664525 + 1013904223;
    int32_t amount = static_cast<int32_t>(seed >> 20) - 2048;
    if ((seed & 3) == 0) {
      int origin = static_cast<int>((seed >> 2) % 3);
      EXPECT_EQ(ArchiveMemberSeek(&c, amount * 4, origin), ArchiveMemberSeek(&s, amount * 4, origin));
    } else {
      int32_t wanted = amount < 0 ? -amount : amount;
      std::string fromC(static_cast<size_t>(wanted), '\0'), fromS(static_cast<size_t>(wanted), '\0');
      int32_t gotC = ArchiveMemberRead(&c, fromC.data(), wanted);
      ASSERT_EQ(gotC, ArchiveMemberRead(&s, fromS.data(), wanted));
      EXPECT_EQ(fromC.substr(0, static_cast<size_t>(gotC)), fromS.substr(0, static_cast<size_t>(gotC)));
    }
    ASSERT_EQ(ArchiveMemberTell(&c), ArchiveMemberTell(&s));
    ASSERT_EQ(ArchiveMemberEof(&c), ArchiveMemberEof(&s));
  }
  ArchiveMemberClose(&c);
  ArchiveMemberClose(&s);
  ArchiveStateTerminate(&stored);
}

// Data or blocks that lie outside the file, and blocks that do not decode to
// the member's size, fail the open; the handle stays untouched.
TEST_F(MemberTest, MembersThatLieFailToOpen) {
  const std::string bytes(2000, 'r');
  struct Case {
    const char* Why;
    bool Compress;
    void (*Change)(ArchiveFileRecord*);
  } cases[] = {
      {"stored data past the end", false, [](ArchiveFileRecord* r) { r->DataOffset = 0x7FFFFF00u; }},
      {"stored size past the end", false, [](ArchiveFileRecord* r) { r->DataSize = 0x7FFF0000u; }},
      {"size beyond 31 bits", false, [](ArchiveFileRecord* r) { r->DataSize = 0x80000000u; }},
      {"block past the end", true, [](ArchiveFileRecord* r) { r->CompressedSize = 0x7FFFFF00u; }},
      {"block decodes short", true, [](ArchiveFileRecord* r) { r->DataSize += 1; }},
      {"block decodes long", true, [](ArchiveFileRecord* r) { r->DataSize -= 1; }},
      {"size no block can reach", true, [](ArchiveFileRecord* r) { r->DataSize = 0x7FFFFFFFu; }},
      {"block cut short", true, [](ArchiveFileRecord* r) { r->CompressedSize = 10; }},
  };
  for (const Case& c : cases) {
    PackOptions options;
    options.Compress = c.Compress;
    std::vector<uint8_t> image = archive_test::PlainImage({{"r", bytes}}, options);
    ArchiveFileRecord record = MemberRecordOf(image);
    ASSERT_EQ(record.CompressedSize != ARCHIVE_NOT_COMPRESSED, c.Compress) << c.Why;
    c.Change(&record);
    SetMemberRecord(image, record);
    WriteImage(image);
    ASSERT_EQ(ArchiveOpen(&state_, "m.dxa", "member"), 0);
    ArchiveMemberHandle member;
    memset(&member, 0x5A, sizeof(member));
    EXPECT_EQ(ArchiveMemberOpen(&member, &state_, "R"), -1) << c.Why;
    EXPECT_EQ(member.Position, 0x5A5A5A5A) << c.Why;
  }
}

// A sound block of a few kilobytes can decode to far more than its size: a
// member is refused beyond ARCHIVE_MEMBER_SIZE_MAX and opens right at it.
TEST_F(MemberTest, MembersBeyondTheSizeLimitAreRefused) {
  for (uint32_t size : {ARCHIVE_MEMBER_SIZE_MAX, ARCHIVE_MEMBER_SIZE_MAX + 4}) {
    // 'z', then copies of it from one byte back, 8195 at a time, up to size.
    std::string block(9, '\0');
    block[8] = 0x40;
    block += 'z';
    for (int64_t left = size - 1; left > 0;) {
      int64_t length = left >= 8195 + 4 ? 8195 : (left > 8195 ? left - 4 : left);
      int64_t extra = length - 4;
      int code = static_cast<int>(((extra & 31) << 3) | (extra > 31 ? 4 : 0));
      block += '\x40';
      block += static_cast<char>(code < 0x40 ? code : code + 1);
      if (extra > 31) block += static_cast<char>(extra >> 5);
      block += '\0';
      left -= length;
    }
    const uint32_t total = static_cast<uint32_t>(block.size());
    memcpy(block.data(), &size, 4);
    memcpy(block.data() + 4, &total, 4);
    // Stored as written, then its record made to call it a compressed member.
    std::vector<uint8_t> image = archive_test::PlainImage({{"big", block}}, PackOptions{3, false});
    ArchiveFileRecord record = MemberRecordOf(image);
    record.CompressedSize = total;
    record.DataSize = size;
    SetMemberRecord(image, record);
    WriteImage(image);
    ASSERT_EQ(ArchiveOpen(&state_, "m.dxa", "member"), 0);
    ArchiveMemberHandle member;
    const bool fits = size <= ARCHIVE_MEMBER_SIZE_MAX;
    ASSERT_EQ(ArchiveMemberOpen(&member, &state_, "big"), fits ? 0 : -1) << size;
    if (fits) {
      EXPECT_EQ(member.Data[size - 1], 'z');
      ArchiveMemberClose(&member);
    }
  }
}

// A compressed member whose block alone passes ARCHIVE_MEMBER_SIZE_MAX is
// refused at open, however small it decodes: the block would be read whole.
TEST_F(MemberTest, BlocksBeyondTheSizeLimitAreRefused) {
  PackOptions options;
  options.Compress = true;
  std::string bytes;
  for (int i = 0; i < 400; ++i) bytes += "block " + std::to_string(i % 7) + ";";
  for (uint32_t extra : {0u, 16u}) {
    std::vector<uint8_t> image = archive_test::PlainImage({{"c", bytes}}, options);
    ArchiveFileRecord record = MemberRecordOf(image);
    ASSERT_NE(record.CompressedSize, ARCHIVE_NOT_COMPRESSED);
    // The block claims the limit (or more) while its own header still says how
    // far its stream goes, so read whole it would decode.
    record.CompressedSize = ARCHIVE_MEMBER_SIZE_MAX + extra;
    SetMemberRecord(image, record);
    WriteImage(image);
    // The archive file holds as many bytes as the block claims (a sparse tail).
    ArchiveHeader header;
    memcpy(&header, image.data(), sizeof(header));
    const uint64_t end = static_cast<uint64_t>(header.DataStart) + record.DataOffset + record.CompressedSize;
    ASSERT_EQ(truncate(At("m.dxa").c_str(), static_cast<off_t>(std::max<uint64_t>(end, image.size()))), 0);
    ASSERT_EQ(ArchiveOpen(&state_, "m.dxa", "member"), 0);
    ArchiveMemberHandle member;
    ASSERT_EQ(ArchiveMemberOpen(&member, &state_, "c"), extra == 0 ? 0 : -1) << extra;
    if (extra == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(member.Data), bytes.size()), bytes);
      ArchiveMemberClose(&member);
    }
  }
}

// A stored member of several read pieces (1 MiB each) read in one call is
// descrambled by its offsets right across every piece boundary, also when the
// read starts at an odd offset.
TEST_F(MemberTest, LargeStoredReadsDescrambleAcrossEveryPiece) {
  std::string bytes(5 * 1024 * 1024 / 2 + 77, '\0');
  uint32_t noise = 12345;
  for (char& c : bytes) {
    noise = noise * 1103515245u + 12345u;
    c = static_cast<char>(noise >> 23);
  }
  OpenArchive({{"big", bytes}}, PackOptions{3, false});
  ArchiveMemberHandle member;
  ASSERT_EQ(ArchiveMemberOpen(&member, &state_, "big"), 0);
  std::string read(bytes.size(), '\0');
  ASSERT_EQ(ArchiveMemberRead(&member, read.data(), static_cast<int32_t>(read.size())), static_cast<int32_t>(bytes.size()));
  EXPECT_TRUE(read == bytes);
  for (int32_t from : {1, 1024 * 1024 - 3}) {
    ASSERT_EQ(ArchiveMemberSeek(&member, from, SEEK_FROM_START), 0);
    std::string rest(bytes.size() - static_cast<size_t>(from), '\0');
    ASSERT_EQ(ArchiveMemberRead(&member, rest.data(), static_cast<int32_t>(rest.size())), static_cast<int32_t>(rest.size()));
    EXPECT_TRUE(rest == bytes.substr(static_cast<size_t>(from))) << from;
  }
  ArchiveMemberClose(&member);
}

// A compressed member's decoded bytes are handed over, not copied; the member
// then reads as ended and closes cleanly. A stored member has none to give.
TEST_F(MemberTest, DecodedBytesAreHandedOverOnce) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += "cell " + std::to_string(i % 11) + ";";
  OpenArchive({{"c", bytes}, {"s", "stored"}});
  ArchiveMemberHandle c, s;
  ASSERT_EQ(ArchiveMemberOpen(&c, &state_, "c"), 0);
  ASSERT_EQ(ArchiveMemberOpen(&s, &state_, "s"), 0);
  ASSERT_NE(c.Data, nullptr);
  const uint8_t* held = c.Data;
  uint8_t* data = nullptr;
  int32_t size = 0;
  ASSERT_EQ(ArchiveMemberTakeData(&c, &data, &size), 0);
  EXPECT_EQ(data, held);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), bytes);
  EXPECT_EQ(ArchiveMemberTakeData(&c, &data, &size), -1);
  char buffer[8];
  EXPECT_EQ(ArchiveMemberSeek(&c, 0, SEEK_FROM_START), 0);
  EXPECT_EQ(ArchiveMemberRead(&c, buffer, 8), 0);
  EXPECT_EQ(ArchiveMemberEof(&c), -1);
  ArchiveMemberClose(&c);
  TrackedFree(data);
  EXPECT_EQ(ArchiveMemberTakeData(&s, &data, &size), -1);
  EXPECT_EQ(ArchiveMemberRead(&s, buffer, 8), 6);
  ArchiveMemberClose(&s);
}

}  // namespace
