// The title screen: the outermost screen loop of the program.
#pragma once

#include <cstdint>

struct GameContext;

// The title loop; the non-zero ProcessMessage value that ended it, else 0.
int32_t RunTitle(GameContext* context);
void EnterTitle(GameContext* context);
void LeaveTitle(GameContext* context);
// Mode back to normal and the save data read again from the file.
void LoadSaveData(GameContext* context);
// The title loop's input step: starts games, moves the menu, unlocks extra mode.
int32_t HandleTitleInput(GameContext* context);
void DrawTitle(GameContext* context);
void LayoutTitle(GameContext* context);
