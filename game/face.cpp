// The mascot face: its mode from the state of play, the blink and the
// two-picture animations, counted in calls of DrawFace.
#include "game/face.h"

#include "game/context.h"

// Shared by every FaceAnimator and filled from GameContext.Images on the first DrawFace; Filled
// stays 1 for the rest of the run.
BlinkSequence FaceBlink;

namespace {

constexpr int BLINK_IDLE_CALLS = 150;
constexpr int BLINK_RESTART_RANGE = 100;  // KitRandom(100): 0..100
constexpr int BLINK_STEP_CALLS = 3;
constexpr int FLIP_CALLS = 12;
constexpr int HURRY_SEGMENTS = 10;
constexpr int BIG_CHAIN_COMBO = 3;

// Normal k (1..4) for each place of the blink; place 0 also ends it.
constexpr int BLINK_NORMAL_FACES[BLINK_STEPS] = {1, 1, 2, 3, 4, 3, 2};

// Place i shows normal picture BLINK_NORMAL_FACES[i]: place 3 is normal 3, image IMG_FACE_NORMAL +
// 2 = 19.
void FillBlinkSequence(const GameContext* context) {
  for (int i = 0; i < BLINK_STEPS; ++i) {
    FaceBlink.Pictures[i] = context->Images[IMG_FACE_NORMAL + BLINK_NORMAL_FACES[i] - 1];
  }
  FaceBlink.Filled = 1;
}

// Idle counts calls up to 150, then the blink starts and Idle restarts from a random value, so the
// next wait is shorter by about that much. The blink moves one place on each call whose Frames is
// a multiple of 3 and ends on wrapping to place 0.
ImageHandle NextNormalPicture(const GameContext* context, FaceAnimator* face) {
  if (face->Anim == 0) {
    if (face->Idle >= BLINK_IDLE_CALLS) {
      face->Anim = 1;
      face->Idle = KitRandom(BLINK_RESTART_RANGE);
    }
    face->Idle += 1;
    return context->Images[IMG_FACE_NORMAL];
  }
  // The timer stands still while a blink runs.
  if (face->Frames % BLINK_STEP_CALLS == 0) face->Anim += 1;
  if (face->Anim >= BLINK_STEPS) face->Anim = 0;
  return FaceBlink.Pictures[face->Anim];
}

// Flips on Frames 0, 12, 24 and so on; after a mode change Frames and Anim are 0, so the second
// picture shows first.
ImageHandle NextTwoPicture(const GameContext* context, FaceAnimator* face, int firstImage) {
  if (face->Frames % FLIP_CALLS == 0) face->Anim = face->Anim == 0 ? 1 : 0;
  return context->Images[firstImage + face->Anim];
}

}  // namespace

// Time up wins over a chain, and a chain wins over the gauge; a combo of 3 or more is the big
// chain, and 10 segments or fewer mean hurry.
void ChooseFaceMode(GameContext* context) {
  const PlayState* play = &context->Play;
  FaceAnimator* face = &context->Play.Face;
  if (play->Phase == PHASE_TIME_UP) {
    face->Mode = FACE_GAME_OVER;
  } else if (play->Combo != 0) {
    face->Mode = play->Combo >= BIG_CHAIN_COMBO ? FACE_BIG_CHAIN : FACE_CHAIN;
  } else {
    face->Mode = play->GaugeSegments > HURRY_SEGMENTS ? FACE_NORMAL : FACE_HURRY;
  }
  if (face->LastMode != face->Mode) {
    face->Anim = 0;
    face->Idle = 0;
    face->Frames = 0;
    face->LastMode = face->Mode;
  }
}

void DrawFace(GameContext* context) {
  if (FaceBlink.Filled == 0) FillBlinkSequence(context);
  ChooseFaceMode(context);
  FaceAnimator* face = &context->Play.Face;
  ImageHandle picture;
  switch (face->Mode) {
    case FACE_NORMAL:
      picture = NextNormalPicture(context, face);
      break;
    case FACE_HURRY:
      picture = NextTwoPicture(context, face, IMG_FACE_HURRY);
      break;
    case FACE_CHAIN:
      picture = NextTwoPicture(context, face, IMG_FACE_CHAIN);
      break;
    case FACE_BIG_CHAIN:
      picture = NextTwoPicture(context, face, IMG_FACE_BIG_CHAIN);
      break;
    default:
      picture = context->Images[IMG_FACE_GAME_OVER];
      break;
  }
  Sprite* sprite = &context->Sprites[SPR_FACE];
  SetSpriteImage(sprite, picture, 1);
  DrawSprite(sprite);
  // Counted after drawing, so the first call of a mode sees Frames 0.
  face->Frames += 1;
}
