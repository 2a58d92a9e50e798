// The play driver: one game from its start to the end of its game-over screen,
// the phase machine of chains, the time limit and the player's moves.
#include "game/play.h"

#include <cstring>

#include "game/context.h"
#include "game/game_over.h"
#include "game/level_clear.h"
#include "game/play_screen.h"

namespace {

void PlaySound(GameContext* context, int sound) {
  PlaySoundEffect(context, context->Sounds[sound], PLAY_BACKGROUND);
}

// The game loop's own step: a stuck board takes no input.
int32_t PlayFrameStep(GameContext* context) {
  if (IsBoardStuck(context) == 0) HandlePlayInput(context);
  return 0;
}

// The end of every erase and every collapse; a phase set here starts its work
// in the next frame.
void ResolveBoard(GameContext* context) {
  if (FlagEmptyLine(context) == 1) {
    SetPhase(context, PHASE_COLLAPSE);
  } else if (FindSquares(context) == 1) {
    SetPhase(context, PHASE_SPREAD);
  } else if (IsBoardStuck(context) == 1) {
    SetPhase(context, PHASE_LEVEL_CLEAR);
  } else {
    SetPhase(context, PHASE_IDLE);
  }
}

void UpdateSpread(GameContext* context) {
  PlayState* play = &context->Play;
  if (play->PhaseFrames == 0) {
    play->Combo += 1;
    if (play->Combo > play->Result.MaxCombo) play->Result.MaxCombo = play->Combo;
    PlaySound(context, SND_SPREAD);
  }
  if (play->PhaseFrames % SPREAD_STEP_FRAMES == 0) {
    int distance = play->PhaseStep;
    play->PhaseStep += 1;
    int grew = SpreadRing(context, distance);
    LayoutPlay(context);
    if (grew == 0) {
      AddTime(context, TIME_BONUS_FRAMES);
      SetPhase(context, PHASE_ERASE);
      return;
    }
  }
  play->PhaseFrames += 1;
}

void UpdateErase(GameContext* context) {
  PlayState* play = &context->Play;
  if (play->PhaseFrames % ERASE_STEP_FRAMES == 0) {
    int ring = play->PhaseStep;
    play->PhaseStep += 1;
    int erased = EraseRing(context, ring);
    LayoutPlay(context);
    if (erased == 1) {
      PlaySound(context, SND_ERASE);
    } else {
      ResolveBoard(context);
      return;
    }
  }
  play->PhaseFrames += 1;
}

void UpdateCollapse(GameContext* context) {
  PlayState* play = &context->Play;
  if (play->PhaseFrames == 0) {
    AddTime(context, TIME_BONUS_FRAMES);
    PlaySound(context, SND_COLLAPSE);
  }
  if (play->PhaseFrames % COLLAPSE_STEP_FRAMES == 0) {
    play->PhaseStep += 1;
    if (play->PhaseStep >= COLLAPSE_STEPS) {
      CollapseFlaggedLine(context);
      ClampCursor(context);
      LayoutPlay(context);
      ResolveBoard(context);
      return;
    }
  }
  play->PhaseFrames += 1;
}

// The level-clear screen, then the next board or, at the mode's last board,
// the game-over screen (-1 ends the game).
int32_t UpdateLevelCleared(GameContext* context) {
  PlayState* play = &context->Play;
  RunLevelClear(context);
  int limit = context->Mode == MODE_NORMAL ? NORMAL_LEVEL_LIMIT : EXTRA_LEVEL_LIMIT;
  if (play->Result.Level >= limit) {
    RunGameOver(context);
    return -1;
  }
  play->Stage.Index += 1;
  LoadCurrentStage(context);
  DealBoard(context);
  LayoutPlay(context);
  SetPhase(context, PHASE_IDLE);
  return 0;
}

}  // namespace

void StartGame(GameContext* context) {
  // Primes the previous input, so the press that started the game is not new.
  EnterState(context, STATE_PLAY);
  PlayState* play = &context->Play;
  memset(play, 0, sizeof(*play));
  play->TimeMax = TIME_START_FRAMES;
  play->TimeLeft = TIME_START_FRAMES;
  LoadCurrentStage(context);
  DealBoard(context);
  LayoutPlay(context);
  PlayBackgroundMusic(context, context->Mode == MODE_NORMAL ? MUSIC_FILE_NORMAL : MUSIC_FILE_EXTRA, PLAY_LOOP);
}

int32_t RunGame(GameContext* context) {
  StartGame(context);
  // Within a frame the phase machine runs first (the update), then the input.
  int32_t result = RunScreenLoop(context, PlayFrameStep);
  LeavePlay(context);
  return result;
}

void LeavePlay(GameContext* context) {
  LeaveState(context);
  KitEndMusic();
}

int32_t HandlePlayInput(GameContext* context) {
  PlayState* play = &context->Play;
  uint32_t pressed = GetNewlyPressed(context);
  if ((pressed & (PAD_BUTTON_1 | PAD_BUTTON_2)) != 0 && CanRotate(context) == 1) {
    PlaySound(context, SND_ROTATE);
    RotateWindow(context, (pressed & PAD_BUTTON_1) != 0 ? 1 : -1);
    LayoutPlay(context);
    // During a chain the turn starts nothing: the ResolveBoard that ends the
    // running erase or collapse finds what it made, in the same chain.
    if (play->Phase == PHASE_IDLE) {
      if (FlagEmptyLine(context) == 1) {
        SetPhase(context, PHASE_COLLAPSE);
      } else if (FindSquares(context) == 1) {
        SetPhase(context, PHASE_SPREAD);
      }
    }
  }
  struct Move {
    uint32_t Bit;
    int Rows;
    int Cols;
  };
  static constexpr Move MOVES[] = {
      {PAD_UP, -1, 0}, {PAD_DOWN, 1, 0}, {PAD_LEFT, 0, -1}, {PAD_RIGHT, 0, 1}};
  for (const Move& move : MOVES) {
    if ((pressed & move.Bit) == 0) continue;
    play->CursorRow += move.Rows;
    play->CursorCol += move.Cols;
    // A move the clamp took back changes nothing on screen.
    if (ClampCursor(context) == 0) LayoutPlay(context);
  }
  return 0;
}

void TickPlay(GameContext* context) { (void)context; }

int32_t UpdatePlay(GameContext* context) {
  PlayState* play = &context->Play;
  play->TimeLeft -= 1;
  // Only an idle board times out: a running chain finishes first.
  if (play->Phase == PHASE_IDLE && play->TimeLeft <= 0) SetPhase(context, PHASE_TIME_UP);
  switch (play->Phase) {
    case PHASE_IDLE:
      play->Combo = 0;
      return 0;
    case PHASE_SPREAD:
      UpdateSpread(context);
      return 0;
    case PHASE_ERASE:
      UpdateErase(context);
      return 0;
    case PHASE_COLLAPSE:
      UpdateCollapse(context);
      return 0;
    case PHASE_LEVEL_CLEAR:
      return UpdateLevelCleared(context);
    case PHASE_TIME_UP:
      // The game-over screen turns the segments left into points: none now.
      UpdateGauge(context);
      RunGameOver(context);
      return -1;
    default:
      return 0;
  }
}
