// The real program on the SDL kit, run in-process on SDL's dummy drivers: it
// opens its window, runs frames of the title loop, and ends on Escape.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "game/startup.h"
#include "kit/kit.h"
#include "kit/kit_common.h"
#include "support/temp_folder.h"

namespace {

// Pushes an event while holding the kit's lock, so that the game is not inside
// ProcessMessage: a later ProcessMessage call is the one that takes it.
bool PushWhileOutsideTheKit(SDL_Event event) {
  KitLockGuard lock(KitLibraryLock());
  if (KitGetMainWindow() == nullptr) return false;
  return SDL_PushEvent(&event) == 1;
}

bool UserEventPending() {
  KitLockGuard lock(KitLibraryLock());
  if (KitGetMainWindow() == nullptr) return false;
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT) > 0;
}

// The program runs in an empty temporary folder.
class ProgramTest : public test_support::TempFolderTest {
 protected:
  ProgramTest() : TempFolderTest("program") {}

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    TempFolderTest::SetUp();
  }
};

TEST_F(ProgramTest, StartsInAWindowShowsFramesAndQuitsOnEscape) {
  std::atomic<bool> ended{false};
  std::atomic<int> framesSeen{0};
  std::atomic<bool> captionRight{false};
  std::atomic<bool> closedByWatchdog{false};

  std::thread player([&] {
    while (!ended && KitGetMainWindow() == nullptr) SDL_Delay(1);
    {
      KitLockGuard lock(KitLibraryLock());
      SDL_Window* window = static_cast<SDL_Window*>(KitGetMainWindow());
      captionRight = window != nullptr && std::string(SDL_GetWindowTitle(window)) ==
                                              reinterpret_cast<const char*>(u8"ヌプリカパズル");
    }
    // Each user event the game's message pump takes is one more frame begun.
    SDL_Event tick = {};
    tick.type = SDL_USEREVENT;
    while (!ended && framesSeen < 5) {
      if (!PushWhileOutsideTheKit(tick)) break;
      while (!ended && UserEventPending()) SDL_Delay(1);
      if (!ended) ++framesSeen;
    }
    SDL_Event escape = {};
    escape.type = SDL_KEYDOWN;
    escape.key.state = SDL_PRESSED;
    escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    escape.key.keysym.sym = SDLK_ESCAPE;
    if (!ended) PushWhileOutsideTheKit(escape);
    // Should Escape go unnoticed, close the window rather than hang.
    for (int waited = 0; !ended && waited < 10000; ++waited) SDL_Delay(1);
    if (!ended) {
      SDL_Event quit = {};
      quit.type = SDL_QUIT;
      closedByWatchdog = PushWhileOutsideTheKit(quit);
    }
  });

  const int32_t result = WinMain(nullptr, nullptr, nullptr, 0);
  ended = true;
  player.join();

  EXPECT_EQ(result, 0);
  EXPECT_TRUE(captionRight);
  EXPECT_EQ(framesSeen, 5);
  EXPECT_FALSE(closedByWatchdog) << "Escape did not end the program";
  EXPECT_EQ(KitGetMainWindow(), nullptr) << "the kit has ended";
}

}  // namespace
