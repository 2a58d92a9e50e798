// Drawing of the play screen: score count-up, time gauge, chain counter, the
// board's hit and fade effects and the cursor.
#include <gtest/gtest.h>

#include <algorithm>

#include "play_screen_fixture.h"

namespace {

using play_test::CountDrawsOf;
using play_test::DrawnImages;
using play_test::ImageDraws;
using play_test::Img;

class PlayScreenDrawTest : public play_test::PlayContextTest {
 protected:
  void SetUp() override {
    PlayContextTest::SetUp();
    UseBoard({"12121", "21212", "12121", "21212", "12121"});
    LayoutPlay(context);
    headless::ClearCalls();
  }

  // The texts drawn with the panel's font, in order.
  std::vector<std::string> PanelTexts() {
    std::vector<std::string> texts;
    for (const headless::Call& call : headless::CallsNamed("KitDrawTextWithFont")) texts.push_back(call.text);
    return texts;
  }
};

struct CountUpCase {
  int pending;
  std::vector<int> steps;  // what each call adds to Score
};

TEST_F(PlayScreenDrawTest, ScoreCountsUpOneStepPerCall) {
  std::vector<int> of1234(12, 100);
  of1234.insert(of1234.end(), {10, 10, 10, 4});
  std::vector<int> of99(9, 10);
  of99.push_back(9);
  const CountUpCase cases[] = {
      {1234, of1234}, {100, {100}}, {99, of99}, {5, {5}}, {0, {0}}, {210, {100, 100, 10}},
  };
  for (const CountUpCase& test : cases) {
    SCOPED_TRACE(test.pending);
    play().Result.Score = 50;
    play().Result.Pending = test.pending;
    int score = 50;
    for (int step : test.steps) {
      UpdateScorePanel(context);
      score += step;
      EXPECT_EQ(play().Result.Score, score);
    }
    EXPECT_EQ(play().Result.Pending, 0);
    EXPECT_EQ(play().Result.Score, 50 + test.pending);
  }
}

TEST_F(PlayScreenDrawTest, PanelShowsLevelAndTheCountedScore) {
  play().Result.Level = 7;
  play().Result.Score = 1200;
  play().Result.Pending = 340;
  UpdateScorePanel(context);
  EXPECT_EQ(PanelTexts(), (std::vector<std::string>{"LEVEL", "7", "SCORE", "1300"}));
  auto texts = headless::CallsNamed("KitDrawTextWithFont");
  ASSERT_EQ(texts.size(), 4u);
  for (const headless::Call& call : texts) {
    EXPECT_EQ(call.args[2], KitMakeColor(204, 204, 102));
    EXPECT_EQ(call.args[3], play_test::SMALL_FONT);
  }
  // Centred in (406, 180)-(485, 194); the headless kit measures 8 px per byte.
  EXPECT_EQ(texts[1].args[0], 406 + (79 - 8) / 2);
  EXPECT_EQ(texts[1].args[1], 180);
  headless::ClearCalls();
  play().Result.Level = -3;
  UpdateScorePanel(context);
  EXPECT_EQ(PanelTexts()[1], "-3");
}

TEST_F(PlayScreenDrawTest, GaugeSegmentsTakeTheirColourFromTheirPlace) {
  for (int segments : {0, 1, 10, 11, 35, 36, 73, 88}) {
    SCOPED_TRACE(segments);
    headless::ClearCalls();
    play().GaugeSegments = segments;
    DrawGauge(context);
    auto texts = headless::CallsNamed("KitDrawTextWithFont");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "TIME");
    auto draws = ImageDraws();
    ASSERT_EQ(static_cast<int>(draws.size()), segments);
    for (int i = 0; i < segments; ++i) {
      int want = i < 10 ? IMG_GAUGE_RED : i < 35 ? IMG_GAUGE_YELLOW : IMG_GAUGE_BLUE;
      EXPECT_EQ(draws[i].Image, Img(want)) << i;
      EXPECT_EQ(draws[i].X, 406 + 3 * i) << i;
      EXPECT_EQ(draws[i].Y, 229) << i;
    }
  }
  // A full gauge: 10 red, 25 yellow, 38 blue; the last one at x 622.
  EXPECT_EQ(ImageDraws()[72].X, 622);
  EXPECT_EQ(sprite(SPR_GAUGE).Left, 406);  // the moving copy leaves the sprite alone
}

