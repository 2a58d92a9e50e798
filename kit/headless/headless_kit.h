// Control of the headless kit, for tests: no window, a virtual clock, scripted
// input per frame, recorded kit calls and a seedable random generator.
//
// A "frame" here is counted by ProcessMessage: the n-th call (from 0) starts
// frame n, and KitGetPadInput / KitGetKeyStates give that frame's scripted input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace headless {

// One recorded kit call: its name, its integer arguments in order, and its
// text or path argument (Shift-JIS bytes as given), if any.
struct Call {
  std::string name;
  std::vector<int64_t> args;
  std::string text;
};

// Back to the start state: empty log and scripts, clock at 0 stepping 1 ms per
// read, window active and open, KitInit succeeding, random seeded with 1.
void Reset();

std::vector<Call>& Calls();
// The names of the recorded calls, in order; with a prefix, only those.
std::vector<std::string> CallNames(const std::string& prefix = "");
// The recorded calls of one name.
std::vector<Call> CallsNamed(const std::string& name);
void ClearCalls();

// The virtual clock: KitGetTimeMs returns the current value, then advances it
// by the step (so a busy wait ends without wall time).
void SetClock(uint32_t ms);
void SetClockStep(uint32_t step);
uint32_t Clock();

// Input: the pad word and the keys down in frame n. Frames past the script's
// end have no input.
void SetPadScript(const std::vector<uint32_t>& wordPerFrame);
void SetPadWord(int frame, uint32_t word);
void SetKeyDown(int frame, int scanCode);
// Called at the start of each ProcessMessage with the frame it starts.
void SetOnProcessMessage(std::function<void(int frame)> hook);
int Frame();  // the frame the last ProcessMessage started; -1 before any

// Window: closed from frame n on (ProcessMessage returns 1), and active state.
void SetCloseAtFrame(int frame);
void SetWindowActive(bool active);

void SetInitResult(int result);  // what KitInit returns
void SeedRandom(uint32_t seed);

// Text width: by default 8 px per byte in the default font and size / 2 per
// byte in a created font; a test may supply its own measure.
void SetTextWidthFunction(std::function<int(const char* text, int length, FontHandle font)> measure);

}  // namespace headless
