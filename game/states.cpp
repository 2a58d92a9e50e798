// The screen-state table and the state stack: registering states, laying out
// every screen, pushing, popping and counting frames of the top state.
#include "game/context.h"
#include "game/game_over.h"
#include "game/level_clear.h"
#include "game/play.h"
#include "game/play_screen.h"
#include "game/title.h"

namespace {

bool IsSlot(int id) { return id >= 0 && id < STATE_SLOT_COUNT; }

// The topmost entry below `from` (inclusive) whose StateId is not 0.
int32_t* FindCurrentState(GameContext* context, int from) {
  for (int i = from; i >= 0; --i) {
    if (context->StateStack[i].StateId != STATE_NONE) return &context->StateStack[i].StateId;
  }
  return nullptr;
}

}  // namespace

void RegisterState(GameContext* context, int id, StateCallback draw, StateCallback layout,
                   StateCallback activeTick, StateUpdate update) {
  if (!IsSlot(id)) return;
  StateSlot& slot = context->StateTable[id];
  if (draw != nullptr) slot.Draw = draw;
  if (layout != nullptr) slot.Layout = layout;
  if (activeTick != nullptr) slot.ActiveTick = activeTick;
  if (update != nullptr) slot.Update = update;
}

void RegisterStates(GameContext* context) {
  RegisterState(context, STATE_PLAY, DrawPlay, LayoutPlay, TickPlay, UpdatePlay);
  RegisterState(context, STATE_TITLE, DrawTitle, LayoutTitle, nullptr, nullptr);
  RegisterState(context, STATE_GAME_OVER, DrawGameOver, LayoutGameOver, nullptr, UpdateGameOver);
  RegisterState(context, STATE_LEVEL_CLEAR, DrawLevelClear, nullptr, nullptr, UpdateLevelClear);
}

void RunStateLayouts(GameContext* context) {
  // The layouts copy the screen sprite, and the game-over layout reads the
  // board area the play layout sets: screen first, then ascending slots.
  SetSpriteRect(&context->Sprites[SPR_SCREEN], 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  for (int id = 0; id < STATE_SLOT_COUNT; ++id) {
    if (context->StateTable[id].Layout != nullptr) context->StateTable[id].Layout(context);
  }
}

// The game pushes at most three states and pops only what it pushed; a push on
// a full stack or a pop of an empty one does nothing rather than step outside.
void PushState(GameContext* context, int id) {
  if (context->StateDepth < 0 || context->StateDepth >= STATE_STACK_DEPTH) return;
  context->StateStack[context->StateDepth].StateId = id;
  context->CurrentState = FindCurrentState(context, context->StateDepth);
  context->StateDepth += 1;
}

int PopState(GameContext* context) {
  if (context->StateDepth <= 0 || context->StateDepth > STATE_STACK_DEPTH) return STATE_NONE;
  context->StateDepth -= 1;
  StateStackEntry& entry = context->StateStack[context->StateDepth];
  int id = entry.StateId;
  entry.StateId = STATE_NONE;
  entry.FrameCount = 0;
  context->CurrentState = FindCurrentState(context, context->StateDepth - 1);
  return id;
}

void CountStateFrame(GameContext* context) {
  if (context->StateDepth <= 0 || context->StateDepth > STATE_STACK_DEPTH) return;
  context->StateStack[context->StateDepth - 1].FrameCount += 1;
}

int GetTopStateFrames(GameContext* context) {
  if (context->StateDepth <= 0 || context->StateDepth > STATE_STACK_DEPTH) return 0;
  return context->StateStack[context->StateDepth - 1].FrameCount;
}

int GetStateFrames(GameContext* context) { return GetTopStateFrames(context); }

void EnterState(GameContext* context, int id) {
  PushState(context, id);
  // A fresh read: a key held on entry is not newly pressed until pressed again.
  context->PrevPadInput = KitGetPadInput(PAD_SELECTOR);
}

int LeaveState(GameContext* context) { return PopState(context); }
