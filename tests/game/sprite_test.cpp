// Sprites: the setters, text placement and the parts DrawSprite draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/sprite.h"
#include "kit/headless/headless_kit.h"

namespace {

// These pin the sprite index values, so a change to the index layout fails at compile time;
// SPR_NEW_RECORD_TEXT must be the last sprite.
static_assert(SPR_CELL_FIRST + 10 * 11 + 10 == 133);
static_assert(SPR_COMBO_LETTERS + 5 == 140 && SPR_COMBO_TENS == 141);
static_assert(SPR_NEW_RECORD_TEXT + 1 == SPRITE_COUNT);

constexpr ColorValue TEXT_COLOR = 0xCCCC66;
// A nonzero font handle takes the WithFont kit calls; handle 0 takes the plain ones.
constexpr FontHandle SOME_FONT = 3;

class SpriteTest : public ::testing::Test {
 protected:
  // The width function answers 8 px per byte for any text other than the two named ones.
  void SetUp() override {
    headless::Reset();
    // "narrow" is 41 px wide, "wide" 101 px, in every font.
    headless::SetTextWidthFunction([](const char* text, int length, FontHandle) {
      std::string measured(text, static_cast<size_t>(length));
      if (measured == "narrow") return 41;
      if (measured == "wide") return 101;
      return length * 8;
    });
  }
  // Resetting again drops the width function, so it cannot leak into later tests.
  void TearDown() override { headless::Reset(); }
};

struct PlacementCase {
  const char* text;
  int alignment;
  FontHandle font;
  int expectedX;
};

// With the sprite at Left 0 and 96 wide: centred narrow gives (96 - 41) / 2 = 27, right-aligned
// gives 96 - 41 = 55, and wide overflows to -2 and -5. Alignments 3 and -1 are neither centre nor
// right, so they draw at Left.
TEST_F(SpriteTest, DrawSpriteTextPlacesByAlignment) {
  const PlacementCase cases[] = {
      {"narrow", ALIGN_CENTER, 0, 27},  // (96 - 41) / 2
      {"narrow", ALIGN_RIGHT, 0, 55},
      {"narrow", ALIGN_LEFT, 0, 0},
      {"wide", ALIGN_CENTER, 0, -2},  // -5 / 2 truncates toward zero
      {"wide", ALIGN_RIGHT, 0, -5},
      {"narrow", 3, 0, 0},
      {"narrow", -1, 0, 0},
      {"narrow", ALIGN_CENTER, SOME_FONT, 27},
      {"wide", ALIGN_RIGHT, SOME_FONT, -5},
      {"wide", -1, SOME_FONT, 0},
  };
  Sprite sprite = {};
  // The text's y is Top, 384, plus the last argument of DrawSpriteText, 0 here.
  SetSpriteRect(&sprite, 0, 384, 96, 32);
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " align " + std::to_string(c.alignment) + " font " + std::to_string(c.font));
    headless::ClearCalls();
    DrawSpriteText(&sprite, TEXT_COLOR, c.alignment, c.font, c.text, 0);
    std::vector<headless::Call>& calls = headless::Calls();
    // Each draw must be exactly one measurement followed by one draw, with the font passed to
    // both.
    ASSERT_EQ(calls.size(), 2u);
    int length = static_cast<int>(strlen(c.text));
    if (c.font == 0) {
      EXPECT_EQ(calls[0].name, "KitGetTextWidth");
      EXPECT_EQ(calls[0].args, (std::vector<int64_t>{length, 0}));
      EXPECT_EQ(calls[1].name, "KitDrawText");
      EXPECT_EQ(calls[1].args, (std::vector<int64_t>{c.expectedX, 384, TEXT_COLOR, 0}));
    } else {
      EXPECT_EQ(calls[0].name, "KitGetTextWidthWithFont");
      EXPECT_EQ(calls[0].args, (std::vector<int64_t>{length, c.font, 0}));
      EXPECT_EQ(calls[1].name, "KitDrawTextWithFont");
      EXPECT_EQ(calls[1].args, (std::vector<int64_t>{c.expectedX, 384, TEXT_COLOR, c.font, 0, 0}));
    }
    EXPECT_EQ(calls[0].text, c.text);
    EXPECT_EQ(calls[1].text, c.text);
  }
}

// Right alignment puts the text at 100 + 96 - 41 = 155, and y is Top 200 plus TextOffsetY 7 = 207.
TEST_F(SpriteTest, DrawSpriteUsesTheSpritesOwnTextFields) {
  Sprite sprite = {};
  SetSpriteRect(&sprite, 100, 200, 96, 20);
  SetSpriteText(&sprite, TEXT_COLOR, ALIGN_RIGHT, 0, "narrow");
  sprite.TextOffsetY = 7;
  headless::ClearCalls();
  DrawSprite(&sprite);
  std::vector<headless::Call> draws = headless::CallsNamed("KitDrawText");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args, (std::vector<int64_t>{155, 207, TEXT_COLOR, 0}));
  EXPECT_EQ(draws[0].text, "narrow");
}

