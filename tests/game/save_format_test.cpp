// The save file's byte layout, checked against a 68-byte file written byte by
// byte: the title reads every field from its offset, and a game over writes the
// new record, its date and the unlock at theirs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "game/context.h"
#include "game/game_over.h"
#include "game/play_screen.h"
#include "game/title.h"
#include "game_fixture.h"

namespace {

// The fields of a record, at their offsets inside it.
struct RecordField {
  const char* Name;
  size_t Offset;
  size_t Size;
  int32_t (*Read)(const ScoreRecord&);
};

const RecordField RECORD_FIELDS[] = {
    {"Level", 0, 4, [](const ScoreRecord& r) { return r.Level; }},
    {"Score", 4, 4, [](const ScoreRecord& r) { return r.Score; }},
    {"Pending", 8, 4, [](const ScoreRecord& r) { return r.Pending; }},
    {"MaxCombo", 12, 4, [](const ScoreRecord& r) { return r.MaxCombo; }},
    {"wYear", 16, 2, [](const ScoreRecord& r) { return int32_t{r.AchievedAt.wYear}; }},
    {"wMonth", 18, 2, [](const ScoreRecord& r) { return int32_t{r.AchievedAt.wMonth}; }},
    {"wDayOfWeek", 20, 2, [](const ScoreRecord& r) { return int32_t{r.AchievedAt.wDayOfWeek}; }},
    {"wDay", 22, 2, [](const ScoreRecord& r) { return int32_t{r.AchievedAt.wDay}; }},
    {"wHour", 24, 2, [](const ScoreRecord& r) { return int32_t{r.AchievedAt.wHour}; }},
    {"wMinute", 26, 2, [](const ScoreRecord& r) { return int32_t{r.AchievedAt.wMinute}; }},
    {"wSecond", 28, 2, [](const ScoreRecord& r) { return int32_t{r.AchievedAt.wSecond}; }},
    {"wMilliseconds", 30, 2, [](const ScoreRecord& r) { return int32_t{r.AchievedAt.wMilliseconds}; }},
};
constexpr size_t RECORD_AT[] = {4, 36};  // normal mode, then extra mode

// The stored values, field by field in the order above: a normal record set on
// Tuesday 17 June 2025 at 13:45:30.250, and an extra one whose last four bytes
// are 0.
constexpr int32_t STORED[2][12] = {
    {7, 123456, 0, 9, 2025, 6, 2, 17, 13, 45, 30, 250},
    {12, 98765, 0, 4, 2024, 12, 0, 29, 23, 59, 0, 0},
};

void PutLittleEndian(std::string* bytes, size_t at, size_t size, uint32_t value) {
  for (size_t i = 0; i < size; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

uint32_t GetLittleEndian(const std::string& bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

std::string SaveFile(uint32_t unlocked) {
  std::string bytes(68, '\0');
  PutLittleEndian(&bytes, 0, 4, unlocked);
  for (int mode = 0; mode < 2; ++mode) {
    for (size_t f = 0; f < std::size(RECORD_FIELDS); ++f) {
      PutLittleEndian(&bytes, RECORD_AT[mode] + RECORD_FIELDS[f].Offset, RECORD_FIELDS[f].Size,
                      static_cast<uint32_t>(STORED[mode][f]));
    }
  }
  return bytes;
}

// Local time a fixed zone away from UTC, chosen so that the hour is near noon
// now (an hour of 0 would hide a lost hour); the zone is put back afterwards.
class NoonZone {
 public:
  NoonZone() {
    const char* previous = getenv("TZ");
    hadZone_ = previous != nullptr;
    if (hadZone_) previous_ = previous;
    time_t now = time(nullptr);
    tm utc;
    gmtime_r(&now, &utc);
    int ahead = 12 - utc.tm_hour;  // -11 to 12 hours
    // POSIX zones count westward: "UTC-3" is three hours ahead.
    std::string zone = "XST" + std::string(ahead > 0 ? "-" : "+") + std::to_string(std::abs(ahead));
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  ~NoonZone() {
    if (hadZone_) {
      setenv("TZ", previous_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadZone_ = false;
  std::string previous_;
};

class SaveFormatTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    std::filesystem::create_directory(At("data"));
    context->FontSmall = 3;
    context->FontLarge = 4;
    PrepareScreens(context, 1000, 500);
    // As start-up lays them out, in slot order.
    LayoutTitle(context);
    LayoutPlay(context);
    LayoutGameOver(context);
    headless::SetCloseAtFrame(1000);  // a screen loop that never ends fails
    headless::ClearCalls();
  }
};

TEST_F(SaveFormatTest, TheTitleReadsEveryFieldAtItsOffset) {
  WriteBytes("data/save.dat", SaveFile(1));
  EnterTitle(context);

  EXPECT_EQ(context->Save.ExtraUnlocked, 1);
  for (int mode = 0; mode < 2; ++mode) {
    for (size_t f = 0; f < std::size(RECORD_FIELDS); ++f) {
      EXPECT_EQ(RECORD_FIELDS[f].Read(context->Save.Records[mode]), STORED[mode][f])
          << "mode " << mode << " " << RECORD_FIELDS[f].Name;
    }
  }
  // Drawn: the extra item, and the normal record's score, level and chain.
  DrawTitle(context);
  std::vector<std::string> texts;
  for (const headless::Call& call : headless::CallsNamed("KitDrawTextWithFont")) texts.push_back(call.text);
  EXPECT_EQ(texts, std::vector<std::string>({"ゲームスタート", "エキストラモード", "ハイスコア", "123456", "到達レベル",
                                             "7", "最大コンボ", "9"}));
  LeaveTitle(context);
}

TEST_F(SaveFormatTest, AGameOverWritesTheRecordItsDateAndTheUnlockAtTheirOffsets) {
  NoonZone zone;
  const std::string stored = SaveFile(0);
  WriteBytes("data/save.dat", stored);
  PushState(context, STATE_PLAY);
  context->Mode = MODE_NORMAL;
  context->Play.Result = ScoreRecord{3, 200000, 0, 11, {}};
  context->Play.TimeLeft = 10;  // time left: extra mode unlocks
  for (int frame = 61; frame < 400; frame += 2) headless::SetPadWord(frame, PAD_BUTTON_1);

  time_t before = time(nullptr);
  EXPECT_EQ(RunGameOver(context), 0);
  time_t after = time(nullptr);

  std::string bytes = ReadBytes("data/save.dat");
  ASSERT_EQ(bytes.size(), 68u);
  EXPECT_EQ(GetLittleEndian(bytes, 0, 4), 1u);
  const int32_t result[] = {3, 200000, 0, 11};
  for (size_t f = 0; f < 4; ++f) {
    EXPECT_EQ(static_cast<int32_t>(GetLittleEndian(bytes, 4 + RECORD_FIELDS[f].Offset, 4)), result[f])
        << RECORD_FIELDS[f].Name;
  }
  // The local date and time of the save, read back field by field.
  tm stamped{};
  stamped.tm_year = static_cast<int>(GetLittleEndian(bytes, 20, 2)) - 1900;
  stamped.tm_mon = static_cast<int>(GetLittleEndian(bytes, 22, 2)) - 1;
  stamped.tm_mday = static_cast<int>(GetLittleEndian(bytes, 26, 2));
  stamped.tm_hour = static_cast<int>(GetLittleEndian(bytes, 28, 2));
  stamped.tm_min = static_cast<int>(GetLittleEndian(bytes, 30, 2));
  stamped.tm_sec = static_cast<int>(GetLittleEndian(bytes, 32, 2));
  stamped.tm_isdst = -1;
  char text[32];
  strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &stamped);
  time_t when = mktime(&stamped);
  tm now;
  localtime_r(&after, &now);
  char nowText[32];
  strftime(nowText, sizeof(nowText), "%Y-%m-%d %H:%M:%S", &now);
  EXPECT_GE(when, before) << "stamped " << text << ", local time " << nowText;
  EXPECT_LE(when, after) << "stamped " << text << ", local time " << nowText;
  EXPECT_EQ(static_cast<int>(GetLittleEndian(bytes, 24, 2)), stamped.tm_wday);  // 0 = Sunday
  EXPECT_LT(GetLittleEndian(bytes, 34, 2), 1000u);
  // The extra record as it was.
  EXPECT_EQ(bytes.substr(36), stored.substr(36));
}

}  // namespace
