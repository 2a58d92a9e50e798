// The SDL kit's input: the PadInput word of the keyboard and pad 1, and the
// key states by DirectInput scan code.
#include <cstring>

#include "kit/kit_common.h"
#include "kit/sdl/sdl_kit_state.h"
#include "kit/sdl/sdl_kit_test_access.h"

namespace {

// Pairs an SDL scancode with its DirectInput code. Some codes appear twice on the DirectInput side
// (backslash and the non-US hash both give 0x2B; the two mute keys both give 0xA0), so the table
// is only ever searched from the SDL side and is never inverted into a map keyed by DirectInput
// code.
struct ScanCode {
  SDL_Scancode Sdl;
  // Used as an index into the caller's states array by KitGetKeyStates, so every value in the
  // table must stay below KEY_STATE_COUNT.
  uint8_t Dik;
};

// SDL scancodes (USB usage positions) to DirectInput scan codes (set 1
// positions, 0x80 and up for the extended keys).
constexpr ScanCode SCAN_CODES[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},            {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},            {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},            {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},            {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},            {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},       {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},          {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},            {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},            {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},            {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},            {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},            {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},        {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},            {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},            {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},            {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},            {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},        {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},            {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},            {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},            {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},            {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},       {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},       {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},         {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},     {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},           {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},           {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},           {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},           {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},          {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},   {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},         {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},     {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},         {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},      {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},         {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},         {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},          {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},          {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // convert
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // no convert
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},    {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_AUDIONEXT, 0x99},    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},        {SDL_SCANCODE_MUTE, 0xA0},
    {SDL_SCANCODE_AUDIOMUTE, 0xA0},    {SDL_SCANCODE_CALCULATOR, 0xA1},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2},    {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},   {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AC_HOME, 0xB2},      {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},         {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},         {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},       {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},        {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},         {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},       {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},         {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},  {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},        {SDL_SCANCODE_AC_SEARCH, 0xE5},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6}, {SDL_SCANCODE_AC_REFRESH, 0xE7},
    {SDL_SCANCODE_AC_STOP, 0xE8},      {SDL_SCANCODE_AC_FORWARD, 0xE9},
    {SDL_SCANCODE_AC_BACK, 0xEA},      {SDL_SCANCODE_COMPUTER, 0xEB},
    {SDL_SCANCODE_MAIL, 0xEC},         {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// One key and the PadInput bit it sets. Several keys may share a bit (an arrow and its keypad
// twin), and their bits are ORed together, so holding both gives the same word as holding one.
struct KeyBit {
  SDL_Scancode Sdl;
  uint32_t Bit;
};

// The keyboard's share of the PadInput word.
constexpr KeyBit KEYBOARD_BITS[] = {
    {SDL_SCANCODE_DOWN, PAD_DOWN},    {SDL_SCANCODE_KP_2, PAD_DOWN},
    {SDL_SCANCODE_LEFT, PAD_LEFT},    {SDL_SCANCODE_KP_4, PAD_LEFT},
    {SDL_SCANCODE_RIGHT, PAD_RIGHT},  {SDL_SCANCODE_KP_6, PAD_RIGHT},
    {SDL_SCANCODE_UP, PAD_UP},        {SDL_SCANCODE_KP_8, PAD_UP},
    {SDL_SCANCODE_Z, PAD_BUTTON_1},   {SDL_SCANCODE_X, PAD_BUTTON_2},
    {SDL_SCANCODE_C, PAD_BUTTON_3},   {SDL_SCANCODE_A, PAD_BUTTON_4},
    {SDL_SCANCODE_S, PAD_BUTTON_5},   {SDL_SCANCODE_D, PAD_BUTTON_6},
    {SDL_SCANCODE_Q, PAD_BUTTON_7},   {SDL_SCANCODE_W, PAD_BUTTON_8},
    {SDL_SCANCODE_RETURN, PAD_BUTTON_9}, {SDL_SCANCODE_SPACE, PAD_BUTTON_10},
};

// Pad buttons, numbered as the PadInput word counts them (button n sets
// 0x10 << (n - 1)):
//   1 A, 2 B, 3 X, 4 Y, 5 left shoulder, 6 right shoulder, 7 back, 8 start,
//   9 left stick press, 10 right stick press, 11 guide, 12 misc (share),
//   13..16 paddles 1..4, 17 touchpad; 18 and 19 are the left and right
//   triggers pulled past half way.
constexpr SDL_GameControllerButton PAD_BUTTONS[] = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,          SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,      SDL_CONTROLLER_BUTTON_MISC1,
    SDL_CONTROLLER_BUTTON_PADDLE1,    SDL_CONTROLLER_BUTTON_PADDLE2,
    SDL_CONTROLLER_BUTTON_PADDLE3,    SDL_CONTROLLER_BUTTON_PADDLE4,
    SDL_CONTROLLER_BUTTON_TOUCHPAD,
};
// Derived from the array, so adding a button to PAD_BUTTONS moves both trigger numbers up by one:
// with the 17 buttons listed, the triggers are buttons 18 and 19.
constexpr int PAD_BUTTON_COUNT = sizeof(PAD_BUTTONS) / sizeof(PAD_BUTTONS[0]);
constexpr int LEFT_TRIGGER_BUTTON = PAD_BUTTON_COUNT + 1;
constexpr int RIGHT_TRIGGER_BUTTON = PAD_BUTTON_COUNT + 2;
// With button n at 0x10 << (n - 1) as counted above, button 24 gets 0x10 << 23, the word's top
// bit. A higher number would shift the bit out of the 32-bit word.
static_assert(RIGHT_TRIGGER_BUTTON <= 24);

