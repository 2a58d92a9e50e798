// The mascot face beside the board.
#pragma once

#include <cstdint>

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

void DrawFace(GameContext* context);
