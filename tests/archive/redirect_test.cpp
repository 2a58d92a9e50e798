// Opens by name through the archive-aware set: the search outermost first, no
// way back to the loose file, the remembered archive, extensions and keys,
// the handle table and its limit, and reads of members and loose files alike.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive_test_util.h"
#include "kit/kit.h"
#include "kit/kit_common.h"
#include "os/os.h"

namespace {

using archive_test::ArchiveFolderTest;
using archive_test::Host;
using archive_test::ReadThroughLayer;

class RedirectTest : public ArchiveFolderTest {
 protected:
  void SetUp() override {
    ArchiveFolderTest::SetUp();
    SetArchiveExtension("dat");
    SetArchiveKeyString(KEY);
    archive_test::MakeHostFolder(At("data"));
    archive_test::MakeHostFolder(At("data/images"));
  }
  void Archive(const std::string& hostPath, const std::vector<PackEntry>& entries, const char* key = KEY) {
    archive_test::WriteArchive(At(hostPath), entries, key);
  }
  void Loose(const std::string& hostPath, const std::string& bytes) { archive_test::WriteHostFile(At(hostPath), bytes); }
  // A fresh reader with new settings; the old one's idle archives are swept
  // first, since clearing the tables closes nothing.
  void Restart(const char* extension, const char* key) {
    ArchiveReaderEnd();
    ArchiveReaderInit();
    SetArchiveExtension(extension);
    SetArchiveKeyString(key);
  }
  static constexpr const char* KEY = "GameKeyText";
};

TEST_F(RedirectTest, OutermostArchiveWinsAndIsRemembered) {
  Archive("data.dat", {{"images\\x.png", "from data.dat"}, {"system\\stage.txt", "stage"}});
  Archive("data/images.dat", {{"x.png", "from images.dat"}});
  Loose("data/images/x.png", "loose");
  EXPECT_EQ(ReadThroughLayer(".\\data\\images\\x.png"), "from data.dat");
  EXPECT_EQ(std::string(Reader().LastArchivePath), DriveDir + "\\DATA.dat");
  EXPECT_EQ(Reader().LastPrefixLength, static_cast<int32_t>(DriveDir.size() + 5));
  // Below the remembered folder: straight to the archive, even once its file is gone.
  remove(At("data.dat").c_str());
  EXPECT_EQ(ReadThroughLayer("data/system/stage.txt"), "stage");
  EXPECT_EQ(Reader().CacheCount, 1);
  EXPECT_EQ(Reader().Cache[Reader().LastCacheIndex]->RefCount, 0);
}

TEST_F(RedirectTest, NoFallbackToTheLooseFileOnceAnArchiveOpens) {
  Archive("data.dat", {{"images\\other.png", "other"}});
  Loose("data/images/x.png", "loose");
  EXPECT_EQ(FileOpen(".\\data\\images\\x.png", 0, 1), 0u);
  // The folder itself is never a candidate: it goes to the loose open (and a
  // folder is no file).
  EXPECT_EQ(FileOpen("data", 0, 1), 0u);
  // The failed member open left no reference and no entry.
  EXPECT_EQ(Reader().CacheCount, 1);
  EXPECT_EQ(Reader().Cache[Reader().LastCacheIndex]->RefCount, 0);
  EXPECT_EQ(Reader().OpenCount, 0);
  EXPECT_EQ(Reader().Files[0], nullptr);
  // A folder missing from the archive fails too, even beside a root file of its name.
  Archive("data.dat", {{"images2", "root file"}});
  ArchiveCacheSweep();
  EXPECT_EQ(FileOpen("data\\images2\\x.png", 0, 1), 0u);
}

TEST_F(RedirectTest, RememberedArchiveCoversOnlyPathsBelowItsFolder) {
  Archive("data.dat", {{"a.txt", "in data.dat"}});
  archive_test::MakeHostFolder(At("data2"));
  Loose("data2/y.txt", "loose y");
  Loose("data/images/x.png", "loose x");
  Archive("data/images.dat", {{"x.png", "from images.dat"}});
  EXPECT_EQ(ReadThroughLayer("data\\a.txt"), "in data.dat");
  // DATA2 shares the prefix's bytes but not its folder.
  EXPECT_EQ(ReadThroughLayer("data2\\y.txt"), "loose y");
  EXPECT_EQ(std::string(Reader().LastArchivePath), DriveDir + "\\DATA.dat");
  // The remembered archive gone from disk and from the cache: the loose file
  // is opened without a search (which would have found images.dat).
  remove(At("data.dat").c_str());
  ArchiveCacheSweep();
  EXPECT_EQ(ReadThroughLayer("data\\images\\x.png"), "loose x");
  EXPECT_EQ(std::string(Reader().LastArchivePath), DriveDir + "\\DATA.dat");  // still remembered
}

// An archive made between two opens is found at the next one, in a folder of
// the current directory as in one below it, though the opens before found
// every folder without one (and asked again, as a game does each frame).
TEST_F(RedirectTest, AnArchiveMadeBetweenOpensIsFound) {
  struct Case {
    const char* Where;
    const char* Archive;  // from the folder holding the current directory
    const char* Inside;
  } cases[] = {
      {"named after the current directory", "game.dat", "data\\images\\x.png"},
      {"named after a folder in it", "game/data.dat", "images\\x.png"},
      {"named after a folder below that", "game/data/images.dat", "x.png"},
  };
  archive_test::MakeHostFolder(At("game"));
  archive_test::MakeHostFolder(At("game/data"));
  archive_test::MakeHostFolder(At("game/data/images"));
  Loose("game/data/images/x.png", "loose");
  ASSERT_EQ(chdir(At("game").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Where);
    Restart("dat", KEY);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadThroughLayer(".\\data\\images\\x.png"), "loose");
    Archive(c.Archive, {{c.Inside, "archived"}});
    EXPECT_EQ(ReadThroughLayer(".\\data\\images\\x.png"), "archived");
    ASSERT_EQ(remove(At(c.Archive).c_str()), 0);
  }
  ASSERT_EQ(chdir(Dir().c_str()), 0);
}

