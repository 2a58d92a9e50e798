// The save file: whole reads and writes of its 68 bytes, the local time stamp,
// and the title's read of it on entry.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/resource.h>

#include "game/context.h"
#include "game/save.h"
#include "game/title.h"
#include "game_fixture.h"

namespace {

using SaveFileTest = KitFolderTest;

// Bytes 1, 2, 3, ... so that every position is told apart.
std::string Counting(size_t size) {
  // Position i holds byte i + 1, so for the sizes used here (at most 100) no two positions share a
  // value, and a shifted, dropped or repeated byte shows up in a comparison.
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i + 1);
  return bytes;
}

// The raw bytes of the whole SaveData, sizeof(save) of them, padding included; the tests zero or
// fill the struct first so every byte has a known value.
std::string BytesOf(const SaveData& save) { return std::string(reinterpret_cast<const char*>(&save), sizeof(save)); }

// FileSize -1 writes no file at all; Result is what ReadWholeFile must return; BytesRead is how
// many leading bytes come from the file, the rest must stay zero.
struct ReadCase {
  const char* Name;
  int FileSize;  // -1: no file
  int Result;
  size_t BytesRead;
};

class SaveReadTest : public SaveFileTest, public ::testing::WithParamInterface<ReadCase> {};

// For Longer, a 100-byte file gives bytes 1..68 and no zero tail; for OneShort, bytes 1..67 then
// one zero; for Missing, the result is -1 and all 68 bytes stay zero.
TEST_P(SaveReadTest, ReadsUpTo68BytesAndLeavesTheRestZero) {
  const ReadCase& p = GetParam();
  std::filesystem::create_directory(At("data"));
  if (p.FileSize >= 0) WriteBytes("data/save.dat", Counting(static_cast<size_t>(p.FileSize)));
  SaveData save;
  // The zero fill is what the expected tail is compared against, so it must come before the read.
  std::memset(&save, 0, sizeof(save));
  EXPECT_EQ(ReadWholeFile(SAVE_PATH, &save, SAVE_FILE_SIZE), p.Result);
  std::string expected = Counting(p.BytesRead) + std::string(SAVE_FILE_SIZE - p.BytesRead, '\0');
  EXPECT_EQ(BytesOf(save), expected);
}

// The name function turns each case's Name into the test's suffix, so a failure reads as, for
// example, Save/SaveReadTest.ReadsUpTo68BytesAndLeavesTheRestZero/Longer.
INSTANTIATE_TEST_SUITE_P(Save, SaveReadTest,
                         ::testing::Values(ReadCase{"Missing", -1, -1, 0}, ReadCase{"Empty", 0, 0, 0},
                                           ReadCase{"OneShort", 67, 0, 67}, ReadCase{"Exact", 68, 0, 68},
                                           ReadCase{"Longer", 100, 0, 68}),
                         [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.Name); });

// The read takes only the first 68 of the 100 bytes; the write must also shorten the file, or the
// old bytes 69..100 would still follow.
TEST_F(SaveFileTest, ALongerFileIsRewrittenAs68Bytes) {
  std::filesystem::create_directory(At("data"));
  WriteBytes("data/save.dat", Counting(100));
  SaveData save;
  std::memset(&save, 0, sizeof(save));
  ReadWholeFile(SAVE_PATH, &save, SAVE_FILE_SIZE);
  EXPECT_EQ(WriteWholeFile(SAVE_PATH, &save, SAVE_FILE_SIZE), 0);
  EXPECT_EQ(ReadBytes("data/save.dat"), Counting(68));
}

// An ExtraUnlocked of 5 must come back as 5 after the read, and the round trip must change only
// the one score set here.
TEST_F(SaveFileTest, AnUnlockOfFiveIsKeptAsFive) {
  std::filesystem::create_directory(At("data"));
  SaveData stored;
  std::memset(&stored, 0, sizeof(stored));
  stored.ExtraUnlocked = 5;
  stored.Records[MODE_EXTRA].Score = 1234;
  WriteBytes("data/save.dat", BytesOf(stored));

  SaveData save;
  std::memset(&save, 0, sizeof(save));
  ReadWholeFile(SAVE_PATH, &save, SAVE_FILE_SIZE);
  EXPECT_EQ(save.ExtraUnlocked, 5);
  save.Records[MODE_NORMAL].Score = 99;
  WriteWholeFile(SAVE_PATH, &save, SAVE_FILE_SIZE);

  // The expected bytes are the stored ones with that single change, so any other byte the read or
  // the write altered shows as a mismatch.
  SaveData expected = stored;
  expected.Records[MODE_NORMAL].Score = 99;
  EXPECT_EQ(ReadBytes("data/save.dat"), BytesOf(expected));
}

// No data folder is made here: the write must fail with -1 and must not create the folder itself.
TEST_F(SaveFileTest, WithoutTheDataFolderNothingIsWritten) {
  SaveData save;
  std::memset(&save, 0, sizeof(save));
  EXPECT_EQ(WriteWholeFile(SAVE_PATH, &save, SAVE_FILE_SIZE), -1);
  EXPECT_FALSE(std::filesystem::exists(At("data")));
}

