// Boxes, cursor frame, gauge segments and the chain display's letters and digits.
#include <algorithm>
#include <cmath>

#include "tools/datagen/pictures.h"

// Builds every layer from one distance field of the padded glyph: distances are compared with the
// style's widths times the canvas scale, giving a bold body, a wider outline shape and a halo that
// fades beyond the outline. Layers go back to front: halo, shadow, outline, body, then the shine.
void PaintLettering(Canvas* canvas, const Mask& glyph, const Lettering& style) {
  const int s = canvas->scale;
  // How far any layer can reach past the glyph: the halo is counted to three glow widths, where it
  // has fallen to exp(-1.2 x 9), about 0.00002; two spare samples keep the widest layer off the
  // mask's edge.
  const float reach = style.bold + style.outline + style.glow * 3.0f +
                      std::max(std::fabs(style.shadowX), std::fabs(style.shadowY));
  const Mask padded = PadMask(glyph, static_cast<int>(std::ceil(reach * s)) + 2);
  const std::vector<float> d = DistanceField(padded);
  const float bodyEdge = style.bold * s;
  const float outerEdge = (style.bold + style.outline) * s;
  Mask body = padded, outer = padded, halo = padded;
  for (size_t i = 0; i < d.size(); ++i) {
    body.values[i] = d[i] <= bodyEdge ? 1.0f : 0.0f;
    outer.values[i] = d[i] <= outerEdge ? 1.0f : 0.0f;
    if (style.glow > 0) {
      // beyond is the distance past the outline in glow widths; the halo is 1 inside the outline
      // and e^-1.2 ≈ 0.30 one glow width out.
      const float beyond = (d[i] - outerEdge) / (style.glow * s);
      halo.values[i] = beyond <= 0 ? 1.0f : std::exp(-beyond * beyond * 1.2f);
    }
  }
  if (style.glow > 0) PaintMask(canvas, halo, style.halo);
  if (style.shadowX != 0 || style.shadowY != 0) {
    // The shadow uses the outline's shape, not the body's, shifted by the offset rounded to whole
    // samples.
    Mask shadow = outer;
    shadow.originX += static_cast<int>(std::lround(style.shadowX * s));
    shadow.originY += static_cast<int>(std::lround(style.shadowY * s));
    PaintMask(canvas, shadow, style.shadow);
  }
  if (style.outline > 0) PaintMask(canvas, outer, style.edge);
  PaintMask(canvas, body, style.body);
  if (style.shine > 0) {
    // Rows from a twelfth of the ink height above the middle downwards are cleared, leaving the
    // upper part; ink rows 0..120 give middle 60 and keep rows above 50.
    const InkBounds ink = MaskInk(body);
    const int middle = (ink.top + ink.bottom) / 2;
    Mask upper = body;
    for (int y = 0; y < upper.height; ++y) {
      if (upper.originY + y < middle - (ink.bottom - ink.top) / 12) continue;
      for (int x = 0; x < upper.width; ++x) upper.values[static_cast<size_t>(y) * upper.width + x] = 0;
    }
    PaintMask(canvas, upper, Solid(MakeRgb(255, 255, 255), style.shine));
  }
}

// Values 1 to 7 are the seven boxes; any other value, 0 included, gets the grey.
Rgb BoxColour(int value) {
  switch (value) {
    case 1: return MakeRgb(228, 62, 70);
    case 2: return MakeRgb(247, 146, 36);
    case 3: return MakeRgb(240, 206, 44);
    case 4: return MakeRgb(74, 188, 84);
    case 5: return MakeRgb(48, 172, 236);
    case 6: return MakeRgb(116, 98, 230);
    case 7: return MakeRgb(238, 96, 184);
    default: return MakeRgb(120, 130, 160);
  }
}

static Image DrawEmptyBox() {
  Canvas c = MakeCanvas(32, 32, SPRITE_SCALE, KeyBlack());
  // A faint slot: a thin rim and soft corners, with the board showing through the middle.
  StrokeRoundRect(&c, 1.5f, 1.5f, 30.5f, 30.5f, 5.0f, 1.2f, Solid(MakeRgb(92, 104, 140), 0.9f));
  StrokeRoundRect(&c, 2.7f, 2.7f, 29.3f, 29.3f, 4.0f, 0.8f, Solid(MakeRgb(48, 54, 80), 1.0f));
  FillEllipse(&c, 16, 16, 1.6f, 1.6f, Solid(MakeRgb(70, 80, 112)));
  return Downsample(c);
}

