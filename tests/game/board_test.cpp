// Board rules on small boards written as rows of digits.
#include "game/board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/context.h"
#include "game/play_state.h"
#include "game_fixture.h"
#include "kit/headless/headless_kit.h"

namespace {

using Rows = std::vector<std::string>;

// Lays a board given as rows of digits into the play record: '0' is an empty
// cell; the rows' length is Cols, their count Rows. Every mark starts at 0.
void SetBoard(GameContext* context, const Rows& rows) {
  // The whole array is cleared first, so cells outside the new size are zero whatever the previous
  // case left. Cols comes from the first row, and an empty list gives a 0 x 0 board.
  PlayState* play = &context->Play;
  for (BoardCell& cell : play->Cells) {
    cell = BoardCell{};
  }
  play->Stage.Rows = static_cast<int32_t>(rows.size());
  play->Stage.Cols = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  for (size_t r = 0; r < rows.size(); r++) {
    for (size_t c = 0; c < rows[r].size(); c++) {
      // '0' maps to 0 (empty) and '7' to 7; the stride is BOARD_MAX, not the row length.
      play->Cells[r * BOARD_MAX + c].Value = rows[r][c] - '0';
    }
  }
}

// One field of every cell in play, as rows of digits (10 and up as a, b, ...).
Rows Show(const GameContext* context, int32_t BoardCell::*field) {
  // The field is chosen by a pointer to member, so one helper shows Value, Hit, InSquare or
  // Fading. For example, a Hit of 12 prints as 'c'.
  const PlayState& play = context->Play;
  Rows rows;
  for (int r = 0; r < play.Stage.Rows; r++) {
    std::string line;
    for (int c = 0; c < play.Stage.Cols; c++) {
      int32_t v = play.Cells[r * BOARD_MAX + c].*field;
      line += v >= 0 && v <= 9 ? static_cast<char>('0' + v) : static_cast<char>('a' + v - 10);
    }
    rows.push_back(line);
  }
  return rows;
}

// True when every cell outside Cols x Rows has all four fields zero.
bool OutsideIsZero(const GameContext* context) {
  const PlayState& play = context->Play;
  for (int r = 0; r < BOARD_MAX; r++) {
    for (int c = 0; c < BOARD_MAX; c++) {
      const BoardCell& cell = play.Cells[r * BOARD_MAX + c];
      bool inPlay = r < play.Stage.Rows && c < play.Stage.Cols;
      if (!inPlay && (cell.Value != 0 || cell.Hit != 0 || cell.InSquare != 0 || cell.Fading != 0)) {
        return false;
      }
    }
  }
  return true;
}

// Spreads distance 0, 1, ... until a distance hits nothing; the results in order.
std::vector<int> SpreadAll(GameContext* context) {
  std::vector<int> results;
  // The bound stops the loop even if every distance hits something; normally the last result is
  // the 0 that ended the spread.
  for (int d = 0; d <= 2 * BOARD_MAX; d++) {
    results.push_back(SpreadRing(context, d));
    if (results.back() == 0) {
      break;
    }
  }
  return results;
}

// Erases ring 0, 1, ... until a ring is empty; the rings that had cells.
int EraseAll(GameContext* context) {
  // Returns the number of rings that had cells: if rings 0, 1 and 2 are erased and ring 3 is
  // empty, it returns 3.
  int ring = 0;
  while (ring <= 2 * BOARD_MAX && EraseRing(context, ring) == 1) {
    ring++;
  }
  return ring;
}

using BoardTest = GameContextTest;

// Blocks of 7 set into a checkerboard of 1 and 2, which holds no square itself.
struct SquareCase {
  const char* name;
  Rows board;
  // SQUARE_SIZE prints as 2.
  Rows squares;  // InSquare after FindSquares
  // Hit is the distance plus one: 1 on the square, 2 one cell out along the cross, and so on.
  Rows hits;     // Hit after the whole spread; empty when not checked
  Rows after;    // Value after the whole erase; empty when not checked
};

TEST_F(BoardTest, FindSquaresMarksBlocksInScanOrder) {
  // In the first case the square's cells become 0 and every other hit cell loses 1, so row 1,
  // "277721", becomes "100610", and a hit 1 turns empty. The last two cases show that the scan
  // skips a block whose top-left cell already carries a mark, while a marked top-right cell does
  // not stop the second block.
  const SquareCase cases[] = {
      {"2x3: left 2x2 only; the third column is hit at distance 1 and loses 1",
       {"121212", "277721", "177712", "212121", "121212", "212121"},
       {"000000", "022000", "022000", "000000", "000000", "000000"},
       {"022000", "211234", "211234", "022000", "033000", "044000"},
       {"110212", "100610", "000601", "201121", "110212", "201121"}},
      {"3x2: top 2x2 only",
       {"121212", "277121", "177212", "277121", "121212", "212121"},
       {"000000", "022000", "022000", "000000", "000000", "000000"},
       {},
       {}},
      {"3x3: top-left 2x2; the bottom-right cell is on no cross line",
       {"121212", "277721", "177712", "277721", "121212", "212121"},
       {"000000", "022000", "022000", "000000", "000000", "000000"},
       {"022000", "211234", "211234", "022000", "033000", "044000"},
       {}},
      {"2x4: two squares",
       {"121212", "277771", "177772", "212121", "121212", "212121"},
       {"000000", "022220", "022220", "000000", "000000", "000000"},
       {},
       {}},
      {"4x4: four squares",
       {"121212", "277771", "177772", "277771", "177772", "212121"},
       {"000000", "022220", "022220", "022220", "022220", "000000"},
       {},
       {}},
      {"second block's top-left on the first's bottom-right: only the first",
       {"121212", "277121", "177712", "217721", "121212"},
       {"000000", "022000", "022000", "000000", "000000"},
       {},
       {}},
      {"second block's top-right on the first's bottom-left: both",
       {"121212", "217721", "177712", "277121", "121212"},
       {"000000", "002200", "022200", "022000", "000000"},
       {},
       {}},
  };
  for (const SquareCase& test : cases) {
    SCOPED_TRACE(test.name);
    SetBoard(context, test.board);
    // Erasing scores by Combo, so each case sets it.
    play().Combo = 1;
    EXPECT_EQ(FindSquares(context), 1);
    EXPECT_EQ(Show(context, &BoardCell::InSquare), test.squares);
    SpreadAll(context);
    if (!test.hits.empty()) {
      EXPECT_EQ(Show(context, &BoardCell::Hit), test.hits);
    }
    EraseAll(context);
    if (!test.after.empty()) {
      EXPECT_EQ(Show(context, &BoardCell::Value), test.after);
    }
    // Erasing a ring clears its hits, so no cell is hit after the full erase.
    EXPECT_EQ(Show(context, &BoardCell::Hit),
              Rows(test.board.size(), std::string(test.board[0].size(), '0')));
  }
}

TEST_F(BoardTest, FindSquaresClearsOldMarksAndIgnoresEmptyCells) {
  // Rows 0 and 1 are empty and row 2 holds no square, so the search finds nothing but still clears
  // the stale mark at cell 0.
  SetBoard(context, {"0000", "0000", "1212"});
  play().Cells[0].InSquare = SQUARE_SIZE;
  play().Cells[BOARD_MAX * BOARD_MAX - 1].InSquare = SQUARE_SIZE;  // outside: not touched
  EXPECT_EQ(FindSquares(context), 0);
  EXPECT_EQ(Show(context, &BoardCell::InSquare), Rows({"0000", "0000", "0000"}));
  EXPECT_EQ(play().Cells[BOARD_MAX * BOARD_MAX - 1].InSquare, SQUARE_SIZE);
  // TestSquare alone: the edge of the board, and a corner already marked is still tried.
  SetBoard(context, {"77", "77"});
  // Either coordinate at 1 leaves the block hanging off the 2 x 2 board, so both calls fail
  // without marking.
  EXPECT_EQ(TestSquare(context, 1, 0), 0);
  EXPECT_EQ(TestSquare(context, 0, 1), 0);
  EXPECT_EQ(TestSquare(context, 0, 0), 1);
  // The second call re-marks the same block and still reports a square.
  EXPECT_EQ(TestSquare(context, 0, 0), 1);
  EXPECT_EQ(Show(context, &BoardCell::InSquare), Rows({"22", "22"}));
}

// Two squares whose crosses end at different distances: the spread stops at the
// first distance that hits nothing new, so (1,5) stays unhit.
TEST_F(BoardTest, SpreadStopsAtFirstDistanceWithNothingNew) {
  // There are two squares: the 7s at rows 1 to 2, columns 0 to 1, and the 6s at rows 2 to 3,
  // columns 3 to 4.
  SetBoard(context, {"121212", "772121", "771662", "212661", "121212"});
  ASSERT_EQ(FindSquares(context), 1);
  ASSERT_EQ(Show(context, &BoardCell::InSquare),
            Rows({"000000", "220000", "220220", "000220", "000000"}));
  const Rows afterDistance[] = {
      {"000000", "110000", "110110", "000110", "000000"},
      {"220000", "112220", "112112", "222112", "000220"},
      {"220330", "112220", "112112", "222112", "330220"},
  };
  for (int d = 0; d < 3; d++) {
    SCOPED_TRACE(d);
    // Each distance from 0 to 2 hits at least one new cell; at distance 2 the 6s' column arm
    // reaches row 0 and the 7s' reaches row 4.
    EXPECT_EQ(SpreadRing(context, d), 1);
    EXPECT_EQ(Show(context, &BoardCell::Hit), afterDistance[d]);
  }
  // At distance 3 every cell the arms reach is already hit or off the board, so the spread ends;
  // (1,5) would need distance 4 from column 1.
  EXPECT_EQ(SpreadRing(context, 3), 0);
  EXPECT_EQ(play().Cells[1 * BOARD_MAX + 5].Hit, 0);
  // Further out the arm would still find a new cell, but the spread has ended.
  EXPECT_EQ(SpreadFromCell(context, 0, 1, 5), 1);
  EXPECT_EQ(play().Cells[1 * BOARD_MAX + 5].Hit, 6);
}

TEST_F(BoardTest, SpreadFromCellHitsOnlyFromSquareCellsAndKeepsEarlierHits) {
  SetBoard(context, {"123", "456", "789"});
  // The arguments are column, row and distance; the centre cell carries no square mark, so nothing
  // is hit.
  EXPECT_EQ(SpreadFromCell(context, 1, 1, 1), 0);  // not a square cell
  play().Cells[1 * BOARD_MAX + 1].InSquare = SQUARE_SIZE;
  EXPECT_EQ(SpreadFromCell(context, 1, 1, 0), 1);
  // The centre is already hit, so distance 0 finds nothing new.
  EXPECT_EQ(SpreadFromCell(context, 1, 1, 0), 0);
  play().Cells[0 * BOARD_MAX + 1].Hit = 7;
  // The preset Hit 7 above the centre is kept; the other three neighbours get 2, and the call
  // returns 1 for them.
  EXPECT_EQ(SpreadFromCell(context, 1, 1, 1), 1);
  EXPECT_EQ(Show(context, &BoardCell::Hit), Rows({"070", "212", "020"}));
  EXPECT_EQ(SpreadFromCell(context, 1, 1, 2), 0);  // every target off the board
}

TEST_F(BoardTest, EraseScoresSquareCellsByNumberAndHitBoxesByDistance) {
  SetBoard(context, {"4416", "4423", "1231", "2312"});
  play().Combo = 2;
  // The only square is the 4s in the top-left corner, and the combo is 2.
  ASSERT_EQ(FindSquares(context), 1);
  EXPECT_EQ(SpreadAll(context), std::vector<int>({1, 1, 1, 0}));
  EXPECT_EQ(EraseRing(context, 0), 1);
  EXPECT_EQ(play().Result.Pending, 3200);  // 4 x (2 x 4 x 100)
  EXPECT_EQ(Show(context, &BoardCell::Value), Rows({"0016", "0023", "1231", "2312"}));
  // A hit box scores Combo x Hit x 10 whatever its number. The four boxes at distance 1 add 4 x 2
  // x 2 x 10 = 160, and each drops by one.
  EXPECT_EQ(EraseRing(context, 1), 1);
  EXPECT_EQ(play().Result.Pending, 3200 + 4 * 40);  // the 1 among them scores 2 x 2 x 10
  EXPECT_EQ(Show(context, &BoardCell::Value), Rows({"0006", "0013", "0131", "2312"}));
  EXPECT_EQ(EraseRing(context, 2), 1);
  EXPECT_EQ(play().Result.Pending, 3360 + 4 * 60);  // the 6 scores 2 x 3 x 10
  EXPECT_EQ(Show(context, &BoardCell::Value), Rows({"0005", "0012", "0131", "1212"}));
  EXPECT_EQ(EraseRing(context, 3), 0);
  // The total stays in Pending; erasing leaves Score untouched.
  EXPECT_EQ(play().Result.Pending, 3600);
  EXPECT_EQ(play().Result.Score, 0);
  // The square marks stay until the next search.
  EXPECT_EQ(Show(context, &BoardCell::InSquare), Rows({"2200", "2200", "0000", "0000"}));
  EXPECT_EQ(Show(context, &BoardCell::Hit), Rows({"0000", "0000", "0000", "0000"}));
}

TEST_F(BoardTest, EmptyCellsOnTheCrossAreHitAndCountButScoreNothing) {
  // The 7s fill columns 0 to 1. The row arms run over the empty columns 2 and 3, and the column
  // arms leave the board at once.
  SetBoard(context, {"7700", "7700"});
  play().Combo = 1;
  ASSERT_EQ(FindSquares(context), 1);
  EXPECT_EQ(SpreadAll(context), std::vector<int>({1, 1, 1, 0}));
  EXPECT_EQ(Show(context, &BoardCell::Hit), Rows({"1123", "1123"}));
  EXPECT_EQ(EraseRing(context, 0), 1);
  // 1 x 28 x 100 for the four 7s.
  EXPECT_EQ(play().Result.Pending, 2800);
  EXPECT_EQ(EraseRing(context, 1), 1);
  // Rings 1 and 2 still report cells, since empty cells are hit, but they add nothing.
  EXPECT_EQ(EraseRing(context, 2), 1);
  EXPECT_EQ(play().Result.Pending, 2800);
  EXPECT_EQ(EraseRing(context, 3), 0);
}

TEST_F(BoardTest, SquareCellScoresByTheNumberItHoldsWhenErased) {
  SetBoard(context, {"33", "33"});
  play().Combo = 3;
  ASSERT_EQ(FindSquares(context), 1);
  play().Cells[0].Value = 5;  // moved in by a turn after the search
  play().Cells[1].Value = 0;
  SpreadAll(context);
  EXPECT_EQ(EraseRing(context, 0), 1);
  // Erasing reads each square cell's current number, so the 5 and the emptied cell count as 5 and
  // 0: 3 x 11 x 100 = 3300.
  EXPECT_EQ(play().Result.Pending, 3 * (5 + 0 + 3 + 3) * 100);
}

TEST_F(BoardTest, TwoByTwoSquareBoardClearsToNothing) {
  SetBoard(context, {"77", "77"});
  play().Combo = 1;
  ASSERT_EQ(FindSquares(context), 1);
  EXPECT_EQ(SpreadRing(context, 0), 1);
  EXPECT_EQ(Show(context, &BoardCell::Hit), Rows({"11", "11"}));
  // Distance 1 is off the 2 x 2 board on every side.
  EXPECT_EQ(SpreadRing(context, 1), 0);
  EXPECT_EQ(EraseRing(context, 0), 1);
  EXPECT_EQ(EraseRing(context, 1), 0);
  EXPECT_EQ(play().Result.Pending, 2800);
  for (int rowsLeft = 1; rowsLeft >= 0; rowsLeft--) {
    // With everything empty, row 0 is flagged each time. Removing it leaves 1 row, then none, and
    // the column count drops to 0 with the last row.
    ASSERT_EQ(FlagEmptyLine(context), 1);
    EXPECT_EQ(Show(context, &BoardCell::Fading)[0], "11");
    CollapseFlaggedLine(context);
    EXPECT_EQ(play().Stage.Rows, rowsLeft);
    EXPECT_EQ(play().Stage.Cols, rowsLeft == 0 ? 0 : 2);
  }
  EXPECT_TRUE(OutsideIsZero(context));
  EXPECT_EQ(FlagEmptyLine(context), 0);
  EXPECT_EQ(FindSquares(context), 0);
  // A 0 x 0 board is stuck.
  EXPECT_EQ(IsBoardStuck(context), 1);
}

TEST_F(BoardTest, FlagEmptyLineTakesUpperRowsFirstThenLeftColumns) {
  SetBoard(context, {"123", "456", "789"});
  // A full board has no empty line, and no flag is set.
  EXPECT_EQ(FlagEmptyLine(context), 0);
  EXPECT_EQ(Show(context, &BoardCell::Hit), Rows({"000", "000", "000"}));

  SetBoard(context, {"123", "000", "456", "000"});
  // Rows 1 and 3 are both empty; only the upper one is flagged, with Hit and Fading both 1.
  EXPECT_EQ(FlagEmptyLine(context), 1);
  EXPECT_EQ(Show(context, &BoardCell::Hit), Rows({"000", "111", "000", "000"}));
  EXPECT_EQ(Show(context, &BoardCell::Fading), Rows({"000", "111", "000", "000"}));

  // An empty row and an empty column: the row goes first, then the column.
  SetBoard(context, {"1023", "0000", "4056"});
  EXPECT_EQ(FlagEmptyLine(context), 1);
  EXPECT_EQ(Show(context, &BoardCell::Hit), Rows({"0000", "1111", "0000"}));
  // Removing row 1 moves row 2 up; column 1 is then fully empty and is flagged next.
  CollapseFlaggedLine(context);
  EXPECT_EQ(Show(context, &BoardCell::Value), Rows({"1023", "4056"}));
  EXPECT_EQ(FlagEmptyLine(context), 1);
  EXPECT_EQ(Show(context, &BoardCell::Hit), Rows({"0100", "0100"}));
  EXPECT_EQ(Show(context, &BoardCell::Fading), Rows({"0100", "0100"}));
  CollapseFlaggedLine(context);
  EXPECT_EQ(Show(context, &BoardCell::Value), Rows({"123", "456"}));
  EXPECT_EQ(Show(context, &BoardCell::Fading), Rows({"000", "000"}));
  EXPECT_EQ(FlagEmptyLine(context), 0);
}

struct CollapseCase {
  const char* name;
  Rows board;
  Rows after;
  int cols;
  int rows;
};

TEST_F(BoardTest, CollapseRemovesTheFlaggedLine) {
  // Later rows move up, or later columns move left, by one, and the size drops by one in that
  // direction; removing the only row leaves 0 x 0.
  const CollapseCase cases[] = {
      {"row 0 of 5x5", {"00000", "12345", "23451", "34512", "45123"},
       {"12345", "23451", "34512", "45123"}, 5, 4},
      {"column 2 of 5x5", {"12045", "23051", "34012", "45023", "51034"},
       {"1245", "2351", "3412", "4523", "5134"}, 4, 5},
      {"middle row", {"123", "000", "456"}, {"123", "456"}, 3, 2},
      {"last column", {"120", "340"}, {"12", "34"}, 2, 2},
      {"the last remaining row", {"000"}, {}, 0, 0},
  };
  for (const CollapseCase& test : cases) {
    SCOPED_TRACE(test.name);
    SetBoard(context, test.board);
    ASSERT_EQ(FlagEmptyLine(context), 1);
    CollapseFlaggedLine(context);
    EXPECT_EQ(play().Stage.Cols, test.cols);
    EXPECT_EQ(play().Stage.Rows, test.rows);
    EXPECT_EQ(Show(context, &BoardCell::Value), test.after);
    // The line vacated at the end must be cleared, not left as a copy of the line before it.
    EXPECT_TRUE(OutsideIsZero(context));
  }
  // The last case left a 0 x 0 board, which is stuck.
  EXPECT_EQ(FlagEmptyLine(context), 0);
  EXPECT_EQ(IsBoardStuck(context), 1);
}

TEST_F(BoardTest, CollapseCarriesSquareMarksWithTheirCells) {
  SetBoard(context, {"12045", "23051", "34012"});
  // The mark at row 1, column 3 must follow its cell to column 2 when column 2 is removed.
  play().Cells[1 * BOARD_MAX + 3].InSquare = SQUARE_SIZE;
  ASSERT_EQ(FlagEmptyLine(context), 1);
  CollapseFlaggedLine(context);
  EXPECT_EQ(Show(context, &BoardCell::InSquare), Rows({"0000", "0020", "0000"}));
  // The only column, flagged by hand, leaves nothing either.
  SetBoard(context, {"0", "0", "0"});
  for (int r = 0; r < 3; r++) {
    // Only Hit is set, so the collapse finds the line by Hit alone.
    play().Cells[r * BOARD_MAX].Hit = 1;
  }
  CollapseFlaggedLine(context);
  // Removing the only column empties the rows as well.
  EXPECT_EQ(play().Stage.Cols, 0);
  EXPECT_EQ(play().Stage.Rows, 0);
}

struct ClampCase {
  int cols, rows, col, row;
  int wantCol, wantRow, wantResult;
};

TEST_F(BoardTest, ClampCursorKeepsTheWindowOnTheBoard) {
  // The window's top-left is held in 0..Cols-2 and 0..Rows-2, and the result is 1 whenever the
  // cursor moved; 6 x 4 from 9,9 goes to 4,2. The upper bound wins over the lower one, so a board
  // narrower than 2 pushes the cursor negative: 5 x 1 gives row -1, and 0 x 0 gives -2,-2.
  const ClampCase cases[] = {
      {5, 5, 0, 0, 0, 0, 0},    // valid: unchanged
      {5, 5, 3, 3, 3, 3, 0},    // bottom-right window
      {5, 5, 1, 4, 1, 3, 1},    // last row: up by one
      {5, 5, 4, 1, 3, 1, 1},    // last column: left by one
      {5, 5, -1, -1, 0, 0, 1},  // above and left
      {6, 4, 9, 9, 4, 2, 1},    // far beyond both edges
      {5, 1, 2, 0, 2, -1, 1},   // one row: the row goes negative
      {1, 5, 0, 2, -1, 2, 1},   // one column
      {0, 0, 0, 0, -2, -2, 1},  // cleared board
  };
  for (const ClampCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.cols << "x" << test.rows << " at " << test.col
                                      << "," << test.row);
    play().Stage.Cols = test.cols;
    play().Stage.Rows = test.rows;
    play().CursorCol = test.col;
    play().CursorRow = test.row;
    EXPECT_EQ(ClampCursor(context), test.wantResult);
    EXPECT_EQ(play().CursorCol, test.wantCol);
    EXPECT_EQ(play().CursorRow, test.wantRow);
  }
}

