// Board rules over many dealt boards and random turns, with every chain resolved
// in the play driver's order; the board's invariants are checked after each call.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game/board.h"
#include "game/context.h"
#include "game/play_state.h"
#include "game_fixture.h"
#include "kit/headless/headless_kit.h"

namespace {

// Cells are stored row-major with a stride of BOARD_MAX, whatever the board's width; the arguments
// come column first.
BoardCell& Cell(PlayState& play, int c, int r) { return play.Cells[r * BOARD_MAX + c]; }

::testing::AssertionResult BoardIsSound(PlayState& play) {
  // These are the invariants every step must keep. The size stays within 0 to BOARD_MAX, every
  // cell outside the play area has all four fields zero, no value exceeds ValueCount, and a square
  // mark is either 0 or SQUARE_SIZE.
  if (play.Stage.Cols < 0 || play.Stage.Cols > BOARD_MAX || play.Stage.Rows < 0 ||
      play.Stage.Rows > BOARD_MAX) {
    return ::testing::AssertionFailure() << "size " << play.Stage.Cols << "x" << play.Stage.Rows;
  }
  for (int r = 0; r < BOARD_MAX; r++) {
    for (int c = 0; c < BOARD_MAX; c++) {
      const BoardCell& cell = Cell(play, c, r);
      bool inPlay = r < play.Stage.Rows && c < play.Stage.Cols;
      if (!inPlay && (cell.Value != 0 || cell.Hit != 0 || cell.InSquare != 0 || cell.Fading != 0)) {
        return ::testing::AssertionFailure() << "cell " << r << "," << c << " outside is set";
      }
      if (cell.Value < 0 || cell.Value > play.Stage.ValueCount) {
        return ::testing::AssertionFailure() << "cell " << r << "," << c << " value " << cell.Value;
      }
      if (cell.InSquare != 0 && cell.InSquare != SQUARE_SIZE) {
        return ::testing::AssertionFailure() << "cell " << r << "," << c << " square mark";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult NoHits(PlayState& play) {
  // Looks only inside the play area; BoardIsSound covers the cells outside it.
  for (int r = 0; r < play.Stage.Rows; r++) {
    for (int c = 0; c < play.Stage.Cols; c++) {
      if (Cell(play, c, r).Hit != 0 || Cell(play, c, r).Fading != 0) {
        return ::testing::AssertionFailure() << "cell " << r << "," << c << " still hit";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The hit cells, row-major indexes.
std::vector<int> HitCells(PlayState& play) {
  std::vector<int> cells;
  for (int r = 0; r < play.Stage.Rows; r++) {
    for (int c = 0; c < play.Stage.Cols; c++) {
      if (Cell(play, c, r).Hit != 0) {
        // The index uses the BOARD_MAX stride, so row 2, column 3 is 2 * BOARD_MAX + 3, matching
        // play.Cells.
        cells.push_back(r * BOARD_MAX + c);
      }
    }
  }
  return cells;
}

// The flag just made covers exactly one whole empty row or column.
::testing::AssertionResult IsOneEmptyLine(PlayState& play, const std::vector<int>& cells) {
  if (cells.empty()) {
    return ::testing::AssertionFailure() << "nothing flagged";
  }
  bool sameRow = true;
  bool sameCol = true;
  for (int index : cells) {
    const BoardCell& cell = play.Cells[index];
    // A flagged cell must be empty and carry Hit 1 and Fading 1.
    if (cell.Value != 0 || cell.Hit != 1 || cell.Fading != 1) {
      return ::testing::AssertionFailure() << "flagged cell " << index << " wrong";
    }
    // Row and column are recovered from the stride: index / BOARD_MAX is the row and index %
    // BOARD_MAX the column.
    sameRow = sameRow && index / BOARD_MAX == cells[0] / BOARD_MAX;
    sameCol = sameCol && index % BOARD_MAX == cells[0] % BOARD_MAX;
  }
  // A row must cover all Cols cells and a column all Rows cells, so a partial line fails.
  if ((sameRow && static_cast<int>(cells.size()) == play.Stage.Cols) ||
      (sameCol && static_cast<int>(cells.size()) == play.Stage.Rows)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "flag is not one whole line";
}

// Tallies kept so the test can show the run actually reached each path it checks.
struct Counts {
  int boards = 0;
  int waves = 0;
  int collapses = 0;
  int levelClears = 0;
  int emptied = 0;  // boards cleared down to 0 x 0
  // Rotations made while a chain was still spreading, erasing or collapsing.
  int turnsInChains = 0;
};

// Plays boards the way the driver does, as a phase machine with idle, spread, erase, collapse and
// level clear. rng_ picks only the board sizes and the inputs.
class RandomPlay {
 public:
  RandomPlay(GameContext* context, uint32_t seed)
      : context_(context), play_(context->Play), rng_(seed) {}

  void PlayBoards(int boards, int framesPerBoard) {
    // An ASSERT macro inside a member function returns only from that function, so both loops poll
    // HasFailure to stop the run after the first failure.
    for (int b = 0; b < boards && !::testing::Test::HasFailure(); b++) {
      Deal();
      // A board ends at level clear or when its frames run out; a board cut off mid-chain is
      // simply replaced by the next deal.
      for (int f = 0; f < framesPerBoard && phase_ != PHASE_LEVEL_CLEAR; f++) {
        Frame();
        if (::testing::Test::HasFailure()) {
          return;
        }
      }
    }
  }

  Counts counts;

 private:
  // Inclusive at both ends.
  int Draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

  void Deal() {
    // Each board gets a fresh size, from 5 to BOARD_MAX each way, and 2 to 7 numbers.
    play_.Stage.Cols = Draw(5, BOARD_MAX);
    play_.Stage.Rows = Draw(5, BOARD_MAX);
    play_.Stage.ValueCount = Draw(2, 7);
    DealBoard(context_);
    counts.boards++;
    ASSERT_TRUE(BoardIsSound(play_));
    ASSERT_TRUE(NoHits(play_));
    ASSERT_EQ(play_.CursorCol, 0);
    ASSERT_EQ(play_.CursorRow, 0);
    for (int r = 0; r < play_.Stage.Rows; r++) {
      for (int c = 0; c < play_.Stage.Cols; c++) {
        ASSERT_GE(Cell(play_, c, r).Value, 1);
      }
    }
    // A fresh board must offer no empty line and no square, and must not be stuck.
    ASSERT_EQ(FlagEmptyLine(context_), 0);
    ASSERT_EQ(FindSquares(context_), 0);
    ASSERT_EQ(IsBoardStuck(context_), 0);
    // The previous board may have ended mid-chain, so the phase is reset here; step_ is reset by
    // StartSpread before it is next used.
    phase_ = PHASE_IDLE;
  }

  // One frame as the driver runs it: the phase's step, then the player's input.
  void Frame() {
    Step();
    ASSERT_TRUE(BoardIsSound(play_));
    // Input comes only on a board that is not stuck, and only on about half the frames, so chains
    // also run through frames with no turn.
    if (IsBoardStuck(context_) == 0 && Draw(0, 1) == 0) {
      Input();
      ASSERT_TRUE(BoardIsSound(play_));
    }
  }

  void Step() {
    switch (phase_) {
      case PHASE_SPREAD:
        // step_ is the distance: 0 on the phase's first frame, one more each frame. Once a
        // distance hits nothing, erasing starts from ring 0.
        if (SpreadRing(context_, step_++) == 0) {
          phase_ = PHASE_ERASE;
          step_ = 0;
        }
        break;
      case PHASE_ERASE:
        // One ring is erased per frame; the first empty ring ends the erase and the board is
        // searched again.
        if (EraseRing(context_, step_++) == 0) {
          Resolve();
        }
        break;
      case PHASE_COLLAPSE:
        // Nothing between the flag and the collapse may add or remove hits, so the hit cells must
        // equal the ones recorded at the flag.
        ASSERT_EQ(HitCells(play_), flagged_) << "only the flagged line is hit at a collapse";
        CollapseFlaggedLine(context_);
        // A collapse shrinks the board, which can leave the cursor's window hanging off it.
        ClampCursor(context_);
        counts.collapses++;
        Resolve();
        break;
      default:
        break;
    }
  }

  // The search order after every chain step is an empty line first, then squares, then the stuck
  // check; play goes idle only when none applies.
  void Resolve() {
    ASSERT_TRUE(NoHits(play_)) << "no hit is left when the search starts";
    if (FlagEmptyLine(context_) == 1) {
      flagged_ = HitCells(play_);
      ASSERT_TRUE(IsOneEmptyLine(play_, flagged_));
      phase_ = PHASE_COLLAPSE;
    } else if (FindSquares(context_) == 1) {
      StartSpread();
    } else if (IsBoardStuck(context_) == 1) {
      phase_ = PHASE_LEVEL_CLEAR;
      counts.levelClears++;
      // Counts a level clear where the board collapsed to 0 x 0.
      counts.emptied += play_.Stage.Cols == 0 && play_.Stage.Rows == 0 ? 1 : 0;
    } else {
      phase_ = PHASE_IDLE;
    }
  }

  void StartSpread() {
    phase_ = PHASE_SPREAD;
    step_ = 0;
    counts.waves++;
  }

  void Input() {
    // Keys 0 to 3 move the cursor; 4 turns clockwise (1) and 5 counter-clockwise (-1).
    int key = Draw(0, 5);
    if (key >= 4) {
      if (CanRotate(context_) == 0) {
        return;
      }
      RotateWindow(context_, key == 4 ? 1 : -1);
      // A turn during a chain only changes values; the running chain does its own search when it
      // resolves.
      if (phase_ != PHASE_IDLE) {
        counts.turnsInChains++;
        return;
      }
      ASSERT_TRUE(NoHits(play_)) << "no hit is left when a line flag or search starts";
      if (FlagEmptyLine(context_) == 1) {
        flagged_ = HitCells(play_);
        ASSERT_TRUE(IsOneEmptyLine(play_, flagged_));
        phase_ = PHASE_COLLAPSE;
      } else if (FindSquares(context_) == 1) {
        StartSpread();
      }
      return;
    }
    // Up, down, left and right, as (column, row) steps.
    const int moves[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    play_.CursorCol += moves[key][0];
    play_.CursorRow += moves[key][1];
    ClampCursor(context_);
    ASSERT_GE(play_.CursorCol, 0);
    ASSERT_GE(play_.CursorRow, 0);
    // The cursor is the top-left of a 2 x 2 window, so it may reach at most Cols - 2 and Rows - 2.
    ASSERT_LE(play_.CursorCol, play_.Stage.Cols - 2);
    ASSERT_LE(play_.CursorRow, play_.Stage.Rows - 2);
  }

  GameContext* context_;
  PlayState& play_;
  std::mt19937 rng_;
  int phase_ = PHASE_IDLE;
  int step_ = 0;
  // The hit cells at the moment a line was flagged, compared with the hits when the collapse runs.
  std::vector<int> flagged_;
};

using BoardRandomTest = GameContextTest;

TEST_F(BoardRandomTest, ChainsKeepTheBoardSound) {
  headless::SeedRandom(20240611);
  context->Play.Combo = 1;
  RandomPlay game(context, 7);
  // 300 boards of at most 400 frames each.
  game.PlayBoards(300, 400);
  ASSERT_FALSE(::testing::Test::HasFailure());
  EXPECT_EQ(game.counts.boards, 300);
  // The run must actually reach what it checks.
  EXPECT_GT(game.counts.waves, 100);
  EXPECT_GT(game.counts.collapses, 10);
  EXPECT_GT(game.counts.turnsInChains, 10);
  EXPECT_GT(game.counts.levelClears, 5);
  EXPECT_GT(game.counts.emptied, 0);
  // Each DealBoard raises Result.Level by one, so 300 deals end at level 300.
  EXPECT_EQ(context->Play.Result.Level, 300);
}

// A dealt board is never stuck and holds no square or empty line, over every size
// and number count.
TEST_F(BoardRandomTest, DealtBoardsAreAlwaysPlayable) {
  // Three seeds, over every size from 5 x 5 to BOARD_MAX x BOARD_MAX and every count from 2 to 7.
  PlayState& play = context->Play;
  for (uint32_t seed = 1; seed <= 3; seed++) {
    // The seed is set once per pass, so each deal draws on from where the previous one stopped.
    headless::SeedRandom(seed);
    for (int cols = 5; cols <= BOARD_MAX; cols++) {
      for (int rows = 5; rows <= BOARD_MAX; rows++) {
        for (int values = 2; values <= 7; values++) {
          play.Stage.Cols = cols;
          play.Stage.Rows = rows;
          play.Stage.ValueCount = values;
          DealBoard(context);
          ASSERT_TRUE(BoardIsSound(play));
          ASSERT_EQ(FlagEmptyLine(context), 0);
          ASSERT_EQ(FindSquares(context), 0);
          ASSERT_EQ(IsBoardStuck(context), 0);
        }
      }
    }
  }
}

}  // namespace
