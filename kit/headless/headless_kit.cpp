// The headless kit: the kit's interface with no window or device, for tests.
// Draws, sounds and settings are recorded; time and input are scripted.
#include "kit/headless/headless_kit.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "archive/file_layer.h"
#include "kit/kit_common.h"

namespace {

constexpr uintptr_t HEADLESS_WINDOW = 0x5EED;

// Everything the kit records or is scripted to do lives here, so Reset can start afresh by
// assigning one new object.
struct HeadlessState {
  std::vector<headless::Call> calls;
  uint32_t clock = 0;
  uint32_t clockStep = 1;
  // Scripted input is keyed by frame number, and frames with no entry give no input.
  std::map<int, uint32_t> padWords;
  std::map<int, std::vector<int>> keysDown;
  std::function<void(int)> onProcessMessage;
  std::function<int(const char*, int, FontHandle)> measure;
  // ProcessMessage increments before use, so its first call starts frame 0. Input read before any
  // ProcessMessage is looked up under -1.
  int frame = -1;
  // Negative means the window never closes.
  int closeAtFrame = -1;
  bool closed = false;
  bool active = true;
  int initResult = 0;
  bool initialised = false;
  int fontCount = 0;
  // A handle is its index + 1, so 0 stays free for the default font.
  std::vector<int> fontSizes;  // by handle - 1
  int imageCount = 0;
  int soundCount = 0;
  bool musicPlaying = false;
};

// A function-local static, built on first use, so every kit call works even before any Reset.
HeadlessState& State() {
  static HeadlessState state;
  return state;
}

// Arguments are widened to long long in order. A null text leaves the recorded text empty, the
// same as an empty string.
void Record(const char* name, std::initializer_list<long long> args, const char* text = nullptr) {
  headless::Call call;
  call.name = name;
  call.args.assign(args.begin(), args.end());
  if (text != nullptr) call.text = text;
  State().calls.push_back(std::move(call));
}

// Checks run in this order. Null or non-positive length gives 0 before any test hook runs.
// Otherwise a hook wins, then a created font gives length * (size / 2), and anything else gives 8
// per byte. Example: font size 15 with 4 bytes is 4 * 7 = 28.
int MeasureText(const char* text, int length, FontHandle font) {
  HeadlessState& s = State();
  if (text == nullptr || length <= 0) return 0;
  if (s.measure) return s.measure(text, length, font);
  if (font > 0 && font <= static_cast<int>(s.fontSizes.size())) return length * (s.fontSizes[font - 1] / 2);
  return length * 8;
}

// A load succeeds when the file opens through the file layer; nothing is decoded.
bool FileExists(const char* path) {
  FileHandle file = FileOpen(path, 0, 1);
  if (file == 0) return false;
  FileClose(file);
  return true;
}

}  // namespace

// Lets other kit-side code append its own entries to the same call log.
void KitTrace(const char* name, std::initializer_list<long long> args, const char* text) {
  Record(name, args, text);
}

namespace headless {

// The random generator is reseeded with 1, so each test starts from the same sequence.
void Reset() {
  State() = HeadlessState{};
  KitSeedRandom(1);
}

std::vector<Call>& Calls() { return State().calls; }

// compare against the first prefix.size() characters; an empty prefix matches every call.
std::vector<std::string> CallNames(const std::string& prefix) {
  std::vector<std::string> names;
  for (const Call& call : State().calls) {
    if (call.name.compare(0, prefix.size(), prefix) == 0) names.push_back(call.name);
  }
  return names;
}

// Exact name match; returns copies, so editing the result leaves the log unchanged.
std::vector<Call> CallsNamed(const std::string& name) {
  std::vector<Call> found;
  for (const Call& call : State().calls) {
    if (call.name == name) found.push_back(call);
  }
  return found;
}

void ClearCalls() { State().calls.clear(); }
void SetClock(uint32_t ms) { State().clock = ms; }
void SetClockStep(uint32_t step) { State().clockStep = step; }
uint32_t Clock() { return State().clock; }

// Replaces every earlier pad word, including ones set by SetPadWord; element i becomes frame i's
// word. Key scripts are untouched.
void SetPadScript(const std::vector<uint32_t>& wordPerFrame) {
  State().padWords.clear();
  for (size_t i = 0; i < wordPerFrame.size(); ++i) State().padWords[static_cast<int>(i)] = wordPerFrame[i];
}

void SetPadWord(int frame, uint32_t word) { State().padWords[frame] = word; }
// Appends, so one frame can hold several keys down.
void SetKeyDown(int frame, int scanCode) { State().keysDown[frame].push_back(scanCode); }
void SetOnProcessMessage(std::function<void(int)> hook) { State().onProcessMessage = std::move(hook); }
int Frame() { return State().frame; }
void SetCloseAtFrame(int frame) { State().closeAtFrame = frame; }
void SetWindowActive(bool active) { State().active = active; }
void SetInitResult(int result) { State().initResult = result; }
void SeedRandom(uint32_t seed) { KitSeedRandom(seed); }

void SetTextWidthFunction(std::function<int(const char*, int, FontHandle)> measure) {
  State().measure = std::move(measure);
}

}  // namespace headless

