// The play driver: one game from its start to the end of its game-over screen.
#pragma once

#include <cstdint>

struct GameContext;

constexpr int TIME_BONUS_FRAMES = 120;
constexpr int NORMAL_LEVEL_LIMIT = 10;
constexpr int EXTRA_LEVEL_LIMIT = 50;
constexpr int SPREAD_STEP_FRAMES = 3;
constexpr int ERASE_STEP_FRAMES = 15;
constexpr int COLLAPSE_STEP_FRAMES = 3;
constexpr int COLLAPSE_STEPS = 8;

void StartGame(GameContext* context);
// The game loop; the non-zero ProcessMessage value that ended it, else 0.
int32_t RunGame(GameContext* context);
void LeavePlay(GameContext* context);
int32_t HandlePlayInput(GameContext* context);
void TickPlay(GameContext* context);
int32_t UpdatePlay(GameContext* context);
