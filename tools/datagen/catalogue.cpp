// The file names the game loads, and the stage table of a normal game.
#include "tools/datagen/catalogue.h"

#include "tools/datagen/pictures.h"
#include "tools/datagen/sound.h"

// Each entry pairs a path with a picture kind and an index within that kind: a number, a mood, or
// an ASCII character. Together there are 68 entries.
std::vector<PictureEntry> PictureCatalogue() {
  const std::string images = "data/images/";
  std::vector<PictureEntry> list;
  list.push_back({images + "背景/ヌプリカ 表紙.jpg", PIC_TITLE, 0});
  for (int n = 1; n <= 4; ++n) {
    list.push_back({images + "背景/背景" + std::to_string(n) + ".jpg", PIC_BACKGROUND, n});
  }
  // The transparent box takes index 0, and the numbered boxes take 1..7.
  list.push_back({images + "箱/透明の箱.png", PIC_BOX, 0});
  for (int n = 1; n <= 7; ++n) {
    list.push_back({images + "箱/" + std::to_string(n) + "の箱.png", PIC_BOX, n});
  }
  list.push_back({images + "バー/枠.png", PIC_CURSOR, 0});
  list.push_back({images + "ゲージ/ゲージ赤.png", PIC_GAUGE, 0});
  list.push_back({images + "ゲージ/ゲージ黄.png", PIC_GAUGE, 1});
  list.push_back({images + "ゲージ/ゲージ青.png", PIC_GAUGE, 2});

  const std::string faces = images + "顔グラ/ヌプリカちゃん";
  // The normal faces have a full-width space (U+3000) after the name.
  const FaceMood normal[4] = {MOOD_NORMAL_OPEN, MOOD_NORMAL_HALF, MOOD_NORMAL_NARROW,
                              MOOD_NORMAL_CLOSED};
  for (int n = 1; n <= 4; ++n) {
    // normal[n - 1] maps file numbers 1..4 onto the four moods in their order, from open to
    // closed.
    list.push_back({faces + "\u3000通常" + std::to_string(n) + ".jpg", PIC_FACE, normal[n - 1]});
  }
  // The remaining face files use an ASCII space after the name, unlike the normal ones.
  list.push_back({faces + " あせり 1.jpg", PIC_FACE, MOOD_HURRY_1});
  list.push_back({faces + " あせり 2.jpg", PIC_FACE, MOOD_HURRY_2});
  list.push_back({faces + " 連鎖中1.jpg", PIC_FACE, MOOD_CHAIN_1});
  list.push_back({faces + " 連鎖中2.jpg", PIC_FACE, MOOD_CHAIN_2});
  list.push_back({faces + " 大連鎖中1.jpg", PIC_FACE, MOOD_BIG_CHAIN_1});
  list.push_back({faces + " 大連鎖中2.jpg", PIC_FACE, MOOD_BIG_CHAIN_2});
  list.push_back({faces + " ゲームオーバー.jpg", PIC_FACE, MOOD_GAME_OVER});

  const std::string glyphs = images + "数字文字/";
  const char letters[5] = {'C', 'O', 'M', 'B', '!'};
  // The index is the ASCII character, but the exclamation file name uses the full-width "！".
  const char* letterNames[5] = {"C", "O", "M", "B", "！"};
  for (int i = 0; i < 5; ++i) {
    list.push_back({glyphs + "コンボ光文字-" + letterNames[i] + ".png", PIC_GLOW_LETTER, letters[i]});
  }
  for (int i = 0; i < 5; ++i) {
    list.push_back({glyphs + "コンボ文字-" + letterNames[i] + ".png", PIC_LETTER, letters[i]});
  }
  for (int n = 0; n <= 9; ++n) {
    list.push_back({glyphs + "光数字-" + std::to_string(n) + ".png", PIC_GLOW_DIGIT, n});
  }
  for (int n = 0; n <= 9; ++n) {
    list.push_back({glyphs + "数字-" + std::to_string(n) + ".png", PIC_DIGIT, n});
  }
  for (int n = 0; n <= 9; ++n) {
    list.push_back({glyphs + "走り数字-" + std::to_string(n) + ".png", PIC_RUNNING_DIGIT, n});
  }
  return list;
}

// Pairs each sound file path with the effect it plays.
std::vector<SoundEntry> SoundCatalogue() {
  return {
      {"data/sounds/p_ef_kaan.wav", SFX_SPREAD},
      {"data/sounds/p_ef_pi2.wav", SFX_ROTATE},
      {"data/sounds/27.wav", SFX_ERASE},
      {"data/sounds/08.wav", SFX_COLLAPSE},
      {"data/sounds/26.wav", SFX_LEVEL_BONUS},
      {"data/sounds/p_effect_022.wav", SFX_SPECIAL},
  };
}

// Lines starting with # are comments. Each data row is columns, rows, numbers and background, and
// every row keeps to the ranges on its third line.
std::string StageTableText() {
  // Boards grow and more numbers are dealt as the game goes on; the backgrounds take turns.
  // Comments stay ASCII: the game reads the file as Shift-JIS.
  const char* lines[] = {
      "# Nupurika Puzzle stage table",
      "# columns,rows,numbers,background",
      "# columns and rows 5..11, numbers 2..7 (boxes are dealt 1..numbers), background 1..4",
      "5,5,2,1",
      "6,5,3,1",
      "6,6,3,2",
      "7,6,4,2",
      "7,7,4,3",
      "8,8,5,3",
      "9,8,5,4",
      "9,9,6,4",
      "10,10,6,1",
      "11,11,7,2",
  };
  std::string text;
  for (const char* line : lines) {
    text += line;
    // Each line, including the last, ends in CR LF.
    text += "\r\n";
  }
  return text;
}
