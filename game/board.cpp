// Board rules: deal, turn, square search, cross spread, ring erase and line collapse.
#include "game/board.h"

#include "game/context.h"
#include "game/play_screen.h"
#include "game/play_state.h"
#include "kit/kit.h"

namespace {

// Row-major with a fixed stride of BOARD_MAX, not Stage.Cols: column 2, row 3 is index 3 * 11 + 2
// = 35 on any stage.
BoardCell* CellAt(PlayState* play, int column, int row) {
  return &play->Cells[row * BOARD_MAX + column];
}

// The window's cells in turning order: top-left, top-right, bottom-right, bottom-left.
void GetWindow(PlayState* play, BoardCell* window[4]) {
  window[0] = CellAt(play, play->CursorCol, play->CursorRow);
  window[1] = CellAt(play, play->CursorCol + 1, play->CursorRow);
  window[2] = CellAt(play, play->CursorCol + 1, play->CursorRow + 1);
  window[3] = CellAt(play, play->CursorCol, play->CursorRow + 1);
}

// A nonzero Hit makes CollapseFlaggedLine drop the cell and makes CanRotate refuse any window
// holding it.
void FlagCell(BoardCell* cell) {
  cell->Hit = 1;
  cell->Fading = 1;
}

}  // namespace

// Wipes all 121 cells, not just the stage's, so nothing from the last level survives outside the
// new area.
void DealBoard(GameContext* context) {
  PlayState* play = &context->Play;
  for (BoardCell& cell : play->Cells) {
    cell = BoardCell{};
  }
  // Carried across rows too, so a row never starts with the number that ended the one above.
  int previous = 0;
  for (int row = 0; row < play->Stage.Rows; row++) {
    for (int column = 0; column < play->Stage.Cols; column++) {
      BoardCell* cell = CellAt(play, column, row);
      int value;
      // Redrawn until it differs from the cell before it in scan order, so side-by-side cells
      // never match; stacked ones may.
      do {
        value = 1 + KitRandom(play->Stage.ValueCount - 1);
        cell->Value = value;
      } while (value == previous);
      previous = value;
    }
  }
  play->CursorCol = 0;
  play->CursorRow = 0;
  // Level is tested before it is raised: the first deal cuts nothing, and each later extra-mode
  // deal takes 50 off TimeMax.
  if (play->Result.Level != 0 && context->Mode == MODE_EXTRA) {
    play->TimeMax -= EXTRA_TIME_CUT;
    UpdateGauge(context);
  }
  play->Result.Level += 1;
}

// Returns 1 only when no window cell is hit and one or more hold a box; four empty cells give 0.
int CanRotate(GameContext* context) {
  BoardCell* window[4];
  GetWindow(&context->Play, window);
  int boxes = 0;
  for (BoardCell* cell : window) {
    if (cell->Hit != 0) {
      return 0;
    }
    if (cell->Value != 0) {
      boxes++;
    }
  }
  return boxes != 0 ? 1 : 0;
}

// Only Value moves. With A, B, C, D in window order, direction >= 0 gives D, A, B, C and a
// negative one gives B, C, D, A; the result is always 0.
int RotateWindow(GameContext* context, int direction) {
  BoardCell* window[4];
  GetWindow(&context->Play, window);
  int32_t topLeft = window[0]->Value;
  if (direction >= 0) {
    window[0]->Value = window[3]->Value;
    window[3]->Value = window[2]->Value;
    window[2]->Value = window[1]->Value;
    window[1]->Value = topLeft;
  } else {
    window[0]->Value = window[1]->Value;
    window[1]->Value = window[2]->Value;
    window[2]->Value = window[3]->Value;
    window[3]->Value = topLeft;
  }
  return 0;
}

