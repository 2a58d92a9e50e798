// The play screen of a running game: its layout, the board with its hit and
// fade effects, the chain counter, the score panel with its count-up, and the
// time gauge.
#include "game/play_screen.h"

#include <cstdio>

#include "game/context.h"

namespace {

constexpr int CELL_SIZE = 32;
constexpr int CURSOR_SIZE = 64;
constexpr int LETTER_COUNT = 5;  // C, O, M, B, O
constexpr int LETTER_WIDTH = 23;
constexpr int LETTER_HEIGHT = 28;
constexpr int DIGIT_WIDTH = 25;
constexpr int DIGIT_HEIGHT = 37;
constexpr int SEGMENT_STEP = 3;
constexpr int RED_SEGMENTS = 10;
constexpr int YELLOW_END = 35;
constexpr int HIT_STRENGTH = 64;
constexpr int FADE_STRENGTH_STEP = 64;
// Two glow digits show at most 99.
constexpr int COMBO_SHOWN_MAX = 99;
constexpr int NUMBER_TEXT_SIZE = 12;

ColorValue TextColor() { return KitMakeColor(204, 204, 102); }

Sprite* SpriteOf(GameContext* context, int id) { return &context->Sprites[id]; }

Sprite* CellSprite(GameContext* context, int row, int column) {
  return SpriteOf(context, SPR_CELL_FIRST + BOARD_MAX * row + column);
}

void SetPanelText(GameContext* context, int id, const char* text) {
  SetSpriteText(SpriteOf(context, id), TextColor(), ALIGN_CENTER, context->FontSmall, text);
}

void SetPanelNumber(GameContext* context, int id, int value) {
  char text[NUMBER_TEXT_SIZE];
  snprintf(text, sizeof(text), "%d", value);
  SetPanelText(context, id, text);
}

// The cursor frame stands on the cell sprite of the window's top-left cell.
// On a board under two rows or columns that cell may lie off the laid-out
// board (or off the cell sprites altogether); the board is then stuck and the
// cursor not drawn, so the frame just takes the cell's place from the origin.
void PlaceCursor(GameContext* context, int originX, int originY) {
  const PlayState* play = &context->Play;
  int row = play->CursorRow;
  int column = play->CursorCol;
  int x = originX + CELL_SIZE * column;
  int y = originY + CELL_SIZE * row;
  if (row >= 0 && row < play->Stage.Rows && column >= 0 && column < play->Stage.Cols) {
    const Sprite* cell = CellSprite(context, row, column);
    x = cell->Left;
    y = cell->Top;
  }
  Sprite* cursor = SpriteOf(context, SPR_CURSOR);
  SetSpriteRect(cursor, x, y, CURSOR_SIZE, CURSOR_SIZE);
  SetSpriteImage(cursor, context->Images[IMG_CURSOR_FRAME], 1);
}

void LayoutComboCounter(GameContext* context) {
  Sprite* previous = SpriteOf(context, SPR_COMBO_LETTERS);
  SetSpriteRect(previous, 235, 31, LETTER_WIDTH, LETTER_HEIGHT);
  SetSpriteImage(previous, context->Images[IMG_COMBO_GLOW_LETTER], 1);
  // The sixth letter place (the exclamation mark) is left unset: it draws nothing.
  for (int k = 1; k < LETTER_COUNT; ++k) {
    Sprite* letter = SpriteOf(context, SPR_COMBO_LETTERS + k);
    SetSpriteRect(letter, previous->Right + 2, previous->Top, LETTER_WIDTH, LETTER_HEIGHT);
    SetSpriteImage(letter, context->Images[IMG_COMBO_GLOW_LETTER + k], 1);
    previous = letter;
  }
  const Sprite* first = SpriteOf(context, SPR_COMBO_LETTERS);
  Sprite* ones = SpriteOf(context, SPR_COMBO_ONES);
  SetSpriteRect(ones, first->Left - 26, first->Top - 9, DIGIT_WIDTH, DIGIT_HEIGHT);
  SetSpriteRect(SpriteOf(context, SPR_COMBO_TENS), ones->Left - 26, ones->Top, DIGIT_WIDTH, DIGIT_HEIGHT);
}

void LayoutPanel(GameContext* context) {
  SetSpriteCorners(SpriteOf(context, SPR_LEVEL_LABEL), 409, 155, 449, 170);
  SetPanelText(context, SPR_LEVEL_LABEL, "LEVEL");
  SetSpriteCorners(SpriteOf(context, SPR_LEVEL_VALUE), 406, 180, 485, 194);
  SetSpriteCorners(SpriteOf(context, SPR_SCORE_LABEL), 499, 155, 559, 170);
  SetPanelText(context, SPR_SCORE_LABEL, "SCORE");
  SetSpriteCorners(SpriteOf(context, SPR_SCORE_VALUE), 509, 180, 628, 194);
  SetSpriteCorners(SpriteOf(context, SPR_TIME_LABEL), 409, 206, 469, 220);
  SetPanelText(context, SPR_TIME_LABEL, "TIME");
  SetSpriteCorners(SpriteOf(context, SPR_GAUGE), 406, 229, 624, 242);
}

// Draws the chain count; a count above 99 shows as 99, since only the ten glow
// digits exist (it gets there only through chains carried over between boards).
void DrawComboCounter(GameContext* context) {
  int combo = context->Play.Combo;
  if (combo > COMBO_SHOWN_MAX) combo = COMBO_SHOWN_MAX;
  int tens = combo / 10;
  if (tens != 0) {
    Sprite* sprite = SpriteOf(context, SPR_COMBO_TENS);
    SetSpriteImage(sprite, context->Images[IMG_GLOW_DIGIT + tens], 1);
    DrawSprite(sprite);
  }
  Sprite* ones = SpriteOf(context, SPR_COMBO_ONES);
  SetSpriteImage(ones, context->Images[IMG_GLOW_DIGIT + combo % 10], 1);
  DrawSprite(ones);
  // All six letter places; the sixth is never set up and draws nothing.
  for (int k = 0; k <= LETTER_COUNT; ++k) DrawSprite(SpriteOf(context, SPR_COMBO_LETTERS + k));
}

}  // namespace