// 64 bytes plus the terminator at index 64 fit the field; DrawSprite then measures all 64 bytes.
TEST_F(SpriteTest, TextOfSixtyFourBytesIsKeptWhole) {
  std::string text(64, 'a');
  Sprite sprite = {};
  SetSpriteText(&sprite, TEXT_COLOR, ALIGN_LEFT, 0, text.c_str());
  EXPECT_EQ(std::string(sprite.Text), text);
  EXPECT_EQ(sprite.Text[64], '\0');
  headless::ClearCalls();
  DrawSprite(&sprite);
  std::vector<headless::Call> widths = headless::CallsNamed("KitGetTextWidth");
  ASSERT_EQ(widths.size(), 1u);
  EXPECT_EQ(widths[0].args[0], 64);
  std::vector<headless::Call> draws = headless::CallsNamed("KitDrawText");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].text, text);
}

// The field starts filled with 'z', so the terminator at 64 must be written, not just found there
// by chance.
TEST_F(SpriteTest, LongerTextIsCutToEndInAZeroByte) {
  Sprite sprite = {};
  std::memset(sprite.Text, 'z', sizeof(sprite.Text));
  std::string text(80, 'b');
  SetSpriteText(&sprite, TEXT_COLOR, ALIGN_LEFT, 0, text.c_str());
  EXPECT_EQ(std::string(sprite.Text), std::string(64, 'b'));
  EXPECT_EQ(sprite.Text[64], '\0');

  // A pair that the cut would split goes whole: 63 bytes are kept.
  std::string paired = std::string(63, 'c') + "表" + "dd";
  // The pair would take bytes 63 and 64; keeping only its first byte would leave half a character,
  // so the cut falls at 63 and both bytes 63 and 64 are zero.
  SetSpriteText(&sprite, TEXT_COLOR, ALIGN_LEFT, 0, paired.c_str());
  EXPECT_EQ(std::string(sprite.Text), std::string(63, 'c'));
  EXPECT_EQ(sprite.Text[63], '\0');
  EXPECT_EQ(sprite.Text[64], '\0');

  // A pair that ends at byte 64 fits.
  std::string fits = std::string(62, 'e') + "表" + "ff";
  // 62 bytes plus the two bytes of the pair make exactly 64, so the whole pair is kept.
  SetSpriteText(&sprite, TEXT_COLOR, ALIGN_LEFT, 0, fits.c_str());
  EXPECT_EQ(std::string(sprite.Text), std::string(62, 'e') + "表");
}

// Setting "12" over 64 x's must zero every byte from 2 on, so no stale x follows the new text; it
// also replaces the alignment and font.
TEST_F(SpriteTest, ShorterTextClearsTheRestOfTheField) {
  Sprite sprite = {};
  SetSpriteText(&sprite, TEXT_COLOR, ALIGN_LEFT, 0, std::string(64, 'x').c_str());
  SetSpriteText(&sprite, TEXT_COLOR, ALIGN_CENTER, SOME_FONT, "12");
  EXPECT_EQ(sprite.Text[0], '1');
  EXPECT_EQ(sprite.Text[1], '2');
  for (int i = 2; i < SPRITE_TEXT_SIZE; ++i) EXPECT_EQ(sprite.Text[i], '\0') << i;
  EXPECT_EQ(sprite.TextAlign, ALIGN_CENTER);
  EXPECT_EQ(sprite.Handle, SOME_FONT);
  // Flags is exactly SPRITE_TEXT here because the sprite started with no flags.
  EXPECT_EQ(sprite.Flags, static_cast<uint32_t>(SPRITE_TEXT));
}

// Corners are stored as given, not swapped: Left 10 and Right 5 give Width -5 and CenterX 10 + (-5
// / 2) = 8, and the Flags already set stay.
TEST_F(SpriteTest, ReversedCornersKeepTheirOrder) {
  Sprite sprite = {};
  sprite.Flags = SPRITE_BOX;
  SetSpriteCorners(&sprite, 10, 0, 5, 0);
  EXPECT_EQ(sprite.Left, 10);
  EXPECT_EQ(sprite.Right, 5);
  EXPECT_EQ(sprite.Width, -5);
  EXPECT_EQ(sprite.CenterX, 8);
  EXPECT_EQ(sprite.Flags, static_cast<uint32_t>(SPRITE_BOX));

  // A negative size gives Right 10 - 5 = 5 and Bottom 20 - 7 = 13; the draw calls pass these
  // corners unchanged.
  SetSpriteRect(&sprite, 10, 20, -5, -7);
  EXPECT_EQ(sprite.Right, 5);
  EXPECT_EQ(sprite.Bottom, 13);
  EXPECT_EQ(sprite.Height, -7);
  EXPECT_EQ(sprite.CenterY, 17);  // 20 + (-7 / 2)
  headless::ClearCalls();
  // These two calls take their colour, fill and image handle from the arguments; the sprite gives
  // only the corners.
  DrawSpriteBox(&sprite, 0x112233, 1);
  DrawSpriteImageStretched(&sprite, 9, 1);
  std::vector<headless::Call>& calls = headless::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "KitDrawRect");
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{10, 20, 5, 13, 0x112233, 1}));
  EXPECT_EQ(calls[1].name, "KitDrawImageStretched");
  EXPECT_EQ(calls[1].args, (std::vector<int64_t>{10, 20, 5, 13, 9, 1}));
}

