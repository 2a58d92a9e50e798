// The play driver's phase machine: spread, erase and collapse timing, the
// chain count, the time bonus, the time-out and the end of each level.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "play_driver_fixture.h"

namespace {

using play_test::PlayedSounds;

class PlayPhaseTest : public play_test::PlayDriverTest {
 protected:
  struct Frame {
    int Result, Phase, Combo, TimeLeft, Pending, Hits;
    std::vector<int> Sounds;
  };

  // Runs UpdatePlay for n frames and notes what each left behind.
  std::vector<Frame> Run(int frames) {
    std::vector<Frame> trace;
    for (int f = 0; f < frames; ++f) {
      headless::ClearCalls();
      int result = UpdatePlay(context);
      trace.push_back({result, play().Phase, play().Combo, play().TimeLeft, play().Result.Pending, CountHits(),
                       PlayedSounds()});
    }
    return trace;
  }

  // (frame, phase) at every change of phase.
  static std::vector<std::pair<int, int>> PhaseChanges(const std::vector<Frame>& trace, int startPhase) {
    std::vector<std::pair<int, int>> changes;
    int phase = startPhase;
    for (int f = 0; f < static_cast<int>(trace.size()); ++f) {
      if (trace[f].Phase != phase) changes.emplace_back(f, trace[f].Phase);
      phase = trace[f].Phase;
    }
    return changes;
  }

