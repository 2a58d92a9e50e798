// Tests of the kit's plain file functions: the results the file layer relies on.
#include <gtest/gtest.h>

#include <cstring>

#include "os/os.h"
#include "os/plain_file.h"
#include "support/platform_test_util.h"

namespace {

// Every test starts with the ten-byte file "0123456789" open as File, opened through the
// upper-case name TEN.BIN so that matching that ignores case is already in play.
class PlainFileTest : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    platform_test::WriteHostFile(At("ten.bin"), "0123456789");
    File = PlainFileOpen("TEN.BIN", 0, 1);
    ASSERT_NE(File, 0u);
  }
  // File is closed only when it is nonzero, because a test that closes it itself sets it to 0
  // first.
  void TearDown() override {
    if (File != 0) PlainFileClose(File);
    TempDirTest::TearDown();
  }
  // 0 is what PlainFileOpen returns on failure, so it also marks "no open file" here.
  FileHandle File = 0;
};

TEST_F(PlainFileTest, OpenStartsAtZeroWithTheEndFlagClear) {
  EXPECT_EQ(PlainFileTell(File), 0);
  EXPECT_EQ(PlainFileEof(File), 0);
  // The idle check gives 1 here and also for every bad handle further down, so it does not tell an
  // open handle from a bad one.
  EXPECT_EQ(PlainFileIdleCheck(File), 1);
  // Others may read it too.
  FileHandle second = PlainFileOpen("ten.bin", 0, 1);
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, File);
  EXPECT_EQ(PlainFileClose(second), 0);

  platform_test::MakeHostFolder(At("folder"));
  EXPECT_EQ(PlainFileOpen("missing.bin", 0, 1), 0u);
  EXPECT_EQ(PlainFileOpen("folder", 0, 1), 0u);
  EXPECT_EQ(PlainFileOpen(nullptr, 0, 1), 0u);
}

// Each case first seeks to From from the start, then applies Offset from Origin.
struct SeekCase {
  int32_t From;  // position before the seek
  int32_t Offset;
  int Origin;
  int Result;
  int32_t Position;  // position after it
};

TEST_F(PlainFileTest, SeekWithoutClampingRefusesNegativePositions) {
  // With SEEK_FROM_END the From position plays no part: {4, -2} lands at 10 - 2 = 8. Positions
  // past the end, such as 20, are taken as they are. A result below zero, such as 10 - 11 = -1, or
  // the unknown origin 3, is refused and leaves the position at From.
  const SeekCase cases[] = {
      {0, 4, SEEK_FROM_START, 0, 4},    {4, 3, SEEK_FROM_CURRENT, 0, 7}, {4, -2, SEEK_FROM_END, 0, 8},
      {0, 20, SEEK_FROM_START, 0, 20},  {8, 5, SEEK_FROM_CURRENT, 0, 13}, {0, 3, SEEK_FROM_END, 0, 13},
      {4, -5, SEEK_FROM_CURRENT, -1, 4}, {6, -11, SEEK_FROM_END, -1, 6},  {6, -1, SEEK_FROM_START, -1, 6},
      {6, 0, 3, -1, 6},
  };
  for (const SeekCase& c : cases) {
    ASSERT_EQ(PlainFileSeek(File, c.From, SEEK_FROM_START), 0);
    EXPECT_EQ(PlainFileSeek(File, c.Offset, c.Origin), c.Result) << c.From << " " << c.Offset << " " << c.Origin;
    EXPECT_EQ(PlainFileTell(File), c.Position) << c.From << " " << c.Offset << " " << c.Origin;
  }
}

struct ReadCase {
  int32_t From;
  int32_t ElementSize;
  int32_t Count;
  int32_t Result;
  int32_t Position;
  int Eof;
  const char* Bytes;  // what lands in the buffer
};