// Everything is designed on a 32-pixel tile and scaled by k, so a 19-pixel emblem tile has k ≈
// 0.59; at() turns design units into picture pixels. Layers: dark rim, light-to-dark bevel,
// lighter inner face, gloss band, then the numeral.
void PaintBoxTile(Canvas* c, TextRenderer* text, float x, float y, float size, int value) {
  const float k = size / 32.0f;
  auto at = [&](float v) { return v * k; };
  const Rgb base = BoxColour(value);
  const Rgb light = Mix(base, MakeRgb(255, 255, 255), 0.45f);
  const Rgb dark = Scale(base, 0.52f);
  const Rgb rim = Mix(Scale(base, 0.30f), MakeRgb(24, 16, 40), 0.4f);
  FillRoundRect(c, x + at(0.5f), y + at(0.5f), x + at(31.5f), y + at(31.5f), at(6.0f), Solid(rim));
  FillRoundRect(c, x + at(1.6f), y + at(1.6f), x + at(30.4f), y + at(30.4f), at(5.0f),
                Linear(light, dark, 0, y + at(2), 0, y + at(30)));
  FillRoundRect(c, x + at(3.4f), y + at(3.4f), x + at(28.6f), y + at(28.6f), at(3.6f),
                Linear(Mix(base, light, 0.5f), base, 0, y + at(4), 0, y + at(28)));
  // Gloss across the top.
  FillRoundRect(c, x + at(4.0f), y + at(3.8f), x + at(28.0f), y + at(11.5f), at(3.0f),
                Solid(MakeRgb(255, 255, 255), 0.22f));
  // The numeral is the single character '0' + value, centred on the tile slightly below its
  // middle.
  const char numeral[2] = {static_cast<char>('0' + value), 0};
  Mask glyph = TextMask(text, numeral, at(25.0f), c->scale, 0, 0);
  CentreMaskInk(&glyph, c->scale, x + at(16.0f), y + at(16.6f));
  Lettering style{};
  style.bold = at(1.0f);
  style.outline = at(1.3f);
  style.shadowX = at(0.7f);
  style.shadowY = at(1.0f);
  style.body = Linear(MakeRgb(255, 255, 255), Mix(MakeRgb(255, 255, 255), base, 0.25f), 0,
                      y + at(7), 0, y + at(25));
  style.edge = Solid(Mix(Scale(base, 0.28f), MakeRgb(30, 20, 50), 0.5f));
  style.shadow = Solid(Scale(base, 0.3f), 0.6f);
  PaintLettering(c, glyph, style);
}

Image DrawBox(TextRenderer* text, int value) {
  // Anything outside 1..7, 0 and negatives included, becomes the empty slot.
  if (value <= 0 || value > 7) return DrawEmptyBox();
  Canvas c = MakeCanvas(32, 32, SPRITE_SCALE, KeyBlack());
  PaintBoxTile(&c, text, 0, 0, 32, value);
  return Downsample(c);
}

Image DrawCursorFrame() {
  Canvas c = MakeCanvas(64, 64, SPRITE_SCALE, KeyBlack());
  // Dark rim, bright band, dark rim: readable over light and dark boxes alike.
  StrokeRoundRect(&c, 0.0f, 0.0f, 64.0f, 64.0f, 9.0f, 7.0f, Solid(MakeRgb(74, 34, 16)));
  // The rings are laid widest first, so each narrower one sits on top of the last; the bright
  // band's gradient runs diagonally from the top-left corner to the bottom-right.
  StrokeRoundRect(&c, 1.1f, 1.1f, 62.9f, 62.9f, 8.0f, 4.8f,
                  Linear(MakeRgb(255, 252, 220), MakeRgb(255, 170, 40), 0, 0, 64, 64));
  StrokeRoundRect(&c, 1.6f, 1.6f, 62.4f, 62.4f, 7.5f, 1.2f, Solid(MakeRgb(255, 255, 245), 0.85f));
  // Corner studs.
  const float corners[4][2] = {{5.5f, 5.5f}, {58.5f, 5.5f}, {5.5f, 58.5f}, {58.5f, 58.5f}};
  for (const auto& p : corners) {
    // Each stud is a dark disc under a smaller radial highlight whose centre sits one pixel up and
    // left.
    FillEllipse(&c, p[0], p[1], 4.6f, 4.6f, Solid(MakeRgb(74, 34, 16)));
    FillEllipse(&c, p[0], p[1], 3.5f, 3.5f,
                Radial(MakeRgb(255, 255, 255), MakeRgb(255, 120, 60), p[0] - 1.0f, p[1] - 1.0f, 4.0f));
  }
  return Downsample(c);
}

