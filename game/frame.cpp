// The frame of every screen loop: input, quit keys, the top state's update,
// drawing, and the busy wait that paces frames at 17 ms or more.
#include "game/context.h"

namespace {

// The top state's callbacks, or null with no state on the stack.
const StateSlot* TopSlot(const GameContext* context) {
  if (context->CurrentState == nullptr) return nullptr;
  int id = *context->CurrentState;
  if (id < 0 || id >= STATE_SLOT_COUNT) return nullptr;
  return &context->StateTable[id];
}

}  // namespace

void StartFrameClock(GameContext* context) { context->FrameStartMs = KitGetTimeMs(0); }

void RunActiveTick(GameContext* context) {
  const StateSlot* slot = TopSlot(context);
  if (KitIsWindowActive() != 0 && slot != nullptr && slot->ActiveTick != nullptr) {
    slot->ActiveTick(context);
  }
}

void RequestQuit(GameContext* context) { context->QuitRequested = 1; }

void CheckQuitKeys(GameContext* context) {
  if (context->KeyStates[KEY_F12] != 0 || context->KeyStates[KEY_ESCAPE] != 0) RequestQuit(context);
}

int32_t UpdateFrame(GameContext* context) {
  context->PadInput = KitGetPadInput(PAD_SELECTOR);
  KitGetKeyStates(context->KeyStates);
  StartFrameClock(context);
  RunActiveTick(context);
  CheckQuitKeys(context);
  // The update runs in the quit frame too, and its own result wins.
  const StateSlot* slot = TopSlot(context);
  if (slot != nullptr && slot->Update != nullptr) {
    int32_t result = slot->Update(context);
    if (result != 0) return result;
  }
  return context->QuitRequested == 1 ? -1 : 0;
}

void DrawFrame(GameContext* context) {
  KitClearScreen();
  const StateSlot* slot = TopSlot(context);
  if (slot != nullptr && slot->Draw != nullptr) slot->Draw(context);
  KitPresent();
}

void WaitFrameEnd(GameContext* context) {
  // Signed 32-bit difference, so the wait stays right across a clock wrap.
  while (static_cast<int32_t>(KitGetTimeMs(0) - context->FrameStartMs) < FRAME_MS) {
  }
  CountStateFrame(context);
}

void FinishFrame(GameContext* context) {
  DrawFrame(context);
  context->PrevPadInput = context->PadInput;
  WaitFrameEnd(context);
}

uint32_t GetNewlyPressed(GameContext* context) { return context->PadInput & ~context->PrevPadInput; }

int32_t RunScreenLoop(GameContext* context, FrameStep step) {
  for (;;) {
    int32_t message = ProcessMessage();
    if (message != 0) return message;
    if (UpdateFrame(context) != 0) return 0;
    // A step that ends the loop leaves the frame undrawn and uncounted.
    if (step != nullptr && step(context) != 0) return 0;
    FinishFrame(context);
  }
}
