// The title picture and the four play backgrounds, laid out around what the game draws on them.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/datagen/pictures.h"

namespace {

// A fixed-seed generator for scattering stars, clouds and boxes.
struct Scatter {
  // The generator's whole state; a given seed always yields the same sequence, so each picture
  // comes out identical on every run.
  uint32_t state;
};

// Advances a linear congruential step whose multiply and add wrap modulo 2^32, then keeps the top
// 24 bits and divides by 2^24, giving a value in [0, 1) in steps a float holds exactly.
float NextUnit(Scatter* s) {
  s->state = s->state * 1664525u + 1013904223u;
  return static_cast<float>(s->state >> 8) / 16777216.0f;
}

// The seven characters of the game's name in order; PaintLogo gives the i-th the colour of box i +
// 1.
const char* const kTitleGlyphs[7] = {"ヌ", "プ", "リ", "カ", "パ", "ズ", "ル"};

// The game's name, each letter in the colour of one of the seven boxes.
void PaintLogo(Canvas* c, TextRenderer* text, float cx, float top, float size, float spacing) {
  const int s = c->scale;
  Mask glyphs[7];
  float width = 0;
  for (int i = 0; i < 7; ++i) {
    glyphs[i] = TextMask(text, kTitleGlyphs[i], size, s, 0, 0);
    // First pass: measures the whole line in picture pixels (mask width divided by samples per
    // pixel), with spacing between the letters but not after the last, so the line can be centred
    // on cx.
    width += static_cast<float>(glyphs[i].width) / s + (i < 6 ? spacing : 0);
  }
  float x = cx - width * 0.5f;
  // Every width below is designed for the title's 74-pixel name and scaled by k; the play
  // background's 27-pixel name gets k ≈ 0.365, so its back layer's bold is about 1.1 pixels
  // instead of 3.
  const float k = size / 74.0f;
  for (int i = 0; i < 7; ++i) {
    Mask g = glyphs[i];
    // A little bounce along the line.
    const float lift = (i % 2 == 0 ? 0.0f : 4.0f) * k;
    // Mask origins are in canvas samples, hence the multiply by the scale.
    g.originX = static_cast<int>(std::lround(x * s));
    g.originY = static_cast<int>(std::lround((top + lift) * s));
    const Rgb colour = BoxColour(i + 1);
    // The back layer is a thick dark silhouette with a white halo and a drop shadow; it is painted
    // first so that the narrower front layer sits inside it.
    Lettering back{};
    back.bold = 3.0f * k;
    back.outline = 4.5f * k;
    back.glow = 3.0f * k;
    back.shadowX = 3.0f * k;
    back.shadowY = 4.0f * k;
    back.body = Solid(MakeRgb(46, 22, 70));
    back.edge = Solid(MakeRgb(46, 22, 70));
    back.halo = Solid(MakeRgb(255, 255, 255), 0.35f);
    back.shadow = Solid(MakeRgb(30, 14, 50), 0.7f);
    PaintLettering(c, g, back);
    // The ink bounds are in canvas samples; dividing by the scale gives the picture rows the front
    // gradients run between, so each letter shades from its own top to its own bottom whatever its
    // lift.
    const InkBounds ink = MaskInk(g);
    const float t = static_cast<float>(ink.top) / s;
    const float b = static_cast<float>(ink.bottom) / s;
    Lettering front{};
    front.bold = 1.6f * k;
    front.outline = 2.6f * k;
    front.body = Linear(MakeRgb(255, 255, 255), Mix(colour, MakeRgb(255, 255, 255), 0.55f), 0, t, 0, b);
    front.edge = Linear(Mix(colour, MakeRgb(255, 255, 255), 0.2f), Scale(colour, 0.75f), 0, t, 0, b);
    front.shine = 0.25f;
    PaintLettering(c, g, front);
    // Advances by the same amount the first pass measured, so the last letter ends where the
    // centred width says.
    x += static_cast<float>(glyphs[i].width) / s + spacing;
  }
}

// Each star draws five numbers from rng (x, y, two for size, one for brightness), so changing the
// count or this order moves every later star of the same seed.
void PaintStars(Canvas* c, Scatter* rng, int count, float left, float top, float right,
                float bottom, float alpha) {
  for (int i = 0; i < count; ++i) {
    const float x = left + (right - left) * NextUnit(rng);
    const float y = top + (bottom - top) * NextUnit(rng);
    // The product of two uniforms leans towards small values, so most stars stay near 0.8 pixels
    // and few approach the 2.4 maximum; those above 1.7 also get a four-pointed sparkle 3.2 times
    // their size.
    const float size = 0.8f + 1.6f * NextUnit(rng) * NextUnit(rng);
    FillEllipse(c, x, y, size, size, Solid(MakeRgb(255, 252, 230), alpha * (0.5f + 0.5f * NextUnit(rng))));
    if (size > 1.7f) {
      FillPolygon(c, StarPoints(x, y, size * 3.2f, size * 0.5f, 4, 0), Solid(MakeRgb(255, 250, 220), alpha * 0.8f));
    }
  }
}

// w is the cloud's width and h = 0.32 w its height, so a 100-pixel cloud is 32 pixels tall.
void PaintCloud(Canvas* c, float x, float y, float w, Rgb colour, float alpha) {
  const float h = w * 0.32f;
  // One pass so that overlapping puffs do not darken each other.
  FillRegion(c, x - w * 0.6f, y - h * 1.4f, x + w * 0.6f, y + h * 0.6f, Solid(colour, alpha),
             [=](float px, float py) {
               // Each puff is {x offset, y offset, radius}, all in multiples of w, tested as an
               // ellipse whose vertical radius is 0.8 of its horizontal one.
               const float puffs[5][3] = {{-0.32f, 0.0f, 0.36f}, {-0.08f, -0.38f, 0.46f},
                                          {0.2f, -0.22f, 0.42f}, {0.38f, 0.02f, 0.3f},
                                          {0.0f, 0.05f, 0.42f}};
               // Cuts every puff off at 0.45 h below y, which gives the cloud its flat base.
               if (py > y + h * 0.45f) return false;
               for (const auto& p : puffs) {
                 const float dx = (px - (x + p[0] * w)) / (p[2] * w);
                 const float dy = (py - (y + p[1] * w)) / (p[2] * w * 0.8f);
                 if (dx * dx + dy * dy <= 1.0f) return true;
               }
               return false;
             });
}

// Rolling mountains: a silhouette along the bottom from a few sine waves.
void PaintRidge(Canvas* c, float base, float height, float phase, float wavelength,
                const Paint& paint) {
  // w mixes three sines with weights 0.55, 0.3 and 0.15, which sum to 1, so w stays in -1..1 and
  // the ridge's top lies between base - height and base; the region starts at base - 1.2 height,
  // so it covers that whole range.
  FillRegion(c, 0, base - height * 1.2f, 640, 480, paint, [=](float x, float y) {
    const float w = std::sin(x / wavelength + phase) * 0.55f +
                    std::sin(x / (wavelength * 0.43f) + phase * 1.7f) * 0.3f +
                    std::sin(x / (wavelength * 0.19f) + phase * 0.6f) * 0.15f;
    return y >= base - height * (0.5f + 0.5f * w);
  });
}

// A glassy dark panel with a light rim, over which the game's texts stay readable.
void PaintPanel(Canvas* c, float x0, float y0, float x1, float y1, float radius, Rgb tint,
                float alpha) {
  // Four layers, back to front: a half-strength dark fill, a tinted dark gradient inset by one
  // pixel, a light tint-coloured 2-pixel rim and a thin dark line inside the rim.
  FillRoundRect(c, x0, y0, x1, y1, radius, Solid(MakeRgb(20, 16, 36), alpha * 0.5f));
  FillRoundRect(c, x0 + 1, y0 + 1, x1 - 1, y1 - 1, radius - 1,
                Linear(Mix(tint, MakeRgb(26, 22, 48), 0.75f), MakeRgb(22, 18, 40), 0, y0, 0, y1, alpha));
  StrokeRoundRect(c, x0, y0, x1, y1, radius, 2.0f, Solid(Mix(tint, MakeRgb(255, 255, 255), 0.5f), 0.8f));
  StrokeRoundRect(c, x0 + 2, y0 + 2, x1 - 2, y1 - 2, radius - 2, 1.0f, Solid(MakeRgb(10, 8, 20), 0.5f));
}

// A near-opaque dark recess with a faint light rim, set into a panel.
void PaintWell(Canvas* c, float x0, float y0, float x1, float y1, float radius) {
  FillRoundRect(c, x0, y0, x1, y1, radius, Solid(MakeRgb(12, 10, 26), 0.85f));
  StrokeRoundRect(c, x0, y0, x1, y1, radius, 1.0f, Solid(MakeRgb(150, 150, 190), 0.45f));
}

// The colours and decoration of one play background, as chosen by ThemeOf.
struct Theme {
  Rgb skyTop, skyBottom;
  Rgb ridgeFar, ridgeNear;
  Rgb accent;
  int decoration;  // 0 clouds, 1 sun and clouds, 2 bubbles, 3 moon and stars
};

// Backgrounds 2, 3 and 4 have their own themes; every other number, 1 included, gets the green
// daytime theme with clouds.
Theme ThemeOf(int number) {
  switch (number) {
    case 2:
      return Theme{MakeRgb(252, 150, 96), MakeRgb(255, 224, 156), MakeRgb(200, 110, 120),
                   MakeRgb(140, 70, 100), MakeRgb(255, 150, 80), 1};
    case 3:
      return Theme{MakeRgb(36, 104, 186), MakeRgb(110, 206, 226), MakeRgb(40, 130, 170),
                   MakeRgb(24, 84, 130), MakeRgb(80, 200, 240), 2};
    case 4:
      return Theme{MakeRgb(26, 26, 74), MakeRgb(96, 64, 146), MakeRgb(70, 56, 120),
                   MakeRgb(44, 36, 84), MakeRgb(170, 130, 255), 3};
    default:
      return Theme{MakeRgb(110, 196, 246), MakeRgb(206, 242, 226), MakeRgb(110, 186, 140),
                   MakeRgb(64, 150, 96), MakeRgb(120, 220, 120), 0};
  }
}

void PaintBackdrop(Canvas* c, const Theme& t, int number) {
  FillRect(c, 0, 0, 640, 480, Linear(t.skyTop, t.skyBottom, 0, 0, 0, 400));
  // Seeding with 7919 times the number gives each background its own scatter, repeated exactly on
  // every run.
  Scatter rng{static_cast<uint32_t>(7919 * number)};
  switch (t.decoration) {
    case 0:
      for (int i = 0; i < 6; ++i) {
        PaintCloud(c, 30 + 110.0f * i + 30 * NextUnit(&rng), 40 + 140 * NextUnit(&rng),
                   80 + 60 * NextUnit(&rng), MakeRgb(255, 255, 255), 0.8f);
      }
      break;
    case 1:
      // The sun is centred low at (210, 300) with radius 120, so the ridges painted afterwards
      // cover its bottom.
      FillEllipse(c, 210, 300, 120, 120, Radial(MakeRgb(255, 250, 210), MakeRgb(255, 200, 110), 210, 300, 120, 0.9f));
      for (int i = 0; i < 5; ++i) {
        PaintCloud(c, 40 + 130.0f * i + 30 * NextUnit(&rng), 60 + 120 * NextUnit(&rng),
                   90 + 50 * NextUnit(&rng), MakeRgb(255, 200, 170), 0.75f);
      }
      break;
    case 2:
      for (int i = 0; i < 40; ++i) {
        const float x = 640 * NextUnit(&rng);
        const float y = 480 * NextUnit(&rng);
        // As with the star sizes, a product of two uniforms keeps most bubbles small within the 3
        // to 15 pixel range; each gets a small highlight up and to the left of its centre.
        const float r = 3 + 12 * NextUnit(&rng) * NextUnit(&rng);
        StrokeEllipse(c, x, y, r, r, 1.4f, Solid(MakeRgb(220, 250, 255), 0.55f));
        FillEllipse(c, x - r * 0.35f, y - r * 0.35f, r * 0.25f, r * 0.25f, Solid(MakeRgb(255, 255, 255), 0.6f));
      }
      // Light from the surface.
      for (int i = 0; i < 6; ++i) {
        // Six shafts 110 pixels apart, 40 pixels wide at the top and 70 at the bottom, leaning
        // left; at 8% opacity their overlaps stay faint.
        const float x = 60 + 110.0f * i;
        FillPolygon(c, {{x, 0}, {x + 40, 0}, {x - 60, 480}, {x - 130, 480}}, Solid(MakeRgb(200, 250, 255), 0.08f));
      }
      break;
    default:
      PaintStars(c, &rng, 140, 0, 0, 640, 360, 0.9f);
      // A crescent: the moon's disc less a disc shifted to the upper right.
      FillRegion(c, 540, 84, 600, 144, Radial(MakeRgb(255, 252, 226), MakeRgb(250, 230, 160), 562, 106, 34),
                 [](float x, float y) {
                   // a is the squared distance from the moon's centre (570, 114), radius 28 since
                   // 28 x 28 = 784; b is from the shifted disc at (582, 106), radius about 24.5;
                   // the box 540..600 by 84..144 just holds the 28-pixel disc.
                   const float a = (x - 570) * (x - 570) + (y - 114) * (y - 114);
                   const float b = (x - 582) * (x - 582) + (y - 106) * (y - 106);
                   return a <= 784.0f && b > 600.0f;
                 });
      break;
  }
  // Underwater (decoration 2) there are no mountains; the ridge phases scale with number, so each
  // background's hills have their own shape.
  if (t.decoration != 2) {
    PaintRidge(c, 380, 120, 0.7f * number, 90, Solid(t.ridgeFar));
    PaintRidge(c, 440, 90, 2.1f * number, 60, Linear(t.ridgeNear, Scale(t.ridgeNear, 0.7f), 0, 380, 0, 480));
  } else {
    // The sea floor: sand ripples and weed.
    PaintRidge(c, 450, 50, 1.3f, 70, Linear(MakeRgb(200, 190, 140), MakeRgb(150, 140, 100), 0, 420, 0, 480));
  }
}

}  // namespace

