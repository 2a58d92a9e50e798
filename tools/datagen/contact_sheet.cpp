// The contact sheet: screens mocked up from the decoded pictures with the colour key applied,
// then every picture on its own, the small ones enlarged.
#include "tools/datagen/contact_sheet.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "tools/datagen/pictures.h"

namespace {

// Walks the sheet's pictures in order and returns the image of the first one whose kind and index
// both match, or nullptr when none does. The pointer points into sheet.pictures, so it is only
// good while that vector is not grown.
const Image* Find(const SheetPictures& sheet, PictureKind kind, int index) {
  for (const SheetPicture& p : sheet.pictures) {
    if (p.entry.kind == kind && p.entry.index == index) return &p.image;
  }
  return nullptr;
}

// Places the matching picture with its top left corner at (x, y), passing true to BlitImage as
// every sprite placement in this file does. A picture missing from the sheet is skipped without a
// word, so a mock-up still comes out, with a gap where the sprite would be.
void Put(Image* target, const SheetPictures& sheet, PictureKind kind, int index, int x, int y) {
  const Image* image = Find(sheet, kind, index);
  if (image != nullptr) BlitImage(target, *image, x, y, true);
}

// Measures a string by rendering its mask at the origin and taking the mask's width. DrawAligned
// depends on this being the same width DrawText later gets for the same string and size.
int TextWidth(TextRenderer* text, const char* utf8, float size) {
  const Mask m = TextMask(text, utf8, size, 1, 0, 0);
  return m.width;
}

// Blends a solid colour into the target, using the text mask's coverage as opacity. Each pixel is
// clipped to the target on its own, so text may run off any edge. Rgb components are scaled by
// 255, so they are taken as 0..1. Example: coverage 0.5 over a black pixel with c = 204 gives 0 +
// 204 × 0.5 + 0.5 = 102.5, stored as 102.
void DrawText(Image* target, TextRenderer* text, int x, int y, const char* utf8, float size, Rgb colour) {
  const Mask m = TextMask(text, utf8, size, 1, static_cast<float>(x), static_cast<float>(y));
  for (int j = 0; j < m.height; ++j) {
    const int ty = m.originY + j;
    if (ty < 0 || ty >= target->height) continue;
    for (int i = 0; i < m.width; ++i) {
      const int tx = m.originX + i;
      if (tx < 0 || tx >= target->width) continue;
      // Coverage is clamped to 1, so a mask value above 1 cannot push a channel past the target
      // colour.
      const float a = std::min(1.0f, m.values[static_cast<size_t>(j) * m.width + i]);
      uint8_t* t = &target->rgb[(static_cast<size_t>(ty) * target->width + tx) * 3];
      const float c[3] = {colour.r * 255, colour.g * 255, colour.b * 255};
      for (int k = 0; k < 3; ++k) t[k] = static_cast<uint8_t>(t[k] + (c[k] - t[k]) * a + 0.5f);
    }
  }
}

// Text placed in a box as the game's sprites place it.
void DrawAligned(Image* target, TextRenderer* text, int left, int top, int width, int align,
                 int offset, const char* utf8, float size) {
  // align 0 keeps the text at the box's left edge, 1 centres it and 2 right-aligns it; offset
  // moves it down from the box top. Example: left 32, width 160 and text 100 wide centred give x =
  // 32 + 30 = 62. Every call gets the same fixed text colour.
  const int tw = TextWidth(text, utf8, size);
  int x = left;
  if (align == 1) x += (width - tw) / 2;
  if (align == 2) x += width - tw;
  DrawText(target, text, x, top + offset, utf8, size, MakeRgb(204, 204, 102));
}

// Nearest-neighbour enlargement by a whole factor: each source pixel turns into a factor × factor
// block. Example: with factor 3, output pixel (7, 4) reads source pixel (2, 1).
Image Zoom(const Image& image, int factor) {
  Image out{image.width * factor, image.height * factor, {}};
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int k = 0; k < 3; ++k) {
        out.rgb[(static_cast<size_t>(y) * out.width + x) * 3 + k] =
            image.rgb[(static_cast<size_t>(y / factor) * image.width + x / factor) * 3 + k];
      }
    }
  }
  return out;
}

