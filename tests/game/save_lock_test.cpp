// The save lock wherever "save.dat.lock" cannot be had: something else in its
// place, a folder that takes no new file, no locks on the file system. Two
// takers still take turns (on the save file itself), a taker that finds the
// file renamed over while it waited takes the new one, copies reaching one
// file through different links meet at it, and where no lock at all can be
// had a game over says so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "game/context.h"
#include "game/game_over.h"
#include "game/play_screen.h"
#include "game/save.h"
#include "game/title.h"
#include "os/file_lock.h"
#include "os/system_calls.h"
#include "game_fixture.h"
#include "save_race.h"

namespace {

namespace fs = std::filesystem;

// What stands at data/save.dat.lock, and whether data/ takes new files.
enum class LockPlace { PlainFile, Folder, DanglingLink, LinkToAFile, Fifo, Device, NoNewFiles };

struct LockCase {
  const char* Name;
  LockPlace Place;
  bool SaveFileThere;
};

// A folder that takes no new file, as the system calls see it: a create of a
// name that is not there is refused, opens of names that are go through.
int RefuseNewFiles(int folder, const char* path, int flags, mode_t mode) {
  struct stat info;
  if ((flags & O_CREAT) != 0 && fstatat(folder, path, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    errno = EACCES;
    return -1;
  }
  return openat(folder, path, flags, mode);
}

int NoFlock(int, int) {
  errno = ENOLCK;
  return -1;
}

int NoRangeLock(int, int, struct flock*) {
  errno = ENOLCK;
  return -1;
}

class SaveLockTest : public KitFolderTest {
 protected:
  void SetUp() override {
    KitFolderTest::SetUp();
    fs::create_directory(At("data"));
  }
  void TearDown() override {
    OsSetSystemCalls(nullptr);
    KitFolderTest::TearDown();
  }

  // False when this machine cannot make the case (a device node needs root).
  bool Place(const LockCase& c) {
    const std::string lock = At("data/save.dat.lock");
    if (c.SaveFileThere) WriteBytes("data/save.dat", std::string(SAVE_FILE_SIZE, '\1'));
    switch (c.Place) {
      case LockPlace::PlainFile: return true;
      case LockPlace::Folder: return mkdir(lock.c_str(), 0755) == 0;
      case LockPlace::DanglingLink: return symlink("nowhere", lock.c_str()) == 0;
      case LockPlace::LinkToAFile:
        WriteBytes("data/other", "x");
        return symlink("other", lock.c_str()) == 0;
      case LockPlace::Fifo: return mkfifo(lock.c_str(), 0644) == 0;
      case LockPlace::Device: return mknod(lock.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
      case LockPlace::NoNewFiles: {
        const OsSystemCalls refusing = {.OpenAt = RefuseNewFiles};
        OsSetSystemCalls(&refusing);
        return true;
      }
    }
    return false;
  }
};

class SaveLockCaseTest : public SaveLockTest, public ::testing::WithParamInterface<LockCase> {};

// Two copies' game overs at one moment, whatever stands where the lock file
// would be: both records are kept.
TEST_P(SaveLockCaseTest, TwoOverlappingGameOversKeepBothRecords) {
  if (!Place(GetParam())) GTEST_SKIP() << "cannot make this case here";
  const int rounds = RaceRounds(10);
  RaceCount count = RaceTwoGameOvers(At("data"), GetParam().SaveFileThere ? RaceStart::OverAFile : RaceStart::NoSaveFile, rounds);
  std::printf("two game overs at once, %s, %d rounds: %d records lost without a line, %d with one\n",
              GetParam().Name, rounds, count.LostSilently, count.Lost - count.LostSilently);
  EXPECT_EQ(count.LostSilently, 0);
  EXPECT_EQ(count.Lost, 0);
}

// Two takers of the lock, as two copies' game overs: the second waits for the
// first whatever stands where the lock file would be.
TEST_P(SaveLockCaseTest, TwoTakersTakeTurns) {
  if (!Place(GetParam())) GTEST_SKIP() << "cannot make this case here";
  OsFileLock first;
  ASSERT_EQ(OsLockBeside(SAVE_PATH, true, 0, &first), OS_LOCK_HELD);
  OsFileLock second;
  EXPECT_EQ(OsLockBeside(SAVE_PATH, true, 0, &second), OS_LOCK_BUSY);
  EXPECT_EQ(OsLockBeside(SAVE_PATH, false, 0, &second), OS_LOCK_BUSY);
  OsUnlock(&first);
  EXPECT_EQ(OsLockBeside(SAVE_PATH, true, 0, &second), OS_LOCK_HELD);
  OsUnlock(&second);
  // Whatever was in the lock file's place is left as it was.
  struct stat info;
  if (GetParam().Place == LockPlace::Fifo) {
    ASSERT_EQ(lstat(At("data/save.dat.lock").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
}

// A game over holding the lock keeps another copy's game over from storing
// between its read and its write: that one waits, then gives up with its line.
TEST_P(SaveLockCaseTest, AGameOverWaitsForTheHolder) {
  if (!Place(GetParam())) GTEST_SKIP() << "cannot make this case here";
  OsFileLock other;
  ASSERT_EQ(OsLockBeside(SAVE_PATH, true, 0, &other), OS_LOCK_HELD);
  auto owner = std::make_unique<GameContext>();
  const std::string errors = RunSaveStep(owner.get(), MODE_NORMAL, 1000);
  OsUnlock(&other);
  EXPECT_NE(errors.find(": another copy of the game kept it busy\n"), std::string::npos) << errors;
  EXPECT_EQ(owner->NewRecord, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveLockCaseTest,
    ::testing::Values(LockCase{"LockFile", LockPlace::PlainFile, true},
                      LockCase{"LockIsAFolder", LockPlace::Folder, true},
                      LockCase{"LockIsAFolderAndNoSaveFileYet", LockPlace::Folder, false},
                      LockCase{"LockIsADanglingLink", LockPlace::DanglingLink, true},
                      LockCase{"LockIsALinkToAFile", LockPlace::LinkToAFile, true},
                      LockCase{"LockIsAFifo", LockPlace::Fifo, true},
                      LockCase{"LockIsADevice", LockPlace::Device, true},
                      LockCase{"FolderTakesNoNewFile", LockPlace::NoNewFiles, true}),
    [](const ::testing::TestParamInfo<LockCase>& param) { return std::string(param.param.Name); });

// A taker waiting on the save file itself while the holder renames a new file
// over it ends up holding the new file, which the next writer replaces.
TEST_F(SaveLockTest, AWaitingTakerFollowsTheFileRenamedOverIt) {
  ASSERT_TRUE(Place({"", LockPlace::Folder, true}));
  OsFileLock first;
  ASSERT_EQ(OsLockBeside(SAVE_PATH, true, 0, &first), OS_LOCK_HELD);
  std::atomic<int> result{99};
  OsFileLock second;
  std::thread waiter([&] { result = OsLockBeside(SAVE_PATH, true, 5000, &second); });
  ASSERT_EQ(WriteWholeFile(SAVE_PATH, std::string(SAVE_FILE_SIZE, '\2').data(), SAVE_FILE_SIZE), 0);
  OsUnlock(&first);
  waiter.join();
  ASSERT_EQ(result, OS_LOCK_HELD);
  struct stat held;
  struct stat named;
  ASSERT_EQ(fstat(second.Descriptor, &held), 0);
  ASSERT_EQ(stat(At("data/save.dat").c_str(), &named), 0);
  EXPECT_EQ(held.st_ino, named.st_ino);
  OsUnlock(&second);
}

// Two copies whose save.dat are different links to one file take turns: the
// lock lies beside the file the links lead to.
TEST_F(SaveLockTest, CopiesReachingOneFileThroughDifferentLinksTakeTurns) {
  WriteBytes("shared/save.dat", std::string(SAVE_FILE_SIZE, '\1'));
  fs::create_directories(At("a/data"));
  fs::create_directories(At("b/data/deeper"));
  fs::create_symlink(At("shared/save.dat"), At("a/data/save.dat"));
  fs::create_symlink("../../shared/save.dat", At("b/data/save.dat"));
  OsFileLock first;
  ASSERT_EQ(OsLockBeside("a\\data\\save.dat", true, 0, &first), OS_LOCK_HELD);
  OsFileLock second;
  EXPECT_EQ(OsLockBeside("b\\data\\save.dat", true, 0, &second), OS_LOCK_BUSY);
  OsUnlock(&first);
  EXPECT_EQ(OsLockBeside("b\\data\\save.dat", true, 0, &second), OS_LOCK_HELD);
  OsUnlock(&second);
  EXPECT_TRUE(fs::exists(At("shared/save.dat.lock")));
  EXPECT_FALSE(fs::exists(At("a/data/save.dat.lock")));
}

// With no lock of any kind on the file system, a game over still stores its
// record, and says that another copy may have written over it.
TEST_F(SaveLockTest, AGameOverWithoutAnyLockSaysSo) {
  const OsSystemCalls lockless = {.Flock = NoFlock, .LockRange = NoRangeLock};
  OsSetSystemCalls(&lockless);
  OsFileLock lock;
  EXPECT_EQ(OsLockBeside(SAVE_PATH, true, 0, &lock), OS_LOCK_UNAVAILABLE);
  auto owner = std::make_unique<GameContext>();
  const std::string errors = RunSaveStep(owner.get(), MODE_NORMAL, 1000);
  EXPECT_EQ(errors, "records may not have been saved to " + At("data/save.dat") +
                        ": no lock could be had on it or beside it, so another copy of the game may have written "
                        "over them\n");
  EXPECT_EQ(owner->NewRecord, 1);
  SaveData stored{};
  std::string bytes = ReadBytes("data/save.dat");
  ASSERT_EQ(bytes.size(), sizeof(stored));
  std::memcpy(&stored, bytes.data(), sizeof(stored));
  EXPECT_EQ(stored.Records[MODE_NORMAL].Score, 1000);
}

}  // namespace
