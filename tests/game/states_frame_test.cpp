// The frame of the screen loops: newly pressed bits across entering and
// leaving nested screens, quit keys, a closed window, and the frame's pace.
#include <gtest/gtest.h>

#include <vector>

#include "game/context.h"
#include "states_harness.h"

namespace {

using states_test::Events;
using states_test::RunState;
using states_test::ScreenLoopTest;
using states_test::Scripts;

// The frame length written out: a test against the code's own constant would
// follow that constant wherever it moved.
constexpr uint32_t FRAME_LENGTH_MS = 17;

template <typename Case>
  requires requires(Case c) { c.Name; }
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.Name;
}

template <typename Case>
std::string NameOf(const ::testing::TestParamInfo<Case>& param) {
  return param.param.Name;
}

TEST_F(ScreenLoopTest, AKeyHeldOnEntryIsNewOnlyAfterReleaseAndPressAgain) {
  // Z is down when the state is entered (the read before frame 0) and stays
  // down two frames, then up one frame, then pressed again.
  headless::SetPadScript({PAD_BUTTON_1, PAD_BUTTON_1 | PAD_LEFT, 0, PAD_BUTTON_1, PAD_BUTTON_1});
  headless::SetPadWord(-1, PAD_BUTTON_1);
  headless::SetCloseAtFrame(5);
  std::vector<uint32_t> seen;
  Scripts[1].Step = [&](GameContext* c) {
    seen.push_back(GetNewlyPressed(c));
    return 0;
  };
  RunState(C(), 1);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, PAD_LEFT, 0, PAD_BUTTON_1, 0}));
}

TEST_F(ScreenLoopTest, TheKeyThatStartsANestedScreenIsNotNewInItsFirstFrames) {
  // Z pressed in outer frame 1 starts the nested screen; Z is held through
  // kit frames 1 to 3, released in 4 and pressed again in 5.
  headless::SetPadScript({0, PAD_BUTTON_1, PAD_BUTTON_1, PAD_BUTTON_1, 0, PAD_BUTTON_1, PAD_BUTTON_1});
  headless::SetCloseAtFrame(9);
  std::vector<uint32_t> nestedSaw;
  UseUpdate(2);
  Scripts[1].Step = [](GameContext* c) {
    if ((GetNewlyPressed(c) & PAD_BUTTON_1) != 0) RunState(c, 2);
    return 0;
  };
  Scripts[2].Step = [&](GameContext* c) {
    nestedSaw.push_back(GetNewlyPressed(c));
    return 0;
  };
  Scripts[2].Update = [](GameContext* c) { return GetStateFrames(c) == 5 ? 1 : 0; };
  RunState(C(), 1);
  // Nested steps run in kit frames 2 to 6; its Update ends it in frame 7.
  EXPECT_EQ(nestedSaw, (std::vector<uint32_t>{0, 0, 0, PAD_BUTTON_1, 0}));
}

TEST_F(ScreenLoopTest, AStepThatEndsTheLoopLeavesItsFrameUndrawnUncountedAndUnwaited) {
  Scripts[1].Step = [](GameContext*) { return headless::Frame() == 2 ? 1 : 0; };
  headless::SetCloseAtFrame(4);  // a safety stop
  EnterState(C(), 1);
  EXPECT_EQ(RunScreenLoop(C(), states_test::StepOf(1)), 0);
  EXPECT_EQ(Events, (std::vector<std::string>{"S1@0", "D1@0", "S1@1", "D1@1", "S1@2"}));
  EXPECT_EQ(GetStateFrames(C()), 2);
  EXPECT_EQ(headless::Clock() - C()->FrameStartMs, 1u) << "no clock reading after the frame's start";
  LeaveState(C());
}

struct NestedEndCase {
  const char* Name;
  int NestedFrames;  // finished frames before the nested Update ends it
  uint32_t NewAfterNested;
};

class NestedEndTest : public ScreenLoopTest, public ::testing::WithParamInterface<NestedEndCase> {};