// Scales every channel by keep inside the half-open rectangle [x0, x1) × [y0, y1), clamped to the
// image. Example: keep 0.5 turns a channel of 200 into 100.
void Darken(Image* image, int x0, int y0, int x1, int y1, float keep) {
  for (int y = std::max(0, y0); y < std::min(image->height, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(image->width, x1); ++x) {
      uint8_t* t = &image->rgb[(static_cast<size_t>(y) * image->width + x) * 3];
      for (int k = 0; k < 3; ++k) t[k] = static_cast<uint8_t>(t[k] * keep);
    }
  }
}

// A black 640 × 480 screen with the title picture and a grey bar behind the first menu entry. The
// menu entries are centred in 160-wide boxes. Three label and value rows start at y 384, 32 apart;
// labels are right-aligned in x 0..96 and values centred in x 96..192.
Image MockTitle(TextRenderer* text, const SheetPictures& sheet) {
  Image screen{640, 480, std::vector<uint8_t>(640 * 480 * 3, 0)};
  Put(&screen, sheet, PIC_TITLE, 0, 0, 0);
  FillImageRect(&screen, 32, 256, 192, 288, MakeRgb(102, 102, 102));
  DrawAligned(&screen, text, 32, 256, 160, 1, 6, "ゲームスタート", 18);
  DrawAligned(&screen, text, 48, 304, 160, 1, 6, "エキストラモード", 18);
  const char* labels[3] = {"ハイスコア", "到達レベル", "最大コンボ"};
  const char* values[3] = {"128450", "10", "14"};
  for (int i = 0; i < 3; ++i) {
    DrawAligned(&screen, text, 0, 384 + 32 * i, 96, 2, 0, labels[i], 18);
    DrawAligned(&screen, text, 96, 384 + 32 * i, 96, 1, 0, values[i], 18);
  }
  return screen;
}

// One play-screen mock-up. cols and rows set the board size, values is how many box values the
// random fill picks from, segments is the gauge length, the cursor fields name a board cell, and
// seed fixes the board fill.
struct PlayMock {
  int background;
  int face;  // FaceMood
  int cols, rows, values;
  int combo;
  int segments;
  int cursorCol, cursorRow;
  bool gameOver;
  uint32_t seed;
};

