// The title screen: its layout, the menu moves and the in-memory unlock, the
// record panel, and the games it starts with the save data read after each.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/context.h"
#include "game/face.h"
#include "game/game_over.h"
#include "game/title.h"
#include "game_fixture.h"

namespace {

constexpr int IMAGE_BASE = 1000;
constexpr FontHandle LARGE_FONT = 4;
const ColorValue TEXT_COLOR = 0xCCCC66;
const ColorValue HIGHLIGHT = 0x666666;

std::string BytesOf(const SaveData& save) { return std::string(reinterpret_cast<const char*>(&save), sizeof(save)); }

class TitleTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    std::filesystem::create_directory(At("data"));
    context->FontSmall = 3;
    context->FontLarge = LARGE_FONT;
    PrepareScreens(context, IMAGE_BASE, -1);
    LayoutTitle(context);
    // A screen that never ends fails here instead of running on for ever.
    headless::SetCloseAtFrame(1000);
    headless::ClearCalls();
  }

  void StoreSave(const SaveData& save) { WriteBytes("data/save.dat", BytesOf(save)); }

  // One title input step with `pressed` newly down.
  void Press(uint32_t pressed) {
    context->PrevPadInput = 0;
    context->PadInput = pressed;
    HandleTitleInput(context);
  }

  // The texts drawn, in order.
  static std::vector<std::string> DrawnTexts() {
    std::vector<std::string> texts;
    for (const headless::Call& call : headless::CallsNamed("KitDrawTextWithFont")) texts.push_back(call.text);
    return texts;
  }
};

TEST_F(TitleTest, LayoutPlacesThePictureTheMenuAndThePanel) {
  struct Expected {
    int Id;
    int Left, Top, Right, Bottom;
    uint32_t Flags;
    int Align;
    const char* Text;
    int Offset;
  };
  const Expected table[] = {
      {SPR_MENU_START, 32, 256, 192, 288, SPRITE_TEXT, ALIGN_CENTER, "ゲームスタート", 6},
      {SPR_MENU_EXTRA, 48, 304, 208, 336, SPRITE_TEXT, ALIGN_CENTER, "エキストラモード", 6},
      {SPR_HIGH_SCORE_LABEL, 0, 384, 96, 416, SPRITE_TEXT, ALIGN_RIGHT, "ハイスコア", 0},
      {SPR_HIGH_SCORE_VALUE, 96, 384, 192, 416, 0, 0, "", 0},
      {SPR_LEVEL_REACHED_LABEL, 0, 416, 96, 448, SPRITE_TEXT, ALIGN_RIGHT, "到達レベル", 0},
      {SPR_LEVEL_REACHED_VALUE, 96, 416, 192, 448, 0, 0, "", 0},
      {SPR_MAX_COMBO_LABEL, 0, 448, 96, 480, SPRITE_TEXT, ALIGN_RIGHT, "最大コンボ", 0},
      {SPR_MAX_COMBO_VALUE, 96, 448, 192, 480, 0, 0, "", 0},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.Id);
    const Sprite& s = context->Sprites[e.Id];
    EXPECT_EQ(std::vector<int>({s.Left, s.Top, s.Right, s.Bottom}), std::vector<int>({e.Left, e.Top, e.Right, e.Bottom}));
    EXPECT_EQ(s.Flags, e.Flags);
    EXPECT_EQ(s.TextAlign, e.Align);
    EXPECT_STREQ(s.Text, e.Text);
    EXPECT_EQ(s.TextOffsetY, e.Offset);
    if (e.Flags != 0) {
      EXPECT_EQ(s.TextColor, TEXT_COLOR);
      EXPECT_EQ(s.Handle, LARGE_FONT);
    }
  }
  const Sprite& picture = context->Sprites[SPR_TITLE_PICTURE];
  EXPECT_EQ(std::vector<int>({picture.Left, picture.Top, picture.Right, picture.Bottom}),
            std::vector<int>({0, 0, 640, 480}));
  EXPECT_EQ(picture.Flags, SPRITE_IMAGE);
  EXPECT_EQ(picture.Handle, IMAGE_BASE + IMG_TITLE);
  EXPECT_EQ(picture.FillOrTransparent, 1);
}

TEST_F(TitleTest, RunStateLayoutsRunsTheTitleLayout) {
  std::memset(context->Sprites, 0, sizeof(context->Sprites));
  RunStateLayouts(context);
  EXPECT_STREQ(context->Sprites[SPR_MENU_START].Text, "ゲームスタート");
  EXPECT_EQ(context->Sprites[SPR_TITLE_PICTURE].Right, 640);
}

struct MenuCase {
  const char* Name;
  int Unlocked;
  int Mode;
  uint32_t Pressed;
  int ExpectedMode;
  int ExpectedUnlocked;
};