// Colour 1 is yellow, 2 blue and any other value red.
Image DrawGaugeSegment(int colour) {
  Rgb base = MakeRgb(232, 58, 52);
  if (colour == 1) base = MakeRgb(246, 204, 40);
  if (colour == 2) base = MakeRgb(54, 150, 246);
  Canvas c = MakeCanvas(3, 13, SPRITE_SCALE, KeyBlack());
  const Rgb top = Mix(base, MakeRgb(255, 255, 255), 0.55f);
  const Rgb bottom = Scale(base, 0.62f);
  // Two bright columns and one shaded: side by side they read as one ribbed bar.
  FillRect(&c, 0, 0, 2, 13, Linear(top, bottom, 0, 1, 0, 12.5f));
  FillRect(&c, 0, 2.5f, 2, 5, Solid(Mix(base, MakeRgb(255, 255, 255), 0.25f), 0.6f));
  FillRect(&c, 2, 0, 3, 13, Linear(Scale(top, 0.8f), Scale(bottom, 0.7f), 0, 1, 0, 12.5f));
  // A light top row and a dark bottom row cap the segment.
  FillRect(&c, 0, 0, 3, 1, Solid(Mix(base, MakeRgb(255, 255, 255), 0.75f)));
  FillRect(&c, 0, 12, 3, 13, Solid(Scale(base, 0.45f)));
  return Downsample(c);
}

// The exclamation mark drawn from shapes: the font's full-width mark is too thin for a 23 x 28
// picture, and its dot runs into the bar once outlined.
static Mask ExclamationMask(int width, int height) {
  // Drawn white on the black background at sprite scale; the first of each sample's three values
  // is copied into a mask on the same sample grid, so the painted shapes become ink and the
  // background stays empty.
  Canvas c = MakeCanvas(width, height, SPRITE_SCALE, KeyBlack());
  const float cx = width * 0.5f;
  FillEllipse(&c, cx, 5.0f, 3.4f, 2.6f, Solid(MakeRgb(255, 255, 255)));
  FillPolygon(&c, {{cx - 3.4f, 5.0f}, {cx + 3.4f, 5.0f}, {cx + 1.6f, 16.0f}, {cx - 1.6f, 16.0f}},
              Solid(MakeRgb(255, 255, 255)));
  FillEllipse(&c, cx, 16.0f, 1.6f, 1.0f, Solid(MakeRgb(255, 255, 255)));
  FillEllipse(&c, cx, 22.6f, 2.5f, 2.5f, Solid(MakeRgb(255, 255, 255)));
  Mask mask = MakeMask(width * SPRITE_SCALE, height * SPRITE_SCALE, 0, 0);
  for (size_t i = 0; i < mask.values.size(); ++i) mask.values[i] = c.samples[i * 3];
  return mask;
}

