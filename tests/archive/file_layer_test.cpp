// Tests of the file layer: entry points, table installation, the use-archive
// switch, the archive settings and the kit's file-layer start and end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/file_layer.h"
#include "archive/reader_state.h"
#include "kit/kit_common.h"
#include "os/os.h"
#include "support/platform_test_util.h"

namespace {

// A caller's table that records the arguments each slot saw.
struct Recorded {
  std::string Slot;
  std::string Text;
  long long A = 0, B = 0, C = 0;
  const void* Buffer = nullptr;
};
// Every slot overwrites this one record, so each check has to follow its own call directly. The
// braces fill Slot, Text, A, B, C and Buffer in that order, so each slot's arguments land in A, B
// and C by position.
Recorded Last;

// Each slot returns its own number (77 for Open, then 11 to 18), so a forwarded call's result
// shows which slot answered.
const FileFunctionTable RecordingFunctions = {
    .Open = [](const char* path, int async, int mode) -> FileHandle {
      Last = {"Open", path, async, mode};
      return 77;
    },
    .Close = [](FileHandle file) -> int {
      Last = {"Close", "", file};
      return 11;
    },
    .Tell = [](FileHandle file) -> int32_t {
      Last = {"Tell", "", file};
      return 12;
    },
    .Seek = [](FileHandle file, int32_t offset, int origin) -> int {
      Last = {"Seek", "", file, offset, origin};
      return 13;
    },
    .Read = [](void* buffer, int32_t size, int32_t count, FileHandle file) -> int32_t {
      // Size, count and file go to A, B and C. For example, FileRead(buffer, 2, 3, 9) records
      // "Read" with 2, 3 and 9, which the test joins into "Read239".
      Last = {"Read", "", size, count, file, buffer};
      return 14;
    },
    .Eof = [](FileHandle file) -> int {
      Last = {"Eof", "", file};
      return 15;
    },
    .IdleCheck = [](FileHandle file) -> int {
      Last = {"IdleCheck", "", file};
      return 16;
    },
    .SetDir = [](const char* path) -> int {
      Last = {"SetDir", path};
      return 17;
    },
    .GetDir = [](char* buffer) -> int {
      Last = {"GetDir", "", 0, 0, 0, buffer};
      return 18;
    },
};

// SetUp and TearDown both turn archives on, install the default table and reset the reader state.
// Each test therefore starts from the same layer, whatever the previous test left behind.
class FileLayerTest : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    SetUseArchive(1);
    // A null table installs a built-in set; the last checks of the switch test show this.
    InstallFileFunctions(nullptr);
    ArchiveReaderInit();
  }
  void TearDown() override {
    SetUseArchive(1);
    InstallFileFunctions(nullptr);
    ArchiveReaderInit();
    TempDirTest::TearDown();
  }
  // Returns a reference to the reader's live state, so every read reflects the latest setter call.
  const ArchiveReaderState& State() { return GetArchiveReaderState(); }
};