// Painter's order: background, face, panel text, combo counter, board, gauge, then either the
// game-over overlay or the cursor. The panel and gauge are lambdas so the game-over branch can
// draw them a second time.
Image MockPlay(TextRenderer* text, const SheetPictures& sheet, const PlayMock& m) {
  Image screen{640, 480, std::vector<uint8_t>(640 * 480 * 3, 0)};
  Put(&screen, sheet, PIC_BACKGROUND, m.background, 0, 0);
  Put(&screen, sheet, PIC_FACE, m.face, 410, 262);
  auto panel = [&]() {
    DrawAligned(&screen, text, 409, 155, 40, 1, 0, "LEVEL", 14);
    DrawAligned(&screen, text, 406, 180, 79, 1, 0, "7", 14);
    DrawAligned(&screen, text, 499, 155, 60, 1, 0, "SCORE", 14);
    DrawAligned(&screen, text, 509, 180, 119, 1, 0, "1234560", 14);
  };
  panel();
  if (m.combo > 0) {
    // The tens digit appears only from combo 10. For combo 12, a glowing 1 goes at x 183, a 2 at x
    // 209, and the letters C O M B O at x 235, 260, 285, 310 and 335. Glow letters are looked up
    // by their character code as index.
    if (m.combo >= 10) Put(&screen, sheet, PIC_GLOW_DIGIT, m.combo / 10, 183, 22);
    Put(&screen, sheet, PIC_GLOW_DIGIT, m.combo % 10, 209, 22);
    const char letters[5] = {'C', 'O', 'M', 'B', 'O'};
    for (int k = 0; k < 5; ++k) Put(&screen, sheet, PIC_GLOW_LETTER, letters[k], 235 + 25 * k, 31);
  }
  // Centres the 32-pixel cells on the point (201, 279). Example: 8 columns give ox = 73, so the
  // board spans x 73..329.
  const int ox = 201 - 16 * m.cols;
  const int oy = 279 - 16 * m.rows;
  uint32_t state = m.seed;
  if (!m.gameOver) {
    for (int r = 0; r < m.rows; ++r) {
      for (int c = 0; c < m.cols; ++c) {
        // A linear congruential step whose unsigned arithmetic wraps modulo 2^32. The same seed
        // always gives the same board.
        state = state * 1664525u + 1013904223u;
        // About one cell in eight is empty.
        const int roll = static_cast<int>((state >> 16) % (8 * m.values));
        // roll lies in [0, 8 × values). The lowest values of that range give the empty box 0, and
        // the rest map to 1..values. Example: with values 4, roll 0..3 is empty and roll 13 gives
        // 1 + 13 % 4 = 2.
        const int value = roll < m.values ? 0 : 1 + roll % m.values;
        Put(&screen, sheet, PIC_BOX, value, ox + 32 * c, oy + 32 * r);
      }
    }
  }
  // Segments sit 3 pixels apart from x 406. Indices 0..9 use gauge picture 0, 10..34 use 1, and 35
  // and up use 2, so 73 segments reach x 622.
  auto gauge = [&]() {
    DrawAligned(&screen, text, 409, 206, 60, 1, 0, "TIME", 14);
    for (int i = 0; i < m.segments; ++i) {
      Put(&screen, sheet, PIC_GAUGE, i < 10 ? 0 : (i < 35 ? 1 : 2), 406 + 3 * i, 229);
    }
  };
  gauge();
  if (m.gameOver) {
    // The dimmer at half opacity, then the bright HUD drawn again over it.
    Darken(&screen, 0, 0, 640, 480, 0.5f);
    // Both lines are centred over x 25..377, the same span for each.
    DrawAligned(&screen, text, 25, 263, 352, 1, 0, "げーむおーばー", 16);
    DrawAligned(&screen, text, 25, 295, 352, 1, 0, "HIGH SCORE!!", 16);
    panel();
    Put(&screen, sheet, PIC_FACE, m.face, 410, 262);
    gauge();
  } else {
    // The cursor lands on the chosen cell's top left corner, using the same origin as the board.
    Put(&screen, sheet, PIC_CURSOR, 0, ox + 32 * m.cursorCol, oy + 32 * m.cursorRow);
  }
  return screen;
}

// Captions and file names in one fixed size and a light colour.
void Label(Image* sheet, TextRenderer* text, int x, int y, const std::string& s) {
  DrawText(sheet, text, x, y, s.c_str(), 13, MakeRgb(230, 230, 240));
}

// Returns the text after the last '/', or the whole path when there is none;
// "data/images/箱/1の箱.png" gives "1の箱.png".
std::string ShortName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Stores a copy of the entry and the image. The order of calls decides the order in which faces
// appear on the sheet.
void AddSheetPicture(SheetPictures* sheet, const PictureEntry& entry, const Image& image) {
  sheet->pictures.push_back(SheetPicture{entry, image});
}

