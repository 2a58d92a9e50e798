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
// How long a read of the save file waits for another copy of the game to
// finish its game over's read and rewrite of it; a game over gives up on
// storing its records after as long.
constexpr int SAVE_LOCK_WAIT_MS = 2000;

// 0 once read (a short file too); -1 when it cannot be opened or a read
// fails, with the caller's zeroed buffer left zero.
int ReadWholeFile(const char* path, void* buffer, int byteCount);
// ReadWholeFile while no other copy of the game is in its game over's read
// and rewrite of the file (it waits SAVE_LOCK_WAIT_MS at most, then reads).
int ReadSaveFile(const char* path, void* buffer, int byteCount);
// 0 once all bytes are stored; -1 with one line on stderr when not, the old
// file kept whole.
int WriteWholeFile(const char* path, const void* buffer, int byteCount);
// The one line on stderr for records that could not be stored, naming the file
// by its path on the host; the screen does not show it.
void ReportUnsavedRecords(const char* path, const char* reason);
// The line for records stored without a lock, which another copy of the game
// may have written over.
void ReportUnguardedRecords(const char* path);
void StampLocalTime(ScoreRecord* record);
