// The SDL kit's drawing read back from the software renderer: colour key,
// blends, clip area, rectangles, stretching and image loading.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "tests/kit/sdl/sdl_test_support.h"

namespace {

using sdltest::KitPath;
using sdltest::KitTest;
using sdltest::Solid;
using sdltest::WritePng;

constexpr uint32_t RED = 0xFF0000;
constexpr uint32_t BLUE = 0x0000FF;

int Channel(uint32_t rgb, int shift) { return static_cast<int>(rgb >> shift & 0xFF); }

void ExpectNear(uint32_t actual, int r, int g, int b) {
  EXPECT_NEAR(Channel(actual, 16), r, 1) << std::hex << actual;
  EXPECT_NEAR(Channel(actual, 8), g, 1) << std::hex << actual;
  EXPECT_NEAR(Channel(actual, 0), b, 1) << std::hex << actual;
}

using DrawTest = KitTest;

TEST_F(DrawTest, ColourKeyLeavesKeyPixelsUndrawnOnlyWhenTransparent) {
  // A 2x1 picture: black (the key) then red.
  WritePng("key.png", {{0x000000, RED}});
  KitSetTransparentColor(0, 0, 0);
  ImageHandle image = KitLoadImage(KitPath("key.png").c_str(), 0);
  ASSERT_GE(image, 0);

  KitDrawRect(0, 0, 100, 100, BLUE, 1);
  KitDrawImage(10, 10, image, 1);
  KitDrawImage(20, 10, image, 0);
  EXPECT_EQ(Pixel(10, 10), BLUE);
  EXPECT_EQ(Pixel(11, 10), RED);
  EXPECT_EQ(Pixel(20, 10), 0x000000u);
  EXPECT_EQ(Pixel(21, 10), RED);
}

TEST_F(DrawTest, ColourKeyAppliesToImagesLoadedAfterItIsSet) {
  WritePng("key2.png", {{0x00FF00, RED}});
  KitSetTransparentColor(0, 255, 0);
  ImageHandle greenKeyed = KitLoadImage(KitPath("key2.png").c_str(), 0);
  KitSetTransparentColor(0, 0, 0);
  ImageHandle blackKeyed = KitLoadImage(KitPath("key2.png").c_str(), 0);
  ASSERT_GE(greenKeyed, 0);
  ASSERT_GE(blackKeyed, 0);

  KitDrawRect(0, 0, 100, 100, BLUE, 1);
  KitDrawImage(10, 10, greenKeyed, 1);
  KitDrawImage(20, 10, blackKeyed, 1);
  EXPECT_EQ(Pixel(10, 10), BLUE);
  EXPECT_EQ(Pixel(20, 10), 0x00FF00u);
}

// The key holds however the picture is drawn: at its own size and stretched
// (the level-clear screen shrinks its cells that way), mirrored too.
struct KeyedDrawCase {
  const char* name;
  bool stretched;
  int x1, y1, x2, y2;  // the stretched corners; a natural draw uses (x1, y1)
  int keyX, keyY;      // a pixel of the key half
  int redX, redY;      // a pixel of the red half
};

TEST_F(DrawTest, ColourKeyHoldsForNaturalAndStretchedDraws) {
  // 2x1: black (the key), then red.
  WritePng("keyed-pair.png", {{0x000000, RED}});
  KitSetTransparentColor(0, 0, 0);
  const ImageHandle image = KitLoadImage(KitPath("keyed-pair.png").c_str(), 0);
  ASSERT_GE(image, 0);
  const KeyedDrawCase cases[] = {
      {"natural size", false, 10, 10, 0, 0, 10, 10, 11, 10},
      {"stretched to its own size", true, 10, 10, 12, 11, 10, 10, 11, 10},
      {"stretched four times", true, 10, 10, 18, 14, 11, 12, 16, 12},
      {"mirrored", true, 18, 10, 10, 14, 16, 12, 11, 12},
  };
  for (const KeyedDrawCase& c : cases) {
    for (int transparent : {1, 0}) {
      SCOPED_TRACE(testing::Message() << c.name << (transparent != 0 ? ", keyed" : ", not keyed"));
      KitClearScreen();
      KitDrawRect(0, 0, 100, 100, BLUE, 1);
      if (c.stretched) {
        EXPECT_EQ(KitDrawImageStretched(c.x1, c.y1, c.x2, c.y2, image, transparent), 0);
      } else {
        EXPECT_EQ(KitDrawImage(c.x1, c.y1, image, transparent), 0);
      }
      EXPECT_EQ(Pixel(c.keyX, c.keyY), transparent != 0 ? BLUE : 0x000000u);
      EXPECT_EQ(Pixel(c.redX, c.redY), RED);
    }
  }
}

struct BlendCase {
  int mode;
  int parameter;
  int effective;  // the parameter after clamping
};

const BlendCase BLEND_CASES[] = {
    {BLEND_NONE, 0, 255},  {BLEND_ALPHA, 128, 128}, {BLEND_ALPHA, 64, 64}, {BLEND_ALPHA, -10, 0},
    {BLEND_ALPHA, 300, 255}, {BLEND_ADD, 64, 64},   {BLEND_ADD, 191, 191}, {BLEND_ADD, -10, 0},
    {BLEND_ADD, 300, 255},
};

constexpr int SRC[3] = {200, 100, 50};
constexpr int DST[3] = {40, 80, 120};

int Expected(const BlendCase& c, int src, int dst) {
  if (c.mode == BLEND_ALPHA) return (src * c.effective + dst * (255 - c.effective)) / 255;
  if (c.mode == BLEND_ADD) return std::min(255, dst + src * c.effective / 255);
  return src;
}

uint32_t Rgb(const int (&c)[3]) {
  return static_cast<uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
}

// Each blend through every way a picture is drawn: an opaque picture, and a
// picture with key pixels drawn with and without its key; and a filled box.
TEST_F(DrawTest, BlendsScaleTheSourceAndClampTheParameter) {
  auto keyedRows = Solid(4, 4, Rgb(SRC));
  keyedRows[3][3] = 0x000000;
  WritePng("opaque.png", Solid(4, 4, Rgb(SRC)));
  WritePng("keyed.png", keyedRows);
  KitSetTransparentColor(0, 0, 0);
  const ImageHandle opaque = KitLoadImage(KitPath("opaque.png").c_str(), 0);
  const ImageHandle keyed = KitLoadImage(KitPath("keyed.png").c_str(), 0);
  ASSERT_GE(opaque, 0);
  ASSERT_GE(keyed, 0);

  for (const BlendCase& c : BLEND_CASES) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " parameter " << c.parameter);
    KitClearScreen();
    KitSetBlend(BLEND_NONE, 0);
    KitDrawRect(0, 0, 100, 20, Rgb(DST), 1);
    KitSetBlend(c.mode, c.parameter);
    KitDrawImage(0, 0, opaque, 0);
    KitDrawImage(10, 0, opaque, 1);
    KitDrawImage(20, 0, keyed, 1);
    KitDrawImage(30, 0, keyed, 0);
    KitDrawRect(40, 0, 44, 4, Rgb(SRC), 1);
    KitSetBlend(BLEND_NONE, 0);
    for (int x : {0, 10, 20, 30, 40}) {
      SCOPED_TRACE(testing::Message() << "x " << x);
      ExpectNear(Pixel(x + 1, 1), Expected(c, SRC[0], DST[0]), Expected(c, SRC[1], DST[1]),
                 Expected(c, SRC[2], DST[2]));
    }
    // The key pixel: left alone when keyed, drawn as black under the blend otherwise.
    EXPECT_EQ(Pixel(23, 3), Rgb(DST));
    ExpectNear(Pixel(33, 3), Expected(c, 0, DST[0]), Expected(c, 0, DST[1]), Expected(c, 0, DST[2]));
  }
}

