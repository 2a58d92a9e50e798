// The asset catalogue: file names of every image and sound, and their loading.
#include "game/assets.h"

#include <cstdio>

#include "game/context.h"

namespace {

// Size of the buffer that FormatImagePath fills. snprintf cuts a longer name short and still ends
// it with a NUL.
constexpr int PATH_SIZE = 260;
// Marks a run whose name has no "%d" and is used as it stands. The numbered runs start at 0 or 1,
// so -1 never clashes with a real first number.
constexpr int NOT_NUMBERED = -1;

// A run of ImageIds that share one name; a numbered run puts FirstNumber + i in
// place of the name's "%d" for its i-th image.
struct ImageFile {
  int32_t FirstId;
  int32_t Count;
  // The number given to the run's first image. For example, IMG_BOX with FirstNumber 1 and Count 7
  // names its images "1の箱" through "7の箱".
  int32_t FirstNumber;
  const char* Name;
};

// In ImageId order, covering 0 to 69 without gaps.
constexpr ImageFile IMAGE_FILES[] = {
    {IMG_TITLE, 1, NOT_NUMBERED, ".\\data\\images\\背景\\ヌプリカ 表紙.jpg"},
    {IMG_BACKGROUND, 4, 1, ".\\data\\images\\背景\\背景%d.jpg"},
    {IMG_EMPTY_BOX, 1, NOT_NUMBERED, ".\\data\\images\\箱\\透明の箱.png"},
    {IMG_BOX, 7, 1, ".\\data\\images\\箱\\%dの箱.png"},
    {IMG_CURSOR_FRAME, 1, NOT_NUMBERED, ".\\data\\images\\バー\\枠.png"},
    {IMG_GAUGE_RED, 1, NOT_NUMBERED, ".\\data\\images\\ゲージ\\ゲージ赤.png"},
    {IMG_GAUGE_YELLOW, 1, NOT_NUMBERED, ".\\data\\images\\ゲージ\\ゲージ黄.png"},
    {IMG_GAUGE_BLUE, 1, NOT_NUMBERED, ".\\data\\images\\ゲージ\\ゲージ青.png"},
    // The normal faces have a full-width space before 通常, the others ASCII spaces.
    {IMG_FACE_NORMAL, 4, 1, ".\\data\\images\\顔グラ\\ヌプリカちゃん　通常%d.jpg"},
    {IMG_FACE_HURRY, 2, 1, ".\\data\\images\\顔グラ\\ヌプリカちゃん あせり %d.jpg"},
    {IMG_FACE_CHAIN, 2, 1, ".\\data\\images\\顔グラ\\ヌプリカちゃん 連鎖中%d.jpg"},
    {IMG_FACE_BIG_CHAIN, 2, 1, ".\\data\\images\\顔グラ\\ヌプリカちゃん 大連鎖中%d.jpg"},
    {IMG_FACE_GAME_OVER, 1, NOT_NUMBERED, ".\\data\\images\\顔グラ\\ヌプリカちゃん ゲームオーバー.jpg"},
    // One file per letter O, loaded into two handles.
    {IMG_COMBO_GLOW_LETTER + 0, 1, NOT_NUMBERED, ".\\data\\images\\数字文字\\コンボ光文字-C.png"},
    {IMG_COMBO_GLOW_LETTER + 1, 1, NOT_NUMBERED, ".\\data\\images\\数字文字\\コンボ光文字-O.png"},
    {IMG_COMBO_GLOW_LETTER + 2, 1, NOT_NUMBERED, ".\\data\\images\\数字文字\\コンボ光文字-M.png"},
    {IMG_COMBO_GLOW_LETTER + 3, 1, NOT_NUMBERED, ".\\data\\images\\数字文字\\コンボ光文字-B.png"},
    {IMG_COMBO_GLOW_LETTER + 4, 1, NOT_NUMBERED, ".\\data\\images\\数字文字\\コンボ光文字-O.png"},
    {IMG_COMBO_GLOW_LETTER + 5, 1, NOT_NUMBERED, ".\\data\\images\\数字文字\\コンボ光文字-！.png"},
    {IMG_COMBO_LETTER + 0, 1, NOT_NUMBERED, ".\\data\\images\\数字文字\\コンボ文字-C.png"},
    {IMG_COMBO_LETTER + 1, 1, NOT_NUMBERED, ".\\data\\images\\数字文字\\コンボ文字-O.png"},
    {IMG_COMBO_LETTER + 2, 1, NOT_NUMBERED, ".\\data\\images\\数字文字\\コンボ文字-M.png"},
    {IMG_COMBO_LETTER + 3, 1, NOT_NUMBERED, ".\\data\\images\\数字文字\\コンボ文字-B.png"},
    {IMG_COMBO_LETTER + 4, 1, NOT_NUMBERED, ".\\data\\images\\数字文字\\コンボ文字-O.png"},
    {IMG_COMBO_LETTER + 5, 1, NOT_NUMBERED, ".\\data\\images\\数字文字\\コンボ文字-！.png"},
    {IMG_GLOW_DIGIT, 10, 0, ".\\data\\images\\数字文字\\光数字-%d.png"},
    {IMG_DIGIT, 10, 0, ".\\data\\images\\数字文字\\数字-%d.png"},
    {IMG_RUNNING_DIGIT, 10, 0, ".\\data\\images\\数字文字\\走り数字-%d.png"},
};

// Checked when compiling. Each run must start at the id where the last one ended and hold at least
// one id, and the runs must end exactly at IMAGE_COUNT. So FormatImagePath finds a run for every
// id from 0 to IMAGE_COUNT-1.
constexpr bool CoversEveryImage() {
  int next = 0;
  for (const ImageFile& file : IMAGE_FILES) {
    if (file.FirstId != next || file.Count < 1) return false;
    next += file.Count;
  }
  return next == IMAGE_COUNT;
}
static_assert(CoversEveryImage());

// A run of ImageIds loaded one after another, in increasing id.
struct ImageGroup {
  int32_t FirstId;
  int32_t Count;
};

// The order in which the images are loaded.
constexpr ImageGroup IMAGE_LOAD_ORDER[] = {
    {IMG_FACE_HURRY, 2},
    {IMG_FACE_GAME_OVER, 1},
    {IMG_FACE_BIG_CHAIN, 2},
    {IMG_FACE_NORMAL, 4},
    {IMG_FACE_CHAIN, 2},
    {IMG_EMPTY_BOX, 1},
    {IMG_BOX, 7},
    {IMG_BACKGROUND, 4},
    {IMG_CURSOR_FRAME, 1},
    {IMG_GAUGE_RED, 3},
    {IMG_TITLE, 1},
    {IMG_COMBO_GLOW_LETTER, 6},
    {IMG_COMBO_LETTER, 6},
    {IMG_GLOW_DIGIT, 10},
    {IMG_DIGIT, 10},
    {IMG_RUNNING_DIGIT, 10},
};

// Counts every id named by any group. The build fails if an id falls outside 0 to IMAGE_COUNT-1,
// or if it is loaded never or twice. A group such as {IMG_GAUGE_RED, 3} passes only because the
// red, yellow and blue gauge ids follow one another.
constexpr bool LoadsEveryImageOnce() {
  int loads[IMAGE_COUNT] = {};
  for (const ImageGroup& group : IMAGE_LOAD_ORDER) {
    for (int id = group.FirstId; id < group.FirstId + group.Count; ++id) {
      if (id < 0 || id >= IMAGE_COUNT) return false;
      ++loads[id];
    }
  }
  for (int count : loads) {
    if (count != 1) return false;
  }
  return true;
}
static_assert(LoadsEveryImageOnce());

// Indexed by sound id from 0. LoadSounds takes exactly one entry for each id below SOUND_COUNT.
constexpr const char* SOUND_FILES[SOUND_COUNT] = {
    ".\\data\\sounds\\p_ef_kaan.wav",
    ".\\data\\sounds\\p_ef_pi2.wav",
    ".\\data\\sounds\\27.wav",
    ".\\data\\sounds\\08.wav",
    ".\\data\\sounds\\26.wav",
    ".\\data\\sounds\\p_effect_022.wav",
};

constexpr int SOUND_PLAY_BUFFERS = 3;
constexpr int FONT_SMALL_SIZE = 14;
constexpr int FONT_LARGE_SIZE = 18;

// Writes the file name of one image into path (PATH_SIZE bytes).
void FormatImagePath(int id, char* path) {
  // Searches the runs in order for the one that holds id. A numbered run fills "%d" with
  // FirstNumber plus the offset into the run: IMG_GLOW_DIGIT + 3, in a run starting at 0, gives
  // "光数字-3.png". A name used as it stands goes through "%s", so none of its bytes is read as a
  // format.
  for (const ImageFile& file : IMAGE_FILES) {
    if (id < file.FirstId || id >= file.FirstId + file.Count) continue;
    if (file.FirstNumber == NOT_NUMBERED) {
      snprintf(path, PATH_SIZE, "%s", file.Name);
    } else {
      snprintf(path, PATH_SIZE, file.Name, file.FirstNumber + (id - file.FirstId));
    }
    return;
  }
  // An id that no run holds gets an empty name. The static_assert above leaves this possible only
  // for ids outside 0 to IMAGE_COUNT-1.
  path[0] = '\0';
}

FontHandle CreateGameFont(int size) {
  return CreateFontToHandle(nullptr, size, -1, FONT_ANTIALIASED, -1, -1, 0, -1, -1);
}

}  // namespace

