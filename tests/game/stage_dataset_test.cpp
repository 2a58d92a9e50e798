// The game's own data set, made by the generator: its stage table has no field
// that needs a random default, and every file of the catalogue loads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "game/context.h"
#include "platform/headless/headless_kit.h"

namespace {

std::string GeneratorPath() {
#ifdef NUPURIKA_DATAGEN_PATH
  return NUPURIKA_DATAGEN_PATH;
#else
  return std::string(NUPURIKA_BINARY_DIR) + "/tools/nupurika-datagen";
#endif
}

class DataSetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/nupurika-dataset-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = new std::string(pattern);
    struct stat info;
    if (stat(GeneratorPath().c_str(), &info) != 0) return;
    std::string command = "'" + GeneratorPath() + "' '" + *folder_ + "' > /dev/null";
    generated_ = std::system(command.c_str()) == 0;
  }

  static void TearDownTestSuite() {
    if (folder_ == nullptr) return;
    std::error_code ignored;
    std::filesystem::remove_all(*folder_, ignored);
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    struct stat info;
    if (stat(GeneratorPath().c_str(), &info) != 0) GTEST_SKIP() << "no data-set generator at " << GeneratorPath();
    ASSERT_TRUE(generated_) << "the generator failed";
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    previousDirectory_ = previous;
    ASSERT_EQ(chdir(folder_->c_str()), 0);
    headless::Reset();
    ASSERT_EQ(KitInit(), 0);
    context_ = std::make_unique<GameContext>();
  }

  void TearDown() override {
    if (previousDirectory_.empty()) return;
    KitEnd();
    EXPECT_EQ(chdir(previousDirectory_.c_str()), 0);
  }

  static std::string* folder_;
  static bool generated_;
  std::string previousDirectory_;
  std::unique_ptr<GameContext> context_;
};

std::string* DataSetTest::folder_ = nullptr;
bool DataSetTest::generated_ = false;

TEST_F(DataSetTest, StageTableLoadsWithoutARandomField) {
  FileHandle file = KitOpenFile(".\\data\\system\\stage.txt");
  ASSERT_NE(file, 0u);
  ParseStageFile(context_.get(), file);
  KitCloseFile(file);
  // Every field the file gives is in range, so no default is ever drawn.
  for (int slot = 0; slot < STAGE_COUNT; ++slot) {
    StageRecord parsed = context_->Stages[slot];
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
  EXPECT_EQ(LoadStageTable(context_.get()), 1);
  headless::SeedRandom(2);
  EXPECT_EQ(LoadStageTable(&other), 1);
  for (int slot = 0; slot < STAGE_COUNT; ++slot) {
    EXPECT_EQ(context_->Stages[slot].Cols, other.Stages[slot].Cols);
    EXPECT_EQ(context_->Stages[slot].Rows, other.Stages[slot].Rows);
    EXPECT_EQ(context_->Stages[slot].ValueCount, other.Stages[slot].ValueCount);
    EXPECT_EQ(context_->Stages[slot].Background, other.Stages[slot].Background);
  }
}

TEST_F(DataSetTest, EveryCatalogueFileLoads) {
  LoadAssets(context_.get());
  for (int id = 0; id < IMAGE_COUNT; ++id) EXPECT_NE(context_->Images[id], -1) << "image " << id;
  for (int id = 0; id < SOUND_COUNT; ++id) EXPECT_NE(context_->Sounds[id], -1) << "sound " << id;
  EXPECT_EQ(KitStartMusic(MUSIC_FILE_NORMAL, PLAY_LOOP), 0);
  EXPECT_EQ(KitStartMusic(MUSIC_FILE_EXTRA, PLAY_LOOP), 0);
  KitEndMusic();
}

}  // namespace
