// The game-over screen: the segments left turned into points, the save once
// everything is counted, the record and unlock rules, Z to leave, the drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/context.h"
#include "game/face.h"
#include "game/game_over.h"
#include "game/play_screen.h"
#include "game_fixture.h"
#include "save_records.h"

namespace {

// Images and sounds are numbered from these bases by PrepareScreens, so a recorded image or sound
// argument minus its base gives back the game's own id; PlayedSounds relies on this for
// SOUND_BASE.
constexpr int IMAGE_BASE = 1000;
constexpr int SOUND_BASE = 500;

// memcmp over the whole struct, so every field, down to the milliseconds and the weekday, must
// match for two dates to count as the same.
bool SameDate(const SYSTEMTIME& a, const SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// A finished game standing on the play state: a "data" folder in the temporary folder, the screens
// prepared, the play and game-over layouts placed and the time run out.
class GameOverTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    std::filesystem::create_directory(At("data"));
    context->FontSmall = 3;  // the panel's texts, told apart from the default font's
    PrepareScreens(context, IMAGE_BASE, SOUND_BASE);
    // As at start-up: the play layout places the board area the texts hang on.
    LayoutPlay(context);
    // The play layout must come first, because the game-over texts are placed from the board area
    // it sets. Pushing STATE_PLAY leaves the game-over state to be pushed above it, at index 1.
    LayoutGameOver(context);
    PushState(context, STATE_PLAY);
    PlayState& play = context->Play;
    play.Stage.Background = 1;
    // The middle argument is the score, as the save test's expected Record(3, score, 4) shows. The
    // date is zeroed so that a new record's date can be seen being set.
    play.Result = Record(3, 1000, 4);
    play.Result.AchievedAt = SYSTEMTIME{};
    // No time left, so by default nothing unlocks the extra mode.
    play.TimeMax = 2700;
    play.TimeLeft = 0;
    play.Phase = PHASE_TIME_UP;
    // A screen that never ends fails here instead of running on for ever.
    headless::SetCloseAtFrame(1000);
    // Calls made during set-up are dropped, so each test counts only the calls of the screen it
    // runs.
    headless::ClearCalls();
  }

  // The save file is the raw bytes of SaveData, with no header.
  void StoreSave(const SaveData& save) { WriteBytes("data/save.dat", BytesOf(save)); }

  SaveData StoredSave() {
    SaveData save{};
    // A missing file reads as a marker string whose size differs, so the test fails and zeros are
    // returned.
    std::string bytes = ReadBytes("data/save.dat");
    EXPECT_EQ(bytes.size(), sizeof(save));
    if (bytes.size() == sizeof(save)) std::memcpy(&save, bytes.data(), sizeof(save));
    return save;
  }

  // Z pressed on every other frame from `from` on, so that it is newly pressed
  // in every second frame.
  static void TapZFrom(int from, int until = 400) {
    // Only the frames from, from+2, … are set; the frame between reads as released, so each set
    // frame is a fresh press.
    for (int frame = from; frame < until; frame += 2) headless::SetPadWord(frame, PAD_BUTTON_1);
  }

  std::vector<int> PlayedSounds() const {
    std::vector<int> sounds;
    for (const headless::Call& call : headless::CallsNamed("KitPlaySound")) {
      // Each sound must be played with 1 as its second argument; the id is recovered by
      // subtracting SOUND_BASE.
      EXPECT_EQ(call.args[1], 1) << "played once (PLAY_BACKGROUND), never looped";
      sounds.push_back(static_cast<int>(call.args[0]) - SOUND_BASE);
    }
    return sounds;
  }

  int CountTexts(const char* text) const {
    int count = 0;
    // Only KitDrawText calls are counted, by exact text; the panel's KitDrawTextWithFont calls are
    // not.
    for (const headless::Call& call : headless::CallsNamed("KitDrawText")) count += call.text == text ? 1 : 0;
    return count;
  }
};

// One save scenario: whether a save file exists beforehand, the unlock value it holds, the stored
// score of the mode played, the game's score and time left, and the record flag and unlock value
// expected afterwards.
struct SaveCase {
  const char* Name;
  bool FileThere;
  int FileUnlock;
  int StoredScore;  // of the mode played; the other mode's record is 777
  int Mode;
  int GameScore;
  int TimeLeft;
  bool NewRecord;
  int Unlock;  // as written
};

// Gives gtest the case name in failure messages instead of the struct's bytes.
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.Name; }

