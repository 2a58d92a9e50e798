// The game's pictures, each drawn at the size at which the game shows it.
#pragma once

#include "tools/datagen/canvas.h"
#include "tools/datagen/text.h"

// Samples per pixel of the small sprites and of the full-screen pictures.
constexpr int SPRITE_SCALE = 8;
constexpr int SCREEN_SCALE = 3;

// The colour key: every pixel of a sprite's background is exactly this black.
inline Rgb KeyBlack() { return Rgb{0, 0, 0}; }

// Boxes and the cursor (32 x 32, 64 x 64); value 0 is the empty box.
Image DrawBox(TextRenderer* text, int value);
Rgb BoxColour(int value);
// A numbered box of any size, for the boxes themselves and the pictures that show them.
void PaintBoxTile(Canvas* canvas, TextRenderer* text, float x, float y, float size, int value);
Image DrawCursorFrame();
// Gauge segment 3 x 13: 0 red, 1 yellow, 2 blue.
Image DrawGaugeSegment(int colour);

// The chain display's letters (23 x 28) and digits (25 x 37).
enum GlyphStyle { GLYPH_GLOW, GLYPH_PLAIN, GLYPH_RUNNING };
// letter: 'C', 'O', 'M', 'B' or '!' (the full-width exclamation mark of the file names).
Image DrawComboLetter(TextRenderer* text, char letter, GlyphStyle style);
Image DrawDigit(TextRenderer* text, int digit, GlyphStyle style);

// The mascot, ヌプリカちゃん.
enum FaceMood {
  MOOD_NORMAL_OPEN,
  MOOD_NORMAL_HALF,
  MOOD_NORMAL_NARROW,
  MOOD_NORMAL_CLOSED,
  MOOD_HURRY_1,
  MOOD_HURRY_2,
  MOOD_CHAIN_1,
  MOOD_CHAIN_2,
  MOOD_BIG_CHAIN_1,
  MOOD_BIG_CHAIN_2,
  MOOD_GAME_OVER,
  MOOD_TITLE,
};
// The face picture, 209 x 196, background included.
Image DrawFacePicture(FaceMood mood);
// The character alone in face-picture coordinates, placed at (x, y) and scaled.
void DrawMascot(Canvas* canvas, FaceMood mood, float x, float y, float scale);

// Full-screen pictures, 640 x 480.
Image DrawTitlePicture(TextRenderer* text);
Image DrawPlayBackground(TextRenderer* text, int number);  // 1..4

// Styled lettering shared by the pictures: a glyph mask grown bold, outlined and shadowed.
struct Lettering {
  float bold;       // pixels added around the glyph
  float outline;    // outline width beyond the bold body
  float glow;       // reach of a soft halo beyond the outline, 0 for none
  float shadowX;    // drop shadow offset, 0 for none
  float shadowY;
  Paint body;
  Paint edge;
  Paint halo;
  Paint shadow;
  float shine;      // opacity of a light band over the upper half, 0 for none
};
void PaintLettering(Canvas* canvas, const Mask& glyph, const Lettering& style);
