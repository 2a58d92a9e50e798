// The game-over screen: the play screen dimmed behind blinds, the gauge
// segments left turned into points, the result and the extra-mode unlock
// saved once everything is counted, and Z to leave.
#include "game/game_over.h"

#include <cstring>

#include "game/context.h"
#include "game/face.h"
#include "game/play_screen.h"
#include "os/disk_look.h"
#include "os/file_lock.h"

namespace {

ColorValue TextColor() { return KitMakeColor(204, 204, 102); }

// The loop's own step: Z leaves, once the result is saved and the wait is over.
int32_t GameOverStep(GameContext* context) {
  if (GetStateFrames(context) < GAME_OVER_WAIT_FRAMES || context->ResultSaved != 1) return 0;
  return (GetNewlyPressed(context) & PAD_BUTTON_1) != 0 ? -1 : 0;
}

// Asked of the disk itself, not of what the OS layer keeps of it: a file
// swapped in a moment ago is there. One that cannot be told counts as there.
bool SaveFileExists() { return OsExistsChecked(SAVE_PATH) != 0; }

// Reads the save file, puts the game's result in it when it is at least the
// mode's best, sets the unlock when time was left, and writes all 68 bytes
// back, the other mode's record as read. 0 once written; -1 when not, said.
int StoreResult(GameContext* context) {
  PlayState* play = &context->Play;
  SaveData* save = &context->Save;
  std::memset(save, 0, sizeof(*save));
  // A missing file reads as zeros and is created below. One that is there but
  // cannot be read (held open elsewhere, a read error) is left alone: writing
  // the zeros read in its place would wipe the records it holds.
  if (ReadWholeFile(SAVE_PATH, save, SAVE_FILE_SIZE) != 0 && SaveFileExists()) {
    ReportUnsavedRecords(SAVE_PATH, "it is there but cannot be read");
    return -1;
  }
  int mode = context->Mode;
  // A tie is a new record too, with the new date.
  if (save->Records[mode].Score <= play->Result.Score) {
    PlaySoundEffect(context, context->Sounds[SND_SPECIAL], PLAY_BACKGROUND);
    StampLocalTime(&play->Result);
    save->Records[mode] = play->Result;
    context->NewRecord = 1;
  }
  // Any time left but exactly 0 unlocks, below 0 included (a last chain that overran).
  if (play->TimeLeft != 0) save->ExtraUnlocked = 1;
  return WriteWholeFile(SAVE_PATH, save, SAVE_FILE_SIZE);
}

// The read and the rewrite are one step across copies of the game: another
// copy's game over in between would have its record written over with the one
// read before it. Where no lock can be had at all, the step runs as it would
// alone, and records it stored say so.
void SaveResult(GameContext* context) {
  OsFileLock lock;
  const int locked = OsLockBeside(SAVE_PATH, true, SAVE_LOCK_WAIT_MS, &lock);
  if (locked == OS_LOCK_BUSY) {
    ReportUnsavedRecords(SAVE_PATH, "another copy of the game kept it busy");
    return;
  }
  const int stored = StoreResult(context);
  OsUnlock(&lock);
  if (locked == OS_LOCK_UNAVAILABLE && stored == 0) ReportUnguardedRecords(SAVE_PATH);
}

}  // namespace

void LayoutGameOver(GameContext* context) {
  Sprite* dimmer = &context->Sprites[SPR_DIMMER];
  CopySprite(dimmer, &context->Sprites[SPR_SCREEN]);
  SetSpriteBox(dimmer, KitMakeColor(0, 0, 0), 1);

  // Placed by the board area, which the play layout (an earlier slot) has set.
  const Sprite* area = &context->Sprites[SPR_BOARD_AREA];
  Sprite* gameOver = &context->Sprites[SPR_GAME_OVER_TEXT];
  SetSpriteRect(gameOver, area->Left, area->Top + 160, area->Width, 32);
  SetSpriteText(gameOver, TextColor(), ALIGN_CENTER, 0, "げーむおーばー");

  Sprite* newRecord = &context->Sprites[SPR_NEW_RECORD_TEXT];
  SetSpriteRect(newRecord, gameOver->Left, gameOver->Top + 32, gameOver->Width, gameOver->Height);
  SetSpriteText(newRecord, TextColor(), ALIGN_CENTER, 0, "HIGH SCORE!!");
}

void EnterGameOver(GameContext* context) {
  // The mode's music stops; the background tune plays on.
  KitEndMusic();
  EnterState(context, STATE_GAME_OVER);
  context->ResultSaved = 0;
  context->NewRecord = 0;
}

void LeaveGameOver(GameContext* context) { LeaveState(context); }

int32_t RunGameOver(GameContext* context) {
  EnterGameOver(context);
  int32_t result = RunScreenLoop(context, GameOverStep);
  LeaveGameOver(context);
  return result;
}

int32_t UpdateGameOver(GameContext* context) {
  int frame = GetStateFrames(context);
  if (frame < GAME_OVER_WAIT_FRAMES) return 0;
  PlayState* play = &context->Play;
  if (frame % 2 == 0 && play->GaugeSegments != 0) {
    AddPendingScore(&play->Result, SEGMENT_POINTS);
    play->GaugeSegments -= 1;
  }
  // The save waits for the last segment and the last pending point.
  if (context->ResultSaved == 1 || play->GaugeSegments != 0 || play->Result.Pending != 0) return 0;
  SaveResult(context);
  // Set also when the file could not be written, so that the player can leave.
  context->ResultSaved = 1;
  return 0;
}

void DrawGameOverOverlay(GameContext* context) {
  KitSetBlend(BLEND_ALPHA, DIMMER_ALPHA);
  DrawSprite(&context->Sprites[SPR_DIMMER]);
  KitSetBlend(BLEND_NONE, 0);
  DrawSprite(&context->Sprites[SPR_GAME_OVER_TEXT]);
  if (context->NewRecord == 1) DrawSprite(&context->Sprites[SPR_NEW_RECORD_TEXT]);
}

void DrawGameOver(GameContext* context) {
  int frame = GetStateFrames(context);
  DrawHud(context);
  if (frame >= BLINDS_FRAMES) {
    DrawGameOverOverlay(context);
  } else {
    // Blinds: the cover fills the top `frame` rows of every 32-row stripe; the
    // kit orders the corners, so frame 0 gives empty areas.
    for (int stripe = 0; stripe < BLINDS_STRIPES; ++stripe) {
      KitSetClipArea(0, BLINDS_FRAMES * stripe + frame, SCREEN_WIDTH, BLINDS_FRAMES * stripe);
      DrawGameOverOverlay(context);
    }
    KitSetClipArea(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  }
  // Above the dimmer: the panel and the face again (a second step of each),
  // and the segments left, not recomputed from the time.
  UpdateScorePanel(context);
  DrawFace(context);
  DrawGauge(context);
}