  static std::vector<std::pair<int, int>> Sounds(const std::vector<Frame>& trace) {
    std::vector<std::pair<int, int>> sounds;
    for (int f = 0; f < static_cast<int>(trace.size()); ++f) {
      for (int id : trace[f].Sounds) sounds.emplace_back(f, id);
    }
    return sounds;
  }
};

// A square of 1s whose erase lowers two 3s next to two 2s into a second
// square; that wave empties column 1, which then collapses, and the board
// comes to rest.
constexpr const char* TWO_WAVES[] = {"11323", "11232", "23232", "33223", "21312"};

TEST_F(PlayPhaseTest, ChainRunsSpreadEraseAndCollapseOnTheirFrames) {
  EnterPlay({TWO_WAVES[0], TWO_WAVES[1], TWO_WAVES[2], TWO_WAVES[3], TWO_WAVES[4]}, 1000);
  ASSERT_EQ(FindSquares(context), 1);
  SetPhase(context, PHASE_SPREAD);
  std::vector<Frame> trace = Run(153);

  // Wave 1 marks distances 0-3 and ends on its phase frame 12; rings 0-3 are
  // erased 15 frames apart; wave 2 (distances 0-2) likewise; the emptied
  // column fades and goes on collapse frame 21.
  const std::vector<std::pair<int, int>> phases = {
      {12, PHASE_ERASE}, {73, PHASE_SPREAD}, {83, PHASE_ERASE}, {129, PHASE_COLLAPSE}, {151, PHASE_IDLE}};
  EXPECT_EQ(PhaseChanges(trace, PHASE_SPREAD), phases);
  const std::vector<std::pair<int, int>> sounds = {
      {0, SND_SPREAD}, {13, SND_ERASE},  {28, SND_ERASE},  {43, SND_ERASE}, {58, SND_ERASE},
      {74, SND_SPREAD}, {84, SND_ERASE}, {99, SND_ERASE}, {114, SND_ERASE}, {130, SND_COLLAPSE}};
  EXPECT_EQ(Sounds(trace), sounds);

  // The cross grows only on spread frames 0, 3, 6, 9 and shrinks only on erase frames.
  std::vector<int> hitChanges;
  for (int f = 0; f < 73; ++f) {
    if (trace[f].Hits != (f == 0 ? 0 : trace[f - 1].Hits)) hitChanges.push_back(f);
  }
  EXPECT_EQ(hitChanges, (std::vector<int>{0, 3, 6, 9, 13, 28, 43, 58}));

  // The chain count rises on the first frame of each wave and drops at the
  // first idle frame; squares score by it.
  for (int f = 0; f < 74; ++f) ASSERT_EQ(trace[f].Combo, 1) << f;
  for (int f = 74; f < 152; ++f) ASSERT_EQ(trace[f].Combo, 2) << f;
  EXPECT_EQ(trace[152].Combo, 0);
  EXPECT_EQ(play().Result.MaxCombo, 2);
  EXPECT_EQ(trace[13].Pending - trace[12].Pending, 1 * 4 * 100);      // four 1s, combo 1
  EXPECT_EQ(trace[84].Pending - trace[83].Pending, 2 * 4 * 2 * 100);  // four 2s, combo 2

  // 1 a frame, 120 back at the end of each spread and the start of the collapse.
  for (int f = 0; f < 153; ++f) {
    int bonuses = (f >= 12 ? 1 : 0) + (f >= 83 ? 1 : 0) + (f >= 130 ? 1 : 0);
    ASSERT_EQ(trace[f].TimeLeft, 1000 - (f + 1) + 120 * bonuses) << f;
  }
  EXPECT_EQ(play().Stage.Cols, 4);
}

TEST_F(PlayPhaseTest, TimeBonusNeverGoesAboveTheLimit) {
  EnterPlay({TWO_WAVES[0], TWO_WAVES[1], TWO_WAVES[2], TWO_WAVES[3], TWO_WAVES[4]}, 2690);
  ASSERT_EQ(FindSquares(context), 1);
  SetPhase(context, PHASE_SPREAD);
  std::vector<Frame> trace = Run(13);
  EXPECT_EQ(trace[11].TimeLeft, 2678);
  EXPECT_EQ(trace[12].TimeLeft, TIME_START_FRAMES);
}

TEST_F(PlayPhaseTest, MaxComboKeepsTheLongestChainOfTheGame) {
  struct Case {
    int Best, ComboBefore;  // MaxCombo and Combo when the wave starts
    int Combo, WantBest;
  } cases[] = {{5, 0, 1, 5}, {5, 4, 5, 5}, {2, 2, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "best " << c.Best << " combo " << c.ComboBefore);
    EnterPlay({TWO_WAVES[0], TWO_WAVES[1], TWO_WAVES[2], TWO_WAVES[3], TWO_WAVES[4]}, 1000);
    ASSERT_EQ(FindSquares(context), 1);
    SetPhase(context, PHASE_SPREAD);
    play().Result.MaxCombo = c.Best;
    play().Combo = c.ComboBefore;
    UpdatePlay(context);
    EXPECT_EQ(play().Combo, c.Combo);
    EXPECT_EQ(play().Result.MaxCombo, c.WantBest);
  }
}

// A board with an empty line and a square at once: the line is looked for
// first, at the end of an erase (and of a collapse) as after an idle turn.
TEST_F(PlayPhaseTest, EmptyLineComesBeforeSquares) {
  // Row 0 empty, a square of 7s at (3, 3); no cell hit, so the erase of ring 0
  // finds nothing and ends.
  const std::vector<const char*> afterErase = {".....", "12345", "23456", "34577", "45677"};
  // A counter-clockwise turn at (0, 0) moves the 1 down and empties row 0.
  const std::vector<const char*> beforeTurn = {"1....", "2.345", "34567", "45677", "56777"};
  struct Case {
    const char* Name;
    const std::vector<const char*>& Rows;
    int Phase;
    uint32_t Press;
  } cases[] = {{"end of an erase", afterErase, PHASE_ERASE, 0}, {"idle turn", beforeTurn, PHASE_IDLE, PAD_BUTTON_2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EnterPlay({c.Rows[0], c.Rows[1], c.Rows[2], c.Rows[3], c.Rows[4]}, 1000);
    if (c.Phase == PHASE_IDLE) {
      Press(c.Press);
      HandlePlayInput(context);
    } else {
      SetPhase(context, c.Phase);
      UpdatePlay(context);
    }
    EXPECT_EQ(play().Phase, PHASE_COLLAPSE);
    for (int col = 0; col < 5; ++col) EXPECT_EQ(cell(0, col).Fading, 1) << col;
  }
}

// The collapse takes a line away under the cursor: it is brought back onto
// the board, so the window still lies on boxes.
TEST_F(PlayPhaseTest, CollapseKeepsTheCursorOnTheShrunkenBoard) {
  struct Case {
    const char* Name;
    std::vector<const char*> Rows;
    int Row, Col;  // where the cursor ends
  } cases[] = {
      {"last row removed", {"12312", "23123", "31231", "12312", "....."}, 2, 3},
      {"last column removed", {"1231.", "2312.", "3123.", "1231.", "2312."}, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EnterPlay({c.Rows[0], c.Rows[1], c.Rows[2], c.Rows[3], c.Rows[4]}, 1000);
    play().CursorRow = 3;
    play().CursorCol = 3;
    LayoutPlay(context);
    ASSERT_EQ(FlagEmptyLine(context), 1);
    SetPhase(context, PHASE_COLLAPSE);
    for (int f = 0; f <= 21; ++f) UpdatePlay(context);  // removed on collapse frame 21
    ASSERT_EQ(play().Stage.Rows * play().Stage.Cols, 20);
    EXPECT_EQ(play().CursorRow, c.Row);
    EXPECT_EQ(play().CursorCol, c.Col);
    EXPECT_EQ(sprite(SPR_CURSOR).Left, cellSprite(c.Row, c.Col).Left);
    EXPECT_EQ(sprite(SPR_CURSOR).Top, cellSprite(c.Row, c.Col).Top);
  }
}

struct FadeFrame {
  int first, last, strength;  // collapse frames and the strength they show
};

TEST_F(PlayPhaseTest, CollapseFadesTheLineInEightStepsOfThreeFrames) {
  EnterPlay({"12312", ".....", "21321", "31231", "23123"}, 500);
  // As a turn in an idle frame leaves it: flagged and collapsing.
  ASSERT_EQ(FlagEmptyLine(context), 1);
  SetPhase(context, PHASE_COLLAPSE);
  auto strengthOfLine = [this]() {
    headless::ClearCalls();
    DrawBoard(context);
    std::vector<int> added;
    for (const headless::Call& call : headless::CallsNamed("KitSetBlend")) {
      if (call.args[0] == BLEND_ADD) added.push_back(std::clamp(static_cast<int>(call.args[1]), 0, 255));
    }
    return added;
  };
  EXPECT_EQ(strengthOfLine(), std::vector<int>(5, 255));  // the frame of the flag
  const FadeFrame fades[] = {{0, 2, 191}, {3, 5, 127}, {6, 8, 63}, {9, 20, 0}};
  std::vector<int> sounds;
  for (const FadeFrame& fade : fades) {
    for (int f = fade.first; f <= fade.last; ++f) {
      headless::ClearCalls();
      ASSERT_EQ(UpdatePlay(context), 0);
      for (int id : PlayedSounds()) sounds.push_back(id);
      ASSERT_EQ(play().Phase, PHASE_COLLAPSE) << f;
      ASSERT_EQ(play().Stage.Rows, 5) << f;
      EXPECT_EQ(strengthOfLine(), std::vector<int>(5, fade.strength)) << f;
    }
  }
  EXPECT_EQ(sounds, std::vector<int>{SND_COLLAPSE});
  EXPECT_EQ(play().TimeLeft, 500 - 21 + 120);
  UpdatePlay(context);  // frame 21: removed
  EXPECT_EQ(play().Stage.Rows, 4);
  EXPECT_EQ(play().Phase, PHASE_IDLE);
  EXPECT_TRUE(strengthOfLine().empty());
  EXPECT_EQ(cellSprite(3, 0).Top, 279 - 16 * 4 + 32 * 3);  // laid out again for four rows
}

TEST_F(PlayPhaseTest, IdleTimeOutStartsTheGameOverScreenInTheSameFrame) {
  EnterPlay({"12312", "23123", "31231", "12312", "23123"}, 2);
  EndNestedScreensAtOnce();
  play().GaugeSegments = 5;
  EXPECT_EQ(UpdatePlay(context), 0);
  EXPECT_EQ(play().TimeLeft, 1);
  EXPECT_TRUE(nestedStates.empty());
  EXPECT_EQ(UpdatePlay(context), -1);
  EXPECT_EQ(play().TimeLeft, 0);
  EXPECT_EQ(play().Phase, PHASE_TIME_UP);
  EXPECT_EQ(play().GaugeSegments, 0);
  EXPECT_EQ(nestedStates, std::vector<int>{STATE_GAME_OVER});
}

TEST_F(PlayPhaseTest, RunningChainFinishesBeforeTheTimeOut) {
  // A chain that overran the time, with no time bonus left to save it.
  EnterPlay({TWO_WAVES[0], TWO_WAVES[1], TWO_WAVES[2], TWO_WAVES[3], TWO_WAVES[4]}, -400);
  EndNestedScreensAtOnce();
  ASSERT_EQ(FindSquares(context), 1);
  SetPhase(context, PHASE_SPREAD);
  for (int f = 0; f < 152; ++f) ASSERT_EQ(UpdatePlay(context), 0) << f;
  EXPECT_TRUE(nestedStates.empty());
  EXPECT_EQ(play().Phase, PHASE_IDLE);
  // The first idle frame takes its 1 and ends the game with what is left.
  EXPECT_EQ(UpdatePlay(context), -1);
  EXPECT_EQ(play().TimeLeft, -400 - 153 + 3 * 120);
  EXPECT_EQ(nestedStates, std::vector<int>{STATE_GAME_OVER});
}

TEST_F(PlayPhaseTest, ChainCanBringTheTimeBackAboveZero) {
  EnterPlay({TWO_WAVES[0], TWO_WAVES[1], TWO_WAVES[2], TWO_WAVES[3], TWO_WAVES[4]}, 5);
  EndNestedScreensAtOnce();
  ASSERT_EQ(FindSquares(context), 1);
  SetPhase(context, PHASE_SPREAD);
  for (int f = 0; f < 160; ++f) ASSERT_EQ(UpdatePlay(context), 0) << f;
  EXPECT_GT(play().TimeLeft, 0);
  EXPECT_TRUE(nestedStates.empty());
}

struct LimitCase {
  int mode, level;
  bool ends;
};

TEST_F(PlayPhaseTest, GameEndsAfterTheLevelClearOfTheModesLastBoard) {
  const LimitCase cases[] = {
      {MODE_NORMAL, 1, false}, {MODE_NORMAL, 9, false},  {MODE_NORMAL, 10, true},
      {MODE_EXTRA, 10, false}, {MODE_EXTRA, 49, false}, {MODE_EXTRA, 50, true},
  };
  for (const LimitCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << test.mode << " level " << test.level);
    SetUp();
    context->Mode = test.mode;
    EnterPlay({"12...", ".....", ".....", ".....", "....."}, 800);
    EndNestedScreensAtOnce();
    play().Stage.Index = test.mode == MODE_NORMAL ? test.level - 1 : 0;
    play().Result.Level = test.level;
    play().TimeMax = 1000;
    play().Combo = 3;
    SetPhase(context, PHASE_LEVEL_CLEAR);
    int result = UpdatePlay(context);
    if (test.ends) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(nestedStates, (std::vector<int>{STATE_LEVEL_CLEAR, STATE_GAME_OVER}));
      EXPECT_EQ(play().Result.Level, test.level);
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(nestedStates, std::vector<int>{STATE_LEVEL_CLEAR});
    EXPECT_EQ(play().Phase, PHASE_IDLE);
    EXPECT_EQ(play().Result.Level, test.level + 1);
    EXPECT_EQ(play().Stage.Index, test.mode == MODE_NORMAL ? test.level : 0);
    EXPECT_EQ(play().Stage.Cols * play().Stage.Rows > 0, true);
    EXPECT_EQ(play().TimeMax, test.mode == MODE_NORMAL ? 1000 : 950);
    EXPECT_EQ(play().TimeLeft, 799);  // not refilled
    EXPECT_EQ(play().Combo, 3);       // cleared by the next idle frame
    EXPECT_EQ(IsBoardStuck(context), 0);
    UpdatePlay(context);
    EXPECT_EQ(play().Combo, 0);
  }
}

// The level-clear screen shrinks the cells it draws; the next board is laid
// out afresh: 5 x 5 cells of 32 x 32 from (121, 199), the cursor on the first.
TEST_F(PlayPhaseTest, NextBoardIsLaidOutAfterTheLevelClearScreen) {
  EnterPlay({"123", "456"}, 800);
  SetPhase(context, PHASE_LEVEL_CLEAR);
  EXPECT_EQ(UpdatePlay(context), 0);
  EXPECT_EQ(headless::Frame(), 36);  // the whole screen ran
  ASSERT_EQ(play().Stage.Cols, 5);
  ASSERT_EQ(play().Stage.Rows, 5);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      const Sprite& s = cellSprite(r, c);
      EXPECT_EQ(std::vector<int>({s.Left, s.Top, s.Width, s.Height}),
                std::vector<int>({121 + 32 * c, 199 + 32 * r, 32, 32}))
          << r << "," << c;
    }
  }
  const Sprite& cursor = sprite(SPR_CURSOR);
  EXPECT_EQ(std::vector<int>({cursor.Left, cursor.Top, cursor.Width, cursor.Height}),
            std::vector<int>({121, 199, 64, 64}));
}

TEST_F(PlayPhaseTest, StuckBoardShowsItsLevelClearEvenWithNoTimeLeft) {
  EnterPlay({"12...", ".....", ".....", ".....", "....."}, -5);
  EndNestedScreensAtOnce();
  SetPhase(context, PHASE_LEVEL_CLEAR);
  EXPECT_EQ(UpdatePlay(context), 0);
  EXPECT_EQ(nestedStates, std::vector<int>{STATE_LEVEL_CLEAR});
  EXPECT_EQ(play().Result.Level, 2);
  // The next board ends at once, in its first idle frame.
  EXPECT_EQ(UpdatePlay(context), -1);
  EXPECT_EQ(play().TimeLeft, -7);
  EXPECT_EQ(nestedStates, (std::vector<int>{STATE_LEVEL_CLEAR, STATE_GAME_OVER}));
}

}  // namespace