class GameOverSaveTest : public GameOverTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(GameOverSaveTest, StoresTheBestRecordOfTheModeAndTheUnlock) {
  const SaveCase& p = GetParam();
  // The other mode's record, 777, must come through untouched, whichever mode is played.
  int other = p.Mode == MODE_NORMAL ? MODE_EXTRA : MODE_NORMAL;
  SaveData stored{};
  stored.ExtraUnlocked = p.FileUnlock;
  stored.Records[p.Mode] = Record(9, p.StoredScore, 11);
  stored.Records[other] = Record(5, 777, 6);
  if (p.FileThere) StoreSave(stored);
  context->Mode = p.Mode;
  context->Play.Result.Score = p.GameScore;
  context->Play.TimeLeft = p.TimeLeft;
  // An unlock made on the title in memory only does not reach the file.
  context->Save.ExtraUnlocked = 1;
  // With no segments and nothing pending the save comes in frame 60, so the tap in frame 61 is the
  // first one after it.
  TapZFrom(61);

  EXPECT_EQ(RunGameOver(context), 0);

  EXPECT_EQ(context->ResultSaved, 1);
  EXPECT_EQ(context->NewRecord, p.NewRecord ? 1 : 0);
  // The expected file is the stored one, or all zeros when none existed, with the case's unlock. A
  // record takes the date the game wrote into the result, which must differ from OLD_DATE and have
  // a year.
  SaveData expected = p.FileThere ? stored : SaveData{};
  expected.ExtraUnlocked = p.Unlock;
  if (p.NewRecord) {
    expected.Records[p.Mode] = Record(3, p.GameScore, 4);
    expected.Records[p.Mode].AchievedAt = context->Play.Result.AchievedAt;
    EXPECT_FALSE(SameDate(context->Play.Result.AchievedAt, OLD_DATE));
    EXPECT_NE(context->Play.Result.AchievedAt.wYear, 0);
  }
  // The file and the in-memory save must both match byte for byte.
  EXPECT_EQ(BytesOf(StoredSave()), BytesOf(expected));
  EXPECT_EQ(BytesOf(context->Save), BytesOf(expected));
  EXPECT_EQ(PlayedSounds(), p.NewRecord ? std::vector<int>{SND_SPECIAL} : std::vector<int>{});
  // Saved in frame 60 and left with Z in frame 61: "HIGH SCORE!!" drawn once, in frame 60.
  EXPECT_EQ(CountTexts("HIGH SCORE!!"), p.NewRecord ? 1 : 0);
  EXPECT_EQ(headless::Frame(), 61);
}

INSTANTIATE_TEST_SUITE_P(
    GameOver, GameOverSaveTest,
    ::testing::Values(
        SaveCase{"HigherScoreReplaces", true, 0, 900, MODE_NORMAL, 1000, 0, true, 0},
        SaveCase{"EqualScoreReplacesWithNewDate", true, 0, 1000, MODE_NORMAL, 1000, 0, true, 0},
        SaveCase{"LowerScoreKeepsTheRecord", true, 0, 1001, MODE_NORMAL, 1000, 0, false, 0},
        SaveCase{"ExtraModeWritesOnlyItsRecord", true, 1, 200, MODE_EXTRA, 1000, 0, true, 1},
        SaveCase{"MissingFileAlwaysGivesARecord", false, 0, 0, MODE_NORMAL, 0, 0, true, 0},
        SaveCase{"TimeLeftUnlocks", true, 0, 5000, MODE_NORMAL, 1000, 120, false, 1},
        SaveCase{"TimeBelowZeroUnlocks", true, 0, 5000, MODE_NORMAL, 1000, -7, false, 1},
        SaveCase{"TimeLeftInExtraModeUnlocks", true, 0, 5000, MODE_EXTRA, 1000, 3, false, 1},
        SaveCase{"NoTimeLeftKeepsTheUnlockAsRead", true, 5, 5000, MODE_NORMAL, 1000, 0, false, 5}),
    [](const ::testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.Name); });

