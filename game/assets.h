// The asset catalogue: 70 images, 6 sound effects, 2 fonts, 2 music files.
#pragma once

#include <cstdint>

struct GameContext;

// Sizes GameContext.Images; each ImageId below is the first index of a run, and the last run,
// running digits 60..69, ends at index 69.
constexpr int IMAGE_COUNT = 70;
constexpr int SOUND_COUNT = 6;

enum ImageId : int32_t {
  IMG_TITLE = 0,
  IMG_BACKGROUND = 1,  // + 0..3
  IMG_EMPTY_BOX = 5,
  // A box of value v is image 5 + v, which is also IMG_EMPTY_BOX + v: value 1 gives 6, value 7
  // gives 12, and value 0 gives the empty box.
  IMG_BOX = 6,  // + value - 1
  IMG_CURSOR_FRAME = 13,
  IMG_GAUGE_RED = 14,
  IMG_GAUGE_YELLOW = 15,
  IMG_GAUGE_BLUE = 16,
  IMG_FACE_NORMAL = 17,  // + 0..3
  IMG_FACE_HURRY = 21,   // + 0..1
  IMG_FACE_CHAIN = 23,   // + 0..1
  IMG_FACE_BIG_CHAIN = 25,  // + 0..1
  IMG_FACE_GAME_OVER = 27,
  IMG_COMBO_GLOW_LETTER = 28,  // + 0..5: C, O, M, B, O, !
  IMG_COMBO_LETTER = 34,       // + 0..5
  IMG_GLOW_DIGIT = 40,         // + 0..9
  IMG_DIGIT = 50,              // + 0..9
  IMG_RUNNING_DIGIT = 60,      // + 0..9
};

enum SoundId : int32_t {
  SND_SPREAD = 0,
  SND_ROTATE = 1,
  SND_ERASE = 2,
  SND_COLLAPSE = 3,
  SND_LEVEL_BONUS = 4,
  SND_SPECIAL = 5,
};

// The music of each GameMode, started by StartGame.
constexpr const char* MUSIC_FILE_NORMAL = ".\\data\\musics\\moves_your_feetr.mp3";
constexpr const char* MUSIC_FILE_EXTRA = ".\\data\\musics\\nes.mp3";

void LoadAssets(GameContext* context);
void LoadImages(GameContext* context);
void LoadSounds(GameContext* context);
void CreateFonts(GameContext* context);
void PlayBackgroundMusic(GameContext* context, const char* fileName, int playType);
// The shown callers pass the handle from GameContext.Sounds[SoundId] as sound, not the SoundId
// itself.
void PlaySoundEffect(GameContext* context, int sound, int playType);