TEST_F(PlainFileTest, ReadTakesWholeElementsOnly) {
  // Only whole elements are read. {0, 4, 3} finds 10 bytes, which is 2 elements of 4, so it reads
  // 8 bytes and stops at 8. {8, 4, 1} finds only 2 bytes, reads nothing, stays at 8 and sets the
  // end flag.
  const ReadCase cases[] = {
      {0, 4, 3, 2, 8, 0, "01234567"},  // 10 bytes hold two whole elements of 4
      {0, 1, 20, 10, 10, 0, "0123456789"},
      {0, 5, 2, 2, 10, 0, "0123456789"},
      {3, 2, 2, 2, 7, 0, "3456"},
      {8, 4, 1, 0, 8, -1, ""},  // two bytes left: no whole element
      {10, 1, 1, 0, 10, -1, ""},
      {14, 1, 1, 0, 14, -1, ""},  // past the end
      {3, 0, 5, 0, 3, 0, ""},
      {3, 1, 0, 0, 3, 0, ""},
  };
  for (const ReadCase& c : cases) {
    ASSERT_EQ(PlainFileSeek(File, c.From, SEEK_FROM_START), 0);
    // The buffer is zeroed so that STREQ sees exactly the bytes the read wrote.
    char buffer[32] = {};
    EXPECT_EQ(PlainFileRead(buffer, c.ElementSize, c.Count, File), c.Result) << c.From << " " << c.ElementSize;
    EXPECT_EQ(PlainFileTell(File), c.Position) << c.From << " " << c.ElementSize;
    EXPECT_EQ(PlainFileEof(File), c.Eof) << c.From << " " << c.ElementSize;
    EXPECT_STREQ(buffer, c.Bytes);
  }
}

TEST_F(PlainFileTest, SeekClearsTheEndFlag) {
  char buffer[16];
  EXPECT_EQ(PlainFileRead(buffer, 1, 16, File), 10);
  EXPECT_EQ(PlainFileEof(File), 0);  // reading up to the size does not set it
  // Only a read that finds nothing sets the end flag.
  EXPECT_EQ(PlainFileRead(buffer, 1, 1, File), 0);
  EXPECT_EQ(PlainFileEof(File), -1);
  EXPECT_EQ(PlainFileSeek(File, 0, SEEK_FROM_END), 0);
  EXPECT_EQ(PlainFileEof(File), 0);
  // From the end at 10, this goes back to 7, so one element of 3 reads "789".
  EXPECT_EQ(PlainFileSeek(File, -3, SEEK_FROM_CURRENT), 0);
  EXPECT_EQ(PlainFileRead(buffer, 3, 1, File), 1);
  EXPECT_EQ(std::string(buffer, 3), "789");
}

TEST_F(PlainFileTest, BadHandlesFailWithoutEffect) {
  ASSERT_EQ(PlainFileClose(File), 0);
  // The bad handles are the closed File, 0, one past the slot count, and a value far above it.
  const FileHandle bad[] = {File, 0, PLAIN_FILE_SLOTS + 1, 0xF0000000u};
  for (FileHandle handle : bad) {
    char buffer[4];
    EXPECT_EQ(PlainFileClose(handle), -1) << handle;
    EXPECT_EQ(PlainFileTell(handle), -1) << handle;
    EXPECT_EQ(PlainFileSeek(handle, 0, SEEK_FROM_START), -1) << handle;
    EXPECT_EQ(PlainFileRead(buffer, 1, 4, handle), -1) << handle;
    EXPECT_EQ(PlainFileEof(handle), -1) << handle;
    EXPECT_EQ(PlainFileIdleCheck(handle), 1) << handle;
  }
  // File is set to 0 so that TearDown does not close it a second time.
  File = 0;
}

TEST_F(PlainFileTest, DirectoryFunctionsGiveTheSystemResults) {
  platform_test::MakeHostFolder(At("sub"));
  char buffer[OS_MAX_PATH];
  const std::string expect = platform_test::DriveForm(Dir());
  EXPECT_EQ(PlainFileGetDir(buffer), static_cast<int>(expect.size()));
  EXPECT_EQ(std::string(buffer), expect);
  // "SUB" finds the folder "sub" whatever its case. Success is nonzero, and a failure leaves the
  // directory where it was.
  EXPECT_NE(PlainFileSetDir("SUB"), 0);
  EXPECT_EQ(platform_test::CurrentFolder(), At("sub"));
  EXPECT_EQ(PlainFileSetDir("missing"), 0);
  EXPECT_EQ(platform_test::CurrentFolder(), At("sub"));
}

}  // namespace