TEST_F(DrawTest, AddSaturatesAtWhite) {
  KitDrawRect(0, 0, 10, 10, 0xC0C0C0, 1);
  KitSetBlend(BLEND_ADD, 255);
  KitDrawRect(0, 0, 10, 10, 0x808080, 1);
  KitSetBlend(BLEND_NONE, 0);
  EXPECT_EQ(Pixel(5, 5), 0xFFFFFFu);
}

TEST_F(DrawTest, FilledRectExcludesRightAndBottomEdges) {
  KitDrawRect(10, 10, 20, 15, RED, 1);
  EXPECT_EQ(Pixel(10, 10), RED);
  EXPECT_EQ(Pixel(19, 14), RED);
  EXPECT_EQ(Pixel(20, 14), 0u);
  EXPECT_EQ(Pixel(19, 15), 0u);
  EXPECT_EQ(Pixel(9, 10), 0u);
  // Corners given the other way round fill the same pixels.
  KitClearScreen();
  KitDrawRect(20, 15, 10, 10, RED, 1);
  EXPECT_EQ(Pixel(10, 10), RED);
  EXPECT_EQ(Pixel(19, 14), RED);
  EXPECT_EQ(Pixel(20, 15), 0u);
}

// The play screen's hit cells: a black 32 x 32 box at the board's x (25 + 32
// per column, never a multiple of 16), then the cell's picture added on top.
// Every pixel of the frame is compared with the plain rule: the box's colour
// inside the rectangle (within the screen and the clip area), the ground
// elsewhere; colours change between boxes and a large box follows a small one.
TEST_F(DrawTest, SmallFilledBoxesAtAnyXCoverExactlyTheirRectangle) {
  struct BoxCase {
    int x1, y1, x2, y2;
    uint32_t color;
  };
  const BoxCase boxes[] = {
      {25, 103, 57, 135, 0x000000},   {57, 103, 89, 135, 0x000000},  {345, 423, 377, 455, 0x000000},
      {26, 140, 30, 141, 0x123456},   {89, 140, 153, 204, 0xFF8000}, {0, 300, 64, 364, 0x00FF00},
      {610, 460, 650, 500, 0x0000FF}, {-8, -8, 12, 12, 0xFFFFFF},   {200, 300, 300, 301, 0x808080},
  };
  const uint32_t ground = 0x406080;
  const int clip[4] = {0, 0, 640, 470};
  KitDrawRect(0, 0, 640, 480, ground, 1);
  KitSetClipArea(clip[0], clip[1], clip[2], clip[3]);
  std::vector<uint32_t> expect(640 * 480, ground);
  for (const BoxCase& b : boxes) {
    KitDrawRect(b.x1, b.y1, b.x2, b.y2, b.color, 1);
    for (int y = std::max({b.y1, 0, clip[1]}); y < std::min({b.y2, 480, clip[3]}); ++y) {
      for (int x = std::max({b.x1, 0, clip[0]}); x < std::min({b.x2, 640, clip[2]}); ++x) {
        expect[static_cast<size_t>(y * 640 + x)] = b.color;
      }
    }
  }
  // A box under a blend still blends; one drawn after it without a blend is opaque again.
  KitSetBlend(BLEND_ADD, 64);
  KitDrawRect(121, 103, 153, 135, 0xFFFFFF, 1);
  KitSetBlend(BLEND_NONE, 0);
  KitDrawRect(153, 103, 185, 135, 0x000000, 1);
  for (int y = 103; y < 135; ++y) {
    for (int x = 121; x < 185; ++x) {
      uint32_t& p = expect[static_cast<size_t>(y * 640 + x)];
      p = x < 153 ? 0x80A0C0 : 0x000000;
    }
  }
  const std::vector<uint32_t> frame = Frame();
  int wrong = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] != expect[i] && ++wrong <= 5) {
      ADD_FAILURE() << "pixel " << i % 640 << "," << i / 640 << ": " << std::hex << frame[i] << " not " << expect[i];
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(DrawTest, OutlineIsTheBorderOfTheFilledRectBlendedOnce) {
  KitSetBlend(BLEND_ADD, 128);
  KitDrawRect(10, 10, 20, 15, 0xFFFFFF, 0);
  KitSetBlend(BLEND_NONE, 0);
  const uint32_t half = Pixel(10, 10);
  EXPECT_NEAR(Channel(half, 0), 128, 1);
  for (auto [x, y] : {std::pair{19, 10}, {10, 14}, {19, 14}, {15, 10}, {15, 14}, {10, 12}, {19, 12}}) {
    EXPECT_EQ(Pixel(x, y), half) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{11, 11}, {18, 13}, {20, 10}, {10, 15}, {15, 12}}) {
    EXPECT_EQ(Pixel(x, y), 0u) << x << "," << y;
  }
}

