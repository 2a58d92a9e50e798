// Asset catalogue: the order, paths and arguments of every load, and the
// handles stored by id.
#include <set>
#include <string>
#include <vector>

#include "game/assets.h"
#include "stage_assets_fixture.h"

namespace {

// One image as the catalogue should load it: the id its handle is stored under, and the exact path
// text the kit receives.
struct ExpectedImage {
  int id;
  std::string path;
};

// Joins the parts around the decimal number, so Numbered("a", 3, ".png") gives "a3.png" and n = 0
// gives "a0.png".
std::string Numbered(const std::string& before, int n, const std::string& after) {
  return before + std::to_string(n) + after;
}

// The 70 images in loading order, written out here independently of the game's tables.
std::vector<ExpectedImage> ExpectedImages() {
  // Paths are relative and backslash-separated, and they must match the recorded load text byte
  // for byte.
  const std::string images = ".\\data\\images\\";
  const std::string face = images + "顔グラ\\ヌプリカちゃん";
  const std::string letters = images + "数字文字\\";
  std::vector<ExpectedImage> list;
  // The push order is the load order, and the ids are not ascending: the first two loads go to ids
  // 21 and 22, then 27. Across all groups each id from 0 to 69 appears once, 70 entries in all.
  for (int n = 1; n <= 2; ++n) list.push_back({20 + n, Numbered(face + " あせり ", n, ".jpg")});
  list.push_back({27, face + " ゲームオーバー.jpg"});
  for (int n = 1; n <= 2; ++n) list.push_back({24 + n, Numbered(face + " 大連鎖中", n, ".jpg")});
  // This group is joined by a full-width space rather than an ASCII one; PathsAreShiftJisBytes
  // checks those bytes.
  for (int n = 1; n <= 4; ++n) list.push_back({16 + n, Numbered(face + "　通常", n, ".jpg")});
  for (int n = 1; n <= 2; ++n) list.push_back({22 + n, Numbered(face + " 連鎖中", n, ".jpg")});
  list.push_back({5, images + "箱\\透明の箱.png"});
  for (int n = 1; n <= 7; ++n) list.push_back({5 + n, Numbered(images + "箱\\", n, "の箱.png")});
  for (int n = 1; n <= 4; ++n) list.push_back({n, Numbered(images + "背景\\背景", n, ".jpg")});
  list.push_back({13, images + "バー\\枠.png"});
  list.push_back({14, images + "ゲージ\\ゲージ赤.png"});
  list.push_back({15, images + "ゲージ\\ゲージ黄.png"});
  list.push_back({16, images + "ゲージ\\ゲージ青.png"});
  list.push_back({0, images + "背景\\ヌプリカ 表紙.jpg"});
  // "O" appears twice, so ids 29 and 32 share a file, and so do ids 35 and 38. That is why only
  // IMAGE_COUNT - 2 paths are distinct.
  const char* const letterNames[] = {"C", "O", "M", "B", "O", "！"};
  for (int i = 0; i < 6; ++i) list.push_back({28 + i, letters + "コンボ光文字-" + letterNames[i] + ".png"});
  for (int i = 0; i < 6; ++i) list.push_back({34 + i, letters + "コンボ文字-" + letterNames[i] + ".png"});
  for (int n = 0; n <= 9; ++n) list.push_back({40 + n, Numbered(letters + "光数字-", n, ".png")});
  for (int n = 0; n <= 9; ++n) list.push_back({50 + n, Numbered(letters + "数字-", n, ".png")});
  for (int n = 0; n <= 9; ++n) list.push_back({60 + n, Numbered(letters + "走り数字-", n, ".png")});
  return list;
}

// Indexed by sound id. LoadAssets is expected to load the sounds in this order and store handles 1
// to 6.
const char* const SOUND_PATHS[] = {
    ".\\data\\sounds\\p_ef_kaan.wav", ".\\data\\sounds\\p_ef_pi2.wav", ".\\data\\sounds\\27.wav",
    ".\\data\\sounds\\08.wav",        ".\\data\\sounds\\26.wav",       ".\\data\\sounds\\p_effect_022.wav",
};

// Uses the fixture's WriteDataFile to lay files into the data folder, and its context to read the
// stored handles.
class AssetsTest : public DataFolderTest {
 protected:
  // Writes each image the predicate keeps, in catalogue order, and every sound without condition;
  // fonts need no file.
  void WriteAssets(bool (*include)(int id)) {
    for (const ExpectedImage& image : ExpectedImages()) {
      if (include(image.id)) WriteDataFile(image.path, "image");
    }
    for (const char* sound : SOUND_PATHS) WriteDataFile(sound, "sound");
  }