TEST_P(NestedEndTest, LastNestedFrameCountsForTheOuterFrameButNotTheNext) {
  // Outer frame 0 runs the nested screen; it ends in its frame n, kit frame
  // n + 1, where X is newly down; Z is held all along.
  const NestedEndCase& p = GetParam();
  const int endFrame = p.NestedFrames + 1;
  for (int frame = -1; frame <= endFrame + 3; ++frame) {
    uint32_t word = PAD_BUTTON_1;
    if (frame >= endFrame && frame <= endFrame + 1) word |= PAD_BUTTON_2;
    if (frame == endFrame + 3) word |= PAD_BUTTON_2;
    headless::SetPadWord(frame, word);
  }
  headless::SetCloseAtFrame(endFrame + 4);
  std::vector<uint32_t> outerSaw;
  UseUpdate(2);
  Scripts[1].Step = [&](GameContext* c) {
    if (headless::Frame() == 0) {
      RunState(c, 2);
      outerSaw.push_back(GetNewlyPressed(c));  // the rest of the suspended frame
    } else {
      outerSaw.push_back(GetNewlyPressed(c));
    }
    return 0;
  };
  const int frames = p.NestedFrames;
  Scripts[2].Update = [frames](GameContext* c) { return GetStateFrames(c) == frames ? 1 : 0; };

  RunState(C(), 1);
  // After the nested loop: X from its last frame; then Z and X still held
  // are not new; X released and pressed again is.
  EXPECT_EQ(outerSaw, (std::vector<uint32_t>{p.NewAfterNested, 0, 0, PAD_BUTTON_2}));
}

INSTANTIATE_TEST_SUITE_P(States, NestedEndTest,
                         ::testing::Values(NestedEndCase{"EndsInFrameThree", 3, PAD_BUTTON_2},
                                           // No frame finished: the word read on entry is the previous one.
                                           NestedEndCase{"EndsInItsFirstFrame", 0, PAD_BUTTON_2}),
                         NameOf<NestedEndCase>);

struct QuitFrameCase {
  const char* Name;
  int Key;  // -1: none
  bool HasUpdate;
  int32_t UpdateResult;
  int32_t Expected;
  int32_t QuitRequested;
};

class QuitFrameTest : public ScreenLoopTest, public ::testing::WithParamInterface<QuitFrameCase> {};