// An archive that another user owns, or that anyone may write, counts as
// absent: the search goes on to the inner folders and then the loose file.
TEST_F(RedirectTest, ArchivesOfOtherUsersOrWritableByAllAreNotUsed) {
  struct Case {
    const char* Why;
    mode_t Mode;
    uid_t Owner;  // 0: the test's own user
    const char* Expected;
  } cases[] = {
      {"own archive", 0644, 0, "from data.dat"},
      {"group may write", 0664, 0, "from data.dat"},
      {"anyone may write", 0646, 0, "loose"},
      {"another user's", 0644, 54321, "loose"},
  };
  Loose("data/images/x.png", "loose");
  // Refused like a missing archive: the next folder's archive is used.
  Archive("data.dat", {{"images\\x.png", "from data.dat"}});
  Archive("data/images.dat", {{"x.png", "from images.dat"}});
  ASSERT_EQ(chmod(At("data.dat").c_str(), 0666), 0);
  EXPECT_EQ(ReadThroughLayer("data\\images\\x.png"), "from images.dat");
  remove(At("data/images.dat").c_str());
  // The test's own user last: it may not be root.
  for (const Case& c : cases) {
    if (c.Owner != 0 && geteuid() != 0) {
      GTEST_SKIP() << "not root: cannot give an archive to another user for \"" << c.Why << "\"";
    }
    Restart("dat", KEY);
    Archive("data.dat", {{"images\\x.png", "from data.dat"}});
    ASSERT_EQ(chmod(At("data.dat").c_str(), c.Mode), 0);
    ASSERT_EQ(chown(At("data.dat").c_str(), c.Owner != 0 ? c.Owner : geteuid(), static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(ReadThroughLayer("data\\images\\x.png"), c.Expected) << c.Why;
  }
}

// Whole-file reads hold one copy: a compressed member's decoded bytes are
// handed over by the layer; stored members and loose files are read straight
// into the block. All three give their bytes.
TEST_F(RedirectTest, WholeFileReadsTakeTheDecodedBytes) {
  std::string repeated;
  for (int i = 0; i < 4000; ++i) repeated += "tile " + std::to_string(i % 13) + ",";
  Archive("data.dat", {{"images\\c.bin", repeated}, {"images\\s.bin", "short"}});
  archive_test::MakeHostFolder(At("loose"));
  Loose("loose/l.bin", "loose bytes");

  FileHandle file = FileOpen("data\\images\\c.bin", 0, 1);
  ASSERT_NE(file, 0u);
  const FileEntry* entry = Reader().Files[file & 0x0FFFFFFFu];
  ASSERT_NE(entry->Member.Data, nullptr);
  const uint8_t* held = entry->Member.Data;
  uint8_t* data = nullptr;
  int32_t size = 0;
  ASSERT_EQ(FileTakeMemberData(file, &data, &size), 0);
  EXPECT_EQ(data, held);
  char buffer[4];
  EXPECT_EQ(FileRead(buffer, 1, 4, file), 0);
  EXPECT_EQ(FileClose(file), 0);
  TrackedFree(data);
  file = FileOpen("data\\images\\s.bin", 0, 1);
  EXPECT_EQ(FileTakeMemberData(file, &data, &size), -1);
  FileClose(file);
  file = FileOpen("loose\\l.bin", 0, 1);
  EXPECT_EQ(FileTakeMemberData(file, &data, &size), -1);
  FileClose(file);

  struct Case {
    const char* Path;
    std::string Bytes;
  } cases[] = {
      {"data\\images\\c.bin", repeated},
      {"data\\images\\s.bin", "short"},
      {"loose\\l.bin", "loose bytes"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(KitReadWholeFile(c.Path, &data, &size), 0) << c.Path;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), c.Bytes) << c.Path;
    TrackedFree(data);
  }
  EXPECT_EQ(Reader().OpenCount, 0);
}

TEST_F(RedirectTest, ExtensionAsSetOrDxa) {
  Archive("data.dxa", {{"images\\x.png", "from dxa"}});
  Loose("data/images/x.png", "loose");
  EXPECT_EQ(ReadThroughLayer("data\\images\\x.png"), "loose");  // looks for .dat
  SetArchiveExtension(nullptr);
  EXPECT_EQ(ReadThroughLayer("data\\images\\x.png"), "from dxa");
  EXPECT_EQ(std::string(Reader().LastArchivePath), DriveDir + "\\DATA.DXA");
  Restart(std::string(64, 'e').c_str(), KEY);  // too long: DXA
  EXPECT_EQ(ReadThroughLayer("data\\images\\x.png"), "from dxa");
}

TEST_F(RedirectTest, KeysAndWrongKeys) {
  Loose("data/images/x.png", "loose");
  // Only the first 12 bytes of either key string count.
  Archive("data.dat", {{"images\\x.png", "long key"}}, "ABCDEFGHIJKLmore");
  SetArchiveKeyString("ABCDEFGHIJKL");
  EXPECT_EQ(ReadThroughLayer("data\\images\\x.png"), "long key");
  Restart("dat", "ABCDEFGHIJKLzzzz");
  EXPECT_EQ(ReadThroughLayer("data\\images\\x.png"), "long key");
  // A wrong key: the archive counts as absent and the loose file is opened.
  Restart("dat", "ABCDEFGHIJKx");
  EXPECT_EQ(ReadThroughLayer("data\\images\\x.png"), "loose");
  EXPECT_EQ(Reader().CacheCount, 0);
  remove(At("data/images/x.png").c_str());
  EXPECT_EQ(FileOpen("data\\images\\x.png", 0, 1), 0u);
  // No key string at all reads archives made without one.
  Archive("data.dat", {{"images\\x.png", "no key"}}, nullptr);
  SetArchiveKeyString(nullptr);
  EXPECT_EQ(ReadThroughLayer("data\\images\\x.png"), "no key");
}

TEST_F(RedirectTest, ShiftJisFoldersWith5C) {
  // "表" and "ソ" end in 0x5C; each is still one folder for the search.
  archive_test::MakeHostFolder(At(Host(u8"表")));
  Archive(Host(u8"表.dat"), {{"x.txt", "表 x"}});
  EXPECT_EQ(ReadThroughLayer("表\\x.txt"), "表 x");
  EXPECT_EQ(std::string(Reader().LastArchivePath), DriveDir + "\\表.dat");
  Archive(Host(u8"data/ソ.dat"), {{"ア\\y.txt", "ソ y"}});
  Loose("data/a.txt", "loose a");
  EXPECT_EQ(ReadThroughLayer("data\\ソ\\ア\\y.txt"), "ソ y");
  EXPECT_EQ(ReadThroughLayer("data/a.txt"), "loose a");
}

TEST_F(RedirectTest, DriveCandidateIsADotFileInTheCurrentFolder) {
  // "C:.dat" is ".dat" in the current folder: it stands for every path on C.
  std::string inside = DriveDir.substr(3) + "\\DATA\\Z.TXT";
  Archive(".dat", {{inside, "from C:.dat"}});
  EXPECT_EQ(ReadThroughLayer("data\\z.txt"), "from C:.dat");
  EXPECT_EQ(std::string(Reader().LastArchivePath), "C:.dat");
  EXPECT_EQ(Reader().LastPrefixLength, 2);
}

TEST_F(RedirectTest, PathsWithEmptyComponentsOpenTheLooseFile) {
  Archive("data.dat", {{"images\\x.png", "archived"}});
  Loose("data/images/x.png", "loose");
  EXPECT_EQ(ReadThroughLayer("data\\\\images\\x.png"), "loose");
  EXPECT_EQ(ReadThroughLayer("data\\images\\x.png"), "archived");
}

TEST_F(RedirectTest, HandlesNameSlotsAndComeBack) {
  Archive("data.dat", {{"m.bin", "0123456789AB"}});
  Loose("loose.bin", "0123456789AB");
  FileHandle first = FileOpen("data\\m.bin", 0, 1);
  EXPECT_EQ(first, FILE_HANDLE_TAG);
  FileHandle second = FileOpen("loose.bin", 0, 1);
  EXPECT_EQ(second, FILE_HANDLE_TAG | 1);
  // Reads count bytes in a member and whole elements in a loose file.
  char buffer[16];
  EXPECT_EQ(FileRead(buffer, 4, 3, first), 12);
  EXPECT_EQ(FileRead(buffer, 4, 3, second), 3);
  EXPECT_EQ(FileRead(buffer, 4, -1, first), 0);
  EXPECT_EQ(FileTell(first), 12);
  EXPECT_EQ(FileSeek(first, -100, SEEK_FROM_CURRENT), 0);  // a member clamps
  EXPECT_EQ(FileTell(first), 0);
  EXPECT_EQ(FileSeek(second, -100, SEEK_FROM_CURRENT), -1);  // a loose file refuses
  EXPECT_EQ(FileTell(second), 12);
  EXPECT_EQ(FileEof(first), 0);
  EXPECT_EQ(FileClose(first), 0);
  EXPECT_EQ(FileOpen("loose.bin", 0, 1), FILE_HANDLE_TAG);  // slot 0 again
  EXPECT_EQ(Reader().OpenCount, 2);
  // The tag bits are not tested; bad slots answer -1, the idle check 1.
  EXPECT_EQ(FileTell(1), 12);
  for (FileHandle bad : {FILE_HANDLE_TAG | 600u, FILE_HANDLE_TAG | 5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(FileClose(bad), -1);
    EXPECT_EQ(FileTell(bad), -1);
    EXPECT_EQ(FileSeek(bad, 0, SEEK_FROM_START), -1);
    EXPECT_EQ(FileRead(buffer, 1, 1, bad), -1);
    EXPECT_EQ(FileEof(bad), -1);
    EXPECT_EQ(FileIdleCheck(bad), 1);
  }
  EXPECT_EQ(FileClose(second), 0);
  EXPECT_EQ(FileClose(second), -1);  // already closed
}

TEST_F(RedirectTest, FiveHundredTwelveFilesOpenThenTheLimit) {
  KitStartFileLayer();  // notes this folder as the start directory, for the log
  KitSetLogEnabled(1);
  SetArchiveExtension("dat");
  SetArchiveKeyString(KEY);
  Archive("data.dat", {{"m.txt", "member"}});
  Loose("loose.txt", "loose");
  std::vector<FileHandle> open;
  for (int i = 0; i < FILE_TABLE_SLOTS; ++i) {
    FileHandle file = FileOpen(i % 2 == 0 ? "data\\m.txt" : "loose.txt", 0, 1);
    ASSERT_EQ(file, FILE_HANDLE_TAG | static_cast<FileHandle>(i));
    open.push_back(file);
  }
  EXPECT_EQ(Reader().Cache[Reader().LastCacheIndex]->RefCount, FILE_TABLE_SLOTS / 2);
  EXPECT_EQ(FileOpen("data\\m.txt", 0, 1), 0u);
  EXPECT_EQ(FileOpen("loose.txt", 0, 1), 0u);
  EXPECT_EQ(archive_test::ReadHostFile(At("Log.txt")),
            "同時に開けるファイルの数が限界を超えました\n同時に開けるファイルの数が限界を超えました\n");
  EXPECT_EQ(FileClose(open[300]), 0);
  EXPECT_EQ(FileOpen("data\\m.txt", 0, 1), FILE_HANDLE_TAG | 300u);
  for (int slot = 0; slot < FILE_TABLE_SLOTS; ++slot) FileClose(FILE_HANDLE_TAG | static_cast<FileHandle>(slot));
  EXPECT_EQ(Reader().OpenCount, 0);
  EXPECT_EQ(Reader().Cache[Reader().LastCacheIndex]->RefCount, 0);
}

TEST_F(RedirectTest, KitEndKeepsArchivesWithOpenFiles) {
  Archive("data.dat", {{"a.txt", "a"}});
  Archive("data/images.dat", {{"b.txt", "b"}});
  ASSERT_EQ(ReadThroughLayer("data\\a.txt"), "a");
  // Covered by the remembered DATA.dat, which lacks it: images.dat is never tried.
  EXPECT_EQ(FileOpen("data\\images\\b.txt", 0, 1), 0u);
  FileHandle open = FileOpen("data\\a.txt", 0, 1);
  ASSERT_NE(open, 0u);
  int slot = Reader().LastCacheIndex;
  EXPECT_EQ(ArchiveReaderEnd(), 0);
  EXPECT_NE(Reader().Cache[slot], nullptr);  // in use: not swept
  char c;
  EXPECT_EQ(FileRead(&c, 1, 1, open), 1);
  EXPECT_EQ(FileClose(open), 0);
  EXPECT_EQ(ArchiveReaderEnd(), 0);
  EXPECT_EQ(Reader().CacheCount, 0);
}

TEST_F(RedirectTest, StageTableLinesFromAnArchive) {
  Archive("data.dat", {{"system\\stage.txt", "# comment\r\n5,5,3,1\r\n表,2\r\nlast"}});
  FileHandle file = KitOpenFile(".\\data\\system\\stage.txt");
  ASSERT_NE(file, 0u);
  char line[64];
  std::vector<std::string> lines;
  while (KitReadLine(line, sizeof(line), file) >= 0) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"# comment", "5,5,3,1", "表,2", "last"}));
  EXPECT_EQ(KitIsFileAtEnd(file), 1);
  EXPECT_EQ(KitCloseFile(file), 0);
}