TEST_F(DrawTest, ClipAreaOrdersAndClampsCornersAndExcludesEdges) {
  KitSetClipArea(100, 100, 50, 50);
  KitDrawRect(0, 0, 640, 480, RED, 1);
  EXPECT_EQ(Pixel(50, 50), RED);
  EXPECT_EQ(Pixel(99, 99), RED);
  EXPECT_EQ(Pixel(100, 99), 0u);
  EXPECT_EQ(Pixel(99, 100), 0u);
  EXPECT_EQ(Pixel(49, 50), 0u);

  KitSetClipArea(-20, 700, 700, -20);
  KitDrawRect(0, 0, 640, 480, BLUE, 1);
  EXPECT_EQ(Pixel(0, 0), BLUE);
  EXPECT_EQ(Pixel(639, 479), BLUE);
}

TEST_F(DrawTest, EmptyClipAreaDrawsNothingAtAll) {
  WritePng("clip.png", Solid(8, 8, RED));
  const ImageHandle image = KitLoadImage(KitPath("clip.png").c_str(), 0);
  ASSERT_GE(image, 0);
  const FontHandle font = CreateFontToHandle(nullptr, 14, -1, FONT_ANTIALIASED, -1, -1, 0, -1, -1);

  // The first stripe of the game-over blinds: y1 = y2, and a zero-width one.
  for (auto area : {std::array{0, 32, 640, 32}, std::array{5, 0, 5, 480}, std::array{-5, -5, -1, 100}}) {
    KitSetClipArea(area[0], area[1], area[2], area[3]);
    KitDrawRect(0, 0, 640, 480, BLUE, 1);
    KitDrawRect(0, 0, 640, 480, BLUE, 0);
    KitDrawImage(0, 30, image, 0);
    KitDrawImageStretched(0, 0, 640, 480, image, 1);
    KitDrawText(0, 30, "SCORE", 0xFFFFFF, 0);
    KitDrawTextWithFont(0, 30, "LEVEL", 0xFFFFFF, font, 0, 0);
  }
  const auto frame = Frame();
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint32_t p) { return p == 0; }));

  // The whole screen again.
  KitSetClipArea(0, 0, 640, 480);
  KitDrawRect(0, 0, 640, 480, BLUE, 1);
  EXPECT_EQ(Pixel(0, 32), BLUE);
}