// Returns 1 when anything was pulled back; on 6 columns, column 5 becomes 4, whose right-hand
// neighbour still exists.
int ClampCursor(GameContext* context) {
  PlayState* play = &context->Play;
  int moved = 0;
  if (play->CursorRow < 0) {
    play->CursorRow = 0;
    moved = 1;
  }
  // On a board under two rows this leaves a negative row; such a board is stuck.
  if (play->CursorRow >= play->Stage.Rows - 1) {
    play->CursorRow = play->Stage.Rows - 2;
    moved = 1;
  }
  if (play->CursorCol < 0) {
    play->CursorCol = 0;
    moved = 1;
  }
  if (play->CursorCol >= play->Stage.Cols - 1) {
    play->CursorCol = play->Stage.Cols - 2;
    moved = 1;
  }
  return moved;
}

// Marks are rebuilt from nothing on each call; the result is 1 when any square was found.
int FindSquares(GameContext* context) {
  PlayState* play = &context->Play;
  ClearSquareFlags(context);
  int found = 0;
  for (int row = 0; row < play->Stage.Rows; row++) {
    for (int column = 0; column < play->Stage.Cols; column++) {
      // A cell taken by an earlier square of this scan is never a corner itself.
      if (CellAt(play, column, row)->InSquare == 0 && TestSquare(context, column, row) == 1) {
        found = 1;
      }
    }
  }
  return found;
}

// On 6 columns, column 5 would need column 6 and is refused. All four values must be equal and
// nonzero; each then gets InSquare = 2.
int TestSquare(GameContext* context, int column, int row) {
  PlayState* play = &context->Play;
  if (row + SQUARE_SIZE > play->Stage.Rows || column + SQUARE_SIZE > play->Stage.Cols) {
    return 0;
  }
  BoardCell* cells[4] = {
      CellAt(play, column, row),
      CellAt(play, column + 1, row),
      CellAt(play, column, row + 1),
      CellAt(play, column + 1, row + 1),
  };
  int32_t value = cells[0]->Value;
  for (BoardCell* cell : cells) {
    if (cell->Value == 0 || cell->Value != value) {
      return 0;
    }
  }
  for (BoardCell* cell : cells) {
    cell->InSquare = SQUARE_SIZE;
  }
  return 1;
}

void ClearSquareFlags(GameContext* context) {
  PlayState* play = &context->Play;
  for (int row = 0; row < play->Stage.Rows; row++) {
    for (int column = 0; column < play->Stage.Cols; column++) {
      CellAt(play, column, row)->InSquare = 0;
    }
  }
}

int SpreadRing(GameContext* context, int distance) {
  PlayState* play = &context->Play;
  int spread = 0;
  for (int row = 0; row < play->Stage.Rows; row++) {
    for (int column = 0; column < play->Stage.Cols; column++) {
      if (CellAt(play, column, row)->InSquare != 0 &&
          SpreadFromCell(context, column, row, distance) == 1) {
        spread = 1;
      }
    }
  }
  return spread;
}

// At distance 0 all four targets are the cell itself, which gets Hit 1 once. At distance 2 from
// column 1, row 1, the left and upper targets are skipped.
int SpreadFromCell(GameContext* context, int column, int row, int distance) {
  PlayState* play = &context->Play;
  if (CellAt(play, column, row)->InSquare == 0) {
    return 0;
  }
  BoardCell* targets[4];
  int count = 0;
  if (column + distance < play->Stage.Cols) {
    targets[count++] = CellAt(play, column + distance, row);
  }
  if (column - distance >= 0) {
    targets[count++] = CellAt(play, column - distance, row);
  }
  if (row + distance < play->Stage.Rows) {
    targets[count++] = CellAt(play, column, row + distance);
  }
  if (row - distance >= 0) {
    targets[count++] = CellAt(play, column, row - distance);
  }
  int hit = 0;
  for (int i = 0; i < count; i++) {
    // The nearest square keeps its mark; empty cells on the cross are hit as well.
    if (targets[i]->Hit == 0) {
      targets[i]->Hit = distance + 1;
      hit = 1;
    }
  }
  return hit;
}