TEST_F(RedirectTest, SetAndGetDir) {
  char buffer[OS_MAX_PATH];
  EXPECT_EQ(FileGetDir(buffer), 0);
  std::string expected = "C:" + Dir();
  for (char& ch : expected) {
    if (ch == '/') ch = '\\';
  }
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(FileSetDir("no such folder"), 0);
  EXPECT_EQ(FileSetDir("data"), 0);
  EXPECT_EQ(FileGetDir(buffer), 0);
  EXPECT_EQ(std::string(buffer), expected + "\\data");
}

// A whole-file read with a limit of the caller's refuses a larger file before
// reading it: loose, or a member stored or compressed (decoded at open, so the
// limit must reach the open). The reader's own limit is back afterwards: the
// next open of a member larger than the caller's limit, by the layer or by a
// whole-file read, takes it.
TEST_F(RedirectTest, WholeFileReadsWithinACallersLimit) {
  std::string bytes;
  for (int i = 0; i < 500; ++i) bytes += "row " + std::to_string(i % 7) + ";";
  const int32_t length = static_cast<int32_t>(bytes.size());
  const std::string larger = bytes + bytes;
  Loose("data/loose.bin", bytes);
  for (bool compress : {false, true}) {
    PackOptions options;
    options.Compress = compress;
    archive_test::WriteArchive(At("data/images.dat"), {{"x.png", bytes}, {"larger.png", larger}}, KEY, options);
    Restart("dat", KEY);
    const auto largerOpens = [&] {
      EXPECT_TRUE(ReadThroughLayer("data\\images\\larger.png") == larger) << "the larger member does not open";
      uint8_t* whole = nullptr;
      int32_t wholeSize = 0;
      ASSERT_EQ(KitReadWholeFile("data\\images\\larger.png", &whole, &wholeSize), 0);
      EXPECT_EQ(wholeSize, static_cast<int32_t>(larger.size()));
      TrackedFree(whole);
    };
    for (const char* path : {"data\\loose.bin", "data\\images\\x.png"}) {
      SCOPED_TRACE(std::string(path) + (compress ? " compressed" : " stored"));
      uint8_t* data = nullptr;
      int32_t size = 0;
      EXPECT_EQ(KitReadWholeFileUpTo(path, length - 1, &data, &size), -1);
      EXPECT_EQ(data, nullptr);
      largerOpens();
      ASSERT_EQ(KitReadWholeFileUpTo(path, length, &data, &size), 0);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), bytes);
      TrackedFree(data);
      EXPECT_EQ(ReadThroughLayer(path), bytes);
      largerOpens();
    }
  }
}

}  // namespace