TEST_F(DrawTest, ClearScreenIgnoresTheClipArea) {
  KitDrawRect(0, 0, 640, 480, RED, 1);
  KitSetClipArea(0, 0, 10, 10);
  KitClearScreen();
  EXPECT_EQ(Pixel(300, 300), 0u);
}

TEST_F(DrawTest, StretchedImageFillsItsRectangle) {
  // 2x2: red, green / blue, white.
  WritePng("quad.png", {{RED, 0x00FF00}, {BLUE, 0xFFFFFF}});
  const ImageHandle image = KitLoadImage(KitPath("quad.png").c_str(), 0);
  ASSERT_GE(image, 0);
  KitDrawImageStretched(100, 100, 140, 120, image, 0);
  EXPECT_EQ(Pixel(100, 100), RED);
  EXPECT_EQ(Pixel(119, 109), RED);
  EXPECT_EQ(Pixel(120, 100), 0x00FF00u);
  EXPECT_EQ(Pixel(139, 109), 0x00FF00u);
  EXPECT_EQ(Pixel(100, 110), BLUE);
  EXPECT_EQ(Pixel(139, 119), 0xFFFFFFu);
  EXPECT_EQ(Pixel(140, 119), 0u);
  EXPECT_EQ(Pixel(139, 120), 0u);

  // Corners right to left mirror the picture.
  KitClearScreen();
  KitDrawImageStretched(140, 100, 100, 120, image, 0);
  EXPECT_EQ(Pixel(100, 100), 0x00FF00u);
  EXPECT_EQ(Pixel(139, 100), RED);
}

