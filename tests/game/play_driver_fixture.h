// The play driver tests' context: the real state table, every screen laid out,
// a stage table of small boards, and STATE_PLAY on the stack.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/play.h"
#include "play_screen_fixture.h"

namespace play_test {

class PlayDriverTest : public PlayContextTest {
 protected:
  void SetUp() override {
    PlayContextTest::SetUp();
    RegisterStates(context);
    RunStateLayouts(context);
    for (int i = 0; i < STAGE_COUNT; ++i) context->Stages[i] = StageRecord{i, 5, 5, 3, 1 + i % 4};
    // A screen that never ends fails here instead of running on for ever; the
    // longest game here runs out of time after 2700 frames.
    headless::SetCloseAtFrame(5000);
    headless::ClearCalls();
  }

  // The play state as a unit test drives it: pushed, with a board of our own.
  void EnterPlay(std::initializer_list<const char*> rows, int timeLeft = TIME_START_FRAMES) {
    if (context->StateDepth == 0) EnterState(context, STATE_PLAY);
    SetPhase(context, PHASE_IDLE);
    play().Combo = 0;
    play().CursorCol = 0;
    play().CursorRow = 0;
    UseBoard(rows);
    play().TimeMax = TIME_START_FRAMES;
    play().TimeLeft = timeLeft;
    play().Result.Level = 1;
    LayoutPlay(context);
  }

  // Nested screens then end at their first frame.
  void EndNestedScreensAtOnce() {
    context->QuitRequested = 1;
    nestedStates.clear();
    headless::SetOnProcessMessage([this](int) {
      nestedStates.push_back(context->CurrentState != nullptr ? *context->CurrentState : 0);
    });
  }

  // The word this frame and the one before, as UpdateFrame and FinishFrame leave them.
  void Press(uint32_t word, uint32_t before = 0) {
    context->PadInput = word;
    context->PrevPadInput = before;
  }

  int CountHits() {
    int hits = 0;
    for (const BoardCell& c : play().Cells) hits += c.Hit != 0 ? 1 : 0;
    return hits;
  }

  // The top state at each ProcessMessage of the nested screens.
  std::vector<int> nestedStates;
};

}  // namespace play_test