TEST_F(FileLayerTest, EntryPointsForwardToTheInstalledTable) {
  ASSERT_EQ(InstallFileFunctions(&RecordingFunctions), 0);
  char buffer[8];
  EXPECT_EQ(FileOpen("a\\b.txt", 3, 4), 77u);
  EXPECT_EQ(Last.Slot, "Open");
  EXPECT_EQ(Last.Text, "a\\b.txt");
  EXPECT_EQ(Last.A, 3);
  EXPECT_EQ(Last.B, 4);
  EXPECT_EQ(FileClose(5), 11);
  EXPECT_EQ(Last.Slot + std::to_string(Last.A), "Close5");
  EXPECT_EQ(FileTell(6), 12);
  EXPECT_EQ(Last.Slot + std::to_string(Last.A), "Tell6");
  EXPECT_EQ(FileSeek(7, -8, 2), 13);
  // The joined text traces the arguments: "Seek" + "7" + "-8" + "2" gives "Seek7-82". This shows
  // the negative offset reaches the slot unchanged.
  EXPECT_EQ(Last.Slot + std::to_string(Last.A) + std::to_string(Last.B) + std::to_string(Last.C), "Seek7-82");
  EXPECT_EQ(FileRead(buffer, 2, 3, 9), 14);
  EXPECT_EQ(Last.Slot + std::to_string(Last.A) + std::to_string(Last.B) + std::to_string(Last.C), "Read239");
  EXPECT_EQ(Last.Buffer, buffer);
  EXPECT_EQ(FileEof(10), 15);
  EXPECT_EQ(Last.Slot + std::to_string(Last.A), "Eof10");
  EXPECT_EQ(FileIdleCheck(11), 16);
  EXPECT_EQ(Last.Slot + std::to_string(Last.A), "IdleCheck11");
  EXPECT_EQ(FileSetDir("dir"), 17);
  EXPECT_EQ(Last.Slot + Last.Text, "SetDirdir");
  EXPECT_EQ(FileGetDir(buffer), 18);
  EXPECT_EQ(Last.Slot, "GetDir");
  EXPECT_EQ(Last.Buffer, buffer);
}

TEST_F(FileLayerTest, BuiltinSetIsComparedWithoutTheIdleCheck) {
  EXPECT_EQ(IsBuiltinFileFunctions(), 1);
  // Archives on: the archive-aware set is the built-in one, the plain set is not.
  InstallFileFunctions(&PlainFileFunctions);
  EXPECT_EQ(IsBuiltinFileFunctions(), 0);
  // A copy of the archive-aware set that differs only in IdleCheck still counts as built-in.
  // Changing Read as well makes it a caller's table.
  FileFunctionTable table = ArchiveAwareFileFunctions;
  table.IdleCheck = RecordingFunctions.IdleCheck;
  InstallFileFunctions(&table);
  EXPECT_EQ(IsBuiltinFileFunctions(), 1);
  table.Read = RecordingFunctions.Read;
  InstallFileFunctions(&table);
  EXPECT_EQ(IsBuiltinFileFunctions(), 0);
}

TEST_F(FileLayerTest, UseArchiveSwitchMovesOnlyABuiltinSet) {
  // Switching off with a built-in set installed installs the plain set.
  EXPECT_EQ(SetUseArchive(0), 0);
  // The plain set that replaced the archive-aware one is itself built-in, so the check still reads
  // 1.
  EXPECT_EQ(IsBuiltinFileFunctions(), 1);
  // The plain set's handles are its slots + 1, never tagged.
  platform_test::WriteHostFile(At("first.txt"), "x");
  FileHandle first = FileOpen("first.txt", 0, 1);
  EXPECT_NE(first, 0u);
  // The plain set's handles never carry the tag bit, which keeps them apart from the archive-aware
  // set's handles.
  EXPECT_EQ(first & FILE_HANDLE_TAG, 0u);
  EXPECT_EQ(FileClose(first), 0);
  platform_test::WriteHostFile(At("loose.txt"), "x");
  FileHandle file = FileOpen("loose.txt", 0, 1);
  EXPECT_NE(file, 0u);
  EXPECT_EQ(FileClose(file), 0);
  EXPECT_EQ(SetUseArchive(1), 0);
  EXPECT_EQ(IsBuiltinFileFunctions(), 1);
  file = FileOpen("loose.txt", 0, 1);
  EXPECT_EQ(file, FILE_HANDLE_TAG);  // the archive-aware set's slot 0
  EXPECT_EQ(FileClose(file), 0);

  // A caller's table stays through either call; only the switch changes.
  InstallFileFunctions(&RecordingFunctions);
  // With a caller's table installed, every Open below still returns the recorder's 77. The switch
  // never replaces a table that is not built-in.
  EXPECT_EQ(SetUseArchive(0), 0);
  EXPECT_EQ(FileOpen("x", 0, 1), 77u);
  EXPECT_EQ(SetUseArchive(1), 0);
  EXPECT_EQ(FileOpen("x", 0, 1), 77u);
  EXPECT_EQ(SetUseArchive(5), 0);  // any non-zero value means on
  EXPECT_EQ(FileOpen("x", 0, 1), 77u);
  EXPECT_EQ(IsBuiltinFileFunctions(), 0);
  InstallFileFunctions(nullptr);
  EXPECT_EQ(IsBuiltinFileFunctions(), 1);
}

