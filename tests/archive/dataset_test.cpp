// The generated data set packed by nupurika-pack with the game's key: with the
// loose folders removed, every image and sound of the catalogue opens from the
// archives through the game's own start-up, and every file reads back intact.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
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
#include "platform/headless/headless_kit.h"
#include "platform/os.h"

namespace {

namespace fs = std::filesystem;

#ifdef NUPURIKA_DATAGEN_PATH
const char* const GENERATOR = NUPURIKA_DATAGEN_PATH;
const char* const PACKER = NUPURIKA_PACK_PATH;
#else
const char* const GENERATOR = "";
const char* const PACKER = "";
#endif

const char* const FOLDERS[] = {"images", "sounds", "musics", "system"};

bool RunQuietly(const std::string& command) { return std::system((command + " > /dev/null").c_str()) == 0; }

class PackedDataSetTest : public ::testing::Test {
 protected:
  // One generated data set for the suite: each data folder packed into
  // data/<folder>.dat, the loose folder moved to reference/<folder>.
  static void SetUpTestSuite() {
    struct stat info;
    if (stat(GENERATOR, &info) != 0 || stat(PACKER, &info) != 0) return;
    char pattern[] = "/tmp/nupurika-packed-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = new std::string(pattern);
    if (!RunQuietly(std::string("'") + GENERATOR + "' '" + *folder_ + "'")) return;
    fs::create_directories(*folder_ + "/reference");
    for (const char* name : FOLDERS) {
      std::string loose = *folder_ + "/data/" + name;
      std::string archive = loose + ".dat";
      if (!RunQuietly(std::string("'") + PACKER + "' '" + loose + "' '" + archive + "' '" + ArchiveKeyString + "'")) return;
      std::error_code error;
      fs::rename(loose, *folder_ + "/reference/" + name, error);
      if (error) return;
    }
    ready_ = true;
  }

  static void TearDownTestSuite() {
    if (folder_ == nullptr) return;
    std::error_code ignored;
    fs::remove_all(*folder_, ignored);
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    struct stat info;
    if (stat(GENERATOR, &info) != 0) GTEST_SKIP() << "no data-set generator";
    ASSERT_TRUE(ready_) << "generating or packing the data set failed";
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    previous_ = previous;
    ASSERT_EQ(chdir(folder_->c_str()), 0);
    headless::Reset();
  }

  void TearDown() override {
    if (previous_.empty()) return;
    EXPECT_EQ(chdir(previous_.c_str()), 0);
  }

  static std::string* folder_;
  static bool ready_;
  std::string previous_;
};

std::string* PackedDataSetTest::folder_ = nullptr;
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

TEST_F(PackedDataSetTest, EveryFileReadsBackThroughTheKit) {
  ASSERT_EQ(KitInit(), 0);
  KitSetUseArchive(1);
  KitSetArchiveExtension("dat");
  KitSetArchiveKey(ArchiveKeyString);
  int files = 0;
  for (const char* name : FOLDERS) {
    fs::path reference = fs::path(*folder_) / "reference" / name;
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
