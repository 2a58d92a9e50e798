// The player's input: turning the window under the cursor and moving the cursor.
#include <gtest/gtest.h>

#include "play_driver_fixture.h"

namespace {

using play_test::PlayedSounds;

class PlayInputTest : public play_test::PlayDriverTest {
 protected:
  // The window at the cursor: top-left, top-right, bottom-right, bottom-left.
  std::vector<int> Window() {
    int r = play().CursorRow, c = play().CursorCol;
    return {cell(r, c).Value, cell(r, c + 1).Value, cell(r + 1, c + 1).Value, cell(r + 1, c).Value};
  }

  // A sprite that only a layout puts back, to see whether one ran.
  void MarkLayout() { sprite(SPR_FACE).Left = -1; }
  bool LaidOut() { return sprite(SPR_FACE).Left == 410; }
};

// Four different numbers in the window at (0, 0): 1 2 over 4 3.
constexpr const char* DISTINCT[] = {"12567", "43656", "56712", "65123", "71234"};

struct TurnCase {
  uint32_t word, before;
  std::vector<int> window;
  bool sound;
};

TEST_F(PlayInputTest, TurnKeysTurnTheWindowOnceWhenNewlyPressed) {
  const TurnCase cases[] = {
      {PAD_BUTTON_1, 0, {4, 1, 2, 3}, true},                           // clockwise
      {PAD_BUTTON_2, 0, {2, 3, 4, 1}, true},                           // counter-clockwise
      {PAD_BUTTON_1 | PAD_BUTTON_2, 0, {4, 1, 2, 3}, true},            // both: one clockwise turn
      {PAD_BUTTON_1, PAD_BUTTON_1, {1, 2, 3, 4}, false},               // held, not new
      {PAD_BUTTON_1 | PAD_BUTTON_2, PAD_BUTTON_1, {2, 3, 4, 1}, true},  // only X is new
      {PAD_BUTTON_3, 0, {1, 2, 3, 4}, false},
  };
  for (const TurnCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << test.word << " after " << test.before);
    SetUp();
    EnterPlay({DISTINCT[0], DISTINCT[1], DISTINCT[2], DISTINCT[3], DISTINCT[4]});
    MarkLayout();
    Press(test.word, test.before);
    HandlePlayInput(context);
    EXPECT_EQ(Window(), test.window);
    EXPECT_EQ(PlayedSounds(), test.sound ? std::vector<int>{SND_ROTATE} : std::vector<int>{});
    EXPECT_EQ(LaidOut(), test.sound);
    EXPECT_EQ(play().Phase, PHASE_IDLE);
  }
}

TEST_F(PlayInputTest, WindowThatMayNotTurnStaysAsItIs) {
  EnterPlay({"1.567", "43656", "56712", "65123", "71234"});
  cell(1, 1).Hit = 2;  // a hit cell, even one being erased, holds the window
  Press(PAD_BUTTON_1);
  HandlePlayInput(context);
  EXPECT_EQ(Window(), (std::vector<int>{1, 0, 3, 4}));
  EXPECT_TRUE(PlayedSounds().empty());

  EnterPlay({"..567", "..656", "56712", "65123", "71234"});
  Press(PAD_BUTTON_2);
  HandlePlayInput(context);
  EXPECT_TRUE(PlayedSounds().empty());  // four empty cells

  EnterPlay({"..567", ".3656", "56712", "65123", "71234"});
  Press(PAD_BUTTON_1);
  HandlePlayInput(context);
  EXPECT_EQ(Window(), (std::vector<int>{0, 0, 0, 3}));  // one box is enough
  EXPECT_EQ(PlayedSounds(), std::vector<int>{SND_ROTATE});
}

// Turning the window at (0, 1) clockwise brings two 1s beside the two in
// column 0: a square.
constexpr const char* SQUARE_BY_TURN[] = {"12345", "11154", "23423", "34532", "45243"};

TEST_F(PlayInputTest, IdleTurnThatFormsASquareStartsTheSpread) {
  EnterPlay({SQUARE_BY_TURN[0], SQUARE_BY_TURN[1], SQUARE_BY_TURN[2], SQUARE_BY_TURN[3], SQUARE_BY_TURN[4]});
  play().CursorCol = 1;
  Press(PAD_BUTTON_1);
  HandlePlayInput(context);
  EXPECT_EQ(play().Phase, PHASE_SPREAD);
  EXPECT_EQ(cell(0, 0).InSquare, SQUARE_SIZE);
  EXPECT_EQ(play().Combo, 0);  // rises in the spread's first frame
  UpdatePlay(context);
  EXPECT_EQ(play().Combo, 1);

  // The other way round forms nothing.
  EnterPlay({SQUARE_BY_TURN[0], SQUARE_BY_TURN[1], SQUARE_BY_TURN[2], SQUARE_BY_TURN[3], SQUARE_BY_TURN[4]});
  play().CursorCol = 1;
  Press(PAD_BUTTON_2);
  HandlePlayInput(context);
  EXPECT_EQ(play().Phase, PHASE_IDLE);
}