struct StuckCase {
  const char* name;
  Rows board;
  int stuck;
};

TEST_F(BoardTest, IsBoardStuckCountsBoxesOfEachNumber) {
  // A board is stuck when no number has four boxes anywhere, however they lie; a single row or
  // column is stuck even with seven of one number.
  const StuckCase cases[] = {
      {"one row", {"7777777"}, 1},
      {"one column", {"7", "7", "7", "7", "7"}, 1},
      {"at most three of each", {"123", "123", "123"}, 1},
      {"three boxes and empty cells", {"0700", "7070"}, 1},
      {"four 3s in the corners", {"3123", "4564", "3563"}, 0},
      {"four boxes of one number among empties", {"0707", "0707"}, 0},
      {"cleared board", {}, 1},
  };
  for (const StuckCase& test : cases) {
    SCOPED_TRACE(test.name);
    SetBoard(context, test.board);
    EXPECT_EQ(IsBoardStuck(context), test.stuck);
  }
}

struct CanRotateCase {
  const char* name;
  Rows board;
  int hitIndex;  // cell (row-major in the 2x2 board) given Hit 2, or -1
  int result;
};

TEST_F(BoardTest, CanRotateNeedsOneBoxAndNoHitCell) {
  // On these 2 x 2 boards a rotation needs at least one box and no hit cell, whether that cell is
  // empty or not.
  const CanRotateCase cases[] = {
      {"one box", {"00", "03"}, -1, 1},
      {"four boxes", {"12", "34"}, -1, 1},
      {"four empty cells", {"00", "00"}, -1, 0},
      {"a hit box", {"12", "34"}, 2, 0},
      {"a hit empty cell", {"10", "00"}, 3, 0},
  };
  for (const CanRotateCase& test : cases) {
    SCOPED_TRACE(test.name);
    SetBoard(context, test.board);
    if (test.hitIndex >= 0) {
      // hitIndex 3 is row 1, column 1.
      play().Cells[(test.hitIndex / 2) * BOARD_MAX + test.hitIndex % 2].Hit = 2;
    }
    EXPECT_EQ(CanRotate(context), test.result);
  }
}

