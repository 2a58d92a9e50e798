// Two copies of the game at the game-over screen's save step at one moment,
// in forked children: the race the save lock is there to settle.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "game/context.h"
#include "game/game_over.h"
#include "game/play_screen.h"
#include "game/save.h"
#include "game/title.h"
#include "game_fixture.h"
#include "support/temp_folder.h"

// A game context standing at the game-over screen's save step: frame 60,
// everything counted, the result of `score` in `mode`, time left.
inline void StandAtTheSaveStep(GameContext* context, int mode, int score) {
  PrepareScreens(context, 100, 200);
  LayoutPlay(context);
  LayoutGameOver(context);
  PushState(context, STATE_PLAY);
  context->Mode = mode;
  context->Play.Result.Score = score;
  context->Play.TimeLeft = 10;
  context->Play.Phase = PHASE_TIME_UP;
  EnterGameOver(context);
  context->StateStack[context->StateDepth - 1].FrameCount = GAME_OVER_WAIT_FRAMES;
}

// Stands the context at the save step and runs it; what it said on stderr.
inline std::string RunSaveStep(GameContext* context, int mode, int score) {
  StandAtTheSaveStep(context, mode, score);
  ::testing::internal::CaptureStderr();
  UpdateGameOver(context);
  return ::testing::internal::GetCapturedStderr();
}

// Rounds of each starting state; NUPURIKA_SAVE_RACE_ROUNDS asks for more when
// the race is measured.
inline int RaceRounds(int fallback = 20) {
  const char* asked = getenv("NUPURIKA_SAVE_RACE_ROUNDS");
  int rounds = asked != nullptr ? atoi(asked) : 0;
  return rounds > 0 ? rounds : fallback;
}

struct RaceCount {
  int Lost = 0;          // a mode's record missing from the file afterwards
  int LostSilently = 0;  // ... with no line from the copy that played it
};

// How each round finds the data folder.
enum class RaceStart {
  OverAFile,   // save.dat with a record of 10 points in each mode
  NoFileYet,   // a folder as a first game leaves it: neither the file nor its lock
  NoSaveFile,  // no save.dat; whatever else is there stays
};

// Two copies reach the save step at the same moment, one in each mode, with
// scores that beat the stored ones: both records must be in the file after.
inline RaceCount RaceTwoGameOvers(const std::string& data, RaceStart start, int rounds) {
  RaceCount count;
  for (int round = 0; round < rounds; ++round) {
    if (start == RaceStart::OverAFile) {
      SaveData stored{};
      stored.Records[MODE_NORMAL].Score = 10;
      stored.Records[MODE_EXTRA].Score = 10;
      test_support::WriteHostFile(data + "/save.dat", std::string(reinterpret_cast<const char*>(&stored), sizeof(stored)));
    } else {
      unlink((data + "/save.dat").c_str());
      if (start == RaceStart::NoFileYet) unlink((data + "/save.dat.lock").c_str());
    }
    const int scores[MODE_COUNT] = {1000 + round, 5000 + round};
    int go[2];
    int errors[MODE_COUNT][2];
    if (pipe(go) != 0 || pipe(errors[0]) != 0 || pipe(errors[1]) != 0) return {-1, -1};
    fflush(nullptr);
    pid_t copies[MODE_COUNT];
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
      copies[mode] = fork();
      if (copies[mode] == 0) {
        close(go[1]);
        dup2(errors[mode][1], STDERR_FILENO);
        ResetKitWithSafetyStop();
        auto owner = std::make_unique<GameContext>();
        StandAtTheSaveStep(owner.get(), mode, scores[mode]);
        char ready;
        if (read(go[0], &ready, 1) != 0) _exit(2);  // both set off when the pipe closes
        UpdateGameOver(owner.get());
        // Back on the title, which reads the file again while the other copy
        // may still be saving.
        LoadSaveData(owner.get());
        _exit(owner->ResultSaved == 1 ? 0 : 1);
      }
      close(errors[mode][1]);
    }
    close(go[0]);
    close(go[1]);
    std::string lines[MODE_COUNT];
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
      char chunk[512];
      ssize_t got;
      while ((got = read(errors[mode][0], chunk, sizeof(chunk))) > 0) lines[mode].append(chunk, static_cast<size_t>(got));
      close(errors[mode][0]);
      waitpid(copies[mode], nullptr, 0);
    }
    SaveData after{};
    std::string bytes = test_support::ReadHostFile(data + "/save.dat");
    if (bytes.size() == sizeof(after)) std::memcpy(&after, bytes.data(), sizeof(after));
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
      if (after.Records[mode].Score == scores[mode]) continue;
      count.Lost += 1;
      if (lines[mode].find("records not saved to ") == std::string::npos &&
          lines[mode].find("records may not have been saved to ") == std::string::npos) {
        count.LostSilently += 1;
      }
    }
  }
  return count;
}