TEST_F(DrawTest, ImageAtItsOwnSizeAndPartlyOffScreen) {
  WritePng("block.png", Solid(8, 4, RED));
  const ImageHandle image = KitLoadImage(KitPath("block.png").c_str(), 0);
  ASSERT_GE(image, 0);
  EXPECT_EQ(KitDrawImage(636, 478, image, 0), 0);
  EXPECT_EQ(KitDrawImage(-4, -2, image, 0), 0);
  EXPECT_EQ(KitDrawImage(2000000000, -2000000000, image, 0), 0);
  EXPECT_EQ(Pixel(639, 479), RED);
  EXPECT_EQ(Pixel(635, 479), 0u);
  EXPECT_EQ(Pixel(3, 1), RED);
  EXPECT_EQ(Pixel(4, 1), 0u);
  EXPECT_EQ(Pixel(3, 2), 0u);
}

TEST_F(DrawTest, UnknownHandlesDrawNothing) {
  WritePng("one.png", Solid(4, 4, RED));
  ASSERT_EQ(KitLoadImage(KitPath("one.png").c_str(), 0), 0);
  for (ImageHandle handle : {-1, 1, 99, -2147483647 - 1}) {
    EXPECT_EQ(KitDrawImage(0, 0, handle, 1), -1);
    EXPECT_EQ(KitDrawImageStretched(0, 0, 640, 480, handle, 0), -1);
  }
  const auto frame = Frame();
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint32_t p) { return p == 0; }));
}

TEST_F(DrawTest, JpegAndPngAreToldByContent) {
  sdltest::WriteJpeg("named-png.png", Solid(16, 16, 0x3060C0));
  const ImageHandle image = KitLoadImage(KitPath("named-png.png").c_str(), 0);
  ASSERT_GE(image, 0);
  KitDrawImage(0, 0, image, 0);
  const uint32_t p = Pixel(8, 8);
  EXPECT_NEAR(Channel(p, 16), 0x30, 4);
  EXPECT_NEAR(Channel(p, 8), 0x60, 4);
  EXPECT_NEAR(Channel(p, 0), 0xC0, 4);
}

