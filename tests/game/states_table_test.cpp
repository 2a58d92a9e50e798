// The state table and stack: registering, layouts, push and pop, frame counts.
#include <gtest/gtest.h>

#include <vector>

#include "game/context.h"
#include "states_harness.h"

namespace {

using states_test::ScreenLoopTest;

// Empty callbacks that the tests compare only by address. Two functions of each kind let a test
// tell which registration filled a slot.
void DrawA(GameContext*) {}
void DrawB(GameContext*) {}
void TickA(GameContext*) {}
int32_t UpdateA(GameContext*) { return 0; }
int32_t UpdateB(GameContext*) { return 0; }

// The slot is filled first and then given four nulls. All four stored callbacks must survive,
// because RegisterState only overwrites the callbacks it is given.
TEST(RegisterStateTest, NullLeavesTheStoredCallback) {
  auto context = std::make_unique<GameContext>();
  RegisterState(context.get(), STATE_PLAY, DrawA, DrawA, TickA, UpdateA);
  RegisterState(context.get(), STATE_PLAY, nullptr, nullptr, nullptr, nullptr);
  const StateSlot& slot = context->StateTable[STATE_PLAY];
  EXPECT_EQ(slot.Draw, DrawA);
  EXPECT_EQ(slot.Layout, DrawA);
  EXPECT_EQ(slot.ActiveTick, TickA);
  EXPECT_EQ(slot.Update, UpdateA);

  // A later call replaces only what it gives.
  RegisterState(context.get(), STATE_PLAY, DrawB, nullptr, nullptr, UpdateB);
  EXPECT_EQ(slot.Draw, DrawB);
  EXPECT_EQ(slot.Layout, DrawA);
  EXPECT_EQ(slot.ActiveTick, TickA);
  EXPECT_EQ(slot.Update, UpdateB);
  // STATE_TITLE was never registered, so its Draw stays null: registering one state touches no
  // other slot.
  EXPECT_EQ(context->StateTable[STATE_TITLE].Draw, nullptr);
}

// One record per layout call: the slot that ran and the screen sprite's rectangle at that moment.
// This shows whether the screen sprite was set before any layout ran.
struct LayoutSeen {
  int Slot;
  int Left, Top, Right, Bottom;
};
// Shared by every RecordLayout instance; the test clears it before registering.
std::vector<LayoutSeen> LayoutsSeen;

// Slot is a template parameter, so each instance is a distinct plain function pointer that reports
// its own slot number.
template <int Slot>
void RecordLayout(GameContext* context) {
  const Sprite& screen = context->Sprites[SPR_SCREEN];
  LayoutsSeen.push_back({Slot, screen.Left, screen.Top, screen.Right, screen.Bottom});
}

// The slots are registered as 3, 15, 0, 2, 4, and slot 4 has no layout. So four calls are
// expected, in slot order 0, 2, 3, 15, and each sees SPR_SCREEN already at (0, 0, SCREEN_WIDTH,
// SCREEN_HEIGHT).
TEST(RunStateLayoutsTest, ScreenSpriteFirstThenLayoutsInSlotOrder) {
  auto context = std::make_unique<GameContext>();
  LayoutsSeen.clear();
  // Registered out of order; slots without a layout are skipped.
  RegisterState(context.get(), 3, DrawA, RecordLayout<3>, nullptr, nullptr);
  RegisterState(context.get(), 15, nullptr, RecordLayout<15>, nullptr, nullptr);
  RegisterState(context.get(), 0, nullptr, RecordLayout<0>, nullptr, nullptr);
  RegisterState(context.get(), 2, nullptr, RecordLayout<2>, nullptr, nullptr);
  RegisterState(context.get(), 4, DrawA, nullptr, nullptr, UpdateA);

  RunStateLayouts(context.get());

  ASSERT_EQ(LayoutsSeen.size(), 4u);
  const int order[] = {0, 2, 3, 15};
  for (size_t i = 0; i < LayoutsSeen.size(); ++i) {
    const LayoutSeen& seen = LayoutsSeen[i];
    EXPECT_EQ(seen.Slot, order[i]);
    EXPECT_EQ(seen.Left, 0);
    EXPECT_EQ(seen.Top, 0);
    EXPECT_EQ(seen.Right, SCREEN_WIDTH);
    EXPECT_EQ(seen.Bottom, SCREEN_HEIGHT);
  }
  EXPECT_EQ(context->Sprites[SPR_SCREEN].Width, SCREEN_WIDTH);
  EXPECT_EQ(context->Sprites[SPR_SCREEN].Height, SCREEN_HEIGHT);
}

// CurrentState points at the StateId field of the top StateStack entry, so it moves as the depth
// changes. PLAY counts two frames before GAME_OVER is pushed on top of it.
TEST(StateStackTest, PushAndPopKeepTheTopAndClearWhatTheyRemove) {
  auto context = std::make_unique<GameContext>();
  GameContext* c = context.get();
  EXPECT_EQ(c->CurrentState, nullptr);

  PushState(c, STATE_TITLE);
  PushState(c, STATE_PLAY);
  CountStateFrame(c);
  CountStateFrame(c);
  PushState(c, STATE_GAME_OVER);
  ASSERT_EQ(c->StateDepth, 3);
  ASSERT_NE(c->CurrentState, nullptr);
  EXPECT_EQ(c->CurrentState, &c->StateStack[2].StateId);
  EXPECT_EQ(GetStateFrames(c), 0) << "a pushed state starts at frame 0";
  CountStateFrame(c);
  EXPECT_EQ(GetTopStateFrames(c), 1);

  EXPECT_EQ(PopState(c), STATE_GAME_OVER);
  // The popped entry is zeroed, both its id and its frame count.
  EXPECT_EQ(c->StateStack[2].StateId, 0);
  EXPECT_EQ(c->StateStack[2].FrameCount, 0);
  EXPECT_EQ(c->CurrentState, &c->StateStack[1].StateId);
  EXPECT_EQ(GetStateFrames(c), 2) << "the state below keeps its count";

  // LeaveState also pops and returns the id it removed. After both calls the stack is empty and
  // CurrentState is null again.
  EXPECT_EQ(LeaveState(c), STATE_PLAY);
  EXPECT_EQ(LeaveState(c), STATE_TITLE);
  EXPECT_EQ(c->StateDepth, 0);
  EXPECT_EQ(c->CurrentState, nullptr);
}

// Popping an empty stack returns STATE_NONE and leaves the depth at 0, and counting a frame then
// changes nothing. A push onto a full stack is dropped, so the top stays STATE_TITLE.
TEST(StateStackTest, FullAndEmptyStacksAreLeftAlone) {
  auto context = std::make_unique<GameContext>();
  GameContext* c = context.get();
  EXPECT_EQ(PopState(c), STATE_NONE);
  EXPECT_EQ(c->StateDepth, 0);
  CountStateFrame(c);
  EXPECT_EQ(GetStateFrames(c), 0);

  for (int i = 0; i < STATE_STACK_DEPTH; ++i) PushState(c, STATE_TITLE);
  PushState(c, STATE_PLAY);
  EXPECT_EQ(c->StateDepth, STATE_STACK_DEPTH);
  EXPECT_EQ(*c->CurrentState, STATE_TITLE);
}

// Update sees frames 0 to 3 and returns 1 at frame 3, which ends the loop. Draw sees only 0, 1 and
// 2, so the ending frame is not drawn. The count is not advanced after it, so it reads 3 when the
// state is left.
TEST_F(ScreenLoopTest, StateFramesCountFromZeroAndEndAtTheEndingFrame) {
  // The state ends on its Update in frame 3 (counting from 0).
  std::vector<int> updateSaw, drawSaw;
  int framesWhenLeft = -1;
  UseUpdate(2);
  states_test::Scripts[2].Update = [&](GameContext* c) {
    updateSaw.push_back(GetStateFrames(c));
    return GetStateFrames(c) == 3 ? 1 : 0;
  };
  states_test::Scripts[2].Draw = [&](GameContext* c) { drawSaw.push_back(GetStateFrames(c)); };

  EnterState(C(), 2);
  EXPECT_EQ(RunScreenLoop(C(), nullptr), 0);
  framesWhenLeft = GetStateFrames(C());
  EXPECT_EQ(LeaveState(C()), 2);

  EXPECT_EQ(updateSaw, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(drawSaw, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(framesWhenLeft, 3);
}

// At kit frame 1 the outer Step runs state 2, which ends on its own frame 2 (kit frames 2 to 4).
// The outer count still reads 0, 1, 2 afterwards, and the kit's close at frame 6 ends the outer
// run with the stack empty.
TEST_F(ScreenLoopTest, ASuspendedOuterFrameCountsOnceForTheWholeNestedLoop) {
  // The outer state runs a nested state of three frames inside its frame 1.
  std::vector<int> outerFrames;
  UseUpdate(2);
  states_test::Scripts[1].Step = [&](GameContext* c) {
    outerFrames.push_back(GetStateFrames(c));
    if (headless::Frame() == 1) states_test::RunState(c, 2);
    return 0;
  };
  states_test::Scripts[2].Update = [](GameContext* c) { return GetStateFrames(c) == 2 ? 1 : 0; };
  headless::SetCloseAtFrame(6);

  EXPECT_EQ(states_test::RunState(C(), 1), 1);
  // Outer frames start at kit frames 0, 1, then 5 (after the nested 2, 3, 4).
  EXPECT_EQ(outerFrames, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(C()->StateDepth, 0);
}

TEST_F(ScreenLoopTest, ActiveTickRunsOnlyWhileTheWindowIsActive) {
  // Static so that a lambda without captures, which converts to a plain function pointer, can
  // reach it.
  static int ticks;
  ticks = 0;
  RegisterState(C(), 1, nullptr, nullptr, [](GameContext*) { ++ticks; }, nullptr);
  // The window is inactive only in frame 1, and the kit closes at frame 3. So of frames 0 to 2 the
  // tick runs in 0 and 2, which makes 2.
  headless::SetOnProcessMessage([](int frame) { headless::SetWindowActive(frame != 1); });
  headless::SetCloseAtFrame(3);
  states_test::RunState(C(), 1);
  EXPECT_EQ(ticks, 2);
}

}  // namespace