// Three gauge segments, 100 time left and nothing pending. Entry k of atFrameStart is the state
// seen as frame k begins, so 81 entries cover frames 0 to 80. Nothing is paid before frame 60.
TEST_F(GameOverTest, SegmentsTurnIntoPointsEveryOtherFrameAndTheSaveWaitsForTheCountUp) {
  PlayState& play = context->Play;
  play.Result.Score = 0;
  play.TimeLeft = 100;
  play.GaugeSegments = 3;
  struct Seen {
    int Segments, Pending, Saved;
  };
  std::vector<Seen> atFrameStart;
  headless::SetOnProcessMessage(
      [&](int) { atFrameStart.push_back({play.GaugeSegments, play.Result.Pending, context->ResultSaved}); });
  headless::SetCloseAtFrame(80);
  RunGameOver(context);

  ASSERT_EQ(atFrameStart.size(), 81u);
  for (int frame = 0; frame <= 60; ++frame) EXPECT_EQ(atFrameStart[frame].Segments, 3) << frame;
  // One segment in each of frames 60, 62 and 64.
  EXPECT_EQ(atFrameStart[61].Segments, 2);
  EXPECT_EQ(atFrameStart[62].Segments, 2);
  EXPECT_EQ(atFrameStart[63].Segments, 1);
  EXPECT_EQ(atFrameStart[65].Segments, 0);
  // Two count-up steps per frame: 500 points take three frames; the last
  // pending point is counted in frame 67 and the save comes in frame 68.
  EXPECT_EQ(atFrameStart[61].Pending, 300);
  EXPECT_EQ(atFrameStart[66].Pending, 300);
  EXPECT_EQ(atFrameStart[67].Pending, 100);
  EXPECT_EQ(atFrameStart[68].Pending, 0);
  EXPECT_EQ(atFrameStart[68].Saved, 0);
  EXPECT_EQ(atFrameStart[69].Saved, 1);
  // 1500 from three segments is 500 points each. The time left also writes the unlock.
  EXPECT_EQ(play.Result.Score, 1500);
  EXPECT_EQ(StoredSave().Records[MODE_NORMAL].Score, 1500);
  EXPECT_EQ(StoredSave().ExtraUnlocked, 1);
}

TEST_F(GameOverTest, ZLeavesOnlyAfterTheSaveAndLeavesTheFrameUndrawn) {
  // Every Z press before the save comes in frame 65 is ignored. The press in frame 65 (64 unset)
  // leaves within that frame without presenting it, so only frames 0 to 64 are presented.
  context->Play.Result.Pending = 120;  // counted up by frame 1
  context->Play.GaugeSegments = 2;     // paid in frames 60 and 62: saved in frame 65
  for (int frame : {0, 30, 59, 61, 63}) headless::SetPadWord(frame, PAD_BUTTON_1);
  headless::SetPadWord(65, PAD_BUTTON_1);
  EXPECT_EQ(RunGameOver(context), 0);
  EXPECT_EQ(headless::Frame(), 65);
  EXPECT_EQ(headless::CallsNamed("KitPresent").size(), 65u);
  EXPECT_EQ(context->ResultSaved, 1);
  // Only the play state is left; the game-over state was popped.
  EXPECT_EQ(context->StateDepth, 1);
}

// Z held throughout is never newly pressed after the save, so the screen runs until the window
// closes at frame 100 and returns 1 rather than the 0 a Z exit gives.
TEST_F(GameOverTest, AZHeldSinceTheSaveDoesNotLeave) {
  for (int frame = 0; frame < 100; ++frame) headless::SetPadWord(frame, PAD_BUTTON_1);
  headless::SetCloseAtFrame(100);
  EXPECT_EQ(RunGameOver(context), 1);
  EXPECT_EQ(context->ResultSaved, 1);
  EXPECT_EQ(headless::Frame(), 100);
}

// Entering ends the music with no other kit call, resets both flags and makes the game-over state
// current. Leaving pops back to play.
TEST_F(GameOverTest, EnteringStopsTheMusicAndClearsTheFlags) {
  context->ResultSaved = 1;
  context->NewRecord = 1;
  EnterGameOver(context);
  EXPECT_EQ(headless::CallNames("Kit"), std::vector<std::string>({"KitEndMusic"}));
  EXPECT_EQ(context->ResultSaved, 0);
  EXPECT_EQ(context->NewRecord, 0);
  EXPECT_EQ(*context->CurrentState, STATE_GAME_OVER);
  LeaveGameOver(context);
  EXPECT_EQ(*context->CurrentState, STATE_PLAY);
}

TEST_F(GameOverTest, LeftBeforeTheSaveNothingIsWritten) {
  // Escape in frame 59 ends the screen a frame before the save, so no file is made and ResultSaved
  // stays 0.
  headless::SetKeyDown(59, KEY_ESCAPE);
  EXPECT_EQ(RunGameOver(context), 0);
  EXPECT_EQ(ReadBytes("data/save.dat"), "<missing>");
  EXPECT_EQ(context->ResultSaved, 0);
}

