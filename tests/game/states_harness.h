// Test states for the screen-loop tests: slots 1 to 3 get callbacks that run
// whatever the test scripts for them and log each call with the kit frame.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/context.h"
#include "game_fixture.h"
#include "kit/headless/headless_kit.h"

namespace states_test {

struct StateScript {
  std::function<int32_t(GameContext*)> Update;
  std::function<int32_t(GameContext*)> Step;
  std::function<void(GameContext*)> Draw;
};

constexpr int TEST_STATES = 4;  // slots 1..3 are used

inline StateScript Scripts[TEST_STATES];
inline std::vector<std::string> Events;

inline void Log(char kind, int id) {
  Events.push_back(kind + std::to_string(id) + "@" + std::to_string(headless::Frame()));
}

template <int Id>
int32_t TestUpdate(GameContext* context) {
  Log('U', Id);
  return Scripts[Id].Update ? Scripts[Id].Update(context) : 0;
}

template <int Id>
int32_t TestStep(GameContext* context) {
  Log('S', Id);
  return Scripts[Id].Step ? Scripts[Id].Step(context) : 0;
}

template <int Id>
void TestDraw(GameContext* context) {
  Log('D', Id);
  if (Scripts[Id].Draw) Scripts[Id].Draw(context);
}

inline FrameStep StepOf(int id) {
  static const FrameStep steps[TEST_STATES] = {nullptr, TestStep<1>, TestStep<2>, TestStep<3>};
  return steps[id];
}

// A screen's Run operation: enter, loop, leave.
inline int32_t RunState(GameContext* context, int id) {
  EnterState(context, id);
  int32_t result = RunScreenLoop(context, StepOf(id));
  LeaveState(context);
  return result;
}

// A fresh headless kit and a zeroed context whose slots 1 to 3 draw and step;
// a test gives a slot an Update with UseUpdate.
class ScreenLoopTest : public GameContextTest {
 protected:
  void SetUp() override {
    GameContextTest::SetUp();
    for (StateScript& script : Scripts) script = StateScript{};
    Events.clear();
    std::memset(context, 0, sizeof(GameContext));
    RegisterState(context, 1, TestDraw<1>, nullptr, nullptr, nullptr);
    RegisterState(context, 2, TestDraw<2>, nullptr, nullptr, nullptr);
    RegisterState(context, 3, TestDraw<3>, nullptr, nullptr, nullptr);
  }

  void UseUpdate(int id) {
    static const StateUpdate updates[TEST_STATES] = {nullptr, TestUpdate<1>, TestUpdate<2>, TestUpdate<3>};
    RegisterState(context, id, nullptr, nullptr, nullptr, updates[id]);
  }

  GameContext* C() { return context; }
};

inline int CountCalls(const std::string& name) { return static_cast<int>(headless::CallsNamed(name).size()); }

}  // namespace states_test
