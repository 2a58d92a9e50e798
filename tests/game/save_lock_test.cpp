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

// A game context at the game-over screen's save step with the result of
// `score` in `mode`.
void StandAtTheSaveStep(GameContext* context, int mode, int score) {
  PrepareScreens(context, 100, 200);
  LayoutPlay(context);
  LayoutGameOver(context);
  PushState(context, STATE_PLAY);
  context->Mode = mode;
  context->Play.Result.Score = score;
  context->Play.Phase = PHASE_TIME_UP;
  EnterGameOver(context);
  context->StateStack[context->StateDepth - 1].FrameCount = GAME_OVER_WAIT_FRAMES;
}

// Rounds of two copies reaching the save step at one moment, one in each mode,
// both beating the stored records. Counts the records missing afterwards, and
// those missing without a line from the copy that played them.
struct RaceCount {
  int Lost = 0;
  int LostSilently = 0;
};

RaceCount RaceTwoGameOvers(const std::string& saveFile, bool withFile, int rounds) {
  RaceCount count;
  for (int round = 0; round < rounds; ++round) {
    SaveData stored{};
    stored.Records[MODE_NORMAL].Score = 10;
    stored.Records[MODE_EXTRA].Score = 10;
    if (withFile) {
      test_support::WriteHostFile(saveFile, std::string(reinterpret_cast<const char*>(&stored), sizeof(stored)));
    } else {
      unlink(saveFile.c_str());
    }
    const int scores[MODE_COUNT] = {1000 + round, 5000 + round};
    int start[2];
    int errors[MODE_COUNT][2];
    if (pipe(start) != 0 || pipe(errors[0]) != 0 || pipe(errors[1]) != 0) return {-1, -1};
    fflush(nullptr);
    pid_t copies[MODE_COUNT];
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
      copies[mode] = fork();
      if (copies[mode] == 0) {
        close(start[1]);
        dup2(errors[mode][1], STDERR_FILENO);
        ResetKitWithSafetyStop();
        auto owner = std::make_unique<GameContext>();
        StandAtTheSaveStep(owner.get(), mode, scores[mode]);
        char go;
        if (read(start[0], &go, 1) != 0) _exit(2);  // both set off when the pipe closes
        UpdateGameOver(owner.get());
        _exit(0);
      }
      close(errors[mode][1]);
    }
    close(start[0]);
    close(start[1]);
    std::string lines[MODE_COUNT];
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
      char chunk[512];
      ssize_t got;
      while ((got = read(errors[mode][0], chunk, sizeof(chunk))) > 0) lines[mode].append(chunk, static_cast<size_t>(got));
      close(errors[mode][0]);
      waitpid(copies[mode], nullptr, 0);
    }
    SaveData after{};
    std::string bytes = test_support::ReadHostFile(saveFile);
    if (bytes.size() == sizeof(after)) std::memcpy(&after, bytes.data(), sizeof(after));
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
      if (after.Records[mode].Score == scores[mode]) continue;
      count.Lost += 1;
      if (lines[mode].find("records not saved to ") == std::string::npos &&
          lines[mode].find("records may not have been saved to ") == std::string::npos) {
        count.LostSilently += 1;
      }
    }
  }
  return count;
}

// Two copies' game overs at one moment, whatever stands where the lock file
// would be: both records are kept.
TEST_P(SaveLockCaseTest, TwoOverlappingGameOversKeepBothRecords) {
  if (!Place(GetParam())) GTEST_SKIP() << "cannot make this case here";
  const char* asked = getenv("NUPURIKA_SAVE_RACE_ROUNDS");
  const int rounds = asked != nullptr && atoi(asked) > 0 ? atoi(asked) : 10;
  RaceCount count = RaceTwoGameOvers(At("data/save.dat"), GetParam().SaveFileThere, rounds);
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
  StandAtTheSaveStep(owner.get(), MODE_NORMAL, 1000);

  ::testing::internal::CaptureStderr();
  UpdateGameOver(owner.get());
  std::string errors = ::testing::internal::GetCapturedStderr();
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
  StandAtTheSaveStep(owner.get(), MODE_NORMAL, 1000);

  ::testing::internal::CaptureStderr();
  UpdateGameOver(owner.get());
  std::string errors = ::testing::internal::GetCapturedStderr();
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
