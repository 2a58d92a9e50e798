// Fixtures of the game tests: a fresh headless kit, in a temporary folder where
// files are involved, and a zeroed game context owned by the fixture.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "game/context.h"
#include "game/face.h"
#include "kit/headless/headless_kit.h"
#include "support/temp_folder.h"

// Every screen loop under test ends by a late frame at the latest: a loop that
// never ends then fails its test instead of recording calls until memory runs
// out. A test that closes the window itself replaces this frame.
constexpr int SAFETY_STOP_FRAME = 3000;

inline void ResetKitWithSafetyStop() {
  headless::Reset();
  headless::SetCloseAtFrame(SAFETY_STOP_FRAME);
}

// A fresh headless kit whose current directory is an empty temporary folder,
// put back and removed after each test. The folder comes first: the kit notes
// its start directory.
class KitFolderTest : public test_support::TempFolderTest {
 protected:
  KitFolderTest() : TempFolderTest("game") {}

  void SetUp() override {
    TempFolderTest::SetUp();
    ResetKitWithSafetyStop();
  }
};

// A fresh headless kit and a zeroed context, after Base's own set-up.
template <class Base = ::testing::Test>
class GameContextFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (this->HasFatalFailure()) return;
    ResetKitWithSafetyStop();
    owner_ = std::make_unique<GameContext>();
    context = owner_.get();
  }

  PlayState& play() { return context->Play; }

  GameContext* context = nullptr;

 private:
  std::unique_ptr<GameContext> owner_;
};

using GameContextTest = GameContextFixture<>;
using GameFolderTest = GameContextFixture<KitFolderTest>;

// The ground the screens stand on, as start-up leaves it: images numbered from
// imageBase, sounds from soundBase (below 0: left 0), the screen sprite set,
// the face's once-per-run blink table emptied, and the states registered.
inline void PrepareScreens(GameContext* context, int imageBase, int soundBase) {
  for (int id = 0; id < IMAGE_COUNT; ++id) context->Images[id] = imageBase + id;
  if (soundBase >= 0) {
    for (int id = 0; id < SOUND_COUNT; ++id) context->Sounds[id] = soundBase + id;
  }
  FaceBlink = BlinkSequence{};
  SetSpriteRect(&context->Sprites[SPR_SCREEN], 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  RegisterStates(context);
}