  // Every load in order, its path, and the handle stored at its id: the
  // headless kit numbers the loads that find their file 1, 2, ...
  void ExpectImageLoads(bool (*present)(int id)) {
    std::vector<ExpectedImage> expected = ExpectedImages();
    std::vector<headless::Call> loads = headless::CallsNamed("KitLoadImage");
    // Both counts are asserted before the loop indexes loads and expected together, so a missing
    // or extra load stops here instead of reading out of range.
    ASSERT_EQ(loads.size(), expected.size());
    ASSERT_EQ(expected.size(), static_cast<size_t>(IMAGE_COUNT));
    // Counts only the loads whose file exists. With WithoutUndrawnImages, loads 0 to 39 get 1 to
    // 40, loads 40 to 45 (ids 34 to 39) store -1, and id 40 at load 46 gets 41, not 47.
    int handle = 0;
    for (size_t i = 0; i < loads.size(); ++i) {
      SCOPED_TRACE("load " + std::to_string(i) + ", id " + std::to_string(expected[i].id));
      EXPECT_EQ(loads[i].text, expected[i].path);
      // Every image load carries the single argument 0.
      EXPECT_EQ(loads[i].args, (std::vector<int64_t>{0}));
      int stored = context->Images[expected[i].id];
      if (present(expected[i].id)) {
        EXPECT_EQ(stored, ++handle);
      } else {
        EXPECT_EQ(stored, -1);
      }
    }
  }
};

bool Everything(int) { return true; }
bool WithoutUndrawnImages(int id) { return !((id >= 34 && id <= 39) || (id >= 50 && id <= 69)); }

TEST_F(AssetsTest, LoadAssetsLoadsEveryFileInOrder) {
  WriteAssets(Everything);
  // Drops the calls made while writing the files, so calls[0] is the first call LoadAssets makes.
  headless::ClearCalls();
  LoadAssets(context);

  // The colour key comes before the first image; then images, sounds, fonts.
  std::vector<headless::Call>& calls = headless::Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].name, "KitSetTransparentColor");
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{0, 0, 0}));
  std::vector<std::string> kinds;
  // Merges runs of equal names. The list equals the four names only if each kind forms one
  // unbroken block in that order, so an image load after a sound would add a repeated entry.
  for (const headless::Call& call : calls) {
    if (kinds.empty() || kinds.back() != call.name) kinds.push_back(call.name);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"KitSetTransparentColor", "KitLoadImage", "KitLoadSound",
                                             "CreateFontToHandle"}));

  ExpectImageLoads(Everything);

  std::vector<headless::Call> sounds = headless::CallsNamed("KitLoadSound");
  ASSERT_EQ(sounds.size(), static_cast<size_t>(SOUND_COUNT));
  for (int id = 0; id < SOUND_COUNT; ++id) {
    EXPECT_EQ(sounds[id].text, SOUND_PATHS[id]);
    // Each sound load carries 3 and -1.
    EXPECT_EQ(sounds[id].args, (std::vector<int64_t>{3, -1}));
    // Handles restart at 1 after the 70 images, so the headless kit numbers each kind of load on
    // its own.
    EXPECT_EQ(context->Sounds[id], id + 1);
  }

  std::vector<headless::Call> fonts = headless::CallsNamed("CreateFontToHandle");
  // Two fonts that differ only in the second argument, 14 and 18; their handles 1 and 2 go to the
  // small and large slots.
  ASSERT_EQ(fonts.size(), 2u);
  // The first argument is recorded as 0 for a null face name.
  EXPECT_EQ(fonts[0].args, (std::vector<int64_t>{0, 14, -1, 2, -1, -1, 0, -1, -1}));
  EXPECT_EQ(fonts[1].args, (std::vector<int64_t>{0, 18, -1, 2, -1, -1, 0, -1, -1}));
  EXPECT_EQ(context->FontSmall, 1);
  EXPECT_EQ(context->FontLarge, 2);
}

