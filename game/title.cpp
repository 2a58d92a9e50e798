// The title screen: the menu of the two modes, the stored record of the chosen
// one, the games it starts, and the save data it reads on entry and after each.
#include "game/title.h"

#include <cstdio>
#include <cstring>

#include "game/context.h"
#include "game/play.h"

namespace {

constexpr int NUMBER_TEXT_SIZE = 12;  // "-2147483648" and its zero
constexpr int MENU_TEXT_OFFSET = 6;
constexpr int PANEL_WIDTH = 96;
constexpr int PANEL_HEIGHT = 32;

ColorValue TextColor() { return KitMakeColor(204, 204, 102); }

Sprite* SpriteOf(GameContext* context, int id) { return &context->Sprites[id]; }

void LayoutMenuItem(GameContext* context, int id, int x, int y, const char* text) {
  Sprite* item = SpriteOf(context, id);
  SetSpriteRect(item, x, y, 160, 32);
  SetSpriteText(item, TextColor(), ALIGN_CENTER, context->FontLarge, text);
  item->TextOffsetY = MENU_TEXT_OFFSET;
}

// A right-aligned label, and its value's box right of it; the value gets its
// text only while drawing.
void LayoutPanelRow(GameContext* context, int labelId, int valueId, int y, const char* text) {
  Sprite* label = SpriteOf(context, labelId);
  SetSpriteRect(label, 0, y, PANEL_WIDTH, PANEL_HEIGHT);
  SetSpriteText(label, TextColor(), ALIGN_RIGHT, context->FontLarge, text);
  SetSpriteRect(SpriteOf(context, valueId), label->Right, label->Top, PANEL_WIDTH, PANEL_HEIGHT);
}

void DrawPanelRow(GameContext* context, int labelId, int valueId, int value) {
  DrawSprite(SpriteOf(context, labelId));
  char text[NUMBER_TEXT_SIZE];
  snprintf(text, sizeof(text), "%d", value);
  Sprite* sprite = SpriteOf(context, valueId);
  SetSpriteText(sprite, TextColor(), ALIGN_CENTER, context->FontLarge, text);
  DrawSprite(sprite);
}

}  // namespace

void LoadSaveData(GameContext* context) {
  context->Mode = MODE_NORMAL;
  // A missing or short file leaves zeros where nothing was read.
  std::memset(&context->Save, 0, sizeof(context->Save));
  ReadSaveFile(SAVE_PATH, &context->Save, SAVE_FILE_SIZE);
}

void EnterTitle(GameContext* context) {
  EnterState(context, STATE_TITLE);
  LoadSaveData(context);
}

void LeaveTitle(GameContext* context) { LeaveState(context); }

int32_t RunTitle(GameContext* context) {
  EnterTitle(context);
  int32_t result = RunScreenLoop(context, HandleTitleInput);
  LeaveTitle(context);
  return result;
}

int32_t HandleTitleInput(GameContext* context) {
  uint32_t pressed = GetNewlyPressed(context);
  if ((pressed & PAD_BUTTON_1) != 0) {
    // A whole game runs nested here; the file it rewrote is read again after.
    RunGame(context);
    LoadSaveData(context);
  }
  // The same press word still counts after a game: a direction pressed with Z
  // moves the cursor from MODE_NORMAL once the game is over.
  if (context->Save.ExtraUnlocked != 0) {
    if ((pressed & (PAD_UP | PAD_LEFT)) != 0) context->Mode -= 1;
    if ((pressed & (PAD_DOWN | PAD_RIGHT)) != 0) context->Mode += 1;
    if (context->Mode < MODE_NORMAL) context->Mode = MODE_NORMAL;
    if (context->Mode > MODE_EXTRA) context->Mode = MODE_EXTRA;
  } else if ((pressed & (PAD_BUTTON_7 | PAD_BUTTON_8)) != 0) {
    // In memory only: the next read of the save file takes it back.
    context->Save.ExtraUnlocked = 1;
  }
  return 0;
}

void DrawTitle(GameContext* context) {
  DrawSprite(SpriteOf(context, SPR_TITLE_PICTURE));
  // The highlight lies under the chosen item's text.
  DrawSpriteBox(SpriteOf(context, SPR_MENU_START + context->Mode), KitMakeColor(102, 102, 102), 1);
  DrawSprite(SpriteOf(context, SPR_MENU_START));
  if (context->Save.ExtraUnlocked != 0) DrawSprite(SpriteOf(context, SPR_MENU_EXTRA));
  const ScoreRecord* record = &context->Save.Records[context->Mode];
  if (record->Score == 0) return;
  DrawPanelRow(context, SPR_HIGH_SCORE_LABEL, SPR_HIGH_SCORE_VALUE, record->Score);
  DrawPanelRow(context, SPR_LEVEL_REACHED_LABEL, SPR_LEVEL_REACHED_VALUE, record->Level);
  DrawPanelRow(context, SPR_MAX_COMBO_LABEL, SPR_MAX_COMBO_VALUE, record->MaxCombo);
}

void LayoutTitle(GameContext* context) {
  Sprite* picture = SpriteOf(context, SPR_TITLE_PICTURE);
  CopySprite(picture, SpriteOf(context, SPR_SCREEN));
  SetSpriteImage(picture, context->Images[IMG_TITLE], 1);
  LayoutMenuItem(context, SPR_MENU_START, 32, 256, "ゲームスタート");
  LayoutMenuItem(context, SPR_MENU_EXTRA, 48, 304, "エキストラモード");
  LayoutPanelRow(context, SPR_HIGH_SCORE_LABEL, SPR_HIGH_SCORE_VALUE, 384, "ハイスコア");
  LayoutPanelRow(context, SPR_LEVEL_REACHED_LABEL, SPR_LEVEL_REACHED_VALUE, 416, "到達レベル");
  LayoutPanelRow(context, SPR_MAX_COMBO_LABEL, SPR_MAX_COMBO_VALUE, 448, "最大コンボ");
}
