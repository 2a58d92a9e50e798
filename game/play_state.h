// The running game's record and the small operations on its phase, points and time.
#pragma once

#include <cstdint>

#include "game/board.h"
#include "game/face.h"
#include "game/save.h"
#include "game/stage.h"

struct GameContext;

enum PlayPhase : int32_t {
  PHASE_IDLE = 0,
  PHASE_SPREAD = 1,
  PHASE_ERASE = 2,
  PHASE_COLLAPSE = 3,
  PHASE_LEVEL_CLEAR = 4,
  PHASE_TIME_UP = 5,
};

constexpr int TIME_START_FRAMES = 2700;

// Zeroed whole at each game start; a cell sits at Cells[BOARD_MAX * row + column], and only rows
// and columns below Stage.Rows and Stage.Cols are in use.
struct PlayState {
  StageRecord Stage;
  ScoreRecord Result;
  int32_t CursorCol;
  int32_t CursorRow;
  BoardCell Cells[BOARD_MAX * BOARD_MAX];
  FaceAnimator Face;
  int32_t Phase;
  // PhaseStep and PhaseFrames count within the current phase; SetPhase zeroes both.
  int32_t PhaseStep;
  int32_t PhaseFrames;
  int32_t TimeMax;
  int32_t TimeLeft;
  int32_t GaugeSegments;
  int32_t Combo;
};

void SetPhase(GameContext* context, int phase);
void AddPendingScore(ScoreRecord* record, int points);
void AddTime(GameContext* context, int frames);