void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.Name; }

class TitleMenuTest : public TitleTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(TitleMenuTest, MovesAndClampsOnlyWhileUnlocked) {
  const MenuCase& p = GetParam();
  context->Save.ExtraUnlocked = p.Unlocked;
  context->Mode = p.Mode;
  Press(p.Pressed);
  EXPECT_EQ(context->Mode, p.ExpectedMode);
  EXPECT_EQ(context->Save.ExtraUnlocked, p.ExpectedUnlocked);
  // The title itself writes nothing: the unlock lives in memory only.
  EXPECT_FALSE(std::filesystem::exists(At("data/save.dat")));
}

INSTANTIATE_TEST_SUITE_P(
    Title, TitleMenuTest,
    ::testing::Values(MenuCase{"LockedArrowsDoNothing", 0, MODE_NORMAL, PAD_DOWN | PAD_RIGHT, MODE_NORMAL, 0},
                      MenuCase{"QUnlocks", 0, MODE_NORMAL, PAD_BUTTON_7, MODE_NORMAL, 1},
                      MenuCase{"WUnlocks", 0, MODE_NORMAL, PAD_BUTTON_8, MODE_NORMAL, 1},
                      MenuCase{"UnlockFrameIgnoresArrows", 0, MODE_NORMAL, PAD_BUTTON_7 | PAD_DOWN, MODE_NORMAL, 1},
                      MenuCase{"DownMoves", 1, MODE_NORMAL, PAD_DOWN, MODE_EXTRA, 1},
                      MenuCase{"RightMoves", 1, MODE_NORMAL, PAD_RIGHT, MODE_EXTRA, 1},
                      MenuCase{"UpMoves", 1, MODE_EXTRA, PAD_UP, MODE_NORMAL, 1},
                      MenuCase{"LeftMoves", 1, MODE_EXTRA, PAD_LEFT, MODE_NORMAL, 1},
                      MenuCase{"UpStopsAtNormal", 1, MODE_NORMAL, PAD_UP, MODE_NORMAL, 1},
                      MenuCase{"DownStopsAtExtra", 1, MODE_EXTRA, PAD_DOWN, MODE_EXTRA, 1},
                      MenuCase{"UpAndDownCancel", 1, MODE_EXTRA, PAD_UP | PAD_DOWN, MODE_EXTRA, 1},
                      MenuCase{"AnyNonZeroUnlocks", 5, MODE_NORMAL, PAD_DOWN, MODE_EXTRA, 5},
                      MenuCase{"XDoesNothing", 1, MODE_EXTRA, PAD_BUTTON_2, MODE_EXTRA, 1},
                      MenuCase{"QWhenUnlockedDoesNothing", 1, MODE_NORMAL, PAD_BUTTON_7, MODE_NORMAL, 1}),
    [](const ::testing::TestParamInfo<MenuCase>& param) { return std::string(param.param.Name); });

TEST_F(TitleTest, OnlyNewlyPressedBitsCount) {
  context->Save.ExtraUnlocked = 1;
  context->PrevPadInput = PAD_DOWN;
  context->PadInput = PAD_DOWN;
  HandleTitleInput(context);
  EXPECT_EQ(context->Mode, MODE_NORMAL);
}

struct PanelCase {
  const char* Name;
  int Unlocked;
  int Mode;
  std::vector<std::string> Texts;
  std::vector<int64_t> Highlight;
  int ExtraScore = 0;  // the extra mode's stored score
};

void PrintTo(const PanelCase& c, std::ostream* out) { *out << c.Name; }

class TitleDrawTest : public TitleTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(TitleDrawTest, ShowsTheRecordOfTheChosenModeOnlyWhenItsScoreIsSet) {
  const PanelCase& p = GetParam();
  context->Save.ExtraUnlocked = p.Unlocked;
  context->Save.Records[MODE_NORMAL] = ScoreRecord{7, 1234567, 0, -3, {}};
  // No score (unless the case sets one): the level and chain stored are not shown.
  context->Save.Records[MODE_EXTRA] = ScoreRecord{5, p.ExtraScore, 0, 2, {}};
  context->Mode = p.Mode;
  DrawTitle(context);

  EXPECT_EQ(DrawnTexts(), p.Texts);
  for (const headless::Call& call : headless::CallsNamed("KitDrawTextWithFont")) {
    EXPECT_EQ(call.args[2], TEXT_COLOR);
    EXPECT_EQ(call.args[3], LARGE_FONT);
  }
  // The picture first, then the highlight, under the menu's text.
  std::vector<std::string> names = headless::CallNames("KitDraw");
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "KitDrawImage");
  EXPECT_EQ(names[1], "KitDrawRect");
  EXPECT_EQ(headless::CallsNamed("KitDrawImage")[0].args, std::vector<int64_t>({0, 0, IMAGE_BASE + IMG_TITLE, 1}));
  ASSERT_EQ(headless::CallsNamed("KitDrawRect").size(), 1u);
  EXPECT_EQ(headless::CallsNamed("KitDrawRect")[0].args, p.Highlight);
}