// Lays everything out top down on a 1310 × 3000 canvas, with y as the running cursor. The result
// is cropped to 20 pixels below the last row, but never more than 3000, so content past that
// height is cut off.
Image ComposeContactSheet(TextRenderer* text, const SheetPictures& sheet) {
  const int width = 1310;
  const int height = 3000;
  Image out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, 0)};
  FillImageRect(&out, 0, 0, width, height, MakeRgb(56, 58, 72));
  int y = 10;
  Label(&out, text, 10, y, "ヌプリカパズル: generated data, as the game shows it (colour key applied)");
  y += 24;
  const PlayMock mocks[5] = {
      {1, MOOD_NORMAL_OPEN, 8, 8, 4, 0, 73, 3, 2, false, 11u},
      {2, MOOD_CHAIN_2, 11, 11, 7, 12, 40, 5, 6, false, 22u},
      {3, MOOD_HURRY_1, 5, 5, 3, 3, 8, 1, 1, false, 33u},
      {4, MOOD_BIG_CHAIN_1, 10, 9, 6, 7, 55, 0, 0, false, 44u},
      {2, MOOD_GAME_OVER, 9, 9, 5, 0, 0, 0, 0, true, 55u},
  };
  // Only element 0 is set here; the loop below overwrites elements 1..5 with the play mock-ups.
  Image screens[6] = {MockTitle(text, sheet)};
  for (int i = 0; i < 5; ++i) screens[i + 1] = MockPlay(text, sheet, mocks[i]);
  const char* captions[6] = {"title", "background 1, normal face", "background 2, chain face, combo 12",
                             "background 3, hurry face", "background 4, big chain face",
                             "game over over background 2"};
  for (int i = 0; i < 6; ++i) {
    // Two columns 650 apart and rows 505 apart, so each 480-high screen has room for a caption at
    // +483. Example: i = 3 lands at x 660, one row down.
    const int x = 10 + (i % 2) * 650;
    const int top = y + (i / 2) * 505;
    BlitImage(&out, screens[i], x, top, false);
    Label(&out, text, x, top + 483, captions[i]);
  }
  // Moves past the three rows of screens.
  y += 3 * 505 + 10;
  // Faces at their own size.
  int x = 10;
  for (const SheetPicture& p : sheet.pictures) {
    if (p.entry.kind != PIC_FACE) continue;
    // Faces are 209 wide and placed 216 apart, wrapping before the right edge. From x 10, the
    // sixth face sits at 1090 and ends at 1299, and the next x of 1306 wraps, so a row holds six
    // faces, with rows 220 apart.
    if (x + 209 > width) {
      x = 10;
      y += 220;
    }
    BlitImage(&out, p.image, x, y, false);
    Label(&out, text, x, y + 198, ShortName(p.entry.path));
    x += 216;
  }
  // Moves below the last row of faces.
  y += 230;
  // Small sprites enlarged over a board-coloured ground, the key showing through.
  FillImageRect(&out, 0, y, width, y + 700, MakeRgb(40, 40, 70));
  x = 10;
  // Box values 0..7 at three times their size, 104 pixels apart.
  for (int v = 0; v <= 7; ++v) {
    const Image* box = Find(sheet, PIC_BOX, v);
    if (box != nullptr) BlitImage(&out, Zoom(*box, 3), x, y + 4, true);
    x += 104;
  }
  const Image* cursor = Find(sheet, PIC_CURSOR, 0);
  if (cursor != nullptr) BlitImage(&out, Zoom(*cursor, 2), x, y + 4, true);
  x += 140;
  // All 73 segments, the same count as the first mock-up, in two rows of 37. Each is doubled in
  // size and spaced 6 apart, twice the in-game 3. Example: segment 40 goes in column 3 of the
  // second row.
  for (int i = 0; i < 73; ++i) {
    const Image* segment = Find(sheet, PIC_GAUGE, i < 10 ? 0 : (i < 35 ? 1 : 2));
    if (segment != nullptr) {
      BlitImage(&out, Zoom(*segment, 2), x + (i % 37) * 6, y + 10 + (i / 37) * 34, true);
    }
  }
  y += 140;
  x = 10;
  // The glow set is drawn first, then the plain set, each letter 74 apart, with 20 more pixels
  // between the two sets.
  const char letters[5] = {'C', 'O', 'M', 'B', '!'};
  for (int style = 0; style < 2; ++style) {
    for (int k = 0; k < 5; ++k) {
      const Image* img = Find(sheet, style == 0 ? PIC_GLOW_LETTER : PIC_LETTER, letters[k]);
      if (img != nullptr) BlitImage(&out, Zoom(*img, 3), x, y, true);
      x += 74;
    }
    x += 20;
  }
  y += 94;
  // One row per digit style. The ten enlarged digits are 56 apart and leave x at 570, where the
  // native-size copies start 20 further right, 26 apart.
  const PictureKind digitKinds[3] = {PIC_GLOW_DIGIT, PIC_DIGIT, PIC_RUNNING_DIGIT};
  for (int row = 0; row < 3; ++row) {
    x = 10;
    for (int d = 0; d <= 9; ++d) {
      const Image* img = Find(sheet, digitKinds[row], d);
      if (img != nullptr) BlitImage(&out, Zoom(*img, 2), x, y, true);
      x += 56;
    }
    // And at their own size beside the enlarged ones.
    for (int d = 0; d <= 9; ++d) {
      const Image* img = Find(sheet, digitKinds[row], d);
      if (img != nullptr) BlitImage(&out, *img, x + 20 + 26 * d, y + 20, true);
    }
    y += 80;
  }
  // Keeps only the height the layout used, capped at the canvas height.
  return CropImage(out, 0, 0, width, std::min(height, y + 20));
}
