// The archive format: search names, opening with the key or the fallback key,
// versions, lookups by path, and archives whose numbers lie.
#include <string>
#include <vector>

#include "archive/archive_state.h"
#include "archive/member.h"
#include "archive_test_util.h"

namespace {

using archive_test::ArchiveFolderTest;

std::string NameField(const ArchiveSearchName& name) {
  return std::string(reinterpret_cast<const char*>(name.Name), name.Units * 4u);
}

TEST(SearchNameTest, FormOfAComponent) {
  struct Case {
    std::string Text;
    std::string Field;
    int Units;
    int Checksum;
    int Taken;
  } cases[] = {
      {"bgm.mp3", std::string("BGM.MP3\0", 8), 2, 468, 7},
      {"DATA", std::string("DATA\0\0\0\0", 8), 2, 282, 4},
      {"abc", std::string("ABC\0", 4), 1, 198, 3},
      {"", std::string("\0\0\0\0", 4), 1, 0, 0},
      {"img\\x.png", std::string("IMG\0", 4), 1, 'I' + 'M' + 'G', 3},
      // Pairs stay whole: the 0x5C of "表" ends nothing, the "a" of "Ｂ" is no letter.
      {"表x\\y", std::string("表X\0", 4), 1, 0x95 + 0x5C + 'X', 3},
      {"Ｂ", std::string("Ｂ\0\0", 4), 1, 0x82 + 0x61, 2},
      {"a\x95", std::string("A\x95\0\0", 4), 1, 'A' + 0x95, 2},  // a lone lead byte at the end
  };
  for (const Case& c : cases) {
    ArchiveSearchName name;
    int32_t taken = -1;
    EXPECT_EQ(MakeArchiveSearchName(&name, c.Text.c_str(), &taken), 0);
    EXPECT_EQ(NameField(name), c.Field) << c.Text;
    EXPECT_EQ(name.Units, c.Units) << c.Text;
    EXPECT_EQ(name.Checksum, c.Checksum) << c.Text;
    EXPECT_EQ(taken, c.Taken) << c.Text;
  }
}

TEST(SearchNameTest, ComponentsBeyondTheBufferMatchNothing) {
  ArchiveSearchName name;
  int32_t taken = 0;
  std::string fits(1023, 'n');
  MakeArchiveSearchName(&name, fits.c_str(), &taken);
  EXPECT_EQ(name.Units, 256);
  std::string tooLong(1100, 'n');
  MakeArchiveSearchName(&name, (tooLong + "\\x").c_str(), &taken);
  EXPECT_EQ(taken, 1100);  // the walk still steps over the whole component
  EXPECT_EQ(name.Units, 0);
}

class FormatTest : public ArchiveFolderTest {
 protected:
  void TearDown() override {
    ArchiveStateTerminate(&state_);
    ArchiveFolderTest::TearDown();
  }
  int Open(const std::string& bytes, const char* key) {
    ArchiveStateTerminate(&state_);
    archive_test::WriteHostFile(At("t.dxa"), bytes);
    return ArchiveOpen(&state_, "t.dxa", key);
  }
  const ArchiveDirRecord* Root() const { return reinterpret_cast<const ArchiveDirRecord*>(state_.DirTable); }
  // The member's bytes, "<none>" when the lookup fails.
  std::string Member(const char* path) {
    ArchiveMemberHandle member;
    if (ArchiveMemberOpen(&member, &state_, path) != 0) return "<none>";
    std::string bytes(static_cast<size_t>(member.Record->DataSize), '\0');
    EXPECT_EQ(ArchiveMemberRead(&member, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    ArchiveMemberClose(&member);
    return bytes;
  }
  ArchiveState state_ = {};
};

const std::vector<PackEntry> TREE = {
    {"Images\\Title.png", "title"},
    {"Images\\Sub\\deep.txt", "deep"},
    {"A", "file a"},
    {"表\\x.txt", "in 表"},
    {"表", "file 表"},
    {"Empty", "", true},
};

TEST_F(FormatTest, KeyThenFallbackKey) {
  std::vector<uint8_t> image = archive_test::PlainImage(TREE);
  EXPECT_EQ(Open(archive_test::Scrambled(image, "right"), "right"), 0);
  EXPECT_EQ(Member("A"), "file a");
  EXPECT_EQ(Open(archive_test::Scrambled(image, "right"), "wrong"), -1);
  EXPECT_EQ(state_.File, 0u);
  EXPECT_EQ(Open(archive_test::Scrambled(image, nullptr), nullptr), 0);
  EXPECT_EQ(Open(archive_test::Scrambled(image, nullptr), "any"), -1);

  // An archive made with the fallback key opens under any key, and its tables
  // and members descramble with that key.
  std::vector<uint8_t> fallback = image;
  uint8_t key[ARCHIVE_KEY_LENGTH];
  MakeFallbackArchiveKey(key);
  ArchiveKeyXor(fallback.data(), static_cast<uint32_t>(fallback.size()), 0, key);
  std::string bytes(fallback.begin(), fallback.end());
  EXPECT_EQ(Open(bytes, "whatever"), 0);
  EXPECT_EQ(Member("IMAGES\\SUB\\DEEP.TXT"), "deep");
  EXPECT_EQ(Open(bytes, nullptr), 0);
  // Unscrambled bytes are not an archive under either key.
  EXPECT_EQ(Open(std::string(image.begin(), image.end()), "right"), -1);
  // A state already open is refused and left as it is.
  EXPECT_EQ(Open(bytes, nullptr), 0);
  FileHandle file = state_.File;
  EXPECT_EQ(ArchiveOpen(&state_, "t.dxa", nullptr), -1);
  EXPECT_EQ(state_.File, file);
}

TEST_F(FormatTest, Versions) {
  for (uint16_t version = 0; version <= 4; ++version) {
    PackOptions options;
    options.Version = version > 3 ? 3 : version;
    std::vector<uint8_t> image = archive_test::PlainImage(TREE, options);
    memcpy(image.data() + 2, &version, 2);
    int opened = Open(archive_test::Scrambled(image, "v"), "v");
    if (version == 4) {
      EXPECT_EQ(opened, -1);
      continue;
    }
    ASSERT_EQ(opened, 0) << version;
    EXPECT_EQ(Member("images\\sub\\deep.txt"), "deep") << version;
    EXPECT_EQ(Member("表\\x.txt"), "in 表") << version;
  }
  // A version 0 archive is read as all stored even when its records are followed by
  // bytes that would read as a compressed size: 40-byte records, nothing more.
  PackOptions old;
  old.Version = 0;
  std::vector<uint8_t> image = archive_test::PlainImage({{"B", "bbbb"}, {"C", "cc"}}, old);
  ArchiveHeader header;
  memcpy(&header, image.data(), sizeof(header));
  EXPECT_EQ(header.DirTableOffset - header.FileTableOffset, 3u * ARCHIVE_FILE_RECORD_SIZE_V0);
  ASSERT_EQ(Open(archive_test::Scrambled(image, "v"), "v"), 0);
  EXPECT_EQ(Member("B"), "bbbb");
  EXPECT_EQ(Member("C"), "cc");
}

TEST_F(FormatTest, LookupsFromTheRoot) {
  ASSERT_EQ(Open(archive_test::Scrambled(archive_test::PlainImage(TREE), "k"), "k"), 0);
  struct Case {
    const char* Path;
    const char* Found;
  } cases[] = {
      {"IMAGES\\TITLE.PNG", "title"},
      {"Images\\Title.png", "title"},
      {"\\IMAGES\\TITLE.PNG", "title"},  // a leading backslash starts at the root
      {"IMAGES\\\\A", "file a"},  // so does one where two meet
      {"IMAGES\\\\TITLE.PNG", "<none>"},
      {"IMAGES\\SUB\\DEEP.TXT", "deep"},
      {"A", "file a"},
      {"表", "file 表"},  // a file beside the folder of the same name
      {"表\\X.TXT", "in 表"},
      {"IMAGES", "<none>"},
      {"IMAGES\\", "<none>"},
      {"IMAGES\\SUB", "<none>"},
      {"EMPTY", "<none>"},
      {"A\\B", "<none>"},  // a file is no folder
      {"NOPE\\TITLE.PNG", "<none>"},
      {"IMAGES\\NOPE\\X", "<none>"},
      {"TITLE.PNG", "<none>"},
      {"IMAGES\\..\\A", "<none>"},  // ".." inside a path is a name
      {"", "<none>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Member(c.Path), c.Found) << c.Path;
    EXPECT_EQ(state_.CurrentDir, Root()) << c.Path;
  }
}

TEST_F(FormatTest, ChangeDirCommandsAndWalks) {
  ASSERT_EQ(Open(archive_test::Scrambled(archive_test::PlainImage(TREE), "k"), "k"), 0);
  ArchiveSearchName last;
  EXPECT_EQ(ArchiveChangeDir(&state_, "..", nullptr), -1);  // at the root
  EXPECT_EQ(ArchiveChangeDir(&state_, ".", nullptr), 0);
  EXPECT_EQ(state_.CurrentDir, Root());
  EXPECT_EQ(ArchiveChangeDir(&state_, "images", &last), 0);
  const ArchiveDirRecord* images = state_.CurrentDir;
  EXPECT_NE(images, Root());
  EXPECT_EQ(NameField(last), std::string("IMAGES\0\0", 8));
  EXPECT_EQ(ArchiveChangeDir(&state_, "SUB\\", nullptr), 0);
  EXPECT_EQ(ArchiveChangeDir(&state_, "..", nullptr), 0);
  EXPECT_EQ(state_.CurrentDir, images);
  EXPECT_EQ(ArchiveChangeDir(&state_, "\\", nullptr), 0);
  EXPECT_EQ(state_.CurrentDir, Root());
  // A failed walk stays on the last folder entered and names the missing one.
  EXPECT_EQ(ArchiveChangeDir(&state_, "IMAGES\\NOPE\\SUB", &last), -1);
  EXPECT_EQ(state_.CurrentDir, images);
  EXPECT_EQ(NameField(last), std::string("NOPE\0\0\0\0", 8));
  EXPECT_EQ(ArchiveChangeDir(&state_, "A", nullptr), -1);
}

TEST_F(FormatTest, FirstOfTwoRecordsOfOneNameWins) {
  std::vector<uint8_t> image = archive_test::PlainImage({{"DUP1", "first"}, {"DUP2", "second"}});
  // Rename DUP2 to DUP1 in the name table: the sum of the name drops by one.
  std::string bytes(image.begin(), image.end());
  size_t at = bytes.find(std::string("DUP2\0\0\0\0", 8));
  ASSERT_NE(at, std::string::npos);
  image[at + 3] = '1';
  image[at - 2] -= 1;
  ASSERT_EQ(Open(archive_test::Scrambled(image, "k"), "k"), 0);
  EXPECT_EQ(Member("DUP1"), "first");
  EXPECT_EQ(Member("DUP2"), "<none>");
}

TEST_F(FormatTest, CloseTwiceAndNeverOpened) {
  ArchiveState never;
  ArchiveStateClear(&never);
  EXPECT_EQ(ArchiveClose(&never), 0);
  EXPECT_EQ(ArchiveStateTerminate(&never), 0);
  ASSERT_EQ(Open(archive_test::Scrambled(archive_test::PlainImage(TREE), "k"), "k"), 0);
  EXPECT_EQ(ArchiveClose(&state_), 0);
  EXPECT_EQ(state_.File, 0u);
  EXPECT_EQ(state_.TableBlock, nullptr);
  EXPECT_EQ(ArchiveClose(&state_), 0);
}

// Header fields that lie refuse the archive at open.
TEST_F(FormatTest, HeadersThatLieAreRefused) {
  const std::vector<uint8_t> image = archive_test::PlainImage(TREE);
  ArchiveHeader good;
  memcpy(&good, image.data(), sizeof(good));
  struct Case {
    const char* Why;
    void (*Change)(ArchiveHeader*);
  } cases[] = {
      {"table block past the end", [](ArchiveHeader* h) { h->TableBlockSize += 1; }},
      {"huge table block", [](ArchiveHeader* h) { h->TableBlockSize = 0xFFFFFFF0u; }},
      {"table block offset past the end", [](ArchiveHeader* h) { h->TableBlockOffset = 0x7FFFFFF0u; }},
      {"file table outside the block", [](ArchiveHeader* h) { h->FileTableOffset = h->TableBlockSize + 1; }},
      {"root outside the block", [](ArchiveHeader* h) { h->DirTableOffset = h->TableBlockSize - 8; }},
      {"no magic", [](ArchiveHeader* h) { h->Magic[1] = 'Y'; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> changed = image;
    ArchiveHeader header = good;
    c.Change(&header);
    memcpy(changed.data(), &header, sizeof(header));
    EXPECT_EQ(Open(archive_test::Scrambled(changed, "k"), "k"), -1) << c.Why;
    EXPECT_EQ(state_.File, 0u) << c.Why;
  }
}

// Every single byte of a small archive set to a few values, and every length it
// can be cut to: each open either fails or answers lookups, inside its buffers.
TEST_F(FormatTest, DamagedArchivesFailCleanly) {
  const std::vector<uint8_t> image = archive_test::PlainImage(
      {{"d\\one.txt", "one"}, {"two.bin", std::string(300, 'z')}, {"d\\e\\three", "3"}});
  const char* const paths[] = {"D\\ONE.TXT", "TWO.BIN", "D\\E\\THREE", "D", "D\\E", "..", "."};
  auto exercise = [&]() {
    for (const char* path : paths) {
      Member(path);
      ArchiveChangeDir(&state_, path, nullptr);
      ArchiveChangeDir(&state_, "..", nullptr);
      ArchiveChangeDir(&state_, "\\", nullptr);
    }
  };
  int opened = 0;
  for (size_t at = 0; at < image.size(); ++at) {
    for (uint8_t value : {0x00, 0x01, 0x7F, 0xFF}) {
      std::vector<uint8_t> changed = image;
      changed[at] = value;
      if (Open(archive_test::Scrambled(changed, "k"), "k") == 0) {
        ++opened;
        exercise();
      }
    }
  }
  EXPECT_GT(opened, 0);
  std::string whole = archive_test::Scrambled(image, "k");
  for (size_t length = 0; length < whole.size(); ++length) {
    if (Open(whole.substr(0, length), "k") == 0) exercise();
  }
}

}  // namespace