TEST_F(BoardTest, RotateWindowTurnsValuesAndLeavesMarks) {
  // The window at 1,1 holds 1 2 over 4 3, and the border of empty cells must not change.
  const Rows start = {"0000", "0120", "0430", "0000"};
  SetBoard(context, start);
  play().CursorCol = 1;
  play().CursorRow = 1;
  // The marks differ by row and column, so any mark moved by a turn would show in the comparisons
  // at the end.
  for (int r = 1; r <= 2; r++) {
    for (int c = 1; c <= 2; c++) {
      BoardCell& cell = play().Cells[r * BOARD_MAX + c];
      cell.Hit = r;
      cell.InSquare = c == 1 ? SQUARE_SIZE : 0;
      cell.Fading = r == 2 ? 1 : 0;
    }
  }
  const Rows hits = Show(context, &BoardCell::Hit);
  const Rows squares = Show(context, &BoardCell::InSquare);
  const Rows fading = Show(context, &BoardCell::Fading);

  EXPECT_EQ(RotateWindow(context, 1), 0);
  // Clockwise: 4 moves to the top-left and 1 to the top-right.
  EXPECT_EQ(Show(context, &BoardCell::Value), Rows({"0000", "0410", "0320", "0000"}));
  EXPECT_EQ(RotateWindow(context, 1), 0);
  const Rows twiceClockwise = Show(context, &BoardCell::Value);
  EXPECT_EQ(twiceClockwise, Rows({"0000", "0340", "0210", "0000"}));
  // 0 turns clockwise, so this call and the next complete four quarter turns back to the start.
  RotateWindow(context, 0);  // 0 counts as clockwise
  RotateWindow(context, 1);
  EXPECT_EQ(Show(context, &BoardCell::Value), start);

  EXPECT_EQ(RotateWindow(context, -1), 0);
  EXPECT_EQ(Show(context, &BoardCell::Value), Rows({"0000", "0230", "0140", "0000"}));
  // -5 also makes a single counter-clockwise step, from one step counter-clockwise to two, which
  // equals twice clockwise.
  RotateWindow(context, -5);
  EXPECT_EQ(Show(context, &BoardCell::Value), twiceClockwise);
  RotateWindow(context, -1);
  RotateWindow(context, -1);
  EXPECT_EQ(Show(context, &BoardCell::Value), start);

  EXPECT_EQ(Show(context, &BoardCell::Hit), hits);
  EXPECT_EQ(Show(context, &BoardCell::InSquare), squares);
  EXPECT_EQ(Show(context, &BoardCell::Fading), fading);
}

