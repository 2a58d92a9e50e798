// The game's whole state in one record, and the screen-state table and stack
// that every screen hangs on.
#pragma once

#include <cstdint>

#include "game/assets.h"
#include "game/play_state.h"
#include "game/save.h"
#include "game/sprite.h"
#include "game/stage.h"
#include "kit/kit.h"
#include "os/os.h"

enum GameStateId : int32_t {
  STATE_NONE = 0,
  STATE_TITLE = 1,
  STATE_PLAY = 2,
  STATE_GAME_OVER = 3,
  STATE_LEVEL_CLEAR = 4,
};

constexpr int STATE_SLOT_COUNT = 16;
constexpr int STATE_STACK_DEPTH = 8;
constexpr int FRAME_MS = 17;
constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr uint32_t PAD_SELECTOR = INPUT_KEYBOARD | INPUT_PAD_1;

struct GameContext;

using StateCallback = void (*)(GameContext* context);
using StateUpdate = int32_t (*)(GameContext* context);
// A screen's own step; non-zero ends the loop before the frame is drawn.
using FrameStep = int32_t (*)(GameContext* context);

struct StateSlot {
  StateCallback Draw;
  StateCallback Layout;
  StateCallback ActiveTick;
  StateUpdate Update;
};

struct StateStackEntry {
  int32_t StateId;
  int32_t FrameCount;
};

struct GameContext {
  int32_t* CurrentState;  // the top entry's StateId, or null
  StateStackEntry StateStack[STATE_STACK_DEPTH];
  int32_t StateDepth;
  StateSlot StateTable[STATE_SLOT_COUNT];
  int32_t QuitRequested;
  uint32_t PadInput;
  uint32_t PrevPadInput;
  uint8_t KeyStates[KEY_STATE_COUNT];
  uint32_t FrameStartMs;
  KitWindow MainWindow;
  ModuleHandle MusicLibrary;
  StageRecord Stages[STAGE_COUNT];
  PlayState Play;
  int32_t ResultSaved;
  int32_t NewRecord;
  ImageHandle Images[IMAGE_COUNT];
  SoundHandle Sounds[SOUND_COUNT];
  FontHandle FontSmall;
  FontHandle FontLarge;
  Sprite Sprites[SPRITE_COUNT];
  SaveData Save;
  int32_t Mode;
};

void RegisterState(GameContext* context, int id, StateCallback draw, StateCallback layout,
                   StateCallback activeTick, StateUpdate update);
void RegisterStates(GameContext* context);
void RunStateLayouts(GameContext* context);
void PushState(GameContext* context, int id);
int PopState(GameContext* context);
void CountStateFrame(GameContext* context);
int GetTopStateFrames(GameContext* context);
int GetStateFrames(GameContext* context);
void EnterState(GameContext* context, int id);
int LeaveState(GameContext* context);
int32_t UpdateFrame(GameContext* context);
void FinishFrame(GameContext* context);
uint32_t GetNewlyPressed(GameContext* context);
void RunActiveTick(GameContext* context);
void CheckQuitKeys(GameContext* context);
void RequestQuit(GameContext* context);
void StartFrameClock(GameContext* context);
void WaitFrameEnd(GameContext* context);
void DrawFrame(GameContext* context);
// The loop of every screen; the result is the non-zero ProcessMessage value
// that ended it, else 0.
int32_t RunScreenLoop(GameContext* context, FrameStep step);
