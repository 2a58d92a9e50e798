// The program's life: start-up, the title loop, shut-down, and the optional
// music library that plays the background tune.
#pragma once

#include <cstdint>

#include "os/os.h"

struct GameContext;

constexpr int WINDOW_ICON_ID = 101;

// 0 after a normal quit, 1 when the kit could not start.
int32_t WinMain(void* instance, void* previousInstance, char* commandLine, int showCommand);
int32_t StartUp(GameContext* context);
void ShutDown(GameContext* context);
ModuleHandle LoadMusicLibrary();
void FreeMusicLibrary(ModuleHandle module);
