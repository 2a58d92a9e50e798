// The SDL kit's window and input: closing, the inactive wait, key states and
// the PadInput word from keyboard events and a virtual pad, the clock.
#include <atomic>
#include <cstring>
#include <thread>

#include "kit/kit_common.h"
#include "tests/kit/sdl/sdl_test_support.h"

namespace {

using sdltest::KitTest;

using WindowTest = KitTest;

// Queues a synthetic key event that the next ProcessMessage handles as typed input. Only type,
// state and scancode are set; the rest is zeroed.
void PushKey(SDL_Scancode code, bool down) {
  SDL_Event event = {};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = code;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Safe from another thread while ProcessMessage waits (it holds the kit's lock).
void PushWindowEvent(SDL_WindowEventID id) {
  // Only the type and the window sub-event are set; the window ID stays 0.
  SDL_Event event = {};
  event.type = SDL_WINDOWEVENT;
  event.window.event = static_cast<Uint8>(id);
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// A freshly started window is active and pumps with 0. After a close event, every later call
// reports nonzero, not just the one that saw the event.
TEST_F(WindowTest, ClosedWindowStaysClosed) {
  EXPECT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(KitIsWindowActive(), 1);
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_NE(ProcessMessage(), 0);
  EXPECT_NE(ProcessMessage(), 0);
  EXPECT_NE(ProcessMessage(), 0);
}

// SDL_QUIT acts like a window close, and its result persists the same way.
TEST_F(WindowTest, QuitEventClosesToo) {
  SDL_Event quit = {};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_NE(ProcessMessage(), 0);
  EXPECT_NE(ProcessMessage(), 0);
}

// Focus loss makes ProcessMessage wait. The helper thread sets the flag before it pushes focus
// gain, so a return with the flag already true proves the call waited for that event. The 150 ms
// delay lets the main thread enter the wait first.
TEST_F(WindowTest, InactiveWindowHoldsProcessMessageUntilActiveAgain) {
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  std::atomic<bool> regained{false};
  std::thread other([&regained] {
    SDL_Delay(150);
    regained = true;
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  });
  EXPECT_EQ(ProcessMessage(), 0);
  EXPECT_TRUE(regained.load());
  EXPECT_EQ(KitIsWindowActive(), 1);
  other.join();

  // Minimised and restored within one pump: it goes straight on.
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  // Both events are queued before the pump, so the restore is seen in the same pass and no wait
  // begins.
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  EXPECT_EQ(ProcessMessage(), 0);
}

// A close that arrives during the inactive wait ends it with a nonzero result, and the window then
// reads as inactive.
TEST_F(WindowTest, ClosingAnInactiveWindowEndsTheWait) {
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  std::thread other([] {
    SDL_Delay(100);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  });
  EXPECT_NE(ProcessMessage(), 0);
  other.join();
  EXPECT_EQ(KitIsWindowActive(), 0);
}

TEST_F(WindowTest, KeyEventsReachKeyStatesAndThePadWord) {
  // Eight keys: Escape and F12 have no pad meaning, and the other six map to pad bits.
  const SDL_Scancode down[] = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F12, SDL_SCANCODE_Z, SDL_SCANCODE_LEFT,
                               SDL_SCANCODE_KP_8, SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE, SDL_SCANCODE_W};
  for (SDL_Scancode code : down) PushKey(code, true);
  ASSERT_EQ(ProcessMessage(), 0);

  uint8_t keys[KEY_STATE_COUNT];
  // Filled with 0xAA first, so an entry the call did not write would count as set. Exactly eight
  // nonzero entries proves the whole array is written.
  std::memset(keys, 0xAA, sizeof(keys));
  ASSERT_EQ(KitGetKeyStates(keys), 0);
  int set = 0;
  for (uint8_t k : keys) set += k != 0 ? 1 : 0;
  EXPECT_EQ(set, 8);
  // Besides KEY_ESCAPE and KEY_F12, the literals are the kit's codes for the other six keys
  // pressed. The ScanCodes test below pairs Z, LEFT, KP_8, RETURN and SPACE with the first five.
  for (int dik : {KEY_ESCAPE, KEY_F12, 0x2C, 0xCB, 0x48, 0x1C, 0x39, 0x11}) EXPECT_NE(keys[dik], 0) << dik;

  // KP_8 gives PAD_UP, LEFT gives PAD_LEFT, and Z, W, RETURN and SPACE give buttons 1, 8, 9 and
  // 10. The keyboard alone yields the whole word; pad 1 alone, with no pad plugged in, yields 0.
  const uint32_t expected = PAD_LEFT | PAD_UP | PAD_BUTTON_1 | PAD_BUTTON_8 | PAD_BUTTON_9 | PAD_BUTTON_10;
  EXPECT_EQ(KitGetPadInput(INPUT_KEYBOARD | INPUT_PAD_1), expected);
  EXPECT_EQ(KitGetPadInput(INPUT_KEYBOARD), expected);
  EXPECT_EQ(KitGetPadInput(INPUT_PAD_1), 0u);

  // Releases clear both the key state and the pad bit on the next pump.
  PushKey(SDL_SCANCODE_Z, false);
  PushKey(SDL_SCANCODE_ESCAPE, false);
  ASSERT_EQ(ProcessMessage(), 0);
  KitGetKeyStates(keys);
  EXPECT_EQ(keys[KEY_ESCAPE], 0);
  EXPECT_EQ(keys[0x2C], 0);
  EXPECT_EQ(KitGetPadInput(INPUT_KEYBOARD) & PAD_BUTTON_1, 0u);
}

// Each key is pressed and released in its own pumps, so the word holds only that key's bit.
// Escape, F12 and KP_5 map to no bit.
TEST_F(WindowTest, KeyboardPadWordMapsEveryKey) {
  const std::pair<SDL_Scancode, uint32_t> cases[] = {
      {SDL_SCANCODE_DOWN, PAD_DOWN},   {SDL_SCANCODE_KP_2, PAD_DOWN},   {SDL_SCANCODE_LEFT, PAD_LEFT},
      {SDL_SCANCODE_KP_4, PAD_LEFT},   {SDL_SCANCODE_RIGHT, PAD_RIGHT}, {SDL_SCANCODE_KP_6, PAD_RIGHT},
      {SDL_SCANCODE_UP, PAD_UP},       {SDL_SCANCODE_KP_8, PAD_UP},     {SDL_SCANCODE_Z, PAD_BUTTON_1},
      {SDL_SCANCODE_X, PAD_BUTTON_2},  {SDL_SCANCODE_C, PAD_BUTTON_3},  {SDL_SCANCODE_A, PAD_BUTTON_4},
      {SDL_SCANCODE_S, PAD_BUTTON_5},  {SDL_SCANCODE_D, PAD_BUTTON_6},  {SDL_SCANCODE_Q, PAD_BUTTON_7},
      {SDL_SCANCODE_W, PAD_BUTTON_8},  {SDL_SCANCODE_RETURN, PAD_BUTTON_9}, {SDL_SCANCODE_SPACE, PAD_BUTTON_10},
      {SDL_SCANCODE_ESCAPE, 0},        {SDL_SCANCODE_F12, 0},           {SDL_SCANCODE_KP_5, 0},
  };
  for (auto [code, bit] : cases) {
    PushKey(code, true);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(KitGetPadInput(INPUT_KEYBOARD | INPUT_PAD_1), bit) << SDL_GetScancodeName(code);
    PushKey(code, false);
    ASSERT_EQ(ProcessMessage(), 0);
  }
}

// A plain TEST, since only the mapping function is called. SDL_SCANCODE_UNKNOWN maps to 0, the
// value meaning no code.
TEST(ScanCodes, SdlScancodesBecomeDirectInputCodes) {
  const std::pair<SDL_Scancode, int> cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_P, 0x19},      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F10, 0x44},
      {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_KP_2, 0x50},
      {SDL_SCANCODE_KP_8, 0x48},   {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
      {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_LEFT, 0xCB},   {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
      {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (auto [code, dik] : cases) EXPECT_EQ(KitScanCodeOf(code), dik) << SDL_GetScancodeName(code);
  // No two keys share a code, except the ISO and ANSI backslash and the two mutes.
  int seen[KEY_STATE_COUNT] = {0};
  // Every SDL scancode is mapped, and each nonzero result is counted.
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    const int dik = KitScanCodeOf(code);
    if (dik != 0) ++seen[dik];
  }
  for (int dik = 0; dik < KEY_STATE_COUNT; ++dik) {
    // Codes 0x2B and 0xA0 may be reached by two scancodes each; every other code by at most one.
    EXPECT_LE(seen[dik], dik == 0x2B || dik == 0xA0 ? 2 : 1) << dik;
  }
}

// Controller buttons take the word's button numbers: A is 1, B 2, BACK 7, START 8 and RIGHTSTICK
// 10. GUIDE gets button 11's bit, 0x4000. D-pad buttons give no button bit, since they count as
// directions.
TEST(PadButtons, ButtonsNumberedAsThePadWordCountsThem) {
  EXPECT_EQ(KitPadBitOfButton(SDL_CONTROLLER_BUTTON_A), PAD_BUTTON_1);
  EXPECT_EQ(KitPadBitOfButton(SDL_CONTROLLER_BUTTON_B), PAD_BUTTON_2);
  EXPECT_EQ(KitPadBitOfButton(SDL_CONTROLLER_BUTTON_BACK), PAD_BUTTON_7);
  EXPECT_EQ(KitPadBitOfButton(SDL_CONTROLLER_BUTTON_START), PAD_BUTTON_8);
  EXPECT_EQ(KitPadBitOfButton(SDL_CONTROLLER_BUTTON_RIGHTSTICK), PAD_BUTTON_10);
  EXPECT_EQ(KitPadBitOfButton(SDL_CONTROLLER_BUTTON_GUIDE), 0x4000u);  // button 11
  EXPECT_EQ(KitPadBitOfButton(SDL_CONTROLLER_BUTTON_DPAD_UP), 0u);     // a direction, not a button
}

// A virtual pad plugged in while the kit runs becomes pad 1; unplugged, it
// leaves the word empty.
TEST_F(WindowTest, HotPluggedPadIsPadOne) {
  // The dummy driver's window never has focus, and SDL drops pad input for an
  // unfocused window.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_VirtualJoystickDesc desc;
  // Zeroed first, so every field and callback not set below is null or 0.
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "test pad";
  // The SDL build may lack virtual joysticks; the test skips then instead of failing.
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  if (device < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
  // This pump lets the kit see the device being added before any input is set.
  ASSERT_EQ(ProcessMessage(), 0);
  SDL_Joystick* stick = SDL_JoystickOpen(device);
  ASSERT_NE(stick, nullptr);

  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, 1);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
  // LEFTX at full negative gives PAD_LEFT. LEFTY at -5000 adds no up, and DPAD_DOWN supplies
  // PAD_DOWN, so the word holds exactly four bits.
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -5000);  // inside the dead zone
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(KitGetPadInput(INPUT_PAD_1), PAD_BUTTON_1 | PAD_BUTTON_8 | PAD_DOWN | PAD_LEFT);
  EXPECT_EQ(KitGetPadInput(INPUT_KEYBOARD), 0u);

  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(device);
  // After the detach, one pump is enough for pad 1's word to read 0.
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(KitGetPadInput(INPUT_PAD_1), 0u);
}

TEST_F(WindowTest, CaptionIsShownInUtf8) {
  // Whatever bytes the source literal holds, SDL must report the caption as the u8 literal, the
  // same text in UTF-8.
  KitSetWindowTitle("ヌプリカパズル");
  EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(KitGetMainWindow())), reinterpret_cast<const char*>(u8"ヌプリカパズル"));
}