int KitSetGraphicsMode(int width, int height, int colorBits, int refreshRate) {
  Record("KitSetGraphicsMode", {width, height, colorBits, refreshRate});
  return 0;
}

int ChangeWindowMode(int windowed) {
  Record("ChangeWindowMode", {windowed});
  return 0;
}

int KitSetWindowTitle(const char* caption) {
  Record("KitSetWindowTitle", {}, caption);
  return 0;
}

int KitSetWindowIcon(int resourceId) {
  Record("KitSetWindowIcon", {resourceId});
  return 0;
}

// A scripted failure is logged and returned before the file layer starts. StartUp stops only on
// -1.
int KitInit() {
  KitLockGuard lock(KitLibraryLock());
  HeadlessState& s = State();
  Record("KitInit", {});
  if (s.initResult != 0) return s.initResult;
  KitStartFileLayer();
  s.initialised = true;
  return 0;
}

// The file layer is ended only after a successful KitInit, so a second KitEnd, or one after a
// failed init, does not end it again.
int KitEnd() {
  KitLockGuard lock(KitLibraryLock());
  HeadlessState& s = State();
  Record("KitEnd", {});
  s.musicPlaying = false;
  s.fontSizes.clear();
  if (s.initialised) KitEndFileLayer();
  s.initialised = false;
  return 0;
}

KitWindow KitGetMainWindow() {
  Record("KitGetMainWindow", {});
  return reinterpret_cast<KitWindow>(HEADLESS_WINDOW);
}

int KitSetDrawTarget(int target) {
  Record("KitSetDrawTarget", {target});
  return 0;
}

// The hook runs after the frame number advances and before the close check, so it can close the
// window on this very frame. Example: SetCloseAtFrame(2) gives 0, 0, 1 for frames 0, 1, 2, and 1
// from then on.
int ProcessMessage() {
  HeadlessState& s = State();
  ++s.frame;
  if (s.onProcessMessage) s.onProcessMessage(s.frame);
  if (s.closeAtFrame >= 0 && s.frame >= s.closeAtFrame) s.closed = true;
  return s.closed ? 1 : 0;
}

int KitIsWindowActive() { return State().active ? 1 : 0; }

// Only the keyboard or pad-1 selector bits see the script, and both get the same word; any other
// selector reads 0.
uint32_t KitGetPadInput(uint32_t selector) {
  HeadlessState& s = State();
  if ((selector & (INPUT_KEYBOARD | INPUT_PAD_1)) == 0) return 0;
  auto it = s.padWords.find(s.frame);
  return it == s.padWords.end() ? 0 : it->second;
}

// Writes all KEY_STATE_COUNT bytes, so the caller's buffer must be at least that long. Scan codes
// outside the range are dropped.
int KitGetKeyStates(uint8_t* states) {
  HeadlessState& s = State();
  std::memset(states, 0, KEY_STATE_COUNT);
  auto it = s.keysDown.find(s.frame);
  if (it != s.keysDown.end()) {
    for (int code : it->second) {
      if (code >= 0 && code < KEY_STATE_COUNT) states[code] = 0x80;
    }
  }
  return 0;
}

// Returns the value and then advances it: from 0 with step 1, reads give 0, 1, 2. Step 0 freezes
// time.
uint32_t KitGetTimeMs(int) {
  HeadlessState& s = State();
  uint32_t now = s.clock;
  s.clock += s.clockStep;
  return now;
}

int KitClearScreen() {
  Record("KitClearScreen", {});
  return 0;
}

