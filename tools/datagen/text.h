// Glyph coverage masks from a TrueType font, for titles, numerals and labels.
#pragma once

#include <string>
#include <vector>

#include "tools/datagen/canvas.h"

struct _TTF_Font;

struct TextFont {
  int pixelSize;
  _TTF_Font* font;
};

// The font file and the sizes opened from it so far.
struct TextRenderer {
  std::string path;
  std::vector<TextFont> fonts;
};

// Finds a Japanese font (VL PGothic first); 0 on success, -1 when none opens.
int OpenTextRenderer(TextRenderer* text, const char* preferredPath);
void CloseTextRenderer(TextRenderer* text);

// Coverage of a UTF-8 text of `pixelSize` output pixels drawn at `scale` samples per pixel, with
// its top-left corner at (x, y) output pixels. An empty mask when the text cannot be drawn.
Mask TextMask(TextRenderer* text, const char* utf8, float pixelSize, int scale, float x, float y);

// Bounds of the samples whose coverage is at least 0.5, in samples relative to the canvas.
struct InkBounds {
  int left, top, right, bottom;  // right and bottom excluded; empty when left >= right
};
InkBounds MaskInk(const Mask& mask);
// Moves a mask so that the centre of its ink lies at (cx, cy) output pixels.
void CentreMaskInk(Mask* mask, int scale, float cx, float cy);
// Stretches a mask about its ink's centre (nearest sample), keeping its origin.
Mask StretchMask(const Mask& mask, float sx, float sy);
// Slants a mask to the right by `shear` samples per sample of height above its ink's bottom.
Mask SlantMask(const Mask& mask, float shear);