INSTANTIATE_TEST_SUITE_P(
    Title, TitleDrawTest,
    ::testing::Values(
        PanelCase{"LockedNormalWithRecord",
                  0,
                  MODE_NORMAL,
                  {"ゲームスタート", "ハイスコア", "1234567", "到達レベル", "7", "最大コンボ", "-3"},
                  {32, 256, 192, 288, HIGHLIGHT, 1}},
        PanelCase{"UnlockedNormalWithRecord",
                  1,
                  MODE_NORMAL,
                  {"ゲームスタート", "エキストラモード", "ハイスコア", "1234567", "到達レベル", "7", "最大コンボ", "-3"},
                  {32, 256, 192, 288, HIGHLIGHT, 1}},
        PanelCase{"ExtraWithoutScoreHidesThePanel",
                  1,
                  MODE_EXTRA,
                  {"ゲームスタート", "エキストラモード"},
                  {48, 304, 208, 336, HIGHLIGHT, 1}},
        // Any score but 0 shows the panel, a damaged file's negative one too.
        PanelCase{"ExtraWithNegativeScoreShowsThePanel",
                  1,
                  MODE_EXTRA,
                  {"ゲームスタート", "エキストラモード", "ハイスコア", "-40", "到達レベル", "5", "最大コンボ", "2"},
                  {48, 304, 208, 336, HIGHLIGHT, 1},
                  -40}),
    [](const ::testing::TestParamInfo<PanelCase>& param) { return std::string(param.param.Name); });

TEST_F(TitleTest, NumbersAreCentredInTheirBoxesAndExtremesFit) {
  context->Save.Records[MODE_NORMAL] = ScoreRecord{INT32_MIN, INT32_MAX, 0, 0, {}};
  DrawTitle(context);
  // The default headless measure: 8 pixels a byte for a font it did not create.
  std::vector<headless::Call> draws = headless::CallsNamed("KitDrawTextWithFont");
  ASSERT_EQ(draws.size(), 7u);
  auto at = [&](const std::string& text) {
    for (const headless::Call& call : draws) {
      if (call.text == text) return std::vector<int64_t>({call.args[0], call.args[1]});
    }
    return std::vector<int64_t>();
  };
  EXPECT_EQ(at("2147483647"), std::vector<int64_t>({96 + (96 - 80) / 2, 384}));
  EXPECT_EQ(at("-2147483648"), std::vector<int64_t>({96 + (96 - 88) / 2, 416}));
  EXPECT_EQ(at("0"), std::vector<int64_t>({96 + 44, 448}));
  // Menu text 6 pixels down; labels right-aligned to x 96.
  EXPECT_EQ(at("ゲームスタート"), std::vector<int64_t>({32 + (160 - 112) / 2, 262}));
  EXPECT_EQ(at("ハイスコア"), std::vector<int64_t>({96 - 80, 384}));
}

TEST_F(TitleTest, EnteringReadsTheSaveFileAndResetsTheMode) {
  SaveData stored{};
  stored.ExtraUnlocked = 1;
  stored.Records[MODE_EXTRA].Score = 42;
  StoreSave(stored);
  context->Mode = MODE_EXTRA;
  std::memset(&context->Save, 0xAB, sizeof(context->Save));
  EnterTitle(context);
  EXPECT_EQ(context->Mode, MODE_NORMAL);
  EXPECT_EQ(BytesOf(context->Save), BytesOf(stored));
  EXPECT_EQ(*context->CurrentState, STATE_TITLE);
  LeaveTitle(context);
  EXPECT_EQ(context->StateDepth, 0);
}

// Whole games started from the title loop, on a small fixed stage table.
class TitleGameTest : public TitleTest {
 protected:
  void SetUp() override {
    TitleTest::SetUp();
    for (int i = 0; i < STAGE_COUNT; ++i) context->Stages[i] = StageRecord{i, 5, 5, 4, 1};
  }

  std::vector<std::string> MusicStarted() const {
    std::vector<std::string> paths;
    for (const headless::Call& call : headless::CallsNamed("KitStartMusic")) paths.push_back(call.text);
    return paths;
  }

  // The texts of the title's last drawn frame.
  static std::vector<std::string> LastFrameTexts() {
    std::vector<std::string> texts;
    for (const headless::Call& call : headless::Calls()) {
      if (call.name == "KitClearScreen") texts.clear();
      if (call.name == "KitDrawTextWithFont") texts.push_back(call.text);
    }
    return texts;
  }
};