TEST_F(GameOverTest, WithoutADataFolderTheScreenStillEndsWithZ) {
  // Without the folder the save cannot be written, yet Z after frame 60 still leaves, and the
  // folder is not created.
  std::filesystem::remove(At("data"));
  TapZFrom(61);
  EXPECT_EQ(RunGameOver(context), 0);
  EXPECT_EQ(headless::Frame(), 61);
  EXPECT_FALSE(std::filesystem::exists(At("data")));
}

// A save file that is there but cannot be read (held open elsewhere) is not
// taken for an empty one: no record is claimed from the zeros, and the stored
// records are kept.
TEST_F(GameOverTest, ASaveFileThatCannotBeReadIsLeftAlone) {
  SaveData stored{};
  stored.ExtraUnlocked = 1;
  stored.Records[MODE_NORMAL] = Record(8, 50000, 9);
  stored.Records[MODE_EXTRA] = Record(2, 3000, 3);
  StoreSave(stored);
  // Share mode 0 keeps the file held so no other open can succeed while the screen runs. The time
  // left would otherwise write the unlock, and 1000 would beat the zeros of an empty read.
  OsHandle holder = CreateFileA(SAVE_PATH, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  context->Play.TimeLeft = 10;
  TapZFrom(61);

  EXPECT_EQ(RunGameOver(context), 0);
  CloseHandle(holder);

  EXPECT_EQ(context->ResultSaved, 1);
  EXPECT_EQ(context->NewRecord, 0);
  EXPECT_TRUE(PlayedSounds().empty());
  EXPECT_EQ(BytesOf(StoredSave()), BytesOf(stored));
}

// The dimmer is a filled black box over the full 640×480 screen. The two texts sit in stacked
// 32-pixel rows from y 263, centred in the same colour.
TEST_F(GameOverTest, LayoutPlacesTheTextsFromTheBoardArea) {
  const Sprite& dimmer = context->Sprites[SPR_DIMMER];
  EXPECT_EQ(std::vector<int>({dimmer.Left, dimmer.Top, dimmer.Right, dimmer.Bottom}),
            std::vector<int>({0, 0, 640, 480}));
  EXPECT_EQ(dimmer.Flags, SPRITE_BOX);
  EXPECT_EQ(dimmer.BoxColor, KitMakeColor(0, 0, 0));
  EXPECT_EQ(dimmer.FillOrTransparent, 1);
  struct TextSprite {
    int Id;
    int Left, Top, Right, Bottom;
    const char* Text;
  };
  for (const TextSprite& t : {TextSprite{SPR_GAME_OVER_TEXT, 25, 263, 377, 295, "げーむおーばー"},
                              TextSprite{SPR_NEW_RECORD_TEXT, 25, 295, 377, 327, "HIGH SCORE!!"}}) {
    const Sprite& s = context->Sprites[t.Id];
    EXPECT_EQ(std::vector<int>({s.Left, s.Top, s.Right, s.Bottom}), std::vector<int>({t.Left, t.Top, t.Right, t.Bottom}));
    EXPECT_EQ(s.Flags, SPRITE_TEXT);
    EXPECT_STREQ(s.Text, t.Text);
    EXPECT_EQ(s.TextColor, KitMakeColor(204, 204, 102));
    EXPECT_EQ(s.TextAlign, ALIGN_CENTER);
    EXPECT_EQ(s.Handle, 0);
    EXPECT_EQ(s.TextOffsetY, 0);
  }
  // Shift-JIS bytes: seven double-byte characters.
  EXPECT_EQ(std::strlen(context->Sprites[SPR_GAME_OVER_TEXT].Text), 14u);
}

// Covers counts the dimmer draws expected in one DrawGameOver call at the given frame of the
// game-over state.
struct BlindsCase {
  int Frame;
  int Covers;  // dimmer draws in the frame
  bool Clipped;
};

void PrintTo(const BlindsCase& c, std::ostream* out) { *out << "frame " << c.Frame; }

class GameOverBlindsTest : public GameOverTest, public ::testing::WithParamInterface<BlindsCase> {};

TEST_P(GameOverBlindsTest, TheCoverClosesLikeBlindsOverTheFirst32Frames) {
  const BlindsCase& p = GetParam();
  PushState(context, STATE_GAME_OVER);
  // Index 1 is the game-over state above play, so its FrameCount drives the blinds.
  context->StateStack[1].FrameCount = p.Frame;
  context->NewRecord = 1;
  DrawGameOver(context);

  std::vector<std::vector<int64_t>> clips;
  for (const headless::Call& call : headless::CallsNamed("KitSetClipArea")) clips.push_back(call.args);
  std::vector<std::vector<int64_t>> expected;
  if (p.Clipped) {
    // Fifteen 32-row stripes make 480 rows. The clip for stripe k holds 32k and 32k+frame, so at
    // frame 31 stripe 14 gives 448 and 479. The clip is then reset to the whole screen. From frame
    // 32 on, one unclipped cover is drawn.
    for (int stripe = 0; stripe < 15; ++stripe) expected.push_back({0, 32 * stripe + p.Frame, 640, 32 * stripe});
    expected.push_back({0, 0, 640, 480});
  }
  EXPECT_EQ(clips, expected);
  // Each cover: the black dimmer at alpha 128, then the texts unblended.
  std::vector<std::string> cover;
  for (const headless::Call& call : headless::Calls()) {
    if (call.name == "KitSetBlend") cover.push_back("blend" + std::to_string(call.args[0]) + "/" + std::to_string(call.args[1]));
    if (call.name == "KitDrawRect") cover.push_back("dimmer");
    if (call.name == "KitDrawText") cover.push_back(call.text);
  }
  // NewRecord is set, so both texts follow each dimmer draw.
  std::vector<std::string> once = {"blend1/128", "dimmer", "blend0/0", "げーむおーばー", "HIGH SCORE!!"};
  std::vector<std::string> expectedCover;
  for (int i = 0; i < p.Covers; ++i) expectedCover.insert(expectedCover.end(), once.begin(), once.end());
  EXPECT_EQ(cover, expectedCover);
  for (const headless::Call& call : headless::CallsNamed("KitDrawRect")) {
    EXPECT_EQ(call.args, std::vector<int64_t>({0, 0, 640, 480, KitMakeColor(0, 0, 0), 1}));
  }
}

INSTANTIATE_TEST_SUITE_P(GameOver, GameOverBlindsTest,
                         ::testing::Values(BlindsCase{0, 15, true}, BlindsCase{1, 15, true}, BlindsCase{31, 15, true},
                                           BlindsCase{32, 1, false}, BlindsCase{200, 1, false}),
                         [](const ::testing::TestParamInfo<BlindsCase>& param) {
                           return "Frame" + std::to_string(param.param.Frame);
                         });

// At frame 40 no segment is paid yet. Each of the two panel draws counts up, so 200 of the 1000
// pending points arrive in one draw. The face is counted at its place, 410,262, and the gauge's
// images at y 229, one per segment, whatever the time left.
TEST_F(GameOverTest, PanelAndFaceRunTwicePerFrameAndTheGaugeOnceFromItsSegments) {
  PushState(context, STATE_GAME_OVER);
  context->StateStack[1].FrameCount = 40;
  context->Play.Result.Score = 0;
  context->Play.Result.Pending = 1000;
  context->Play.TimeLeft = 2700;  // a full gauge's time, not drawn
  context->Play.GaugeSegments = 5;
  DrawGameOver(context);

  EXPECT_EQ(context->Play.Result.Score, 200);
  int faces = 0;
  int segments = 0;
  for (const headless::Call& call : headless::CallsNamed("KitDrawImage")) {
    if (call.args[0] == 410 && call.args[1] == 262) ++faces;
    if (call.args[1] == 229) ++segments;
  }
  EXPECT_EQ(faces, 2);
  EXPECT_EQ(segments, 5);
  EXPECT_EQ(context->Play.GaugeSegments, 5);
  // The second panel and the face lie above the dimmer.
  std::vector<std::string> order;
  for (const headless::Call& call : headless::Calls()) {
    if (call.name == "KitDrawRect") order.push_back("dimmer");
    if (call.name == "KitDrawTextWithFont" && call.text == "SCORE") order.push_back("score");
    if (call.name == "KitDrawImage" && call.args[0] == 410) order.push_back("face");
  }
  // The first face and panel lie under the dimmer and are repeated above it.
  EXPECT_EQ(order, std::vector<std::string>({"face", "score", "dimmer", "score", "face"}));
}

}  // namespace
