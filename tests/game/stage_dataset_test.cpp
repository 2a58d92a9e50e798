// The game's own data set, made by the generator: its stage table has no field
// that needs a random default, and every file of the catalogue loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/context.h"
#include "game_fixture.h"
#include "kit/headless/headless_kit.h"
#include "support/dataset.h"

namespace {

// The kit starts in a temporary folder whose data folder is a link to the
// shared data set, so that nothing a test writes lands in the set.
class DataSetTest : public GameFolderTest {
 protected:
  void SetUp() override {
    if (!test_support::HaveDataSetGenerator()) {
      GTEST_SKIP() << "no data-set generator at " << test_support::DataSetGenerator();
    }
    std::string error;
    const std::string shared = test_support::SharedDataSet(&error);
    ASSERT_FALSE(shared.empty()) << error;
    GameFolderTest::SetUp();
    std::error_code linked;
    std::filesystem::create_directory_symlink(shared + "/data", At("data"), linked);
    ASSERT_FALSE(linked) << linked.message();
    ASSERT_EQ(KitInit(), 0);
    kitStarted_ = true;
  }

  void TearDown() override {
    if (kitStarted_) KitEnd();
    GameFolderTest::TearDown();
  }

  bool kitStarted_ = false;
};

TEST_F(DataSetTest, StageTableLoadsWithoutARandomField) {
  FileHandle file = KitOpenFile(".\\data\\system\\stage.txt");
  ASSERT_NE(file, 0u);
  ParseStageFile(context, file);
  KitCloseFile(file);
  // Every field the file gives is in range, so no default is ever drawn.
  for (int slot = 0; slot < STAGE_COUNT; ++slot) {
    StageRecord parsed = context->Stages[slot];
    StageRecord filled = parsed;
    FillStageDefaults(&filled);
    EXPECT_EQ(parsed.Index, slot);
    EXPECT_EQ(filled.Cols, parsed.Cols) << "slot " << slot;
    EXPECT_EQ(filled.Rows, parsed.Rows) << "slot " << slot;
    EXPECT_EQ(filled.ValueCount, parsed.ValueCount) << "slot " << slot;
    EXPECT_EQ(filled.Background, parsed.Background) << "slot " << slot;
  }

  // And the whole load gives the same table whatever the generator's state.
  GameContext other = {};
  headless::SeedRandom(1);
  EXPECT_EQ(LoadStageTable(context), 1);
  headless::SeedRandom(2);
  EXPECT_EQ(LoadStageTable(&other), 1);
  for (int slot = 0; slot < STAGE_COUNT; ++slot) {
    EXPECT_EQ(context->Stages[slot].Cols, other.Stages[slot].Cols);
    EXPECT_EQ(context->Stages[slot].Rows, other.Stages[slot].Rows);
    EXPECT_EQ(context->Stages[slot].ValueCount, other.Stages[slot].ValueCount);
    EXPECT_EQ(context->Stages[slot].Background, other.Stages[slot].Background);
  }
}

TEST_F(DataSetTest, EveryCatalogueFileLoads) {
  LoadAssets(context);
  for (int id = 0; id < IMAGE_COUNT; ++id) EXPECT_NE(context->Images[id], -1) << "image " << id;
  for (int id = 0; id < SOUND_COUNT; ++id) EXPECT_NE(context->Sounds[id], -1) << "sound " << id;
  EXPECT_EQ(KitStartMusic(MUSIC_FILE_NORMAL, PLAY_LOOP), 0);
  EXPECT_EQ(KitStartMusic(MUSIC_FILE_EXTRA, PLAY_LOOP), 0);
  KitEndMusic();
}

}  // namespace
