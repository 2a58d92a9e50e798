// Sprites: the game's one drawable record, its setters and its drawing.
#pragma once

#include <cstdint>

#include "kit/kit.h"

// Byte size of the Text field in every sprite.
constexpr int SPRITE_TEXT_SIZE = 65;
// One past SPR_NEW_RECORD_TEXT (151), so each SpriteId below is a valid index into an array of
// this many sprites.
constexpr int SPRITE_COUNT = 152;

// Each flag is a distinct bit, so Flags can carry any mix of box, text and image.
enum SpriteFlag : uint32_t {
  SPRITE_BOX = 1,
  SPRITE_TEXT = 2,
  SPRITE_IMAGE = 4,
};

enum TextAlignment : int32_t {
  ALIGN_LEFT = 0,
  ALIGN_CENTER = 1,
  ALIGN_RIGHT = 2,
};

// One record both places a drawable (corners, centre, size) and says what it shows. The Set
// functions fill these fields; the Draw functions that take explicit colour, font or image
// arguments use those arguments instead.
struct Sprite {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
  int32_t CenterX;
  int32_t CenterY;
  int32_t Width;
  int32_t Height;
  uint32_t Flags;
  ColorValue BoxColor;
  ColorValue TextColor;
  int32_t TextAlign;
  char Text[SPRITE_TEXT_SIZE];
  int32_t Handle;             // font (0 = default font) or image
  int32_t FillOrTransparent;  // box fill, or image transparency
  // A vertical shift for the text; the title menu items set it to 6 after their SetSpriteText
  // call.
  int32_t TextOffsetY;
};

// SpriteId: the fixed index of every sprite in GameContext.Sprites.
enum SpriteId : int32_t {
  // Set to the whole screen before any layout runs, because layouts copy it as their full-screen
  // rectangle.
  SPR_SCREEN = 0,
  SPR_TITLE_PICTURE = 1,
  // The title highlight is drawn on SPR_MENU_START + Mode, so the extra item must stay directly
  // after the start item.
  SPR_MENU_START = 2,
  SPR_MENU_EXTRA = 3,
  SPR_HIGH_SCORE_LABEL = 4,
  SPR_HIGH_SCORE_VALUE = 5,
  SPR_LEVEL_REACHED_LABEL = 6,
  SPR_LEVEL_REACHED_VALUE = 7,
  SPR_MAX_COMBO_LABEL = 8,
  SPR_MAX_COMBO_VALUE = 9,
  SPR_PLAY_BACKGROUND = 10,
  SPR_CURSOR = 11,
  SPR_BOARD_AREA = 12,
  // With 11 columns per row, an 11 by 11 board (the largest stage.cpp accepts) takes 121 sprites,
  // 13 through 133.
  SPR_CELL_FIRST = 13,  // + row * 11 + column, up to 133
  SPR_FACE = 134,
  SPR_COMBO_LETTERS = 135,  // + 0..5
  SPR_COMBO_TENS = 141,
  SPR_COMBO_ONES = 142,
  SPR_LEVEL_LABEL = 143,
  SPR_LEVEL_VALUE = 144,
  SPR_SCORE_LABEL = 145,
  SPR_SCORE_VALUE = 146,
  SPR_TIME_LABEL = 147,
  SPR_GAUGE = 148,
  SPR_DIMMER = 149,
  SPR_GAME_OVER_TEXT = 150,
  SPR_NEW_RECORD_TEXT = 151,
};

void SetSpriteCorners(Sprite* sprite, int x0, int y0, int x1, int y1);
// The title's panel rows read Right straight after this call, so it must set the corners as well
// as the size.
void SetSpriteRect(Sprite* sprite, int x, int y, int width, int height);
void SetSpriteBox(Sprite* sprite, ColorValue color, int fill);
void SetSpriteText(Sprite* sprite, ColorValue color, int alignment, FontHandle font, const char* text);
void SetSpriteImage(Sprite* sprite, ImageHandle image, int transparent);
void CopySprite(Sprite* destination, const Sprite* source);

void DrawSpriteBox(const Sprite* sprite, ColorValue color, int fill);
void DrawSpriteText(const Sprite* sprite, ColorValue color, int alignment, FontHandle font,
                    const char* text, int offset);
void DrawSpriteImage(const Sprite* sprite, ImageHandle image, int transparent);
void DrawSpriteImageStretched(const Sprite* sprite, ImageHandle image, int transparent);
void DrawSprite(const Sprite* sprite);
