// The game-over screen: the remaining time counted into the score, the result saved.
#pragma once

#include <cstdint>

struct GameContext;

constexpr int GAME_OVER_WAIT_FRAMES = 60;

int32_t RunGameOver(GameContext* context);
void EnterGameOver(GameContext* context);
void LeaveGameOver(GameContext* context);
int32_t UpdateGameOver(GameContext* context);
void DrawGameOver(GameContext* context);
void DrawGameOverOverlay(GameContext* context);
void LayoutGameOver(GameContext* context);
