// The level-clear screen shown after each cleared board: the level bonus, and
// the cells of the stuck board shrinking away.
#pragma once

#include <cstdint>

struct GameContext;

constexpr int LEVEL_CLEAR_BONUS_FRAME = 18;  // the bonus, its sound and the first shrink
constexpr int LEVEL_CLEAR_STEP_FRAMES = 3;   // the cells halve on every third frame from there
constexpr int LEVEL_CLEAR_END_FRAME = 36;    // the update ends the screen from this frame on
constexpr int LEVEL_BONUS_POINTS = 2000;     // per level, before the division by the board area + 1

// The screen's loop, nested in the play update; the non-zero ProcessMessage
// value that ended it, else 0.
int32_t RunLevelClear(GameContext* context);
// Update of STATE_LEVEL_CLEAR: 0 to go on, -1 once the screen is over.
int32_t UpdateLevelClear(GameContext* context);
void DrawLevelClear(GameContext* context);