TEST_F(PlayScreenDrawTest, UpdateGaugeCountsThenDraws) {
  play().TimeMax = 2700;
  play().TimeLeft = 1350;
  UpdateGauge(context);
  EXPECT_EQ(play().GaugeSegments, 37);
  EXPECT_EQ(static_cast<int>(ImageDraws().size()), 37);
  headless::ClearCalls();
  play().TimeLeft = -4;
  UpdateGauge(context);
  EXPECT_EQ(play().GaugeSegments, 0);
  EXPECT_TRUE(ImageDraws().empty());
  EXPECT_EQ(headless::CallsNamed("KitDrawTextWithFont").size(), 1u);  // the label still shows
}

struct ComboCase {
  int combo;
  std::vector<int> images;  // digits then letters, as drawn after the panel
};

TEST_F(PlayScreenDrawTest, ChainCounterShowsTheCountAndTheLetters) {
  const std::vector<int> letters = {Img(IMG_COMBO_GLOW_LETTER), Img(IMG_COMBO_GLOW_LETTER + 1),
                                    Img(IMG_COMBO_GLOW_LETTER + 2), Img(IMG_COMBO_GLOW_LETTER + 3),
                                    Img(IMG_COMBO_GLOW_LETTER + 4)};
  auto with = [&](std::vector<int> digits) {
    digits.insert(digits.end(), letters.begin(), letters.end());
    return digits;
  };
  const ComboCase cases[] = {
      {0, {}},
      {7, with({Img(IMG_GLOW_DIGIT + 7)})},
      {12, with({Img(IMG_GLOW_DIGIT + 1), Img(IMG_GLOW_DIGIT + 2)})},
      {10, with({Img(IMG_GLOW_DIGIT + 1), Img(IMG_GLOW_DIGIT + 0)})},
      {99, with({Img(IMG_GLOW_DIGIT + 9), Img(IMG_GLOW_DIGIT + 9)})},
      // Beyond two digits (chains carried over between boards) it stays at 99.
      {100, with({Img(IMG_GLOW_DIGIT + 9), Img(IMG_GLOW_DIGIT + 9)})},
      {250, with({Img(IMG_GLOW_DIGIT + 9), Img(IMG_GLOW_DIGIT + 9)})},
  };
  for (const ComboCase& test : cases) {
    SCOPED_TRACE(test.combo);
    headless::ClearCalls();
    play().Combo = test.combo;
    DrawHud(context);
    std::vector<int> drawn = DrawnImages();
    // Background and face come first.
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], Img(IMG_BACKGROUND + 1));
    std::vector<int> counter(drawn.begin() + 2, drawn.end());
    EXPECT_EQ(counter, test.images);
    if (test.combo >= 10) {
      auto draws = ImageDraws();
      EXPECT_EQ(draws[2].X, 183);
      EXPECT_EQ(draws[3].X, 209);
      EXPECT_EQ(draws[3].Y, 22);
    }
  }
}

TEST_F(PlayScreenDrawTest, HitCellIsABlackBoxUnderItsImageAtStrength64) {
  cell(1, 2).Hit = 2;
  DrawBoard(context);
  auto& calls = headless::Calls();
  auto rect = std::find_if(calls.begin(), calls.end(), [](const headless::Call& c) { return c.name == "KitDrawRect"; });
  ASSERT_NE(rect, calls.end());
  const Sprite& hit = cellSprite(1, 2);
  EXPECT_EQ(rect->args, (std::vector<int64_t>{hit.Left, hit.Top, hit.Right, hit.Bottom, 0, 1}));
  ASSERT_LE(rect + 4, calls.end());
  EXPECT_EQ((rect + 1)->name, "KitSetBlend");
  EXPECT_EQ((rect + 1)->args, (std::vector<int64_t>{BLEND_ADD, 64}));
  EXPECT_EQ((rect + 2)->name, "KitDrawImage");
  // The cell holds a 2.
  EXPECT_EQ((rect + 2)->args, (std::vector<int64_t>{hit.Left, hit.Top, Img(IMG_BOX + 1), 1}));
  EXPECT_EQ((rect + 3)->args, (std::vector<int64_t>{BLEND_NONE, 0}));
  EXPECT_EQ(headless::CallsNamed("KitDrawRect").size(), 1u);
  // Every cell is drawn, and every one ends with blending off.
  EXPECT_EQ(ImageDraws().size(), 25u);
  EXPECT_EQ(headless::CallsNamed("KitSetBlend").size(), 26u);
}