// Takes the cells with Hit = ring + 1 and clears that mark. With Combo 2, a square cell of value 3
// scores 600 and empties; a plain box at ring 2 (Hit 3) scores 60 and loses 1.
int EraseRing(GameContext* context, int ring) {
  PlayState* play = &context->Play;
  int erased = 0;
  for (int row = 0; row < play->Stage.Rows; row++) {
    for (int column = 0; column < play->Stage.Cols; column++) {
      BoardCell* cell = CellAt(play, column, row);
      if (cell->Hit != ring + 1) {
        continue;
      }
      erased = 1;
      if (cell->InSquare != 0) {
        AddPendingScore(&play->Result, play->Combo * cell->Value * SQUARE_CELL_POINTS);
        cell->Value = 0;
      } else if (cell->Value != 0) {
        AddPendingScore(&play->Result, play->Combo * cell->Hit * HIT_BOX_POINTS);
        cell->Value -= 1;
      }
      cell->Hit = 0;
    }
  }
  return erased;
}

// Rows come before columns, and only the first wholly empty line is flagged, so one call removes
// one line at most.
int FlagEmptyLine(GameContext* context) {
  PlayState* play = &context->Play;
  for (int row = 0; row < play->Stage.Rows; row++) {
    int column = 0;
    while (column < play->Stage.Cols && CellAt(play, column, row)->Value == 0) {
      column++;
    }
    if (column == play->Stage.Cols) {
      for (column = 0; column < play->Stage.Cols; column++) {
        FlagCell(CellAt(play, column, row));
      }
      return 1;
    }
  }
  for (int column = 0; column < play->Stage.Cols; column++) {
    int row = 0;
    while (row < play->Stage.Rows && CellAt(play, column, row)->Value == 0) {
      row++;
    }
    if (row == play->Stage.Rows) {
      for (row = 0; row < play->Stage.Rows; row++) {
        FlagCell(CellAt(play, column, row));
      }
      return 1;
    }
  }
  return 0;
}

void CollapseFlaggedLine(GameContext* context) {
  PlayState* play = &context->Play;
  // Unhit cells are packed left and up into a zeroed grid, and empty rows are dropped: removing a
  // column of 6 x 5 gives 5 x 5, removing a row gives 6 x 4, and removing everything gives 0 x 0.
  BoardCell grid[BOARD_MAX * BOARD_MAX] = {};
  int outRows = 0;
  int lastWidth = 0;
  for (int row = 0; row < play->Stage.Rows; row++) {
    int width = 0;
    for (int column = 0; column < play->Stage.Cols; column++) {
      const BoardCell* cell = CellAt(play, column, row);
      if (cell->Hit == 0) {
        grid[outRows * BOARD_MAX + width] = *cell;
        width++;
      }
    }
    if (width > 0) {
      lastWidth = width;
      outRows++;
    }
  }
  for (int i = 0; i < BOARD_MAX * BOARD_MAX; i++) {
    play->Cells[i] = grid[i];
  }
  // The last kept row's width stands for every row, which holds when one whole row or column was
  // flagged.
  play->Stage.Cols = lastWidth;
  play->Stage.Rows = outRows;
}

int IsBoardStuck(GameContext* context) {
  PlayState* play = &context->Play;
  // Stuck when under 2 x 2 or when no value appears 4 times or more; counts is indexed by Value.
  if (play->Stage.Cols < SQUARE_SIZE || play->Stage.Rows < SQUARE_SIZE) {
    return 1;
  }
  int counts[8] = {};
  for (int row = 0; row < play->Stage.Rows; row++) {
    for (int column = 0; column < play->Stage.Cols; column++) {
      int32_t value = CellAt(play, column, row)->Value;
      if (value != 0) {
        counts[value]++;
      }
    }
  }
  for (int count : counts) {
    if (count >= PLAYABLE_BOX_COUNT) {
      return 0;
    }
  }
  return 1;
}