void LayoutPlay(GameContext* context) {
  const PlayState* play = &context->Play;
  Sprite* background = SpriteOf(context, SPR_PLAY_BACKGROUND);
  CopySprite(background, SpriteOf(context, SPR_SCREEN));
  SetSpriteImage(background, context->Images[play->Stage.Background], 1);

  Sprite* area = SpriteOf(context, SPR_BOARD_AREA);
  SetSpriteRect(area, 25, 103, 352, 352);
  int originX = area->Left + (area->Width - CELL_SIZE * play->Stage.Cols) / 2;
  int originY = area->Top + (area->Height - CELL_SIZE * play->Stage.Rows) / 2;
  for (int row = 0; row < play->Stage.Rows; ++row) {
    for (int column = 0; column < play->Stage.Cols; ++column) {
      SetSpriteRect(CellSprite(context, row, column), originX + CELL_SIZE * column, originY + CELL_SIZE * row,
                    CELL_SIZE, CELL_SIZE);
    }
  }
  PlaceCursor(context, originX, originY);

  Sprite* face = SpriteOf(context, SPR_FACE);
  SetSpriteCorners(face, 410, 262, 619, 458);
  SetSpriteImage(face, context->Images[IMG_FACE_NORMAL], 1);
  LayoutComboCounter(context);
  LayoutPanel(context);
}

void DrawPlay(GameContext* context) {
  DrawHud(context);
  DrawBoard(context);
  UpdateGauge(context);
  // Last, over the board and the gauge; a stuck board takes no input and shows no cursor.
  if (IsBoardStuck(context) == 0) DrawSprite(SpriteOf(context, SPR_CURSOR));
}

void DrawHud(GameContext* context) {
  DrawSprite(SpriteOf(context, SPR_PLAY_BACKGROUND));
  DrawFace(context);
  UpdateScorePanel(context);
  if (context->Play.Combo == 0) return;
  DrawComboCounter(context);
}

void DrawBoard(GameContext* context) {
  const PlayState* play = &context->Play;
  for (int row = 0; row < play->Stage.Rows; ++row) {
    for (int column = 0; column < play->Stage.Cols; ++column) {
      const BoardCell* cell = &play->Cells[BOARD_MAX * row + column];
      const Sprite* sprite = CellSprite(context, row, column);
      // A flagged line is also hit; it shows only the fade. From step 4 on the
      // strength is negative and the kit clamps it to nothing.
      if (cell->Fading != 0) {
        KitSetBlend(BLEND_ADD, 255 - FADE_STRENGTH_STEP * play->PhaseStep);
      } else if (cell->Hit != 0) {
        DrawSpriteBox(sprite, KitMakeColor(0, 0, 0), 1);
        KitSetBlend(BLEND_ADD, HIT_STRENGTH);
      }
      DrawSpriteImage(sprite, context->Images[IMG_EMPTY_BOX + cell->Value], 1);
      KitSetBlend(BLEND_NONE, 0);
    }
  }
}

void UpdateScorePanel(GameContext* context) {
  ScoreRecord* result = &context->Play.Result;
  SetPanelNumber(context, SPR_LEVEL_VALUE, result->Level);
  if (result->Pending / 100 != 0) {
    result->Score += 100;
    result->Pending -= 100;
  } else if (result->Pending / 10 != 0) {
    result->Score += 10;
    result->Pending -= 10;
  } else {
    result->Score += result->Pending;
    result->Pending = 0;
  }
  SetPanelNumber(context, SPR_SCORE_VALUE, result->Score);
  DrawSprite(SpriteOf(context, SPR_LEVEL_LABEL));
  DrawSprite(SpriteOf(context, SPR_LEVEL_VALUE));
  DrawSprite(SpriteOf(context, SPR_SCORE_LABEL));
  DrawSprite(SpriteOf(context, SPR_SCORE_VALUE));
}

void UpdateGauge(GameContext* context) {
  PlayState* play = &context->Play;
  if (play->TimeLeft <= 0) {
    play->GaugeSegments = 0;
  } else {
    // Kept in float as the gauge has always been computed; for every limit and
    // time that play produces it equals (146 x left + max) / (2 x max).
    float q = (float)play->TimeLeft / (float)play->TimeMax;
    play->GaugeSegments = (int)((float)GAUGE_SEGMENT_COUNT * q + 0.5f);
  }
  DrawGauge(context);
}

// A segment's colour is fixed by its place: red, then yellow, then blue, so the
// blue ones go first as time runs down. Segments past the screen's edge are
// clipped by the kit.
void DrawGauge(GameContext* context) {
  DrawSprite(SpriteOf(context, SPR_TIME_LABEL));
  Sprite segment = *SpriteOf(context, SPR_GAUGE);
  for (int i = 0; i < context->Play.GaugeSegments; ++i) {
    int image = i < RED_SEGMENTS ? IMG_GAUGE_RED : i < YELLOW_END ? IMG_GAUGE_YELLOW : IMG_GAUGE_BLUE;
    DrawSpriteImage(&segment, context->Images[image], 1);
    segment.Left += SEGMENT_STEP;
  }
}