struct FadeCase {
  int step, strength;  // the strength the kit applies after its clamp
};

TEST_F(PlayScreenDrawTest, FlaggedLineFadesWithTheStepAndShowsNoBlackBox) {
  UseBoard({"12121", ".....", "12121"});
  LayoutPlay(context);
  for (int c = 0; c < 5; ++c) {
    cell(1, c).Hit = 1;
    cell(1, c).Fading = 1;
  }
  const FadeCase cases[] = {{0, 255}, {1, 191}, {2, 127}, {3, 63}, {4, 0}, {7, 0}};
  for (const FadeCase& test : cases) {
    SCOPED_TRACE(test.step);
    headless::ClearCalls();
    play().PhaseStep = test.step;
    DrawBoard(context);
    EXPECT_TRUE(headless::CallsNamed("KitDrawRect").empty());
    std::vector<int> added;
    for (const headless::Call& call : headless::CallsNamed("KitSetBlend")) {
      if (call.args[0] == BLEND_ADD) added.push_back(std::clamp(static_cast<int>(call.args[1]), 0, 255));
    }
    EXPECT_EQ(added, std::vector<int>(5, test.strength));
    EXPECT_EQ(CountDrawsOf(Img(IMG_EMPTY_BOX)), 5);
  }
}

// Every picture leaves its black pixels undrawn: the cursor frame, the glow
// digits and letters of the chain counter among them, or each shows a black box.
TEST_F(PlayScreenDrawTest, EveryImageIsDrawnWithTheColourKey) {
  play().TimeMax = 2700;
  play().TimeLeft = 2700;
  play().Combo = 12;
  cell(1, 2).Hit = 1;
  DrawPlay(context);
  for (const headless::Call& call : headless::CallsNamed("KitDrawImage")) {
    EXPECT_EQ(call.args[3], 1) << "image " << call.args[2] - play_test::IMAGE_BASE << " at " << call.args[0] << ","
                               << call.args[1];
  }
  // And the pictures named above were among them.
  for (int image : {int{IMG_CURSOR_FRAME}, IMG_GLOW_DIGIT + 1, IMG_GLOW_DIGIT + 2, int{IMG_COMBO_GLOW_LETTER},
                    IMG_COMBO_GLOW_LETTER + 4}) {
    EXPECT_GE(CountDrawsOf(Img(image)), 1) << image;
  }
}

TEST_F(PlayScreenDrawTest, PlayDrawsHudBoardGaugeThenTheCursorUnlessStuck) {
  play().TimeMax = 2700;
  play().TimeLeft = 2700;
  DrawPlay(context);
  std::vector<int> drawn = DrawnImages();
  ASSERT_EQ(drawn.size(), 2u + 25u + 73u + 1u);
  EXPECT_EQ(drawn.front(), Img(IMG_BACKGROUND + 1));
  EXPECT_EQ(drawn[1], Img(IMG_FACE_HURRY + 1));  // the gauge of the frame before was 0
  EXPECT_EQ(drawn[2], Img(IMG_BOX + 0));
  EXPECT_EQ(drawn[27], Img(IMG_GAUGE_RED));
  EXPECT_EQ(drawn.back(), Img(IMG_CURSOR_FRAME));
  EXPECT_EQ(play().GaugeSegments, 73);

  // Stuck: no number has four boxes left.
  UseBoard({"123", "456", "712"});
  LayoutPlay(context);
  headless::ClearCalls();
  DrawPlay(context);
  EXPECT_EQ(CountDrawsOf(Img(IMG_CURSOR_FRAME)), 0);
  EXPECT_EQ(ImageDraws().size(), 2u + 9u + 73u);
  // A board down to one row is stuck whatever it holds.
  UseBoard({"11111"});
  LayoutPlay(context);
  headless::ClearCalls();
  DrawPlay(context);
  EXPECT_EQ(CountDrawsOf(Img(IMG_CURSOR_FRAME)), 0);
}

}  // namespace
