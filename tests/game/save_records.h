// Save records for the tests that store and read them: the file's bytes, and
// a stored record of a day long past.
#pragma once

#include <string>

#include "game/save.h"

constexpr SYSTEMTIME OLD_DATE = {2001, 2, 3, 4, 5, 6, 7, 8};

inline std::string BytesOf(const SaveData& save) {
  return std::string(reinterpret_cast<const char*>(&save), sizeof(save));
}

inline ScoreRecord Record(int level, int score, int maxCombo) {
  ScoreRecord record{};
  record.Level = level;
  record.Score = score;
  record.MaxCombo = maxCombo;
  record.AchievedAt = OLD_DATE;
  return record;
}
