// The level-clear screen: the bonus and its sound, the shrinking cells, the
// frames it runs and how it ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/context.h"
#include "game/face.h"
#include "game/level_clear.h"
#include "game/play_screen.h"
#include "game_fixture.h"
#include "kit/headless/headless_kit.h"

namespace {

constexpr int IMAGE_BASE = 1000;
constexpr int SOUND_BASE = 500;

class LevelClearTest : public GameContextTest {
 protected:
  void SetUp() override {
    GameContextTest::SetUp();
    PrepareScreens(context, IMAGE_BASE, SOUND_BASE);
    // The screen runs nested above the play state.
    PushState(context, STATE_PLAY);
    // A screen that never ends fails here instead of running on for ever.
    headless::SetCloseAtFrame(200);
  }

  // A stuck board of the given size, every cell holding `value`, laid out as
  // the play screen leaves it.
  void UseBoard(int level, int cols, int rows, int value = 3) {
    PlayState& play = context->Play;
    play.Result.Level = level;
    play.Stage.Cols = cols;
    play.Stage.Rows = rows;
    play.Stage.Background = 1;
    play.TimeMax = 2700;
    play.TimeLeft = 1350;
    for (BoardCell& cell : play.Cells) cell.Value = value;
    LayoutPlay(context);
    headless::ClearCalls();
  }