// ValueCount 2 forces strict alternation in scan order, across row ends too.
TEST_F(BoardTest, DealWithTwoNumbersAlternatesInScanOrder) {
  // Odd and even widths, each tried with four seeds.
  const int sizes[][2] = {{5, 5}, {7, 6}, {11, 11}, {6, 5}, {10, 7}, {8, 11}};
  for (uint32_t seed = 1; seed <= 4; seed++) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << size[0] << "x" << size[1]);
      headless::SeedRandom(seed);
      play().Stage.Cols = size[0];
      play().Stage.Rows = size[1];
      play().Stage.ValueCount = 2;
      DealBoard(context);
      int first = play().Cells[0].Value;
      ASSERT_TRUE(first == 1 || first == 2);
      for (int r = 0; r < size[1]; r++) {
        for (int c = 0; c < size[0]; c++) {
          // The index runs in scan order over the board's own width, so the alternation carries on
          // across a row end.
          int index = r * size[0] + c;
          int want = index % 2 == 0 ? first : 3 - first;
          ASSERT_EQ(play().Cells[r * BOARD_MAX + c].Value, want) << r << "," << c;
        }
      }
      // Odd width: a checkerboard. Even width: one number per column.
      int corner = play().Cells[1 * BOARD_MAX + 0].Value;
      EXPECT_EQ(corner, size[0] % 2 == 1 ? 3 - first : first);
    }
  }
}

