// The mascot face: its mode, the blink, the two-picture animations and the
// game-over face, counted in calls of DrawFace.
#include <gtest/gtest.h>

#include "play_screen_fixture.h"

namespace {

using play_test::Img;

class FaceTest : public play_test::PlayContextTest {
 protected:
  // The picture each of n calls of DrawFace shows.
  std::vector<int> Faces(int calls) {
    headless::ClearCalls();
    for (int i = 0; i < calls; ++i) DrawFace(context);
    return play_test::DrawnImages();
  }

  void NoChainFullGauge() {
    play().Phase = PHASE_IDLE;
    play().Combo = 0;
    play().GaugeSegments = 73;
  }

  FaceAnimator& face() { return play().Face; }
};

// A seed whose first KitRandom(100) gives the value.
uint32_t SeedGiving(int value) {
  for (uint32_t seed = 1; seed < 1000000; ++seed) {
    headless::SeedRandom(seed);
    if (KitRandom(100) == value) {
      headless::SeedRandom(seed);
      return seed;
    }
  }
  ADD_FAILURE() << "no seed gives " << value;
  return 1;
}

struct ModeCase {
  int phase, combo, segments, mode;
};

TEST_F(FaceTest, ModeFollowsPhaseChainAndGauge) {
  const ModeCase cases[] = {
      {PHASE_TIME_UP, 5, 73, FACE_GAME_OVER}, {PHASE_TIME_UP, 0, 0, FACE_GAME_OVER},
      {PHASE_SPREAD, 1, 73, FACE_CHAIN},      {PHASE_ERASE, 2, 0, FACE_CHAIN},
      {PHASE_SPREAD, 3, 73, FACE_BIG_CHAIN},  {PHASE_LEVEL_CLEAR, 40, 5, FACE_BIG_CHAIN},
      {PHASE_IDLE, 0, 11, FACE_NORMAL},       {PHASE_IDLE, 0, 10, FACE_HURRY},
      {PHASE_IDLE, 0, 0, FACE_HURRY},         {PHASE_LEVEL_CLEAR, 0, 73, FACE_NORMAL},
      {PHASE_IDLE, 0, 88, FACE_NORMAL},
  };
  for (const ModeCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.phase << " " << test.combo << " " << test.segments);
    play().Phase = test.phase;
    play().Combo = test.combo;
    play().GaugeSegments = test.segments;
    ChooseFaceMode(context);
    EXPECT_EQ(face().Mode, test.mode);
    EXPECT_EQ(face().LastMode, test.mode);
  }
}

TEST_F(FaceTest, FaceIsDrawnAtItsPlaceWithBlackTransparent) {
  LayoutPlay(context);
  NoChainFullGauge();
  DrawFace(context);
  auto draws = headless::CallsNamed("KitDrawImage");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args, (std::vector<int64_t>{410, 262, Img(IMG_FACE_NORMAL), 1}));
}

TEST_F(FaceTest, BlinkRunsThroughTheFourFacesThenWaitsAgain) {
  NoChainFullGauge();
  SeedGiving(100);
  std::vector<int> shown = Faces(400);
  auto normal = [](int k) { return Img(IMG_FACE_NORMAL + k - 1); };
  // Calls 0..152: normal 1 (the blink starts on call 150 and still shows it).
  for (int call = 0; call <= 152; ++call) ASSERT_EQ(shown[call], normal(1)) << call;
  const int blink[] = {2, 3, 4, 3, 2};
  for (int k = 0; k < 5; ++k) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shown[153 + 3 * k + i], normal(blink[k])) << 153 + 3 * k + i;
  }
  // Call 168 ends the blink. With KitRandom giving 100, the next one starts 50
  // calls later (call 218) and moves on at the next call whose count is a
  // multiple of 3 (219).
  for (int call = 168; call <= 218; ++call) ASSERT_EQ(shown[call], normal(1)) << call;
  EXPECT_EQ(shown[219], normal(2));
  EXPECT_EQ(shown[228], normal(3));
  EXPECT_EQ(shown[233], normal(2));
  EXPECT_EQ(shown[234], normal(1));
}