  std::vector<int> PlayedSounds() const {
    std::vector<int> sounds;
    for (const headless::Call& call : headless::CallsNamed("KitPlaySound")) {
      EXPECT_EQ(call.args[1], PLAY_BACKGROUND);
      sounds.push_back(static_cast<int>(call.args[0]) - SOUND_BASE);
    }
    return sounds;
  }
};

struct BonusCase {
  const char* Name;
  int Level, Cols, Rows;
  int Bonus;
  int Sound;
};

void PrintTo(const BonusCase& c, std::ostream* out) { *out << c.Name; }

class LevelClearBonusTest : public LevelClearTest, public ::testing::WithParamInterface<BonusCase> {};

TEST_P(LevelClearBonusTest, PaysTheBonusWithoutItsLastDigitOnce) {
  const BonusCase& p = GetParam();
  UseBoard(p.Level, p.Cols, p.Rows);
  context->Play.Result.Score = 40;
  EXPECT_EQ(RunLevelClear(context), 0);
  // Paid into Pending and partly counted up by the panel since.
  EXPECT_EQ(context->Play.Result.Score + context->Play.Result.Pending, 40 + p.Bonus);
  EXPECT_EQ(PlayedSounds(), std::vector<int>{p.Sound});
}

INSTANTIATE_TEST_SUITE_P(
    LevelClear, LevelClearBonusTest,
    ::testing::Values(BonusCase{"Level1On5x5", 1, 5, 5, 70, SND_LEVEL_BONUS},
                      BonusCase{"Level1On11x11", 1, 11, 11, 10, SND_LEVEL_BONUS},
                      BonusCase{"Level4On3x4", 4, 3, 4, 610, SND_LEVEL_BONUS},
                      BonusCase{"Level10On2x2", 10, 2, 2, 4000, SND_LEVEL_BONUS},
                      BonusCase{"Level1On1x1", 1, 1, 1, 1000, SND_LEVEL_BONUS},
                      BonusCase{"EmptiedBoardLevel1", 1, 0, 0, 2000, SND_SPECIAL},
                      BonusCase{"EmptiedBoardPaysAll", 3, 0, 0, 6000, SND_SPECIAL},
                      BonusCase{"EmptiedBoardLevel50", 50, 0, 0, 100000, SND_SPECIAL}),
    [](const ::testing::TestParamInfo<BonusCase>& param) { return std::string(param.param.Name); });

// The cell (0, 0) drawn in each frame, as the stretched image's corners.
struct Rect {
  int64_t X1, Y1, X2, Y2;
  bool operator==(const Rect& other) const {
    return X1 == other.X1 && Y1 == other.Y1 && X2 == other.X2 && Y2 == other.Y2;
  }
};

void PrintTo(const Rect& r, std::ostream* out) { *out << "(" << r.X1 << "," << r.Y1 << ")-(" << r.X2 << "," << r.Y2 << ")"; }

TEST_F(LevelClearTest, CellsHalveEveryThirdFrameFromFrame18AndTheScreenEndsOnFrame36) {
  UseBoard(1, 5, 5);  // cell (0, 0) laid out at (121, 199)
  std::vector<Rect> firstCellPerFrame;
  std::vector<int> cellsPerFrame;
  int cells = 0;
  // Collected frame by frame: each frame ends with its present.
  headless::SetOnProcessMessage([&](int) {
      for (const headless::Call& call : headless::Calls()) {
        if (call.name == "KitDrawImageStretched") {
          if (cells == 0) firstCellPerFrame.push_back({call.args[0], call.args[1], call.args[2], call.args[3]});
          EXPECT_EQ(call.args[4], IMAGE_BASE + IMG_EMPTY_BOX + 3);
          EXPECT_EQ(call.args[5], 1);
          ++cells;
        }
        if (call.name == "KitPresent") {
          cellsPerFrame.push_back(cells);
          cells = 0;
        }
      }
      headless::ClearCalls();
  });
  EXPECT_EQ(RunLevelClear(context), 0);
  headless::SetOnProcessMessage(nullptr);

  // Size and offset from the laid-out corner, frame by frame.
  struct Step {
    int FromFrame, Offset, Size;
  };
  const Step steps[] = {{0, 0, 32}, {18, 8, 16}, {21, 12, 8}, {24, 14, 4}, {27, 15, 2}, {30, 15, 1}, {33, 15, 0}};
  std::vector<Rect> expected;
  for (int frame = 0; frame < LEVEL_CLEAR_END_FRAME; ++frame) {
    const Step* step = &steps[0];
    for (const Step& s : steps) {
      if (frame >= s.FromFrame) step = &s;
    }
    int x = 121 + step->Offset;
    int y = 199 + step->Offset;
    expected.push_back({x, y, x + step->Size, y + step->Size});
  }
  // 36 frames drawn (0 to 35); the update ran a 37th time, on frame 36, and ended it.
  EXPECT_EQ(firstCellPerFrame, expected);
  EXPECT_EQ(cellsPerFrame, std::vector<int>(LEVEL_CLEAR_END_FRAME, 25));
  EXPECT_EQ(headless::Frame(), LEVEL_CLEAR_END_FRAME);
  // The last shrink (frame 36) is kept until the next layout.
  const Sprite& cell = context->Sprites[SPR_CELL_FIRST];
  EXPECT_EQ(cell.Left, 121 + 15);
  EXPECT_EQ(cell.Width, 0);
  // Only the level-clear state was pushed and popped; play's frames did not move.
  EXPECT_EQ(context->StateDepth, 1);
  EXPECT_EQ(context->StateStack[0].FrameCount, 0);
}

TEST_F(LevelClearTest, TheBonusAndItsSoundComeInFrame18) {
  UseBoard(2, 5, 5);
  std::vector<int> pendingAtFrameStart;
  std::vector<int> soundsAtFrameStart;
  int sounds = 0;
  headless::SetOnProcessMessage([&](int) {
    pendingAtFrameStart.push_back(context->Play.Result.Pending + context->Play.Result.Score);
    sounds += static_cast<int>(headless::CallsNamed("KitPlaySound").size());
    soundsAtFrameStart.push_back(sounds);
    headless::ClearCalls();
  });
  RunLevelClear(context);
  ASSERT_EQ(pendingAtFrameStart.size(), 37u);
  // Paid during frame 18: seen from the start of frame 19 on.
  EXPECT_EQ(pendingAtFrameStart[18], 0);
  EXPECT_EQ(pendingAtFrameStart[19], 150);
  EXPECT_EQ(pendingAtFrameStart[36], 150);
  EXPECT_EQ(soundsAtFrameStart[18], 0);
  EXPECT_EQ(soundsAtFrameStart[19], 1);
  EXPECT_EQ(soundsAtFrameStart[36], 1);
}

TEST_F(LevelClearTest, AnEmptiedBoardDrawsNoCells) {
  UseBoard(3, 0, 0);
  RunLevelClear(context);
  EXPECT_TRUE(headless::CallsNamed("KitDrawImageStretched").empty());
  EXPECT_EQ(headless::CallsNamed("KitPresent").size(), 36u);
}

TEST_F(LevelClearTest, TheChainCountAndTheGaugeStayAsTheyWere) {
  UseBoard(1, 4, 4);
  context->Play.Combo = 7;
  RunLevelClear(context);
  int glowSeven = 0;
  int gaugeSegments = 0;
  for (const headless::Call& call : headless::CallsNamed("KitDrawImage")) {
    if (call.args[2] == IMAGE_BASE + IMG_GLOW_DIGIT + 7) ++glowSeven;
    if (call.args[1] == 229) ++gaugeSegments;  // the gauge's row
  }
  EXPECT_EQ(glowSeven, 36);
  EXPECT_EQ(gaugeSegments, 36 * 37);  // 1350 of 2700 frames: 37 segments each frame
  EXPECT_EQ(context->Play.TimeLeft, 1350);
  EXPECT_EQ(context->Play.Combo, 7);
  EXPECT_EQ(context->Play.GaugeSegments, 37);
}

TEST_F(LevelClearTest, LeftBeforeFrame18NothingIsPaidOrShrunk) {
  UseBoard(1, 5, 5);
  headless::SetCloseAtFrame(10);
  EXPECT_EQ(RunLevelClear(context), 1);
  EXPECT_EQ(context->Play.Result.Score + context->Play.Result.Pending, 0);
  EXPECT_TRUE(PlayedSounds().empty());
  EXPECT_EQ(context->Sprites[SPR_CELL_FIRST].Width, 32);
  EXPECT_EQ(context->StateDepth, 1);
}

TEST_F(LevelClearTest, AQuitRequestEndsTheScreenAfterItsUpdate) {
  UseBoard(1, 5, 5);
  headless::SetKeyDown(20, KEY_ESCAPE);
  EXPECT_EQ(RunLevelClear(context), 0);
  EXPECT_EQ(context->QuitRequested, 1);
  EXPECT_EQ(headless::Frame(), 20);
  // The update of the quit frame still ran: the bonus of frame 18 stands.
  EXPECT_EQ(context->Play.Result.Score + context->Play.Result.Pending, 70);
  EXPECT_EQ(context->StateDepth, 1);
}

}  // namespace