Image DrawPlayBackground(TextRenderer* text, int number) {
  const Theme t = ThemeOf(number);
  Canvas c = MakeCanvas(640, 480, SCREEN_SCALE, t.skyTop);
  PaintBackdrop(&c, t, number);
  // Board frame around the 352 x 352 board area at (25, 103).
  FillRoundRect(&c, 11, 89, 391, 469, 16, Solid(MakeRgb(30, 20, 50), 0.6f));
  FillRoundRect(&c, 13, 91, 389, 467, 14,
                Linear(Mix(t.accent, MakeRgb(255, 255, 255), 0.45f), Scale(t.accent, 0.6f), 0, 91, 0, 467));
  FillRoundRect(&c, 20, 98, 382, 460, 9, Solid(MakeRgb(28, 20, 46)));
  FillRect(&c, 25, 103, 377, 455, Linear(MakeRgb(40, 40, 70), MakeRgb(28, 26, 52), 0, 103, 0, 455));
  // A faint 16-pixel check lines up with the cells of every board size.
  for (int j = 0; j < 22; ++j) {
    for (int i = 0; i < 22; ++i) {
      if ((i + j) % 2 != 0) continue;
      FillRect(&c, 25 + 16.0f * i, 103 + 16.0f * j, 41 + 16.0f * i, 119 + 16.0f * j,
               Solid(MakeRgb(255, 255, 255), 0.025f));
    }
  }
  // The chain display's strip above the board.
  PaintPanel(&c, 13, 12, 389, 78, 14, t.accent, 0.9f);
  // A small 2 x 2 box emblem at the strip's left end.
  for (int k = 0; k < 4; ++k) {
    // Four 19-pixel tiles on a 20-pixel pitch, showing boxes 1 to 4.
    PaintBoxTile(&c, text, 28 + 20.0f * (k % 2), 22 + 20.0f * (k / 2), 19, k + 1);
  }
  // Right column: name, score panel, gauge and the face's frame.
  PaintPanel(&c, 398, 12, 630, 78, 14, t.accent, 0.9f);
  // x = 514 is the middle of the 398..630 panel; the name is drawn 27 pixels high with 1 pixel of
  // spacing.
  PaintLogo(&c, text, 514, 27, 27, 1);
  PaintPanel(&c, 398, 146, 630, 252, 12, t.accent, 0.82f);
  PaintWell(&c, 404, 175, 488, 199, 6);
  PaintWell(&c, 496, 175, 626, 199, 6);
  PaintWell(&c, 402, 225, 628, 246, 5);
  PaintPanel(&c, 398, 256, 630, 468, 12, t.accent, 0.85f);
  // The light rectangle is 213 x 200, two pixels larger on each side than the 209 x 196 face
  // picture.
  FillRect(&c, 408, 260, 621, 460, Solid(MakeRgb(250, 250, 255), 0.9f));
  Image img = Downsample(c);
  LiftDarkPixels(&img, 40);
  return img;
}