// The glow, plain and running looks shared by letters and digits.
static Lettering GlyphLook(GlyphStyle style) {
  // The body gradients' ends (rows 0 to 1) are placeholders; DrawGlyphPicture moves them onto the
  // glyph with FitGradients.
  Lettering l{};
  l.bold = 1.1f;
  l.outline = 1.2f;
  if (style == GLYPH_GLOW) {
    l.glow = 1.6f;
    l.body = Linear(MakeRgb(255, 255, 236), MakeRgb(255, 214, 70), 0, 0, 0, 1);
    l.edge = Solid(MakeRgb(236, 96, 24));
    l.halo = Solid(MakeRgb(255, 132, 30), 0.85f);
    l.shine = 0.0f;
  } else if (style == GLYPH_PLAIN) {
    l.body = Linear(MakeRgb(240, 246, 255), MakeRgb(150, 190, 240), 0, 0, 0, 1);
    l.edge = Solid(MakeRgb(34, 44, 96));
    l.shadowX = 1.0f;
    l.shadowY = 1.0f;
    l.shadow = Solid(MakeRgb(22, 26, 58));
  } else {
    l.body = Linear(MakeRgb(255, 250, 250), MakeRgb(255, 150, 170), 0, 0, 0, 1);
    l.edge = Solid(MakeRgb(120, 26, 70));
    l.shadowX = 1.0f;
    l.shadowY = 1.0f;
    l.shadow = Solid(MakeRgb(60, 16, 40));
  }
  return l;
}

// Gradients of the look run over the glyph's own height.
static void FitGradients(Lettering* l, float top, float bottom) {
  // Only the body is a gradient in every look; edge, halo and shadow are solid, so nothing else
  // needs fitting.
  l->body.y0 = top;
  l->body.y1 = bottom;
}

// A faint copy trailing behind a running glyph.
static void PaintTrail(Canvas* c, const Mask& glyph, float offset) {
  Mask ghost = glyph;
  // Shifted left by offset pixels, rounded to whole samples.
  ghost.originX -= static_cast<int>(std::lround(offset * c->scale));
  Lettering trail{};
  trail.bold = 1.1f;
  trail.outline = 0.8f;
  trail.body = Solid(MakeRgb(255, 120, 160), 0.45f);
  trail.edge = Solid(MakeRgb(150, 40, 90), 0.45f);
  PaintLettering(c, ghost, trail);
}

static Image DrawGlyphPicture(Mask glyph, int width, int height, GlyphStyle style) {
  Canvas c = MakeCanvas(width, height, SPRITE_SCALE, KeyBlack());
  // A running glyph is slanted and centred 1.5 pixels right of the middle, leaving room on the
  // left for its trail.
  if (style == GLYPH_RUNNING) glyph = SlantMask(glyph, 0.22f);
  const float cx = width * 0.5f + (style == GLYPH_RUNNING ? 1.5f : 0.0f);
  CentreMaskInk(&glyph, SPRITE_SCALE, cx, height * 0.5f - 0.5f);
  // The ink bounds are taken after centring, so the gradient rows match where the glyph now sits.
  const InkBounds ink = MaskInk(glyph);
  const float top = static_cast<float>(ink.top) / SPRITE_SCALE;
  const float bottom = static_cast<float>(ink.bottom) / SPRITE_SCALE;
  Lettering look = GlyphLook(style);
  FitGradients(&look, top, bottom);
  // The trail is painted first, so the glyph covers the part they share.
  if (style == GLYPH_RUNNING) PaintTrail(&c, glyph, 3.0f);
  PaintLettering(&c, glyph, look);
  return Downsample(c);
}

Image DrawComboLetter(TextRenderer* text, char letter, GlyphStyle style) {
  // '!' skips the font for the drawn mask, and M is narrowed to 82% of its width; other letters
  // are rendered at 25 pixels.
  if (letter == '!') return DrawGlyphPicture(ExclamationMask(23, 28), 23, 28, style);
  const char name[2] = {letter, 0};
  Mask glyph = TextMask(text, name, 25.0f, SPRITE_SCALE, 0, 0);
  // M is wide for its box.
  if (letter == 'M') glyph = StretchMask(glyph, 0.82f, 1.0f);
  return DrawGlyphPicture(glyph, 23, 28, style);
}

Image DrawDigit(TextRenderer* text, int digit, GlyphStyle style) {
  const char numeral[2] = {static_cast<char>('0' + digit), 0};
  // Digits are rendered at 37 pixels, the picture's full height, then centred on their ink.
  return DrawGlyphPicture(TextMask(text, numeral, 37.0f, SPRITE_SCALE, 0, 0), 25, 37, style);
}
