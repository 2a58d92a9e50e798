// Board rules: the grid of numbered boxes and every operation that changes it.
// Plain functions over GameContext.Play; no drawing, no sound, no timing.
#pragma once

#include <cstdint>

struct GameContext;

constexpr int BOARD_MAX = 11;
constexpr int SQUARE_SIZE = 2;
constexpr int PLAYABLE_BOX_COUNT = 4;
constexpr int SQUARE_CELL_POINTS = 100;
constexpr int HIT_BOX_POINTS = 10;
constexpr int EXTRA_TIME_CUT = 50;

struct BoardCell {
  int32_t Value;     // 0 empty, 1..7
  int32_t Hit;       // 0, or distance + 1
  int32_t InSquare;  // 0 or SQUARE_SIZE
  int32_t Fading;    // 0 or 1
};

void DealBoard(GameContext* context);
int CanRotate(GameContext* context);
int RotateWindow(GameContext* context, int direction);
int ClampCursor(GameContext* context);
int FindSquares(GameContext* context);
int TestSquare(GameContext* context, int column, int row);
void ClearSquareFlags(GameContext* context);
int SpreadRing(GameContext* context, int distance);
int SpreadFromCell(GameContext* context, int column, int row, int distance);
int EraseRing(GameContext* context, int ring);
int FlagEmptyLine(GameContext* context);
void CollapseFlaggedLine(GameContext* context);
int IsBoardStuck(GameContext* context);