// Every number from 1 to ValueCount is dealt, the highest one included; on a
// full 11 x 11 board a missing number would take odds of (5/6)^120 or less.
TEST_F(BoardTest, DealUsesEveryNumberUpToTheValueCount) {
  for (int valueCount = 2; valueCount <= 7; valueCount++) {
    for (uint32_t seed = 1; seed <= 3; seed++) {
      SCOPED_TRACE(::testing::Message() << valueCount << " numbers, seed " << seed);
      headless::SeedRandom(seed);
      play().Stage.Cols = BOARD_MAX;
      play().Stage.Rows = BOARD_MAX;
      play().Stage.ValueCount = valueCount;
      DealBoard(context);
      // Slots 1 to 7 are used; slot 0 stays empty because every cell must hold at least 1.
      std::vector<int> counts(8, 0);
      // The whole array is in play here because the board is BOARD_MAX each way.
      for (const BoardCell& cell : play().Cells) {
        ASSERT_GE(cell.Value, 1);
        ASSERT_LE(cell.Value, valueCount);
        counts[static_cast<size_t>(cell.Value)]++;
      }
      for (int value = 1; value <= valueCount; value++) EXPECT_GT(counts[static_cast<size_t>(value)], 0) << value;
    }
  }
}

TEST_F(BoardTest, DealClearsTheWholeArrayAndResetsTheCursor) {
  for (BoardCell& cell : play().Cells) {
    // All four fields are set to 9, inside and outside the play area, so the deal must clear them.
    cell = BoardCell{9, 9, 9, 9};
  }
  play().CursorCol = 3;
  play().CursorRow = 4;
  play().Stage.Cols = 6;
  play().Stage.Rows = 5;
  play().Stage.ValueCount = 7;
  DealBoard(context);
  EXPECT_TRUE(OutsideIsZero(context));
  EXPECT_EQ(Show(context, &BoardCell::Hit), Rows(5, "000000"));
  EXPECT_EQ(Show(context, &BoardCell::InSquare), Rows(5, "000000"));
  EXPECT_EQ(Show(context, &BoardCell::Fading), Rows(5, "000000"));
  EXPECT_EQ(play().CursorCol, 0);
  EXPECT_EQ(play().CursorRow, 0);
  EXPECT_EQ(play().Result.Level, 1);
  int previous = 0;
  for (int r = 0; r < 5; r++) {
    for (int c = 0; c < 6; c++) {
      int value = play().Cells[r * BOARD_MAX + c].Value;
      EXPECT_GE(value, 1);
      EXPECT_LE(value, 7);
      // previous carries across the row end, so the first cell of a row also differs from the last
      // of the row before; the very first cell is compared with 0.
      EXPECT_NE(value, previous) << r << "," << c;
      previous = value;
    }
  }
}