TEST_F(FaceTest, BlinkRestartingFromZeroWaitsTheWholeSpan) {
  NoChainFullGauge();
  Faces(150);
  SeedGiving(0);
  std::vector<int> shown = Faces(400);  // call 0 here is call 150 of the mode
  // Blink ends on call 168 of the mode; the next starts 150 calls later, 318.
  EXPECT_EQ(shown[168 - 150 - 1], Img(IMG_FACE_NORMAL + 1));
  for (int call = 168; call < 321; ++call) ASSERT_EQ(shown[call - 150], Img(IMG_FACE_NORMAL)) << call;
  EXPECT_EQ(shown[321 - 150], Img(IMG_FACE_NORMAL + 1));
}

TEST_F(FaceTest, BlinkPicturesAreTakenOncePerRun) {
  NoChainFullGauge();
  DrawFace(context);
  ASSERT_EQ(FaceBlink.Filled, 1);
  for (int id = IMG_FACE_NORMAL; id < IMG_FACE_NORMAL + 4; ++id) context->Images[id] = -1;
  DrawFace(context);
  EXPECT_EQ(FaceBlink.Pictures[0], Img(IMG_FACE_NORMAL));
  EXPECT_EQ(FaceBlink.Pictures[4], Img(IMG_FACE_NORMAL + 3));
  EXPECT_EQ(FaceBlink.Pictures[6], Img(IMG_FACE_NORMAL + 1));
}

struct TwoPictureCase {
  int combo, segments, first;
};

TEST_F(FaceTest, TwoPictureModesFlipEveryTwelveCallsStartingWithTheSecond) {
  const TwoPictureCase cases[] = {
      {0, 10, IMG_FACE_HURRY}, {1, 73, IMG_FACE_CHAIN}, {2, 0, IMG_FACE_CHAIN}, {3, 73, IMG_FACE_BIG_CHAIN}};
  for (const TwoPictureCase& test : cases) {
    SCOPED_TRACE(test.combo);
    face() = FaceAnimator{};
    play().Combo = test.combo;
    play().GaugeSegments = test.segments;
    std::vector<int> shown = Faces(50);
    for (int call = 0; call < 50; ++call) {
      int second = (call / 12) % 2 == 0 ? 1 : 0;
      ASSERT_EQ(shown[call], Img(test.first + second)) << call;
    }
  }
}

TEST_F(FaceTest, ModeChangeRestartsTheAnimation) {
  NoChainFullGauge();
  Faces(140);
  play().Combo = 1;
  std::vector<int> shown = Faces(14);
  EXPECT_EQ(shown[0], Img(IMG_FACE_CHAIN + 1));
  EXPECT_EQ(shown[12], Img(IMG_FACE_CHAIN));
  play().Combo = 3;  // restarted: the second picture again
  EXPECT_EQ(Faces(1)[0], Img(IMG_FACE_BIG_CHAIN + 1));
  EXPECT_EQ(face().Frames, 1);
  play().Combo = 0;  // the chain ends: the blink timer starts afresh
  shown = Faces(160);
  for (int call = 0; call <= 152; ++call) ASSERT_EQ(shown[call], Img(IMG_FACE_NORMAL)) << call;
  EXPECT_EQ(shown[153], Img(IMG_FACE_NORMAL + 1));
}

TEST_F(FaceTest, SameModeKeepsCounting) {
  play().GaugeSegments = 11;
  Faces(5);
  play().GaugeSegments = 50;  // still the normal face
  Faces(5);
  EXPECT_EQ(face().Frames, 10);
  EXPECT_EQ(face().Idle, 10);
}

TEST_F(FaceTest, GameOverFaceStandsStill) {
  play().Phase = PHASE_TIME_UP;
  play().Combo = 4;
  play().GaugeSegments = 0;
  std::vector<int> shown = Faces(300);
  EXPECT_EQ(shown, std::vector<int>(300, Img(IMG_FACE_GAME_OVER)));
  EXPECT_EQ(face().Anim, 0);
  EXPECT_EQ(face().Frames, 300);
}

}  // namespace