TEST_F(PlayInputTest, IdleTurnThatEmptiesALineStartsTheCollapse) {
  EnterPlay({"1....", "2.345", "34567", "45671", "56712"});
  Press(PAD_BUTTON_2);  // the 1 moves down out of row 0
  HandlePlayInput(context);
  EXPECT_EQ(play().Phase, PHASE_COLLAPSE);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(cell(0, c).Fading, 1) << c;
}

TEST_F(PlayInputTest, TurnDuringAChainStartsNoPhaseAndJoinsTheChain) {
  EnterPlay({SQUARE_BY_TURN[0], SQUARE_BY_TURN[1], SQUARE_BY_TURN[2], SQUARE_BY_TURN[3], SQUARE_BY_TURN[4]});
  play().CursorCol = 1;
  SetPhase(context, PHASE_ERASE);
  play().PhaseStep = 3;
  play().PhaseFrames = 31;
  play().Combo = 1;
  Press(PAD_BUTTON_1);
  HandlePlayInput(context);
  EXPECT_EQ(PlayedSounds(), std::vector<int>{SND_ROTATE});
  EXPECT_EQ(cell(0, 1).Value, 1);
  EXPECT_EQ(play().Phase, PHASE_ERASE);
  EXPECT_EQ(play().PhaseStep, 3);
  EXPECT_EQ(play().PhaseFrames, 31);
  EXPECT_EQ(cell(0, 0).InSquare, 0);
  // The erase's next step finds ring 3 empty; the square it made is the next wave.
  for (int f = 31; f < 45; ++f) UpdatePlay(context);
  EXPECT_EQ(play().Phase, PHASE_ERASE);
  UpdatePlay(context);
  EXPECT_EQ(play().Phase, PHASE_SPREAD);
  UpdatePlay(context);
  EXPECT_EQ(play().Combo, 2);
}

TEST_F(PlayInputTest, TurnOnTheFrameOfANewDealCarriesTheChainOn) {
  EnterPlay({"12...", ".....", ".....", ".....", "....."}, 800);
  EndNestedScreensAtOnce();
  play().Combo = 4;
  SetPhase(context, PHASE_LEVEL_CLEAR);
  ASSERT_EQ(UpdatePlay(context), 0);
  // The same frame's input turns the new board (made known here).
  UseBoard({SQUARE_BY_TURN[0], SQUARE_BY_TURN[1], SQUARE_BY_TURN[2], SQUARE_BY_TURN[3], SQUARE_BY_TURN[4]});
  play().CursorCol = 1;
  Press(PAD_BUTTON_1);
  HandlePlayInput(context);
  ASSERT_EQ(play().Phase, PHASE_SPREAD);
  context->QuitRequested = 0;
  UpdatePlay(context);
  EXPECT_EQ(play().Combo, 5);
  EXPECT_EQ(play().Result.MaxCombo, 5);
}

struct MoveCase {
  int row, col;
  uint32_t word;
  int wantRow, wantCol;
  bool laidOut;
};

TEST_F(PlayInputTest, CursorMovesStayOnTheBoard) {
  const MoveCase cases[] = {
      {0, 0, PAD_UP, 0, 0, false},
      {0, 0, PAD_LEFT, 0, 0, false},
      {0, 0, PAD_UP | PAD_DOWN, 1, 0, true},  // up clamped, down stands
      {0, 0, PAD_LEFT | PAD_RIGHT, 0, 1, true},
      {3, 3, PAD_DOWN, 3, 3, false},  // the window's bottom row is the board's last
      {3, 3, PAD_RIGHT, 3, 3, false},
      {3, 3, PAD_LEFT, 3, 2, true},
      {2, 2, PAD_UP | PAD_LEFT, 1, 1, true},
      {2, 2, PAD_DOWN | PAD_RIGHT, 3, 3, true},
      {1, 1, 0, 1, 1, false},
  };
  for (const MoveCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.row << "," << test.col << " " << std::hex << test.word);
    EnterPlay({DISTINCT[0], DISTINCT[1], DISTINCT[2], DISTINCT[3], DISTINCT[4]});
    play().CursorRow = test.row;
    play().CursorCol = test.col;
    MarkLayout();
    Press(test.word);
    HandlePlayInput(context);
    EXPECT_EQ(play().CursorRow, test.wantRow);
    EXPECT_EQ(play().CursorCol, test.wantCol);
    EXPECT_EQ(LaidOut(), test.laidOut);
    if (test.laidOut) {
      EXPECT_EQ(sprite(SPR_CURSOR).Left, cellSprite(test.wantRow, test.wantCol).Left);
      EXPECT_EQ(sprite(SPR_CURSOR).Top, cellSprite(test.wantRow, test.wantCol).Top);
    }
  }
}

TEST_F(PlayInputTest, CursorMovesInEveryPhase) {
  for (int phase : {PHASE_SPREAD, PHASE_ERASE, PHASE_COLLAPSE}) {
    SCOPED_TRACE(phase);
    EnterPlay({DISTINCT[0], DISTINCT[1], DISTINCT[2], DISTINCT[3], DISTINCT[4]});
    SetPhase(context, phase);
    Press(PAD_DOWN | PAD_RIGHT);
    HandlePlayInput(context);
    EXPECT_EQ(play().CursorRow, 1);
    EXPECT_EQ(play().CursorCol, 1);
  }
}

}  // namespace