TEST_F(BoardTest, ExtraModeCutsTheTimeLimitFromTheSecondBoard) {
  for (int mode : {MODE_NORMAL, MODE_EXTRA}) {
    SCOPED_TRACE(mode);
    // A fresh PlayState restarts the level count, so the first deal is level 1.
    play() = PlayState{};
    context->Mode = mode;
    play().TimeMax = TIME_START_FRAMES;
    play().TimeLeft = TIME_START_FRAMES;
    play().Stage.Cols = 5;
    play().Stage.Rows = 5;
    play().Stage.ValueCount = 4;
    DealBoard(context);
    EXPECT_EQ(play().Result.Level, 1);
    EXPECT_EQ(play().TimeMax, TIME_START_FRAMES);
    EXPECT_EQ(play().GaugeSegments, 0);
    DealBoard(context);
    EXPECT_EQ(play().Result.Level, 2);
    // TimeLeft is reset to TIME_START_FRAMES on every deal, even where TimeMax has been cut.
    EXPECT_EQ(play().TimeLeft, TIME_START_FRAMES);
    if (mode == MODE_EXTRA) {
      // In extra mode the limit is 2650 at level 2 and 2600 at level 3, 50 frames less per board.
      EXPECT_EQ(play().TimeMax, 2650);
      EXPECT_EQ(play().GaugeSegments, 74);  // the gauge follows the new limit at once
    } else {
      EXPECT_EQ(play().TimeMax, TIME_START_FRAMES);
      EXPECT_EQ(play().GaugeSegments, 0);
    }
    DealBoard(context);
    EXPECT_EQ(play().TimeMax, mode == MODE_EXTRA ? 2600 : TIME_START_FRAMES);
  }
}

}  // namespace