// A plain TEST that starts and ends the kit itself, so all four settings are made before KitInit.
// The window must then come up at 640x480 with the given caption.
TEST(WindowSettings, SettingsBeforeInitShapeTheWindow) {
  sdltest::UseDummyDrivers();
  KitSetGraphicsMode(640, 480, 16, 60);
  ChangeWindowMode(1);
  KitSetWindowTitle("ヌプリカパズル");
  KitSetWindowIcon(101);
  ASSERT_EQ(KitInit(), 0);
  SDL_Window* window = static_cast<SDL_Window*>(KitGetMainWindow());
  ASSERT_NE(window, nullptr);
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_STREQ(SDL_GetWindowTitle(window), reinterpret_cast<const char*>(u8"ヌプリカパズル"));
  EXPECT_EQ(KitSetDrawTarget(TARGET_BACK_BUFFER), 0);
  // KitEnd clears the main window. ProcessMessage, with no window left, reports nonzero.
  EXPECT_EQ(KitEnd(), 0);
  EXPECT_EQ(KitGetMainWindow(), nullptr);
  EXPECT_NE(ProcessMessage(), 0);  // no window at all
}

// KitInit seeds the random numbers from the clock: whatever seed came before,
// each start of the kit deals another sequence, so extra mode's boards differ
// from run to run.
TEST(RandomSeed, EachKitStartSeedsFromTheClock) {
  sdltest::UseDummyDrivers();
  auto draws = [] {
    std::vector<int> values;
    for (int i = 0; i < 16; ++i) values.push_back(KitRandom(1000000));
    return values;
  };
  // fixed is the sequence that seed 1 gives. Seeding 1 again before each KitInit checks that the
  // start replaces that seed.
  KitSeedRandom(1);
  const std::vector<int> fixed = draws();
  std::vector<std::vector<int>> runs;
  // Two starts, each preceded by seed 1 and a short delay, so each one draws a different clock
  // value.
  for (int run = 0; run < 2; ++run) {
    KitSeedRandom(1);
    SDL_Delay(3);  // the clock moves on between the two starts
    ASSERT_EQ(KitInit(), 0);
    runs.push_back(draws());
    KitEnd();
  }
  EXPECT_NE(runs[0], fixed) << "the seed given before the start was kept";
  EXPECT_NE(runs[1], fixed) << "the seed given before the start was kept";
  EXPECT_NE(runs[0], runs[1]) << "two starts dealt the same numbers";
}

// Only the low 32 bits of the 64-bit tick count are kept.
TEST(Clock, TicksAreCutToThirtyTwoBits) {
  EXPECT_EQ(KitClockFromTicks(0), 0u);
  EXPECT_EQ(KitClockFromTicks(0xFFFFFFFFull), 0xFFFFFFFFu);
  // 0x100000005 becomes 5, and 5 - 0xFFFFFFF0 taken modulo 2^32 is 0x15: the true gap of 21 ticks,
  // even across the wrap.
  EXPECT_EQ(KitClockFromTicks(0x100000005ull), 5u);
  // Elapsed time across the wrap still subtracts right.
  EXPECT_EQ(KitClockFromTicks(0x100000005ull) - KitClockFromTicks(0xFFFFFFF0ull), 0x15u);
}

TEST_F(WindowTest, ClockFollowsSdlTicks) {
  // KitGetTimeMs is bracketed by two SDL readings cut to 32 bits the same way, and it must fall
  // between them.
  const uint32_t before = static_cast<uint32_t>(SDL_GetTicks64());
  const uint32_t now = KitGetTimeMs(0);
  const uint32_t after = static_cast<uint32_t>(SDL_GetTicks64());
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
