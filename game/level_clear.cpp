// The level-clear screen: the heads-up display, the gauge and the stuck board,
// the level bonus on frame 18, then the cells halving every third frame until
// the screen ends on frame 36. It reacts to no key.
#include "game/level_clear.h"

#include "game/context.h"
#include "game/play_screen.h"

namespace {

Sprite* CellSprite(GameContext* context, int row, int column) {
  return &context->Sprites[SPR_CELL_FIRST + BOARD_MAX * row + column];
}

// The bonus loses its last digit; a board whose every line was removed
// (0 x 0) pays the whole level x 2000 with the special sound.
void PayLevelBonus(GameContext* context) {
  PlayState* play = &context->Play;
  int area = play->Stage.Cols * play->Stage.Rows;
  int bonus = play->Result.Level * LEVEL_BONUS_POINTS / (area + 1);
  bonus -= bonus % 10;
  AddPendingScore(&play->Result, bonus);
  bool emptied = play->Stage.Cols == 0 && play->Stage.Rows == 0;
  PlaySoundEffect(context, context->Sounds[emptied ? SND_SPECIAL : SND_LEVEL_BONUS], PLAY_BACKGROUND);
}

// Each cell halves about a point a quarter in from its corner, so 32 x 32
// shrinks toward +15 rather than its exact middle, and reaches 0 x 0 in six steps.
void ShrinkCells(GameContext* context) {
  const StageRecord* stage = &context->Play.Stage;
  for (int row = 0; row < stage->Rows; ++row) {
    for (int column = 0; column < stage->Cols; ++column) {
      Sprite* cell = CellSprite(context, row, column);
      SetSpriteRect(cell, cell->Left + cell->Width / 4, cell->Top + cell->Height / 4, cell->Width / 2,
                    cell->Height / 2);
    }
  }
}

}  // namespace

int32_t RunLevelClear(GameContext* context) {
  EnterState(context, STATE_LEVEL_CLEAR);
  int32_t result = RunScreenLoop(context, nullptr);
  LeaveState(context);
  return result;
}

int32_t UpdateLevelClear(GameContext* context) {
  int frame = GetStateFrames(context);
  if (frame >= LEVEL_CLEAR_BONUS_FRAME && frame % LEVEL_CLEAR_STEP_FRAMES == 0) {
    if (frame == LEVEL_CLEAR_BONUS_FRAME) PayLevelBonus(context);
    ShrinkCells(context);
  }
  return frame >= LEVEL_CLEAR_END_FRAME ? -1 : 0;
}

void DrawLevelClear(GameContext* context) {
  DrawHud(context);
  // The time stands still here; the gauge is recomputed from it unchanged.
  UpdateGauge(context);
  const PlayState* play = &context->Play;
  for (int row = 0; row < play->Stage.Rows; ++row) {
    for (int column = 0; column < play->Stage.Cols; ++column) {
      const BoardCell* cell = &play->Cells[BOARD_MAX * row + column];
      DrawSpriteImageStretched(CellSprite(context, row, column), context->Images[IMG_EMPTY_BOX + cell->Value], 1);
    }
  }
}
