// The running game's phase, pending points and time left.
#include "game/play_state.h"

#include "game/context.h"

void SetPhase(GameContext* context, int phase) {
  PlayState* play = &context->Play;
  play->Phase = phase;
  play->PhaseStep = 0;
  play->PhaseFrames = 0;
}

// Only Pending moves here; the score panel counts it into Score.
void AddPendingScore(ScoreRecord* record, int points) {
  record->Pending += points;
}

// Capped even when TimeLeft already stood above a limit that a new board lowered.
void AddTime(GameContext* context, int frames) {
  PlayState* play = &context->Play;
  play->TimeLeft += frames;
  if (play->TimeLeft > play->TimeMax) {
    play->TimeLeft = play->TimeMax;
  }
}