TEST_F(TitleGameTest, ZStartsAGameInTheChosenModeAndTheSaveIsReadAgainAfter) {
  SaveData stored{};
  stored.Records[MODE_NORMAL].Score = 300;
  StoreSave(stored);
  headless::SetPadWord(1, PAD_BUTTON_7);  // unlocked in memory
  headless::SetPadWord(2, PAD_DOWN);      // extra mode chosen
  headless::SetPadWord(3, PAD_BUTTON_1);  // the game starts in this frame...
  headless::SetKeyDown(4, KEY_ESCAPE);    // ...and is quit in its first frame

  EXPECT_EQ(RunTitle(context), 0);

  EXPECT_EQ(MusicStarted(), std::vector<std::string>({MUSIC_FILE_EXTRA}));
  // Read again after the game: the unlock made in memory is gone, the cursor is
  // back on the normal mode, and the title was drawn once more before it ended.
  EXPECT_EQ(context->Mode, MODE_NORMAL);
  EXPECT_EQ(BytesOf(context->Save), BytesOf(stored));
  EXPECT_EQ(LastFrameTexts(), std::vector<std::string>({"ゲームスタート", "ハイスコア", "300", "到達レベル", "0",
                                                       "最大コンボ", "0"}));
  EXPECT_EQ(headless::Frame(), 5);
  EXPECT_EQ(context->StateDepth, 0);
}

TEST_F(TitleGameTest, ZWithDownRunsTheGameFirstThenMovesFromNormal) {
  SaveData stored{};
  stored.ExtraUnlocked = 1;
  StoreSave(stored);
  headless::SetPadWord(1, PAD_BUTTON_1 | PAD_DOWN);
  headless::SetKeyDown(2, KEY_ESCAPE);

  RunTitle(context);

  EXPECT_EQ(MusicStarted(), std::vector<std::string>({MUSIC_FILE_NORMAL}));
  EXPECT_EQ(context->Mode, MODE_EXTRA);
}

// From the title through a game that times out, its game-over screen and the
// save, back to the title, which shows the stored record.
TEST_F(TitleGameTest, AWholeGameEndsInTheSaveFileAndTheTitleShowsIt) {
  int titleFramesBeforeGame = 2;
  headless::SetPadWord(titleFramesBeforeGame, PAD_BUTTON_1);
  int gameOverFrame = -1;
  int leaveFrame = -1;
  headless::SetOnProcessMessage([&](int frame) {
    // Keep the log to the frame at hand.
    bool titleOnTop = context->CurrentState != nullptr && *context->CurrentState == STATE_TITLE;
    if (!titleOnTop) headless::ClearCalls();
    if (frame == titleFramesBeforeGame + 5) context->Play.TimeLeft = 1;  // time runs out
    if (context->CurrentState != nullptr && *context->CurrentState == STATE_GAME_OVER) {
      if (gameOverFrame < 0) gameOverFrame = frame;  // its state frame 0
      if (leaveFrame < 0 && context->ResultSaved == 1) {
        leaveFrame = frame;
        headless::SetPadWord(frame, PAD_BUTTON_1);
        headless::SetPadWord(frame + 1, PAD_BUTTON_1);  // still held on the title
        headless::SetKeyDown(frame + 2, KEY_ESCAPE);
      }
    }
  });

  EXPECT_EQ(RunTitle(context), 0);

  ASSERT_GT(gameOverFrame, 0);
  // The game-over state ran its 60-frame wait and saved in its frame 60.
  EXPECT_EQ(leaveFrame - gameOverFrame, GAME_OVER_WAIT_FRAMES + 1);
  SaveData saved{};
  std::string bytes = ReadBytes("data/save.dat");
  ASSERT_EQ(bytes.size(), 68u);
  std::memcpy(&saved, bytes.data(), sizeof(saved));
  EXPECT_EQ(saved.ExtraUnlocked, 0);  // ran out with exactly 0 left
  EXPECT_EQ(saved.Records[MODE_NORMAL].Level, 1);
  EXPECT_EQ(saved.Records[MODE_NORMAL].Pending, 0);
  EXPECT_NE(saved.Records[MODE_NORMAL].AchievedAt.wYear, 0);
  EXPECT_EQ(BytesOf(context->Save), bytes);
  EXPECT_EQ(context->StateDepth, 0);
  // The held Z that left the game-over screen did not start another game.
  EXPECT_EQ(headless::CallsNamed("KitStartMusic").size(), 0u);
  EXPECT_EQ(headless::Frame(), leaveFrame + 2);
}

}  // namespace