// Loads the images first, then the sounds, then creates the two fonts. Each step fills its own
// handles in context.
void LoadAssets(GameContext* context) {
  LoadImages(context);
  LoadSounds(context);
  CreateFonts(context);
}

void LoadImages(GameContext* context) {
  // Set once, before the loop, so that the same setting is in force for every KitLoadImage call
  // below.
  KitSetTransparentColor(0, 0, 0);
  char path[PATH_SIZE];
  for (const ImageGroup& group : IMAGE_LOAD_ORDER) {
    for (int id = group.FirstId; id < group.FirstId + group.Count; ++id) {
      FormatImagePath(id, path);
      // Each handle is stored at its own id's slot, whatever the loading order. Reordering
      // IMAGE_LOAD_ORDER therefore changes only when each file is read, not where it lands. The
      // path buffer is rewritten for every id.
      context->Images[id] = KitLoadImage(path, 0);
    }
  }
}

void LoadSounds(GameContext* context) {
  for (int id = 0; id < SOUND_COUNT; ++id) {
    // Every sound is loaded with the same buffer count, taken from SOUND_PLAY_BUFFERS.
    context->Sounds[id] = KitLoadSound(SOUND_FILES[id], SOUND_PLAY_BUFFERS, -1);
  }
}

void CreateFonts(GameContext* context) {
  context->FontSmall = CreateGameFont(FONT_SMALL_SIZE);
  context->FontLarge = CreateGameFont(FONT_LARGE_SIZE);
}

void PlayBackgroundMusic(GameContext* context, const char* fileName, int playType) {
  (void)context;
  KitStartMusic(fileName, playType);
}

void PlaySoundEffect(GameContext* context, int sound, int playType) {
  (void)context;
  KitPlaySound(sound, playType, 1);
}
