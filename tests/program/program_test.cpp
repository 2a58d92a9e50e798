// The real program on the SDL kit, run in-process on SDL's dummy drivers: it
// opens its window, runs frames of the title loop, and ends on Escape.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// SDL's dummy video driver writes every presented picture as a BMP file into
// the current folder while SDL_VIDEO_DUMMY_SAVE_FRAMES is set: the frames as
// the program showed them, oldest first.
std::vector<std::string> SavedFrames(const std::string& folder) {
  std::vector<std::string> frames;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("SDL_window", 0) == 0 && entry.path().extension() == ".bmp") frames.push_back(entry.path().string());
  }
  std::sort(frames.begin(), frames.end());  // numbered with leading zeros
  return frames;
}

// Pixels of the picture that are not black; -1 when it cannot be read.
int NonBlackPixels(const std::string& path) {
  SDL_Surface* saved = SDL_LoadBMP(path.c_str());
  if (saved == nullptr) return -1;
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(saved, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(saved);
  if (rgb == nullptr) return -1;
  int count = 0;
  for (int y = 0; y < rgb->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch);
    for (int x = 0; x < rgb->w; ++x) count += (row[x] & 0xFFFFFFu) != 0 ? 1 : 0;
  }
  SDL_FreeSurface(rgb);
  return count;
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
  setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);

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
  unsetenv("SDL_VIDEO_DUMMY_SAVE_FRAMES");
  ended = true;
  player.join();

  EXPECT_EQ(result, 0);
  EXPECT_TRUE(captionRight);
  EXPECT_EQ(framesSeen, 5);
  EXPECT_FALSE(closedByWatchdog) << "Escape did not end the program";
  EXPECT_EQ(KitGetMainWindow(), nullptr) << "the kit has ended";

  // The first title frame is a picture, not a black screen: even without the
  // data files the highlight under the first menu item covers 160 x 32 pixels.
  const std::vector<std::string> frames = SavedFrames(Dir());
  ASSERT_GE(frames.size(), 5u);
  EXPECT_GE(NonBlackPixels(frames[0]), 160 * 32) << frames[0];
}

}  // namespace
