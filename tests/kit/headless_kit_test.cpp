// The headless kit's own promises, which every game test leans on.
#include "kit/headless/headless_kit.h"

#include <gtest/gtest.h>

namespace {

// Frame() is -1 until the first ProcessMessage, and each call advances one frame. The pad script
// and the key set for frame 1 apply to the frame just entered. From frame 3 on, ProcessMessage
// returns nonzero and the pad reads 0.
TEST(HeadlessKit, FramesFollowProcessMessageAndScriptedInput) {
  headless::Reset();
  headless::SetPadScript({0x10, 0x0, 0x30});
  headless::SetKeyDown(1, KEY_ESCAPE);
  headless::SetCloseAtFrame(3);

  uint8_t keys[KEY_STATE_COUNT];
  EXPECT_EQ(headless::Frame(), -1);
  EXPECT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(KitGetPadInput(INPUT_KEYBOARD | INPUT_PAD_1), 0x10u);
  KitGetKeyStates(keys);
  EXPECT_EQ(keys[KEY_ESCAPE], 0);
  EXPECT_EQ(ProcessMessage(), 0);
  KitGetKeyStates(keys);
  EXPECT_NE(keys[KEY_ESCAPE], 0);
  EXPECT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(KitGetPadInput(INPUT_KEYBOARD | INPUT_PAD_1), 0x30u);
  // Closed from frame 3 on, and it stays closed.
  EXPECT_NE(ProcessMessage(), 0);
  EXPECT_EQ(KitGetPadInput(INPUT_KEYBOARD | INPUT_PAD_1), 0u);
  EXPECT_NE(ProcessMessage(), 0);
}

// Each read returns the clock and then adds the step. The unsigned value wraps from 0xFFFFFFFF to
// 0.
TEST(HeadlessKit, ClockAdvancesPerReadAndWraps) {
  headless::Reset();
  headless::SetClock(0xFFFFFFFEu);
  headless::SetClockStep(1);
  EXPECT_EQ(KitGetTimeMs(0), 0xFFFFFFFEu);
  EXPECT_EQ(KitGetTimeMs(0), 0xFFFFFFFFu);
  EXPECT_EQ(KitGetTimeMs(0), 0u);
}

// Calls are logged in order with their arguments. Reseeding with 42 repeats the same eight values,
// each in 0 to 6 inclusive.
TEST(HeadlessKit, RecordsDrawsAndSeededRandomRepeats) {
  headless::Reset();
  KitDrawImage(3, 4, 7, 1);
  KitSetBlend(BLEND_ADD, 64);
  ASSERT_EQ(headless::CallNames(), (std::vector<std::string>{"KitDrawImage", "KitSetBlend"}));
  EXPECT_EQ(headless::Calls()[0].args, (std::vector<int64_t>{3, 4, 7, 1}));

  headless::SeedRandom(42);
  int first[8];
  for (int& v : first) v = KitRandom(6);
  headless::SeedRandom(42);
  for (int v : first) {
    EXPECT_EQ(KitRandom(6), v);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 6);
  }
}

}  // namespace