TEST_F(FileLayerTest, ExtensionKeepsUpTo63Characters) {
  const std::string e63(63, 'e');
  const std::string e64(64, 'e');
  struct Case {
    const char* Text;
    const char* Stored;
  } cases[] = {
      {"DaT", "DaT"}, {e63.c_str(), e63.c_str()}, {e64.c_str(), ""}, {"", ""}, {nullptr, ""}, {".dxa", ".dxa"},
  };
  for (const Case& c : cases) {
    // Resetting to "old" before each case shows that an empty result was written by the call, not
    // left over from an earlier case.
    KitSetArchiveExtension("old");
    EXPECT_EQ(ArchiveSetExtensionEntry(c.Text), 0);
    EXPECT_STREQ(State().Extension, c.Stored) << (c.Text ? c.Text : "null");
    // The stored length follows the stored text, so a rejected 64-byte or null extension leaves a
    // length of 0.
    EXPECT_EQ(State().ExtensionLength, static_cast<int32_t>(strlen(c.Stored)));
  }
}

TEST_F(FileLayerTest, KeyStringKeepsTwelveBytes) {
  EXPECT_EQ(SetArchiveKeyString("123456789012"), 0);
  EXPECT_EQ(State().HasKeyString, 1);
  EXPECT_STREQ(State().KeyString, "123456789012");
  // The kit's key setter keeps only the first twelve of its sixteen bytes, just as the direct
  // setter does.
  EXPECT_EQ(KitSetArchiveKey("ABCDEFGHIJKLMNOP"), 0);
  EXPECT_STREQ(State().KeyString, "ABCDEFGHIJKL");
  // Bytes, not characters: the pair "表" is cut after its lead byte.
  EXPECT_EQ(ArchiveSetKeyStringEntry("abcdefghijk表"), 0);
  // The eleven letters plus the pair's lead byte make twelve bytes, so the pair's second byte is
  // dropped.
  EXPECT_STREQ(State().KeyString, "abcdefghijk\x95");
  // Null turns the key off and keeps its bytes; setting one turns it on again.
  EXPECT_EQ(ArchiveSetKeyStringEntry(nullptr), 0);
  EXPECT_EQ(State().HasKeyString, 0);
  EXPECT_STREQ(State().KeyString, "abcdefghijk\x95");
  EXPECT_EQ(ArchiveSetKeyStringEntry(""), 0);
  EXPECT_EQ(State().HasKeyString, 1);
  EXPECT_STREQ(State().KeyString, "");
}

TEST_F(FileLayerTest, KitStartAndEndOfTheFileLayer) {
  KitSetArchiveExtension("dat");
  KitSetArchiveKey("key");
  KitSetUseArchive(0);
  // Starting the file layer clears the extension and the key string but leaves the switch off. The
  // built-in set stays installed.
  KitStartFileLayer();
  // Settings are cleared, the switch is kept.
  EXPECT_EQ(State().ExtensionLength, 0);
  EXPECT_EQ(State().HasKeyString, 0);
  EXPECT_EQ(State().KeyString[0], '\0');
  EXPECT_EQ(IsBuiltinFileFunctions(), 1);

  platform_test::MakeHostFolder(At("elsewhere"));
  // Moving the process into another folder shows that KitEndFileLayer puts the current folder back
  // to the fixture's folder.
  ASSERT_NE(SetCurrentDirectoryA("elsewhere"), 0);
  KitEndFileLayer();
  EXPECT_EQ(platform_test::CurrentFolder(), Dir());
  // Ending the reader after the file layer has ended still returns 0.
  EXPECT_EQ(ArchiveReaderEnd(), 0);
}

}  // namespace