// About a third of the stick's travel counts as centred.
constexpr int STICK_DEAD_ZONE = 11500;
// SDL reports a trigger from 0 to 32767, so this is half way. The test is strictly greater, so a
// reading of exactly 16384 does not count as pulled.
constexpr int TRIGGER_THRESHOLD = 16384;

// Buttons are numbered from 1, so n must be at least 1: n = 1 gives PAD_BUTTON_1 itself, and n =
// 18 gives PAD_BUTTON_1 << 17.
constexpr uint32_t PadButtonBit(int n) { return PAD_BUTTON_1 << (n - 1); }

// ORs the bit of every held key in KEYBOARD_BITS. KeysDown is indexed by SDL scancode and is kept
// up to date by SdlHandleInputEvent, so this reads no device itself.
uint32_t KeyboardWord(const SdlKitState& s) {
  uint32_t word = 0;
  for (const KeyBit& key : KEYBOARD_BITS) {
    if (s.KeysDown[key.Sdl] != 0) word |= key.Bit;
  }
  return word;
}

// Reads the pad's live state from SDL on every call; nothing is cached between calls. A direction
// is set by the d-pad or by the left stick past the dead zone, and SDL's y axis grows downward.
// For example, y = 12000 is above 11500 and sets PAD_DOWN. The d-pad and the stick are ORed, so
// d-pad left with the stick pushed right sets both bits.
uint32_t PadWord(SDL_GameController* pad) {
  uint32_t word = 0;
  const int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  const int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
  if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0 || y > STICK_DEAD_ZONE) word |= PAD_DOWN;
  if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0 || x < -STICK_DEAD_ZONE) word |= PAD_LEFT;
  if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0 || x > STICK_DEAD_ZONE) word |= PAD_RIGHT;
  if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0 || y < -STICK_DEAD_ZONE) word |= PAD_UP;
  // Index i is button i + 1, so A at index 0 sets PadButtonBit(1).
  for (int i = 0; i < PAD_BUTTON_COUNT; ++i) {
    if (SDL_GameControllerGetButton(pad, PAD_BUTTONS[i]) != 0) word |= PadButtonBit(i + 1);
  }
  if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > TRIGGER_THRESHOLD) {
    word |= PadButtonBit(LEFT_TRIGGER_BUTTON);
  }
  if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > TRIGGER_THRESHOLD) {
    word |= PadButtonBit(RIGHT_TRIGGER_BUTTON);
  }
  return word;
}