// A write that fails part-way (here: the file-size limit stands in for a full
// disk) reports the failure and leaves the stored records as they were.
TEST_F(SaveFileTest, AFailedWriteKeepsTheStoredRecords) {
  std::filesystem::create_directory(At("data"));
  WriteBytes("data/save.dat", Counting(68));
  SaveData save;
  // The 0x7F fill makes the new content differ from Counting(68) in every byte, so even a partly
  // written file would be seen.
  std::memset(&save, 0x7F, sizeof(save));

  rlimit previous;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  // With a soft limit of 10 bytes the 68-byte write cannot finish; ignoring SIGXFSZ keeps the
  // process alive, so the write fails with an error instead.
  small.rlim_cur = 10;
  sighandler_t previousHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int result = WriteWholeFile(SAVE_PATH, &save, SAVE_FILE_SIZE);
  // The limit and handler go back right after the call, before ReadBytes and the rest of the run,
  // which the 10-byte cap would otherwise also hit.
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(result, -1);
  EXPECT_EQ(ReadBytes("data/save.dat"), Counting(68));
  // The side file data/save.dat.new must not be left behind after the failure.
  EXPECT_FALSE(std::filesystem::exists(At("data/save.dat.new")));
}

// A path the system cannot hold is named for what it is, not as a missing folder.
TEST_F(SaveFileTest, APathTooLongIsReportedAsSuch) {
  std::filesystem::create_directory(At("data"));
  // The path is in the Windows form with backslashes, relative to the test folder.
  std::string path = ".\\data\\";
  for (int i = 0; i < 130; ++i) path += "\x82\xA0";  // 390 bytes in UTF-8, past any name's limit
  path += "\\save.dat";
  SaveData save{};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WriteWholeFile(path.c_str(), &save, SAVE_FILE_SIZE), -1);
  // The message must carry the system's text for a name that is too long, and must not call the
  // folder missing.
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("File name too long"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("missing"), std::string::npos) << errors;
}

TEST_F(SaveFileTest, StampLocalTimeSetsOnlyTheDate) {
  // The fields in order are Level, Score, Pending, MaxCombo and AchievedAt; AchievedAt starts
  // zeroed, so the stamp has to write it.
  ScoreRecord record = {3, 4500, 0, 7, {}};
  StampLocalTime(&record);
  EXPECT_EQ(record.Level, 3);
  EXPECT_EQ(record.Score, 4500);
  EXPECT_EQ(record.Pending, 0);
  EXPECT_EQ(record.MaxCombo, 7);
  // The bounds check only for a plausible calendar date; wDayOfWeek counts 0 to 6.
  EXPECT_GE(record.AchievedAt.wYear, 2024);
  EXPECT_GE(record.AchievedAt.wMonth, 1);
  EXPECT_LE(record.AchievedAt.wMonth, 12);
  EXPECT_GE(record.AchievedAt.wDay, 1);
  EXPECT_LE(record.AchievedAt.wDay, 31);
  EXPECT_LE(record.AchievedAt.wDayOfWeek, 6);
}

// Entering the title pushes STATE_TITLE, records the held pad word, sets Mode back to Normal and
// reads the save again.
TEST_F(SaveFileTest, EnteringTheTitlePushesItAndReadsTheSaveAfresh) {
  std::filesystem::create_directory(At("data"));
  SaveData stored;
  std::memset(&stored, 0, sizeof(stored));
  stored.ExtraUnlocked = 1;
  stored.Records[MODE_NORMAL].Score = 777;
  // A short file: what follows its bytes must read as zero, not as before.
  WriteBytes("data/save.dat", BytesOf(stored).substr(0, 40));
  auto context = std::make_unique<GameContext>();
  context->Mode = MODE_EXTRA;
  // The 0x5A fill stands for stale bytes: after reading the 40-byte file, bytes 40..67 must read
  // zero, so the expected value is 40 stored bytes plus 28 zeros.
  std::memset(&context->Save, 0x5A, sizeof(context->Save));
  headless::SetPadWord(-1, PAD_BUTTON_1);

  EnterTitle(context.get());

  ASSERT_NE(context->CurrentState, nullptr);
  EXPECT_EQ(*context->CurrentState, STATE_TITLE);
  EXPECT_EQ(context->PrevPadInput, PAD_BUTTON_1);
  EXPECT_EQ(context->Mode, MODE_NORMAL);
  EXPECT_EQ(BytesOf(context->Save), BytesOf(stored).substr(0, 40) + std::string(28, '\0'));
  // Starting from a fresh context, leaving must bring StateDepth back to 0, so entering pushed
  // exactly one state.
  LeaveTitle(context.get());
  EXPECT_EQ(context->StateDepth, 0);
}

}  // namespace