// The centre is the first corner plus half the size, the half truncated toward
// zero: odd sizes of either sign drop their half pixel.
struct CentreCase {
  int x0, y0, x1, y1;
  int centerX, centerY;
};

TEST_F(SpriteTest, CentreTruncatesTowardZeroForEverySizeAndSign) {
  const CentreCase cases[] = {
      {0, 0, 5, 7, 2, 3},          // odd sizes: 2.5 and 3.5 go down
      {10, 20, 15, 27, 12, 23},
      {10, 20, 5, 13, 8, 17},      // negative odd sizes: -2.5 and -3.5 go up
      {0, 0, -5, -7, -2, -3},
      {-10, -10, -9, -9, -10, -10},  // size 1: no step at all
      {4, 6, 12, 10, 8, 8},        // even sizes are exact
      {3, 3, 3, 3, 3, 3},
  };
  // For (10,20)-(5,13) the sizes are -5 and -7, and -5 / 2 = -2 and -7 / 2 = -3 give (8, 17); both
  // setters must agree on every case.
  for (const CentreCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x0 << "," << c.y0 << ")-(" << c.x1 << "," << c.y1 << ")");
    Sprite corners = {};
    SetSpriteCorners(&corners, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(corners.CenterX, c.centerX);
    EXPECT_EQ(corners.CenterY, c.centerY);
    Sprite rect = {};
    // The size passed is x1 - x0 and y1 - y0, so both setters describe the same box.
    SetSpriteRect(&rect, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
    EXPECT_EQ(rect.CenterX, c.centerX);
    EXPECT_EQ(rect.CenterY, c.centerY);
  }
}

// Copying the screen sprite brings over its zero Flags and empty Text, wiping the box and text;
// with no flags, DrawSprite makes no kit call.
TEST_F(SpriteTest, CopyOfTheScreenSpriteClearsFlags) {
  Sprite screen = {};
  SetSpriteRect(&screen, 0, 0, 640, 480);
  Sprite sprite = {};
  SetSpriteRect(&sprite, 5, 5, 10, 10);
  SetSpriteBox(&sprite, 0x010203, 1);
  SetSpriteText(&sprite, TEXT_COLOR, ALIGN_LEFT, 0, "text");
  CopySprite(&sprite, &screen);
  EXPECT_EQ(sprite.Flags, 0u);
  EXPECT_EQ(sprite.Right, 640);
  EXPECT_EQ(sprite.Text[0], '\0');
  headless::ClearCalls();
  DrawSprite(&sprite);
  EXPECT_TRUE(headless::Calls().empty());
}

// The second call overwrites colour and fill, and Flags stays the single SPRITE_BOX bit; the rect
// from (1,2) sized 3x4 draws to (4,6).
TEST_F(SpriteTest, SecondBoxCallKeepsTheLastValues) {
  Sprite sprite = {};
  SetSpriteRect(&sprite, 1, 2, 3, 4);
  SetSpriteBox(&sprite, 0x111111, 1);
  SetSpriteBox(&sprite, 0x222222, 0);
  EXPECT_EQ(sprite.Flags, static_cast<uint32_t>(SPRITE_BOX));
  EXPECT_EQ(sprite.BoxColor, 0x222222u);
  EXPECT_EQ(sprite.FillOrTransparent, 0);
  headless::ClearCalls();
  DrawSprite(&sprite);
  std::vector<headless::Call>& calls = headless::Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{1, 2, 4, 6, 0x222222, 0}));
}

// The draw calls come in the order box, text, image.
TEST_F(SpriteTest, DrawSpriteDrawsBoxThenTextThenImage) {
  Sprite sprite = {};
  SetSpriteRect(&sprite, 30, 40, 64, 64);
  SetSpriteBox(&sprite, 0x000000, 1);
  SetSpriteText(&sprite, TEXT_COLOR, ALIGN_LEFT, 0, "A");
  // The image shares Handle and FillOrTransparent with the text and the box.
  SetSpriteImage(&sprite, 12, 1);
  headless::ClearCalls();
  DrawSprite(&sprite);
  // The text goes through the WithFont call because SetSpriteImage set the shared Handle to 12,
  // which then acts as the font.
  EXPECT_EQ(headless::CallNames("KitDraw"),
            (std::vector<std::string>{"KitDrawRect", "KitDrawTextWithFont", "KitDrawImage"}));
  std::vector<headless::Call> images = headless::CallsNamed("KitDrawImage");
  ASSERT_EQ(images.size(), 1u);
  // The image is drawn at Left and Top, (30, 40), with handle 12 and the shared FillOrTransparent
  // of 1.
  EXPECT_EQ(images[0].args, (std::vector<int64_t>{30, 40, 12, 1}));
  std::vector<headless::Call> texts = headless::CallsNamed("KitDrawTextWithFont");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].args[3], 12);
}

}  // namespace
