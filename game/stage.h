// The stage table: ten boards read from .\data\system\stage.txt, random where
// the file is missing or wrong.
#pragma once

#include <cstdint>

#include "kit/kit.h"

struct GameContext;

constexpr int STAGE_COUNT = 10;
constexpr int STAGE_LINE_SIZE = 512;

struct StageRecord {
  int32_t Index;
  int32_t Cols;
  int32_t Rows;
  int32_t ValueCount;
  int32_t Background;
};
static_assert(sizeof(StageRecord) == 20);

int LoadStageTable(GameContext* context);
void ParseStageFile(GameContext* context, FileHandle file);
void FinishStageTable(GameContext* context);
void FillStageDefaults(StageRecord* stage);
void LoadCurrentStage(GameContext* context);
