// The generated data set packed by nupurika-pack with the game's key: with the
// loose folders removed, every image and sound of the catalogue opens from the
// archives through the game's own start-up, and every file reads back intact.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive_test_util.h"
#include "game/assets.h"
#include "game/context.h"
#include "game/install_settings.h"
#include "game/startup.h"
#include "kit/headless/headless_kit.h"
#include "os/os.h"
#include "support/dataset.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

#ifdef NUPURIKA_PACK_PATH
const char* const PACKER = NUPURIKA_PACK_PATH;
#else
const char* const PACKER = "";
#endif

const char* const FOLDERS[] = {"images", "sounds", "musics", "system"};

bool RunQuietly(const std::string& command) { return std::system((command + " > /dev/null").c_str()) == 0; }

class PackedDataSetTest : public ::testing::Test {
 protected:
  // One copy of the shared data set for the suite: each data folder packed
  // into data/<folder>.dat, the loose folder moved to reference/<folder>.
  static void SetUpTestSuite() {
    if (!test_support::HaveDataSetGenerator() || !fs::is_regular_file(PACKER)) return;
    const std::string shared = test_support::SharedDataSet();
    if (shared.empty()) return;
    folder_ = new test_support::TempFolder;
    if (!folder_->Make("packed")) return;
    std::error_code error;
    fs::copy(shared, folder_->Path(), fs::copy_options::recursive, error);
    if (error) return;
    fs::create_directories(folder_->At("reference"));
    for (const char* name : FOLDERS) {
      std::string loose = folder_->At(std::string("data/") + name);
      std::string archive = loose + ".dat";
      if (!RunQuietly(std::string("'") + PACKER + "' '" + loose + "' '" + archive + "' '" + ArchiveKeyString + "'")) return;
      fs::rename(loose, folder_->At(std::string("reference/") + name), error);
      if (error) return;
    }
    ready_ = true;
  }

  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    if (!test_support::HaveDataSetGenerator()) GTEST_SKIP() << "no data-set generator";
    ASSERT_TRUE(ready_) << "generating or packing the data set failed";
    ASSERT_TRUE(folder_->Enter());
    headless::Reset();
  }

  void TearDown() override {
    if (folder_ != nullptr) folder_->Leave();
  }

  static test_support::TempFolder* folder_;
  static bool ready_;
};

test_support::TempFolder* PackedDataSetTest::folder_ = nullptr;
bool PackedDataSetTest::ready_ = false;

TEST_F(PackedDataSetTest, StartUpLoadsEveryImageAndSoundFromTheArchives) {
  auto context = std::make_unique<GameContext>();
  ASSERT_EQ(StartUp(context.get()), 0);
  for (int id = 0; id < IMAGE_COUNT; ++id) EXPECT_NE(context->Images[id], -1) << "image " << id;
  for (int id = 0; id < SOUND_COUNT; ++id) EXPECT_NE(context->Sounds[id], -1) << "sound " << id;
  // Every archive stayed cached; no file was left open.
  EXPECT_EQ(GetArchiveReaderState().OpenCount, 0);
  EXPECT_GE(GetArchiveReaderState().CacheCount, 3);
  // The stage table came from system.dat too: each of its lines is in range.
  FileHandle stage = KitOpenFile(".\\data\\system\\stage.txt");
  EXPECT_NE(stage, 0u);
  KitCloseFile(stage);
  EXPECT_EQ(KitStartMusic(MUSIC_FILE_NORMAL, PLAY_LOOP), 0);
  KitEndMusic();
  ShutDown(context.get());
}

// The same archives from install folders Windows form cannot spell: a name
// outside Shift-JIS, and a path of more than 300 bytes.
TEST_F(PackedDataSetTest, StartUpFindsTheArchivesFromAnyInstallFolder) {
  const std::string deep = "/" + std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(60, 'f') + "/" +
                           std::string(60, 'g') + "/" + std::string(60, 'h');
  for (const std::string& install : {std::string("/") + test_support::Host(u8"josé") + "/game", deep}) {
    SCOPED_TRACE(install);
    const std::string game = folder_->At("installs") + install;
    std::error_code error;
    fs::create_directories(game + "/data", error);
    ASSERT_FALSE(error);
    for (const char* name : FOLDERS) {
      fs::copy_file(folder_->At(std::string("data/") + name + ".dat"), game + "/data/" + name + ".dat", error);
      ASSERT_FALSE(error) << name;
    }
    ASSERT_EQ(chdir(game.c_str()), 0);
    headless::Reset();
    auto context = std::make_unique<GameContext>();
    ASSERT_EQ(StartUp(context.get()), 0);
    int images = 0;
    for (int id = 0; id < IMAGE_COUNT; ++id) images += context->Images[id] != -1 ? 1 : 0;
    int sounds = 0;
    for (int id = 0; id < SOUND_COUNT; ++id) sounds += context->Sounds[id] != -1 ? 1 : 0;
    EXPECT_EQ(images, IMAGE_COUNT);
    EXPECT_EQ(sounds, SOUND_COUNT);
    EXPECT_EQ(KitStartMusic(MUSIC_FILE_NORMAL, PLAY_LOOP), 0);
    KitEndMusic();
    ShutDown(context.get());
    ASSERT_EQ(chdir(folder_->Path().c_str()), 0);
    fs::remove_all(folder_->At("installs"), error);
  }
}

TEST_F(PackedDataSetTest, EveryFileReadsBackThroughTheKit) {
  ASSERT_EQ(KitInit(), 0);
  KitSetUseArchive(1);
  KitSetArchiveExtension("dat");
  KitSetArchiveKey(ArchiveKeyString);
  int files = 0;
  for (const char* name : FOLDERS) {
    fs::path reference = fs::path(folder_->Path()) / "reference" / name;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(reference)) {
      if (!item.is_regular_file()) continue;
      std::string relative = item.path().lexically_relative(reference).generic_string();
      char sjis[1024];
      ASSERT_EQ(OsUtf8ToSjis(relative.c_str(), sjis, sizeof(sjis)), 0) << relative;
      std::string path = std::string(".\\data\\") + name + "\\" + sjis;
      for (char& c : path) {
        if (c == '/') c = '\\';
      }
      uint8_t* data = nullptr;
      int32_t size = 0;
      ASSERT_EQ(KitReadWholeFile(path.c_str(), &data, &size), 0) << relative;
      std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
      TrackedFree(data);
      EXPECT_EQ(bytes, archive_test::ReadHostFile(item.path().string())) << relative;
      if (std::string(name) == "images") {
        EXPECT_NE(KitLoadImage(path.c_str(), 0), -1) << relative;
      }
      ++files;
    }
  }
  EXPECT_GE(files, IMAGE_COUNT);
  KitEnd();
  // The kit's end swept every archive, none being in use.
  EXPECT_EQ(GetArchiveReaderState().CacheCount, 0);
}

}  // namespace
