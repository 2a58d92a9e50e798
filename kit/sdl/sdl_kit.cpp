// The SDL kit's settings, start and end, window, message pump and clock.
//
// SDL wants its events pumped on the thread that made the window, so the
// original kit's message thread becomes ProcessMessage itself, which the game
// calls at the top of every frame. Every kit operation takes the library lock
// (KitLibraryLock) for its whole run, so no two threads are ever inside the
// file layer at once; SDL_mixer's own thread never reaches the file layer,
// since music is read whole through it before playing starts.
#include <cstdio>
#include <cstring>

#include "kit/kit_common.h"
#include "kit/sdl/sdl_kit_state.h"
#include "kit/sdl/sdl_kit_test_access.h"
#include "os/os.h"

namespace {

constexpr int ICON_SIZE = 32;
constexpr int ICON_SCALE = 5;
constexpr uint32_t WAIT_SLICE_MS = 100;

// A 3x5 "4": the window icon is one of the game's numbered boxes, drawn here
// since there are no resource files to take it from.
constexpr uint8_t ICON_DIGIT[5] = {0b101, 0b101, 0b111, 0b001, 0b001};

SDL_Surface* MakeIcon() {
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, ICON_SIZE, ICON_SIZE, 32, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return nullptr;
  SDL_FillRect(icon, nullptr, 0xFF402810u);
  SDL_Rect face = {2, 2, ICON_SIZE - 4, ICON_SIZE - 4};
  SDL_FillRect(icon, &face, 0xFFE8A030u);
  const int left = (ICON_SIZE - 3 * ICON_SCALE) / 2;
  const int top = (ICON_SIZE - 5 * ICON_SCALE) / 2;
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 3; ++column) {
      if ((ICON_DIGIT[row] >> (2 - column) & 1) == 0) continue;
      SDL_Rect cell = {left + column * ICON_SCALE, top + row * ICON_SCALE, ICON_SCALE, ICON_SCALE};
      SDL_FillRect(icon, &cell, 0xFF302010u);
    }
  }
  return icon;
}

void ApplyIcon(SdlKitState& s) {
  if (s.Window == nullptr || s.IconId == 0) return;
  SDL_Surface* icon = MakeIcon();
  if (icon == nullptr) return;
  SDL_SetWindowIcon(s.Window, icon);
  SDL_FreeSurface(icon);
}

void ApplyCaption(SdlKitState& s) {
  if (s.Window == nullptr) return;
  char utf8[sizeof(s.Caption) * 3];
  if (OsSjisToUtf8(s.Caption, utf8, sizeof(utf8)) != 0) utf8[0] = '\0';
  SDL_SetWindowTitle(s.Window, utf8);
}

bool IsActive(const SdlKitState& s) { return s.Focused && !s.Minimized; }

void HandleEvent(SdlKitState& s, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      s.Closed = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: s.Closed = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: s.Focused = false; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: s.Focused = true; break;
        case SDL_WINDOWEVENT_MINIMIZED: s.Minimized = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: s.Minimized = false; break;
        default: break;
      }
      break;
    default:
      SdlHandleInputEvent(s, event);
      break;
  }
}

void DrainEvents(SdlKitState& s) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(s, event);
}

// The system's millisecond count since boot: SDL's own ticks start near 0 at
// every run and would give the same random numbers each time.
uint32_t SystemMilliseconds() {
  uint64_t perMs = SDL_GetPerformanceFrequency() / 1000;
  if (perMs == 0) perMs = 1;
  return static_cast<uint32_t>(SDL_GetPerformanceCounter() / perMs);
}

// Without a display SDL falls back to drivers that show nothing, and the game
// would run unseen. A driver the user asked for by name is taken as it is.
bool ShowsAWindow() {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && asked[0] != '\0') return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

void EndSdl(SdlKitState& s) {
  if (s.Renderer != nullptr) SDL_DestroyRenderer(s.Renderer);
  if (s.Window != nullptr) SDL_DestroyWindow(s.Window);
  s.Renderer = nullptr;
  s.Window = nullptr;
  SDL_Quit();
}

}  // namespace

SdlKitState& SdlKit() {
  static SdlKitState state;
  return state;
}

int KitSetGraphicsMode(int width, int height, int, int) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  // The colour depth and refresh rate are the system's; only the size is taken.
  if (s.Running || width <= 0 || height <= 0 || width > 8192 || height > 8192) return 0;
  s.Width = width;
  s.Height = height;
  return 0;
}

