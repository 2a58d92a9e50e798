// The save file: the 68-byte image of SaveData at .\data\save.dat, always a
// loose file read and written through the OS layer.
#pragma once

#include <cstdint>

#include "os/os.h"

struct ScoreRecord {
  int32_t Level;
  int32_t Score;
  int32_t Pending;
  int32_t MaxCombo;
  SYSTEMTIME AchievedAt;
};
static_assert(sizeof(ScoreRecord) == 32);

enum GameMode : int32_t {
  MODE_NORMAL = 0,
  MODE_EXTRA = 1,
};
constexpr int MODE_COUNT = 2;

struct SaveData {
  int32_t ExtraUnlocked;
  ScoreRecord Records[MODE_COUNT];
};
static_assert(sizeof(SaveData) == 68);

constexpr int SAVE_FILE_SIZE = 68;
constexpr const char* SAVE_PATH = ".\\data\\save.dat";

int ReadWholeFile(const char* path, void* buffer, int byteCount);
int WriteWholeFile(const char* path, const void* buffer, int byteCount);
void StampLocalTime(ScoreRecord* record);