TEST_P(QuitFrameTest, UpdateStillRunsAndItsResultWins) {
  const QuitFrameCase& p = GetParam();
  if (p.HasUpdate) UseUpdate(1);
  Scripts[1].Update = [&p](GameContext*) { return p.UpdateResult; };
  if (p.Key >= 0) headless::SetKeyDown(0, p.Key);
  PushState(C(), 1);
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(UpdateFrame(C()), p.Expected);
  EXPECT_EQ(C()->QuitRequested, p.QuitRequested);
  EXPECT_EQ(Events, p.HasUpdate ? std::vector<std::string>{"U1@0"} : std::vector<std::string>{});
  // The request stays once made.
  Scripts[1].Update = [](GameContext*) { return 0; };
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(UpdateFrame(C()), p.QuitRequested != 0 ? -1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, QuitFrameTest,
    ::testing::Values(QuitFrameCase{"EscapeUpdateZero", KEY_ESCAPE, true, 0, -1, 1},
                      QuitFrameCase{"EscapeUpdateEnds", KEY_ESCAPE, true, 7, 7, 1},
                      QuitFrameCase{"F12UpdateZero", KEY_F12, true, 0, -1, 1},
                      QuitFrameCase{"F12UpdateEnds", KEY_F12, true, -5, -5, 1},
                      QuitFrameCase{"F12NoUpdate", KEY_F12, false, 0, -1, 1},
                      QuitFrameCase{"NoKeyNoUpdate", -1, false, 0, 0, 0},
                      QuitFrameCase{"OtherKeyUpdateEnds", 0x2C, true, 3, 3, 0}),
    NameOf<QuitFrameCase>);

struct EndEveryLoopCase {
  const char* Name;
  int Key;         // pressed in kit frame 4, or -1
  int CloseFrame;  // window closed from this kit frame on, or -1
  int32_t Result;  // what each RunScreenLoop gives back
  std::vector<std::string> Expected;
};

class EndEveryLoopTest : public ScreenLoopTest, public ::testing::WithParamInterface<EndEveryLoopCase> {};

TEST_P(EndEveryLoopTest, QuitOrCloseInTheInnermostScreenEndsEveryLoop) {
  // Title-like state 1 (no Update) starts state 2 from its step in frame 1;
  // state 2 starts state 3 from its Update, as play runs game over.
  const EndEveryLoopCase& p = GetParam();
  if (p.Key >= 0) headless::SetKeyDown(4, p.Key);
  if (p.CloseFrame >= 0) headless::SetCloseAtFrame(p.CloseFrame);
  UseUpdate(2);
  UseUpdate(3);
  std::vector<int32_t> results;
  Scripts[1].Step = [&](GameContext* c) {
    if (headless::Frame() == 1) results.push_back(RunState(c, 2));
    return 0;
  };
  Scripts[2].Update = [&](GameContext* c) {
    if (GetStateFrames(c) == 0) results.push_back(RunState(c, 3));
    Events.push_back("after nested");
    return 0;
  };
  headless::SetKeyDown(12, KEY_ESCAPE);  // a safety stop if a loop failed to end

  results.push_back(RunState(C(), 1));

  EXPECT_EQ(Events, p.Expected);
  EXPECT_EQ(results, (std::vector<int32_t>{p.Result, p.Result, p.Result}));
  EXPECT_EQ(C()->StateDepth, 0);
  int draws = 0;
  for (const std::string& e : Events) draws += e[0] == 'D' ? 1 : 0;
  EXPECT_EQ(states_test::CountCalls("KitPresent"), draws);
}

INSTANTIATE_TEST_SUITE_P(
    States, EndEveryLoopTest,
    ::testing::Values(
        // The quit frame's Update runs but is not drawn; the suspended frames
        // finish (state 2's Update, then the title's frame is drawn once more).
        EndEveryLoopCase{"Escape", KEY_ESCAPE, -1, 0,
                         {"S1@0", "D1@0", "S1@1", "U2@2", "U3@3", "S3@3", "D3@3", "U3@4", "after nested", "D1@4"}},
        EndEveryLoopCase{"F12", KEY_F12, -1, 0,
                         {"S1@0", "D1@0", "S1@1", "U2@2", "U3@3", "S3@3", "D3@3", "U3@4", "after nested", "D1@4"}},
        // A closed window ends each loop at its next ProcessMessage, before
        // any UpdateFrame; the suspended frames still finish.
        EndEveryLoopCase{"WindowClosed", -1, 4, 1,
                         {"S1@0", "D1@0", "S1@1", "U2@2", "U3@3", "S3@3", "D3@3", "after nested", "S2@4", "D2@4", "D1@5"}}),
    NameOf<EndEveryLoopCase>);

struct FrameWaitCase {
  const char* Name;
  uint32_t Start;
  uint32_t Step;
};

class FrameWaitTest : public ScreenLoopTest, public ::testing::WithParamInterface<FrameWaitCase> {};

TEST_P(FrameWaitTest, AFrameLastsAtLeast17MsAlsoAcrossTheClockWrap) {
  const FrameWaitCase& p = GetParam();
  headless::SetClock(p.Start);
  headless::SetClockStep(p.Step);
  PushState(C(), 1);
  StartFrameClock(C());
  WaitFrameEnd(C());
  // The clock reading that ended the wait, 17 ms or more after the start,
  // and the first such reading (no wait for a whole turn of the clock).
  uint32_t lastReading = headless::Clock() - p.Step;
  uint32_t elapsed = lastReading - p.Start;
  EXPECT_GE(elapsed, FRAME_LENGTH_MS);
  EXPECT_LT(elapsed, FRAME_LENGTH_MS + p.Step);
  EXPECT_EQ(GetStateFrames(C()), 1);
}

INSTANTIATE_TEST_SUITE_P(States, FrameWaitTest,
                         ::testing::Values(FrameWaitCase{"Plain", 1000, 1},
                                           FrameWaitCase{"WrapsMidFrame", 0xFFFFFFF8u, 1},
                                           FrameWaitCase{"StartsOnLastValue", 0xFFFFFFFFu, 3},
                                           FrameWaitCase{"WrapsInOneCoarseStep", 0xFFFFFFF0u, 16},
                                           FrameWaitCase{"SteppingPastTheMark", 0xFFFFFFFAu, 40},
                                           FrameWaitCase{"SignBoundary", 0x7FFFFFF8u, 1}),
                         NameOf<FrameWaitCase>);

TEST_F(ScreenLoopTest, EveryFrameOfALoopLastsAtLeast17Ms) {
  // The clock runs across the wrap during the loop.
  headless::SetClock(0xFFFFFFC0u);
  headless::SetClockStep(2);
  std::vector<uint32_t> starts;
  headless::SetOnProcessMessage([&](int) { starts.push_back(headless::Clock()); });
  headless::SetCloseAtFrame(8);
  RunState(C(), 1);
  ASSERT_EQ(starts.size(), 9u);
  for (size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(static_cast<int32_t>(starts[i] - starts[i - 1]), static_cast<int32_t>(FRAME_LENGTH_MS)) << i;
  }
}

}  // namespace