// With 26 images left out, the remaining images load unchanged with handles shifted down past the
// gaps, and the sounds still get 1 to 6.
TEST_F(AssetsTest, DataFolderWithoutUndrawnImagesLoadsTheRestTheSame) {
  WriteAssets(WithoutUndrawnImages);
  headless::ClearCalls();
  LoadAssets(context);
  ExpectImageLoads(WithoutUndrawnImages);
  for (int id = 0; id < SOUND_COUNT; ++id) EXPECT_EQ(context->Sounds[id], id + 1);
}

// No files are written, yet all 70 image loads are still made, so a failed load does not stop the
// catalogue; every image and sound handle is -1.
TEST_F(AssetsTest, MissingFilesLeaveFailedHandles) {
  headless::ClearCalls();
  LoadAssets(context);
  EXPECT_EQ(headless::CallsNamed("KitLoadImage").size(), static_cast<size_t>(IMAGE_COUNT));
  for (int id = 0; id < IMAGE_COUNT; ++id) EXPECT_EQ(context->Images[id], -1) << id;
  for (int id = 0; id < SOUND_COUNT; ++id) EXPECT_EQ(context->Sounds[id], -1) << id;
}

TEST_F(AssetsTest, PathsAreShiftJisBytes) {
  LoadAssets(context);
  std::vector<headless::Call> loads = headless::CallsNamed("KitLoadImage");
  // The count must be exactly IMAGE_COUNT so that pathOf can map catalogue positions onto the
  // recorded loads.
  ASSERT_EQ(loads.size(), static_cast<size_t>(IMAGE_COUNT));
  // Finds the id's position in the catalogue and returns the text of the load at that position. An
  // id not in the catalogue gives an empty string, which makes the find checks fail.
  auto pathOf = [&](int id) {
    std::vector<ExpectedImage> expected = ExpectedImages();
    for (size_t i = 0; i < expected.size(); ++i) {
      if (expected[i].id == id) return loads[i].text;
    }
    return std::string();
  };
  // 表紙 = 95 5C 8E 86: the second byte of 表 is the byte of "\".
  EXPECT_NE(pathOf(IMG_TITLE).find("\x83\x8A\x83\x4A\x20\x95\x5C\x8E\x86.jpg"), std::string::npos);
  // The full-width space 81 40 before 通常 (92 CA 8F ED).
  EXPECT_NE(pathOf(IMG_FACE_NORMAL).find("\x81\x40\x92\xCA\x8F\xED" "1.jpg"), std::string::npos);
  // The full-width "！" 81 49 of both letter groups.
  EXPECT_NE(pathOf(IMG_COMBO_GLOW_LETTER + 5).find("-\x81\x49.png"), std::string::npos);
  EXPECT_NE(pathOf(IMG_COMBO_LETTER + 5).find("-\x81\x49.png"), std::string::npos);
  // The letter O: one file, two loads.
  EXPECT_EQ(pathOf(IMG_COMBO_GLOW_LETTER + 1), pathOf(IMG_COMBO_GLOW_LETTER + 4));
  std::set<std::string> distinct;
  for (const headless::Call& load : loads) distinct.insert(load.text);
  // There are 70 loads but 68 distinct texts, because each letter group repeats its O once.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(IMAGE_COUNT - 2));
}

// Calls the play functions without loading any assets; the recorded calls show they reach the kit
// directly.
TEST_F(AssetsTest, SoundAndMusicGoStraightToTheKit) {
  headless::ClearCalls();
  PlaySoundEffect(context, 4, PLAY_BACKGROUND);
  PlayBackgroundMusic(context, MUSIC_FILE_EXTRA, PLAY_LOOP);
  std::vector<headless::Call>& calls = headless::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "KitPlaySound");
  // The kit receives the id 4 and the play flag as given, plus a third argument 1.
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{4, PLAY_BACKGROUND, 1}));
  EXPECT_EQ(calls[1].name, "KitStartMusic");
  EXPECT_EQ(calls[1].args, (std::vector<int64_t>{PLAY_LOOP}));
  // MUSIC_FILE_EXTRA resolves to this path; only the path and the loop flag are passed.
  EXPECT_EQ(calls[1].text, ".\\data\\musics\\nes.mp3");
  // The normal track is checked as a constant only, without being played.
  EXPECT_STREQ(MUSIC_FILE_NORMAL, ".\\data\\musics\\moves_your_feetr.mp3");
}

}  // namespace
