// The level-clear screen shown after each cleared board.
#pragma once

#include <cstdint>

struct GameContext;

int32_t RunLevelClear(GameContext* context);
int32_t UpdateLevelClear(GameContext* context);
void DrawLevelClear(GameContext* context);
