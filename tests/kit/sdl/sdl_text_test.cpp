// The SDL kit's text: widths that match the drawn pixels, Shift-JIS texts,
// fonts, the unknown font and the cache of rendered texts.
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/kit/sdl/sdl_test_support.h"

namespace {

using sdltest::KitTest;

using TextTest = KitTest;

// Nonzero, so every pixel this colour lights stands apart from the cleared screen, which the
// checks below read as 0.
constexpr ColorValue TEXT_COLOUR = 0xCCCC66;  // every text of the game

// Horizontal bounds of the lit pixels in a frame. When nothing is lit, left and right stay -1 and
// count stays 0.
struct LitSpan {
  int left = -1;
  int right = -1;
  int count = 0;
};

// Scans a row-major frame and takes any nonzero pixel as lit, with its column as the index modulo
// width. Rows are ignored, so the span covers the text's whole horizontal extent. With width 640,
// index 1380 is column 100.
LitSpan LitColumns(const std::vector<uint32_t>& frame, int width) {
  LitSpan span;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] == 0) continue;
    const int x = static_cast<int>(i) % width;
    // left starts at -1, so the first lit pixel sets it; after that, only a smaller column
    // replaces it.
    if (span.left < 0 || x < span.left) span.left = x;
    if (x > span.right) span.right = x;
    ++span.count;
  }
  return span;
}

// A positive width for one letter in the default font shows that a face was loaded. Tests that
// need glyphs skip without one rather than fail.
bool DefaultFaceFound() { return KitGetTextWidth("A", 1, 0) > 0; }

TEST_F(TextTest, DrawnPixelsLieWithinTheMeasuredWidth) {
  if (!DefaultFaceFound()) GTEST_SKIP() << "no Japanese font face installed";
  // A null name gives the default face. Two distinct positive handles are required before any
  // width is compared.
  const FontHandle small = CreateFontToHandle(nullptr, 14, -1, FONT_ANTIALIASED, -1, -1, 0, -1, -1);
  const FontHandle large = CreateFontToHandle(nullptr, 18, -1, FONT_ANTIALIASED, -1, -1, 0, -1, -1);
  ASSERT_GT(small, 0);
  ASSERT_GT(large, 0);
  ASSERT_NE(small, large);

  // Latin digits, two strings of multibyte characters and one wide letter, each measured and drawn
  // in the default font (handle 0) and in both created fonts.
  for (const char* text : {"SCORE 0123456789", "ゲームスタート", "げーむおーばー", "W"}) {
    for (FontHandle font : {0, small, large}) {
      SCOPED_TRACE(testing::Message() << "font " << font << " text bytes " << std::strlen(text));
      const int length = static_cast<int>(std::strlen(text));
      const int width = font == 0 ? KitGetTextWidth(text, length, 0) : KitGetTextWidthWithFont(text, length, font, 0);
      ASSERT_GT(width, 0);
      // Cleared for each case, so the span covers only this text's pixels.
      KitClearScreen();
      if (font == 0) {
        ASSERT_EQ(KitDrawText(100, 200, text, TEXT_COLOUR, 0), 0);
      } else {
        ASSERT_EQ(KitDrawTextWithFont(100, 200, text, TEXT_COLOUR, font, 0, 0), 0);
      }
      const LitSpan span = LitColumns(Frame(), KitScreenWidth());
      ASSERT_GT(span.count, 0);
      EXPECT_GE(span.left, 100);
      // Every lit column must fall in [100, 100 + width - 1]. With a width of 120, the rightmost
      // allowed column is 219, and the next check needs it to be at least 215.
      EXPECT_LE(span.right, 100 + width - 1);
      // The last glyph ends near the measured edge, not far inside it.
      EXPECT_GE(span.right, 100 + width - 5);
    }
  }
}

TEST_F(TextTest, SizesGrowWithTheFontAndTheDefaultIsSixteen) {
  if (!DefaultFaceFound()) GTEST_SKIP() << "no Japanese font face installed";
  const FontHandle small = CreateFontToHandle(nullptr, 14, -1, FONT_ANTIALIASED, -1, -1, 0, -1, -1);
  const FontHandle sixteen = CreateFontToHandle(nullptr, 16, -1, FONT_ANTIALIASED, -1, -1, 0, -1, -1);
  const char* text = "ハイスコア";
  const int length = static_cast<int>(std::strlen(text));
  // A 14-point font measures narrower than the default, and a created 16-point font measures
  // exactly the same. The second check is what ties the default's size to sixteen.
  EXPECT_LT(KitGetTextWidthWithFont(text, length, small, 0), KitGetTextWidth(text, length, 0));
  EXPECT_EQ(KitGetTextWidthWithFont(text, length, sixteen, 0), KitGetTextWidth(text, length, 0));
  // Font handle 0 is the default font, as in a sprite.
  EXPECT_EQ(KitGetTextWidthWithFont(text, length, 0, 0), KitGetTextWidth(text, length, 0));
}

