// The mascot face beside the board.
#pragma once

#include <cstdint>

#include "kit/kit.h"

struct GameContext;

enum FaceMode : int32_t {
  FACE_NORMAL = 1,
  FACE_HURRY = 2,
  FACE_CHAIN = 3,
  FACE_BIG_CHAIN = 4,
  FACE_GAME_OVER = 5,
};

struct FaceAnimator {
  int32_t LastMode;
  int32_t Mode;
  int32_t Frames;
  int32_t Anim;
  int32_t Idle;
};

constexpr int BLINK_STEPS = 7;

// The blink's pictures: normal 1, 1, 2, 3, 4, 3, 2. Filled from
// GameContext.Images by the first DrawFace of the run (the images are loaded
// before any screen is drawn) and kept for the whole run.
struct BlinkSequence {
  ImageHandle Pictures[BLINK_STEPS];
  int32_t Filled;
};
extern BlinkSequence FaceBlink;

// Sets FaceAnimator.Mode; a change of mode restarts the animation.
void ChooseFaceMode(GameContext* context);
// Chooses the mode, advances its animation one step and draws SPR_FACE.
void DrawFace(GameContext* context);