int KitPresent() {
  Record("KitPresent", {});
  return 0;
}

// Each channel is clamped to 0..255 and packed as 0xRRGGBB. For example (204, 204, 102) gives
// 0xCCCC66, and 300 becomes 255.
ColorValue KitMakeColor(int r, int g, int b) {
  auto channel = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

int KitDrawRect(int x1, int y1, int x2, int y2, ColorValue color, int fill) {
  Record("KitDrawRect", {x1, y1, x2, y2, color, fill});
  return 0;
}

int KitDrawImage(int x, int y, ImageHandle image, int transparent) {
  Record("KitDrawImage", {x, y, image, transparent});
  return 0;
}

int KitDrawImageStretched(int x1, int y1, int x2, int y2, ImageHandle image, int transparent) {
  Record("KitDrawImageStretched", {x1, y1, x2, y2, image, transparent});
  return 0;
}

int KitSetBlend(int mode, int parameter) {
  Record("KitSetBlend", {mode, parameter});
  return 0;
}

int KitSetClipArea(int x1, int y1, int x2, int y2) {
  Record("KitSetClipArea", {x1, y1, x2, y2});
  return 0;
}

int KitSetTransparentColor(int r, int g, int b) {
  Record("KitSetTransparentColor", {r, g, b});
  return 0;
}

int KitDrawText(int x, int y, const char* text, ColorValue color, ColorValue edgeColor) {
  Record("KitDrawText", {x, y, color, edgeColor}, text);
  return 0;
}

int KitDrawTextWithFont(int x, int y, const char* text, ColorValue color, FontHandle font,
                        ColorValue edgeColor, int vertical) {
  Record("KitDrawTextWithFont", {x, y, color, font, edgeColor, vertical}, text);
  return 0;
}

int KitGetTextWidth(const char* text, int length, int vertical) {
  Record("KitGetTextWidth", {length, vertical}, text);
  return MeasureText(text, length, 0);
}

int KitGetTextWidthWithFont(const char* text, int length, FontHandle font, int vertical) {
  Record("KitGetTextWidthWithFont", {length, font, vertical}, text);
  return MeasureText(text, length, font);
}

// The face name is logged as 1 or 0 plus its text. When KIT_MAX_FONTS fonts exist, or size is not
// positive, the call is logged but returns -1 and takes no handle; otherwise handles run 1, 2, 3
// in creation order.
FontHandle CreateFontToHandle(const char* faceName, int size, int thickness, int fontType, int charSet,
                              int edgeSize, int italic, int handle, int slot) {
  HeadlessState& s = State();
  Record("CreateFontToHandle", {faceName == nullptr ? 0 : 1, size, thickness, fontType, charSet, edgeSize,
                                italic, handle, slot},
         faceName);
  if (static_cast<int>(s.fontSizes.size()) >= KIT_MAX_FONTS || size <= 0) return -1;
  s.fontSizes.push_back(size);
  return static_cast<FontHandle>(s.fontSizes.size());
}

// Only successful loads take a number, so handles count 1, 2, 3 across loads that found their
// file.
ImageHandle KitLoadImage(const char* path, int unused) {
  KitLockGuard lock(KitLibraryLock());
  Record("KitLoadImage", {unused}, path);
  if (!FileExists(path)) return -1;
  return ++State().imageCount;
}

SoundHandle KitLoadSound(const char* path, int buffers, int unused) {
  KitLockGuard lock(KitLibraryLock());
  Record("KitLoadSound", {buffers, unused}, path);
  if (!FileExists(path)) return -1;
  return ++State().soundCount;
}

// Fails only for the handle -1 that a failed load returns.
int KitPlaySound(SoundHandle sound, int playType, int fromStart) {
  Record("KitPlaySound", {sound, playType, fromStart});
  return sound == -1 ? -1 : 0;
}

// Playing state follows whether the file opens, so a failed start also ends a tune already
// playing.
int KitStartMusic(const char* path, int playType) {
  KitLockGuard lock(KitLibraryLock());
  Record("KitStartMusic", {playType}, path);
  State().musicPlaying = FileExists(path);
  return State().musicPlaying ? 0 : -1;
}

int KitEndMusic() {
  Record("KitEndMusic", {});
  State().musicPlaying = false;
  return 0;
}

int KitDeleteAllSounds(int unused) {
  Record("KitDeleteAllSounds", {unused});
  return 0;
}