TEST_F(TextTest, ShiftJisTextWithBackslashSecondByteRenders) {
  if (!DefaultFaceFound()) GTEST_SKIP() << "no Japanese font face installed";
  // Two two-byte characters. The first one's second byte is 0x5C, the backslash code, and it must
  // stay part of its pair.
  const char* text = "表！";
  ASSERT_EQ(std::strlen(text), 4u);
  ASSERT_EQ(static_cast<uint8_t>(text[1]), 0x5C);
  const int whole = KitGetTextWidth(text, 4, 0);
  const int first = KitGetTextWidth(text, 2, 0);
  EXPECT_GT(first, 0);
  EXPECT_GT(whole, first);
  // A pair cut by the length is left out, never measured as half a character.
  EXPECT_EQ(KitGetTextWidth(text, 3, 0), first);
  EXPECT_EQ(KitGetTextWidth(text, 1, 0), 0);
  // A length past the end stops at the end.
  EXPECT_EQ(KitGetTextWidth(text, 100, 0), whole);
  EXPECT_EQ(KitGetTextWidth(text, 0, 0), 0);
  // Zero and negative lengths measure nothing rather than failing.
  EXPECT_EQ(KitGetTextWidth(text, -3, 0), 0);

  ASSERT_EQ(KitDrawText(10, 10, text, TEXT_COLOUR, 0), 0);
  const LitSpan span = LitColumns(Frame(), KitScreenWidth());
  // More than twenty lit pixels shows the characters were drawn, and none may pass the measured
  // edge.
  EXPECT_GT(span.count, 20);
  EXPECT_LE(span.right, 10 + whole - 1);
}

TEST_F(TextTest, DefaultFontIsNotAntialiasedAndCreatedFontsAre) {
  if (!DefaultFaceFound()) GTEST_SKIP() << "no Japanese font face installed";
  // In the default font, every lit pixel must be exactly the text colour; any other nonzero value
  // would be a shaded edge.
  KitDrawText(0, 0, "ゲームオーバー", TEXT_COLOUR, 0);
  auto frame = Frame();
  int lit = 0;
  for (uint32_t p : frame) {
    if (p == 0) continue;
    ++lit;
    EXPECT_EQ(p, TEXT_COLOUR) << "a shaded pixel in the default font";
  }
  EXPECT_GT(lit, 0);

  // An antialiased created font must produce at least one pixel that is neither black nor the text
  // colour.
  const FontHandle font = CreateFontToHandle(nullptr, 18, -1, FONT_ANTIALIASED, -1, -1, 0, -1, -1);
  KitClearScreen();
  KitDrawTextWithFont(0, 0, "ゲームオーバー", TEXT_COLOUR, font, 0, 0);
  frame = Frame();
  int shaded = 0;
  for (uint32_t p : frame) {
    if (p != 0 && p != TEXT_COLOUR) ++shaded;
  }
  EXPECT_GT(shaded, 0);
}

TEST_F(TextTest, TextFollowsTheBlend) {
  if (!DefaultFaceFound()) GTEST_SKIP() << "no Japanese font face installed";
  // The 200x40 backdrop of 0x202020 that the blended text is judged against.
  KitDrawRect(0, 0, 200, 40, 0x202020, 1);
  // Alpha blend with value 0 makes the text invisible, so every backdrop pixel must come through
  // unchanged.
  KitSetBlend(BLEND_ALPHA, 0);
  KitDrawText(0, 0, "SCORE", 0xFFFFFF, 0);
  KitSetBlend(BLEND_NONE, 0);
  auto frame = Frame();
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) ASSERT_EQ(frame[static_cast<size_t>(y * KitScreenWidth() + x)], 0x202020u);
  }
  // Additive blend at 128 adds half of white to each channel. The blue byte becomes 0x20 + 128 =
  // 0xA0, allowing 1 for rounding.
  KitSetBlend(BLEND_ADD, 128);
  KitDrawText(0, 0, "SCORE", 0xFFFFFF, 0);
  KitSetBlend(BLEND_NONE, 0);
  frame = Frame();
  bool added = false;
  for (uint32_t p : frame) {
    if (p != 0x202020u && p != 0) {
      EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x20 + 128, 1);
      added = true;
    }
  }
  EXPECT_TRUE(added);
}