int ChangeWindowMode(int windowed) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running) s.Windowed = windowed != 0 ? 1 : 0;
  return 0;
}

int KitSetWindowTitle(const char* caption) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  size_t n = 0;
  if (caption != nullptr) {
    // Stop before a pair that would not fit whole.
    while (caption[n] != '\0') {
      size_t step = IsSjisLeadByte(static_cast<uint8_t>(caption[n])) && caption[n + 1] != '\0' ? 2 : 1;
      if (n + step >= sizeof(s.Caption)) break;
      n += step;
    }
    std::memcpy(s.Caption, caption, n);
  }
  s.Caption[n] = '\0';
  ApplyCaption(s);
  return 0;
}

int KitSetWindowIcon(int resourceId) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  s.IconId = resourceId;
  ApplyIcon(s);
  return 0;
}

int KitInit() {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (s.Running) return 0;
  // Presenting the software picture through GL would pull in Mesa for nothing.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "video could not start: %s\n", SDL_GetError());
    return -1;
  }
  if (!ShowsAWindow()) {
    std::fprintf(stderr, "no display to open the window on (DISPLAY is not set or cannot be reached); "
                         "set SDL_VIDEODRIVER to run on another video driver\n");
    SDL_Quit();
    return -1;
  }
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // no pads is fine
  const bool audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;

  uint32_t flags = SDL_WINDOW_SHOWN | (s.Windowed != 0 ? 0u : static_cast<uint32_t>(SDL_WINDOW_FULLSCREEN_DESKTOP));
  s.Window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.Width, s.Height, flags);
  if (s.Window != nullptr) s.Renderer = SDL_CreateRenderer(s.Window, -1, SDL_RENDERER_SOFTWARE);
  if (s.Renderer == nullptr) {
    std::fprintf(stderr, "window could not be made: %s\n", SDL_GetError());
    EndSdl(s);
    return -1;
  }
  if (s.Windowed == 0) SDL_RenderSetLogicalSize(s.Renderer, s.Width, s.Height);
  ApplyCaption(s);
  ApplyIcon(s);
  s.ScreenFormat = SDL_GetWindowPixelFormat(s.Window);
  if (SDL_BITSPERPIXEL(s.ScreenFormat) != 24 || SDL_BYTESPERPIXEL(s.ScreenFormat) != 4 ||
      SDL_ISPIXELFORMAT_ALPHA(s.ScreenFormat)) {
    s.ScreenFormat = SDL_PIXELFORMAT_RGB888;
  }
  s.Closed = false;
  s.Focused = true;
  s.Minimized = false;
  std::memset(s.KeysDown, 0, sizeof(s.KeysDown));

  SdlStartDrawing(s);
  SdlStartText(s);
  SdlStartSound(s, audio);
  s.Running = true;
  KitStartFileLayer();
  KitSeedRandom(SystemMilliseconds());
  return 0;
}

int KitEnd() {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running) return 0;
  SdlEndSound(s);
  SdlEndText(s);
  SdlEndDrawing(s);
  SdlEndInput(s);
  KitEndFileLayer();
  EndSdl(s);
  s.Running = false;
  return 0;
}

KitWindow KitGetMainWindow() {
  KitLockGuard lock(KitLibraryLock());
  return SdlKit().Window;
}

int KitSetDrawTarget(int target) {
  KitLockGuard lock(KitLibraryLock());
  // The back buffer is the only target this kit draws to.
  return target == TARGET_BACK_BUFFER ? 0 : -1;
}

int ProcessMessage() {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running) return -1;
  if (!s.Closed) DrainEvents(s);
  // Stand still while the window is inactive, until it is active or closed.
  while (!s.Closed && !IsActive(s)) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, WAIT_SLICE_MS) != 0) {
      HandleEvent(s, event);
      DrainEvents(s);
    }
  }
  return s.Closed ? -1 : 0;
}

int KitIsWindowActive() {
  KitLockGuard lock(KitLibraryLock());
  const SdlKitState& s = SdlKit();
  return s.Running && IsActive(s) ? 1 : 0;
}

uint32_t KitClockFromTicks(uint64_t ticks) { return static_cast<uint32_t>(ticks); }

uint32_t KitGetTimeMs(int) {
  KitLockGuard lock(KitLibraryLock());
  return KitClockFromTicks(SDL_GetTicks64());
}
