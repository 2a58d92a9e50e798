// The game-over screen: the remaining time counted into the score, the result saved.
#pragma once

#include <cstdint>

struct GameContext;

constexpr int GAME_OVER_WAIT_FRAMES = 60;  // no update, and no leaving, before this frame
constexpr int SEGMENT_POINTS = 500;        // points for each gauge segment left
constexpr int BLINDS_FRAMES = 32;          // frames of the blinds, and the height of a stripe
constexpr int BLINDS_STRIPES = 15;         // 15 x 32 = 480 rows
constexpr int DIMMER_ALPHA = 128;

// The screen's loop, nested in the play update; the non-zero ProcessMessage
// value that ended it, else 0.
int32_t RunGameOver(GameContext* context);
void EnterGameOver(GameContext* context);
void LeaveGameOver(GameContext* context);
// Update of STATE_GAME_OVER: counts the segments left into the score, then
// saves the result once; always 0.
int32_t UpdateGameOver(GameContext* context);
void DrawGameOver(GameContext* context);
// The dimmer and the texts above it.
void DrawGameOverOverlay(GameContext* context);
void LayoutGameOver(GameContext* context);