TEST_F(TextTest, UnknownFontsDrawNothingAndMeasureZero) {
  // Each test starts from a fresh kit and this one creates no fonts, so handle 1 is unknown here,
  // as are 41, negative and large handles. No face is needed for these paths.
  for (FontHandle font : {-1, 1, 41, 1000}) {
    EXPECT_EQ(KitDrawTextWithFont(0, 0, "LEVEL", TEXT_COLOUR, font, 0, 0), -1) << font;
    EXPECT_EQ(KitGetTextWidthWithFont("LEVEL", 5, font, 0), 0) << font;
  }
  EXPECT_EQ(KitDrawText(0, 0, nullptr, TEXT_COLOUR, 0), -1);
  EXPECT_EQ(KitGetTextWidth(nullptr, 5, 0), 0);
  // An empty text is not an error. Together with the failed calls above, it must leave every pixel
  // black.
  EXPECT_EQ(KitDrawText(0, 0, "", TEXT_COLOUR, 0), 0);
  const auto frame = Frame();
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint32_t p) { return p == 0; }));
}

TEST_F(TextTest, AtMostFortyFontsAreCreated) {
  if (!DefaultFaceFound()) GTEST_SKIP() << "no Japanese font face installed";
  // Forty, written out: the limit the game is promised, not the kit's constant.
  std::vector<FontHandle> fonts;
  for (int i = 0; i < 40; ++i) {
    // Sizes cycle through 10 to 17, so repeated sizes still take new handles.
    const FontHandle font = CreateFontToHandle(nullptr, 10 + i % 8, -1, FONT_ANTIALIASED, -1, -1, 0, -1, -1);
    ASSERT_GT(font, 0) << i;
    fonts.push_back(font);
  }
  // The 41st request is refused with -1, and the fortieth handle still draws.
  EXPECT_EQ(CreateFontToHandle(nullptr, 14, -1, FONT_ANTIALIASED, -1, -1, 0, -1, -1), -1);
  EXPECT_EQ(KitDrawTextWithFont(0, 0, "A", TEXT_COLOUR, fonts.back(), 0, 0), 0);
}

TEST_F(TextTest, RenderedTextsAreKeptAndTheOldestMakesRoom) {
  if (!DefaultFaceFound()) GTEST_SKIP() << "no Japanese font face installed";
  // The colour is not part of the cache key: two colours of one text make one entry.
  KitDrawText(0, 0, "SCORE", TEXT_COLOUR, 0);
  KitDrawText(0, 20, "SCORE", 0x00FF00, 0);  // another colour is the same rendering
  EXPECT_EQ(KitTextCacheCount(), 1);
  // Each pass adds a new number text and then touches SCORE. Eviction must therefore pick the
  // least recently used entry, which is never SCORE.
  for (int i = 0; i < 200; ++i) {
    KitDrawText(0, 40, std::to_string(i).c_str(), TEXT_COLOUR, 0);
    KitDrawText(0, 0, "SCORE", TEXT_COLOUR, 0);  // in use every frame, never the oldest
  }
  // 201 distinct texts were drawn, so a count under 200 proves eviction ran. A count above 1
  // proves more than SCORE is kept.
  const int held = KitTextCacheCount();
  EXPECT_GT(held, 1);
  EXPECT_LT(held, 200);
  // Still drawn right after all that eviction.
  KitClearScreen();
  // SCORE survived, "199" was the last number drawn, and "0" was the first number drawn and so the
  // first evicted, which means it must render again. Each must light a pixel in its 60-column,
  // 16-row box.
  KitDrawText(0, 0, "SCORE", 0xFFFFFF, 0);
  KitDrawText(0, 40, "199", 0xFFFFFF, 0);
  KitDrawText(0, 80, "0", 0xFFFFFF, 0);
  const auto frame = Frame();
  for (int top : {0, 40, 80}) {
    int lit = 0;
    for (int y = top; y < top + 16; ++y) {
      for (int x = 0; x < 60; ++x) lit += frame[static_cast<size_t>(y * KitScreenWidth() + x)] != 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 0) << top;
  }
}

}  // namespace
