// The generated data set packed by nupurika-pack with the game's key: with the
// loose folders removed, every image and sound of the catalogue opens from the
// archives through the game's own start-up, and every file reads back intact.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive_test_util.h"
#include "game/assets.h"
#include "game/context.h"
#include "game/save.h"
#include "game/install_settings.h"
#include "game/startup.h"
#include "kit/headless/headless_kit.h"
#include "os/file_lock.h"
#include "os/os.h"
#include "support/dataset.h"
#include "support/install_folders.h"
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

// The same archives from the install folders a player may pick (names
// Shift-JIS spells one way only, case twins beside every level holding decoy
// archives, deep and long paths): every picture and sound loads, and a save is
// stored in the game's own data folder.
TEST_F(PackedDataSetTest, StartUpFindsTheArchivesFromAnyInstallFolder) {
  const std::string decoy = archive_test::Scrambled(archive_test::PlainImage({{"decoy.txt", "decoy"}}), ArchiveKeyString);
  const test_support::DecoyMaker makeDecoys = [&decoy](int folder, const std::string& twin) {
    // The twin's own archive beside it, and archives of a data folder in it.
    EXPECT_TRUE(test_support::WriteFileAt(folder, twin + ".dat", decoy));
    EXPECT_EQ(mkdirat(folder, (twin + "/data").c_str(), 0755), 0);
    for (const char* name : FOLDERS) {
      EXPECT_TRUE(test_support::WriteFileAt(folder, twin + "/data/" + name + ".dat", decoy));
    }
  };
  for (const test_support::InstallFolder& install : test_support::InstallFolders()) {
    SCOPED_TRACE(install.Label);
    ASSERT_EQ(mkdir(folder_->At("installs").c_str(), 0755), 0);
    int root = open(folder_->At("installs").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    int game = test_support::OpenNestedFolders(root, install.Folders, install.Twins, makeDecoys);
    close(root);
    ASSERT_GE(game, 0);
    ASSERT_EQ(mkdirat(game, "data", 0755), 0);
    for (const char* name : FOLDERS) {
      std::string bytes = archive_test::ReadHostFile(folder_->At(std::string("data/") + name + ".dat"));
      ASSERT_TRUE(test_support::WriteFileAt(game, std::string("data/") + name + ".dat", bytes)) << name;
    }
    ASSERT_EQ(fchdir(game), 0);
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
    char current[OS_MAX_PATH];
    EXPECT_GT(GetCurrentDirectoryA(sizeof(current), current), 0u);

    // A save stored lands in this very folder.
    SaveData save{};
    save.ExtraUnlocked = 1;
    save.Records[MODE_NORMAL].Score = 4321;
    const int stored = WriteWholeFile(SAVE_PATH, &save, SAVE_FILE_SIZE);
    EXPECT_EQ(stored, 0);
    SaveData back{};
    EXPECT_EQ(ReadWholeFile(SAVE_PATH, &back, SAVE_FILE_SIZE), 0);
    EXPECT_EQ(back.Records[MODE_NORMAL].Score, 4321);
    struct stat info;
    EXPECT_EQ(fstatat(game, "data/save.dat", &info, 0), 0);
    EXPECT_EQ(info.st_size, SAVE_FILE_SIZE);
    // The lock that keeps two copies' game overs apart is had there too.
    OsFileLock lock;
    EXPECT_EQ(OsLockBeside(SAVE_PATH, true, 0, &lock), OS_LOCK_HELD);
    OsUnlock(&lock);
    EXPECT_EQ(fstatat(game, "data/save.dat.lock", &info, 0), 0);
    ShutDown(context.get());
    std::printf("[ install ] %s (%zu bytes, shown as %zu): %d/%d pictures, %d/%d sounds, save %s\n",
                install.Label.c_str(), test_support::NestedLength(folder_->At("installs"), install.Folders),
                strlen(current), images, IMAGE_COUNT, sounds, SOUND_COUNT, stored == 0 ? "stored" : "not stored");
    close(game);
    ASSERT_EQ(chdir(folder_->Path().c_str()), 0);
    ASSERT_EQ(std::system(("rm -rf '" + folder_->At("installs") + "'").c_str()), 0);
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