// The instance ID stays the same for as long as the device stays connected, unlike the device
// index. Removal events carry it, so every pad lookup goes through it.
SDL_JoystickID InstanceOf(SDL_GameController* pad) {
  return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}

// The added event gives a device index, which is turned into an instance ID to check for
// duplicates. A pad that SDL fails to open is left out without an error, and it is not tried again
// until it is announced once more.
void AddPad(SdlKitState& s, int deviceIndex) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (SDL_GameController* pad : s.Pads) {
    if (InstanceOf(pad) == id) return;  // opened already (devices present at start announce themselves)
  }
  SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
  if (pad != nullptr) s.Pads.push_back(pad);
}

// Closes and erases only the first pad with the ID; an ID that is not open does nothing. Erasing
// keeps the order of the rest, so Pads.front() stays the earliest opened pad still connected.
void RemovePad(SdlKitState& s, SDL_JoystickID id) {
  for (size_t i = 0; i < s.Pads.size(); ++i) {
    if (InstanceOf(s.Pads[i]) != id) continue;
    SDL_GameControllerClose(s.Pads[i]);
    s.Pads.erase(s.Pads.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

}  // namespace

// The scancode range check keeps a bad value from indexing outside KeysDown. Key repeats arrive as
// further key-down events and just set 1 again; every other event type is ignored here.
void SdlHandleInputEvent(SdlKitState& s, const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int code = event.key.keysym.scancode;
      if (code >= 0 && code < SDL_NUM_SCANCODES) s.KeysDown[code] = event.type == SDL_KEYDOWN ? 1 : 0;
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      AddPad(s, event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      RemovePad(s, event.cdevice.which);
      break;
    default:
      break;
  }
}

// Closes every open pad and clears every key, so that a later start does not see keys or pads left
// over from this run as held.
void SdlEndInput(SdlKitState& s) {
  for (SDL_GameController* pad : s.Pads) SDL_GameControllerClose(pad);
  s.Pads.clear();
  std::memset(s.KeysDown, 0, sizeof(s.KeysDown));
}

// The selector's bits choose the sources, and their words are ORed together. Pad 1 is
// Pads.front(), the earliest opened pad still connected. The result is 0 when the kit is not
// running, when no source is selected, or when pad 1 is selected but none is connected.
uint32_t KitGetPadInput(uint32_t selector) {
  KitLockGuard lock(KitLibraryLock());
  const SdlKitState& s = SdlKit();
  if (!s.Running) return 0;
  uint32_t word = 0;
  if ((selector & INPUT_KEYBOARD) != 0) word |= KeyboardWord(s);
  if ((selector & INPUT_PAD_1) != 0 && !s.Pads.empty()) word |= PadWord(s.Pads.front());
  return word;
}

// The states array must hold KEY_STATE_COUNT bytes. It is cleared before the running check, so a
// stopped kit yields all zeros and returns 0; the only failure is a null array.
int KitGetKeyStates(uint8_t* states) {
  KitLockGuard lock(KitLibraryLock());
  const SdlKitState& s = SdlKit();
  if (states == nullptr) return -1;
  std::memset(states, 0, KEY_STATE_COUNT);
  if (!s.Running) return 0;
  // Two SDL keys that share a code both write 1 to the same slot, so either one reads as held.
  for (const ScanCode& key : SCAN_CODES) {
    if (s.KeysDown[key.Sdl] != 0) states[key.Dik] = 1;
  }
  return 0;
}

// A linear search that returns the first match, or 0 for a key with no DirectInput code.
int KitScanCodeOf(int sdlScancode) {
  for (const ScanCode& key : SCAN_CODES) {
    if (key.Sdl == sdlScancode) return key.Dik;
  }
  return 0;
}

// The inverse of the PAD_BUTTONS numbering. It returns 0 for the d-pad and any button not listed,
// and never returns the trigger bits, since SDL reports the triggers as axes rather than buttons.
uint32_t KitPadBitOfButton(int sdlButton) {
  for (int i = 0; i < PAD_BUTTON_COUNT; ++i) {
    if (PAD_BUTTONS[i] == sdlButton) return PadButtonBit(i + 1);
  }
  return 0;
}