TEST_F(DrawTest, MissingOrUndecodableImagesGiveMinusOne) {
  WritePng("good.png", Solid(4, 4, RED));
  auto png = sdltest::ReadBytes("good.png");
  ASSERT_GT(png.size(), 40u);
  sdltest::WriteBytes("truncated.png", std::vector<uint8_t>(png.begin(), png.begin() + 40));
  sdltest::WriteBytes("text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  sdltest::WriteBytes("empty.png", {});
  SDL_Surface* surface = sdltest::MakeSurface(Solid(4, 4, RED));
  ASSERT_EQ(SDL_SaveBMP(surface, sdltest::HostPath("picture.bmp").c_str()), 0);
  SDL_FreeSurface(surface);

  for (const char* name : {"absent.png", "truncated.png", "text.png", "empty.png", "picture.bmp"}) {
    EXPECT_EQ(KitLoadImage(KitPath(name).c_str(), 0), -1) << name;
  }
  EXPECT_EQ(KitLoadImage(nullptr, 0), -1);
  // A failed load takes no handle.
  EXPECT_EQ(KitLoadImage(KitPath("good.png").c_str(), 0), 0);
}

// Pictures beyond the kit's limit are refused like any bad image: -1 and no
// handle taken. (The decoder's own cases are in tests/kit/picture_test.cpp.)
// A picture holding the key colour keeps one texture, as an opaque one does:
// 4 bytes a pixel, whatever way it is drawn.
TEST_F(DrawTest, EachPictureHoldsOneTexture) {
  auto keyedRows = Solid(64, 32, RED);
  keyedRows[5][7] = 0x000000;
  WritePng("one-keyed.png", keyedRows);
  WritePng("one-opaque.png", Solid(64, 32, BLUE));
  KitSetTransparentColor(0, 0, 0);
  ASSERT_GE(KitLoadImage(KitPath("one-keyed.png").c_str(), 0), 0);
  ASSERT_GE(KitLoadImage(KitPath("one-opaque.png").c_str(), 0), 0);
  EXPECT_EQ(KitImageTextureBytes(), 2 * 64 * 32 * 4);
}

// The pictures of a run share one budget of pixel bytes: once the pictures
// kept reach it, the next is refused like a missing one, and a new start of
// the kit (which frees them) has the whole budget again.
TEST_F(DrawTest, PicturesBeyondTheRunsBudgetAreRefused) {
  // A 2048 x 2048 grey JPEG of one level: 16 MiB of pixels from a small file.
  std::vector<uint8_t> grey(2048 * 2048, 0x40);
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(tjCompress2(handle, grey.data(), 2048, 2048, 2048, TJPF_GRAY, &jpeg, &size, TJSAMP_GRAY, 75, 0), 0);
  sdltest::WriteBytes("large.jpg", std::vector<uint8_t>(jpeg, jpeg + size));
  tjFree(jpeg);
  tjDestroy(handle);
  WritePng("little.png", Solid(4, 4, RED));
  const std::string large = KitPath("large.jpg");
  for (int i = 0; i < 8; ++i) ASSERT_EQ(KitLoadImage(large.c_str(), 0), i);  // 128 MiB
  EXPECT_EQ(KitLoadImage(large.c_str(), 0), -1);
  EXPECT_EQ(KitLoadImage(KitPath("little.png").c_str(), 0), -1);
  KitEnd();
  ASSERT_EQ(KitInit(), 0);
  EXPECT_EQ(KitLoadImage(KitPath("little.png").c_str(), 0), 0);
}

TEST_F(DrawTest, PicturesBeyondTheSizeLimitAreRefused) {
  // A JPEG whose frame header claims 16384 x 16384 over a small picture's scan,
  // behind a comment holding a 16 x 16 frame header.
  sdltest::WriteJpeg("small.jpg", Solid(16, 16, RED));
  std::vector<uint8_t> jpeg = sdltest::ReadBytes("small.jpg");
  size_t sof = 0;
  for (size_t i = 2; i + 8 < jpeg.size() && sof == 0; ++i) sof = jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0 ? i : 0;
  ASSERT_NE(sof, 0u);
  jpeg[sof + 5] = jpeg[sof + 7] = 0x40;
  jpeg[sof + 6] = jpeg[sof + 8] = 0x00;
  const std::vector<uint8_t> hidden = {0xFF, 0x00, 0x00, 0x06, 0xFF, 0xFE, 0x00, 0x0D, 0xFF, 0xC0,
                                       0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00};
  jpeg.insert(jpeg.begin() + 2, hidden.begin(), hidden.end());
  sdltest::WriteBytes("huge.jpg", jpeg);
  EXPECT_EQ(KitLoadImage(KitPath("huge.jpg").c_str(), 0), -1);
  // A JPEG's first bytes and a small frame header with no zero byte (which
  // would end a text search), then a picture of another format.
  std::vector<uint8_t> polyglot = {0xFF, 0xD8, 0xFF, 0xC0, 0x01, 0x01, 0x08, 0x01, 0x10, 0x01, 0x10, 0x03, ' '};
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8192' height='8192'></svg>";
  polyglot.insert(polyglot.end(), svg.begin(), svg.end());
  sdltest::WriteBytes("polyglot.jpg", polyglot);
  EXPECT_EQ(KitLoadImage(KitPath("polyglot.jpg").c_str(), 0), -1);

  // Real pictures: the largest the game uses, and one at the limit's edge.
  WritePng("screen.png", Solid(640, 480, RED));
  EXPECT_EQ(KitLoadImage(KitPath("screen.png").c_str(), 0), 0);
  WritePng("tall.png", Solid(1, 8192, BLUE));
  EXPECT_EQ(KitLoadImage(KitPath("tall.png").c_str(), 0), 1);
  WritePng("taller.png", Solid(1, 8193, BLUE));
  EXPECT_EQ(KitLoadImage(KitPath("taller.png").c_str(), 0), -1);
}

TEST_F(DrawTest, BlendModeOtherThanTheThreeIsRefused) {
  KitSetBlend(BLEND_ADD, 128);
  EXPECT_EQ(KitSetBlend(7, 255), -1);
  KitDrawRect(0, 0, 4, 4, 0xFFFFFF, 1);
  EXPECT_NEAR(Channel(Pixel(1, 1), 0), 128, 1);
}

TEST_F(DrawTest, MakeColorPacksAndClampsChannels) {
  EXPECT_EQ(KitMakeColor(204, 204, 102), 0xCCCC66u);
  EXPECT_EQ(KitMakeColor(-5, 300, 0), 0x00FF00u);
}

}  // namespace
