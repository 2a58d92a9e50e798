// Phase, points and time of the running game, and the gauge's segment count.
#include "game/play_state.h"

#include <gtest/gtest.h>

#include "game/context.h"
#include "game/play_screen.h"
#include "game_fixture.h"
#include "kit/headless/headless_kit.h"

namespace {

using PlayStateTest = GameContextTest;

TEST_F(PlayStateTest, SetPhaseAlwaysRestartsStepAndFrames) {
  SetPhase(context, PHASE_SPREAD);
  EXPECT_EQ(play().Phase, PHASE_SPREAD);
  play().PhaseStep = 4;
  play().PhaseFrames = 12;
  SetPhase(context, PHASE_SPREAD);
  EXPECT_EQ(play().Phase, PHASE_SPREAD);
  EXPECT_EQ(play().PhaseStep, 0);
  EXPECT_EQ(play().PhaseFrames, 0);
  play().PhaseStep = 2;
  play().PhaseFrames = 5;
  SetPhase(context, PHASE_IDLE);
  EXPECT_EQ(play().Phase, PHASE_IDLE);
  EXPECT_EQ(play().PhaseStep, 0);
  EXPECT_EQ(play().PhaseFrames, 0);
}

TEST_F(PlayStateTest, AddPendingScoreTouchesOnlyPending) {
  ScoreRecord record = {3, 500, 40, 2, {2024, 1, 2, 3, 4, 5, 6, 7}};
  AddPendingScore(&record, 3200);
  AddPendingScore(&record, 60);
  EXPECT_EQ(record.Pending, 3300);
  EXPECT_EQ(record.Level, 3);
  EXPECT_EQ(record.Score, 500);
  EXPECT_EQ(record.MaxCombo, 2);
  EXPECT_EQ(record.AchievedAt.wYear, 2024);
  EXPECT_EQ(record.AchievedAt.wMilliseconds, 7);
}

struct AddTimeCase {
  int left, max, frames, want;
};

TEST_F(PlayStateTest, AddTimeIsCappedAtTheLimit) {
  const AddTimeCase cases[] = {
      {1000, 2700, 120, 1120},  // plain sum
      {2650, 2700, 120, 2700},  // capped
      {2700, 2700, 120, 2700},  // already at the limit
      {2700, 2650, 120, 2650},  // above a lowered limit: brought down to it
      {2700, 2650, 0, 2650},
      {-30, 2700, 120, 90},     // a chain that overran the time comes back above 0
      {-200, 2700, 120, -80},
  };
  for (const AddTimeCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.left << " of " << test.max << " + " << test.frames);
    play().TimeLeft = test.left;
    play().TimeMax = test.max;
    AddTime(context, test.frames);
    EXPECT_EQ(play().TimeLeft, test.want);
    EXPECT_EQ(play().TimeMax, test.max);
  }
}

struct GaugeCase {
  int left, max, want;
};

TEST_F(PlayStateTest, GaugeSegmentsRoundTheTimeLeft) {
  const GaugeCase cases[] = {
      {2700, 2700, 73}, {1350, 2700, 37}, {19, 2700, 1}, {18, 2700, 0}, {1, 2700, 0},
      {0, 2700, 0},     {-5, 2700, 0},    {300, 250, 88}, {2700, 2650, 74},
  };
  for (const GaugeCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.left << " of " << test.max);
    play().GaugeSegments = -1;
    play().TimeLeft = test.left;
    play().TimeMax = test.max;
    UpdateGauge(context);
    EXPECT_EQ(play().GaugeSegments, test.want);
  }
}

// The float rule equals the integer rounding, halves up, over every limit and
// time that play can produce.
TEST_F(PlayStateTest, GaugeMatchesIntegerRoundingOverThePlayedRange) {
  for (int max = 250; max <= TIME_START_FRAMES; max += 50) {
    for (int left = 1; left <= max + 50; left++) {
      play().TimeLeft = left;
      play().TimeMax = max;
      UpdateGauge(context);
      headless::ClearCalls();  // the gauge draws each time; only the count matters here
      ASSERT_EQ(play().GaugeSegments, (146 * left + max) / (2 * max)) << left << " of " << max;
    }
  }
}

}  // namespace
