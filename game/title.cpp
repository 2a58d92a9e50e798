// The title screen's loop, its entry and exit, and the save data it shows.
#include "game/title.h"

#include <cstring>

#include "game/context.h"

void LoadSaveData(GameContext* context) {
  context->Mode = MODE_NORMAL;
  // A missing or short file leaves zeros where nothing was read.
  std::memset(&context->Save, 0, sizeof(context->Save));
  ReadWholeFile(SAVE_PATH, &context->Save, SAVE_FILE_SIZE);
}

void EnterTitle(GameContext* context) {
  EnterState(context, STATE_TITLE);
  LoadSaveData(context);
}

void LeaveTitle(GameContext* context) { LeaveState(context); }

int32_t RunTitle(GameContext* context) {
  EnterTitle(context);
  // The title's input step comes with the title screen's menu; until then the
  // loop runs without one.
  int32_t result = RunScreenLoop(context, nullptr);
  LeaveTitle(context);
  return result;
}