Image DrawTitlePicture(TextRenderer* text) {
  Canvas c = MakeCanvas(640, 480, SCREEN_SCALE, MakeRgb(40, 30, 90));
  // The two gradients meet at row 260 in the same colour, so the join shows no seam; the lower one
  // reaches its pink at row 420.
  FillRect(&c, 0, 0, 640, 260, Linear(MakeRgb(36, 30, 92), MakeRgb(128, 72, 160), 0, 0, 0, 260));
  FillRect(&c, 0, 260, 640, 480, Linear(MakeRgb(128, 72, 160), MakeRgb(240, 150, 160), 0, 260, 0, 420));
  // Stars and boxes use separate generators, so changing the star count leaves the boxes' colours
  // unchanged.
  Scatter rng{20240601u};
  PaintStars(&c, &rng, 120, 0, 0, 640, 300, 1.0f);
  PaintRidge(&c, 400, 110, 0.4f, 80, Solid(MakeRgb(112, 74, 150)));
  PaintRidge(&c, 450, 80, 2.2f, 55, Linear(MakeRgb(70, 50, 118), MakeRgb(46, 34, 86), 0, 400, 0, 480));
  // Boxes drifting in the sky, the far ones small and faint.
  Scatter boxes{424242u};
  // Each spot is {x, y, size}: the top-left corner and side of one box tile, in picture pixels.
  const float spots[9][3] = {{36, 166, 30},  {112, 200, 24}, {238, 176, 38}, {240, 262, 26},
                             {566, 150, 34}, {608, 228, 26}, {246, 340, 30}, {24, 120, 18},
                             {176, 128, 16}};
  for (int i = 0; i < 9; ++i) {
    // NextUnit stays below 1, so the product truncates to 0..6 and the value is a box from 1 to 7.
    const int value = 1 + static_cast<int>(NextUnit(&boxes) * 7.0f) % 7;
    PaintBoxTile(&c, text, spots[i][0], spots[i][1], spots[i][2], value);
  }
  // The mascot is painted before the name, so the lettering lies over it.
  DrawMascot(&c, MOOD_TITLE, 296, 168, 1.62f);
  PaintLogo(&c, text, 320, 36, 74, 2);
  // Subtitle under the name.
  Mask sub = TextMask(text, "~ NUPURIKA PUZZLE ~", 20, SCREEN_SCALE, 0, 0);
  // Centres the subtitle's ink at (320, 140), below the name that starts at row 36.
  CentreMaskInk(&sub, SCREEN_SCALE, 320, 140);
  Lettering subStyle{};
  subStyle.bold = 0.6f;
  subStyle.outline = 2.0f;
  subStyle.body = Solid(MakeRgb(255, 250, 220));
  subStyle.edge = Solid(MakeRgb(60, 30, 90));
  PaintLettering(&c, sub, subStyle);
  // Under the menu (32..208, 256..336) and the record panel (0..192, 384..480).
  PaintPanel(&c, 18, 246, 222, 346, 14, MakeRgb(200, 140, 255), 0.72f);
  // This panel starts at x = -20 and ends at y = 500, beyond the picture, so only its top and
  // right edges and the rounded corner between them show around the record area.
  PaintPanel(&c, -20, 376, 204, 500, 16, MakeRgb(200, 140, 255), 0.72f);
  Image img = Downsample(c);
  LiftDarkPixels(&img, 40);
  return img;
}
