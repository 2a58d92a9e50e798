// Save profiles put in place by another program while the game runs, as
// profile managers and `mv --exchange` do it: the title shows, and the game
// over keeps and raises, the records standing on the disk at that moment,
// whatever the OS layer kept of the folders before.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "game/context.h"
#include "game/stage.h"
#include "game/title.h"
#include "os/kept_listings.h"
#include "game_fixture.h"
#include "save_records.h"

namespace {

constexpr int GAME_SCORE = 500;

SaveData Profile(int unlocked, int normal, int extra) {
  SaveData save{};
  save.ExtraUnlocked = unlocked;
  save.Records[MODE_NORMAL] = Record(4, normal, 5);
  save.Records[MODE_EXTRA] = Record(7, extra, 8);
  return save;
}

// The one in place when the game starts, and the one swapped in.
const SaveData PROFILE_A = Profile(0, 100, 200);
const SaveData PROFILE_B = Profile(1, 300, 777);

// renameat2(RENAME_EXCHANGE), which glibc 2.36 wraps but Debian's coreutils
// and util-linux do not offer yet.
int Exchange(const std::string& a, const std::string& b) {
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
}

// The game's own screens on the headless kit, over a folder prepared as
// start-up leaves it: the kit's file layer installed and the stage table read
// through it, whose probes for archives beside data\ and data\system\ leave
// both folders listed and watched, as in the real game.
class SaveExchangeTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    std::string stages;
    for (int i = 0; i < STAGE_COUNT; ++i) stages += "5,5,4,1\n";
    WriteBytes("data/system/stage.txt", stages);
    WriteBytes("data/save.dat", BytesOf(PROFILE_A));
    ASSERT_EQ(KitInit(), 0);
    kitStarted_ = true;
    KitSetUseArchive(1);
    KitSetArchiveExtension("dat");
    context->FontSmall = 3;
    context->FontLarge = 4;
    PrepareScreens(context, 1000, 500);
    RunStateLayouts(context);
    ASSERT_EQ(LoadStageTable(context), 1);
  }

  void TearDown() override {
    if (kitStarted_) KitEnd();
    GameFolderTest::TearDown();
  }

  // A whole game from the title: Z in frame 2, `swap` run by the other program
  // in frame 4 (in play; false when it could not be done), the time out in
  // frame 7 with GAME_SCORE points, the game over saved, left with Z, and the
  // title quit. True when all of it happened.
  bool PlayAGameAround(const std::function<bool()>& swap) {
    headless::SetPadWord(2, PAD_BUTTON_1);
    bool swapped = false;
    bool left = false;
    headless::SetOnProcessMessage([&](int frame) {
      headless::ClearCalls();
      if (frame == 4) swapped = swap();
      if (frame == 7) {
        context->Play.TimeLeft = 1;
        context->Play.Result.Score = GAME_SCORE;
      }
      if (!left && context->CurrentState != nullptr && *context->CurrentState == STATE_GAME_OVER &&
          context->ResultSaved == 1) {
        left = true;
        headless::SetPadWord(frame, PAD_BUTTON_1);
        headless::SetKeyDown(frame + 2, KEY_ESCAPE);
      }
    });
    headless::SetCloseAtFrame(600);
    ::testing::internal::CaptureStderr();
    const int32_t ended = RunTitle(context);
    said = ::testing::internal::GetCapturedStderr();
    headless::SetOnProcessMessage(nullptr);
    return swapped && left && ended == 0 && context->Play.Result.Score == GAME_SCORE;
  }

  // What the game said on stderr while it ran: nothing, when its records
  // were stored under the lock.
  std::string said;

  // What the game over must leave of a profile it read: the normal record
  // raised to the game's result (its date is the game's), the rest as read.
  SaveData Raised(const SaveData& read) const {
    SaveData saved = read;
    saved.Records[MODE_NORMAL] = context->Play.Result;
    return saved;
  }

 private:
  bool kitStarted_ = false;
};

// The swapped-in profile file ends in save.dat's place, the one the game
// started with at the profile's name, untouched; named either way round.
struct FileSwap {
  const char* Name;
  bool ProfileFirst;
};

void PrintTo(const FileSwap& swap, std::ostream* out) { *out << swap.Name; }

class SaveFileExchangeTest : public SaveExchangeTest, public ::testing::WithParamInterface<FileSwap> {};

TEST_P(SaveFileExchangeTest, AProfileFileExchangedInWhileTheGameRunsIsKeptAndRaised) {
  WriteBytes("data/profile-b.dat", BytesOf(PROFILE_B));
  const std::string save = At("data/save.dat");
  const std::string profile = At("data/profile-b.dat");
  ASSERT_TRUE(PlayAGameAround([&] {
    return (GetParam().ProfileFirst ? Exchange(profile, save) : Exchange(save, profile)) == 0;
  }));

  EXPECT_EQ(ReadBytes("data/save.dat"), BytesOf(Raised(PROFILE_B)));
  EXPECT_EQ(ReadBytes("data/profile-b.dat"), BytesOf(PROFILE_A));
  EXPECT_EQ(said, "");
  // Back on the title, read again.
  EXPECT_EQ(BytesOf(context->Save), BytesOf(Raised(PROFILE_B)));
}

INSTANTIATE_TEST_SUITE_P(SaveExchange, SaveFileExchangeTest,
                         ::testing::Values(FileSwap{"ProfileNamedFirst", true}, FileSwap{"SaveNamedFirst", false}),
                         [](const ::testing::TestParamInfo<FileSwap>& param) { return std::string(param.param.Name); });

// The same with whole folders: data\ exchanged with a profile folder, its save
// file written in either case (a profile made on Windows may say SAVE.DAT).
class SaveFolderExchangeTest : public SaveExchangeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SaveFolderExchangeTest, ADataFolderExchangedInWhileTheGameRunsKeepsItsRecords) {
  const std::string name = GetParam();
  WriteBytes("profile-b/" + name, BytesOf(PROFILE_B));
  ASSERT_TRUE(PlayAGameAround([this] { return Exchange(At("profile-b"), At("data")) == 0; }));

  EXPECT_EQ(ReadBytes("data/" + name), BytesOf(Raised(PROFILE_B)));
  EXPECT_EQ(ReadBytes("profile-b/save.dat"), BytesOf(PROFILE_A));
  // Under the lock beside it, made in the folder swapped in.
  EXPECT_EQ(said, "");
  // Written where it was found, not beside it under the name the game asks for.
  if (name != "save.dat") {
    EXPECT_FALSE(std::filesystem::exists(At("data/save.dat")));
  }
  EXPECT_EQ(BytesOf(context->Save), BytesOf(Raised(PROFILE_B)));
}

INSTANTIATE_TEST_SUITE_P(SaveExchange, SaveFolderExchangeTest, ::testing::Values("save.dat", "SAVE.DAT"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param) == "save.dat" ? "AsTheGameNamesIt" : "InOtherCase";
                         });

// One exchanged in and held open by another copy of the game at the game
// over cannot be read: it is left as it is, never taken for missing.
TEST_F(SaveExchangeTest, AProfileExchangedInAndHeldOpenIsLeftAlone) {
  WriteBytes("data/profile-b.dat", BytesOf(PROFILE_B));
  int holder = -1;
  const bool played = PlayAGameAround([&] {
    if (Exchange(At("data/profile-b.dat"), At("data/save.dat")) != 0) return false;
    // Held as a share-mode-0 open holds it.
    holder = open(At("data/save.dat").c_str(), O_RDONLY | O_CLOEXEC);
    return holder >= 0 && flock(holder, LOCK_EX | LOCK_NB) == 0;
  });
  if (holder >= 0) close(holder);

  ASSERT_TRUE(played);
  EXPECT_EQ(ReadBytes("data/save.dat"), BytesOf(PROFILE_B));
  EXPECT_NE(said.find("it is there but cannot be read"), std::string::npos) << said;
}

// The title's own read, of a profile exchanged in after start-up listed data\.
TEST_F(SaveExchangeTest, TheTitleReadsAProfileExchangedInBeforeIt) {
  WriteBytes("data/profile-b.dat", BytesOf(PROFILE_B));
  ASSERT_EQ(Exchange(At("data/profile-b.dat"), At("data/save.dat")), 0);
  EnterTitle(context);
  EXPECT_EQ(BytesOf(context->Save), BytesOf(PROFILE_B));
  LeaveTitle(context);
}

// The game's own folder exchanged with another holding a profile: the game
// stays in the folder it runs in, as it does for a folder above renamed, and
// raises that folder's records; the other profile is left as it was.
TEST_F(SaveExchangeTest, TheGamesFolderExchangedWhileItRunsLosesNoProfile) {
  const std::string other = Dir() + "-b";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((other + "/data").c_str(), 0755), 0);
  test_support::WriteHostFile(other + "/data/save.dat", BytesOf(PROFILE_B));
  const bool played = PlayAGameAround([&] { return Exchange(other, Dir()) == 0; });
  const std::string moved = test_support::ReadHostFile(other + "/data/save.dat");
  std::filesystem::remove_all(other);

  ASSERT_TRUE(played);
  EXPECT_EQ(said, "");
  EXPECT_EQ(moved, BytesOf(Raised(PROFILE_A)));
  EXPECT_EQ(ReadBytes("data/save.dat"), BytesOf(PROFILE_B));
  EXPECT_EQ(BytesOf(context->Save), BytesOf(Raised(PROFILE_A)));
}

// --- A change the kept listings cannot see -------------------------------------
// Whatever the OS layer keeps of data\ may miss a change (a file system that
// sends no event and keeps its folder's times): a save file put in place then,
// where the title found none, is still read and raised, never written over,
// because the disk is asked by name before it counts as missing.
class SaveUnseenTest : public SaveExchangeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    OsSetKeptListingsFollowDisk(1);
    SaveExchangeTest::TearDown();
  }
};

TEST_P(SaveUnseenTest, ASaveFilePutInPlaceUnseenIsFoundOnTheDisk) {
  const std::string name = GetParam();
  ASSERT_EQ(unlink(At("data/save.dat").c_str()), 0);
  WriteBytes("data/profile-b.dat", BytesOf(PROFILE_B));
  ASSERT_TRUE(PlayAGameAround([&] {
    OsSetKeptListingsFollowDisk(0);
    return rename(At("data/profile-b.dat").c_str(), At("data/" + name).c_str()) == 0;
  }));

  EXPECT_EQ(ReadBytes("data/" + name), BytesOf(Raised(PROFILE_B)));
  EXPECT_EQ(said, "");
  EXPECT_EQ(BytesOf(context->Save), BytesOf(Raised(PROFILE_B)));
}

INSTANTIATE_TEST_SUITE_P(SaveExchange, SaveUnseenTest, ::testing::Values("save.dat", "SAVE.DAT"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param) == "save.dat" ? "AsTheGameNamesIt" : "InOtherCase";
                         });

// --- A folder mounted over data\ while the game runs ---------------------------
// A mount sends no event to the listing kept of the folder beneath: the layer
// follows the mount table for it, and the look at the disk by name finds the
// save file on the mounted folder besides. Mounts need a mount namespace of
// their own, made in a child process.

// What the child saw, sent back whole.
struct MountReport {
  char Skipped[160];  // why mounts could not be had; empty when they could
  int32_t Played;
  int32_t Quiet;  // nothing said on stderr
  SaveData OnDisk;  // data\save.dat after the game, as the namespace sees it
  SaveData Read;    // what the title read after it
  ScoreRecord Result;
};
static_assert(sizeof(MountReport) < 4096, "one write through a pipe");

bool WriteWhole(const char* path, const std::string& text) {
  const int file = open(path, O_WRONLY | O_CLOEXEC);
  if (file < 0) return false;
  const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(file);
  return written;
}

// A mount namespace of its own, not shared back with the rest of the machine:
// as root directly, else inside a user namespace mapping the user to root.
// Empty, or why not.
std::string EnterMountNamespace() {
  const uid_t user = geteuid();
  const gid_t group = getegid();
  if (user == 0) {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + strerror(errno);
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWUSER|CLONE_NEWNS): ") + strerror(errno);
    if (!WriteWhole("/proc/self/setgroups", "deny") || !WriteWhole("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") ||
        !WriteWhole("/proc/self/gid_map", "0 " + std::to_string(group) + " 1")) {
      return "no user mapping in the new user namespace";
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::string("private /: ") + strerror(errno);
  return "";
}

struct MountCase {
  const char* Name;
  bool SaveBeneath;     // data\save.dat there (profile A) before the mount
  const char* Mounted;  // the save file's name on the mounted folder (profile B)
};

void PrintTo(const MountCase& c, std::ostream* out) { *out << c.Name; }

class SaveMountTest : public SaveExchangeTest, public ::testing::WithParamInterface<MountCase> {};

TEST_P(SaveMountTest, AFolderMountedOverDataWhileTheGameRunsKeepsItsRecords) {
  const MountCase& p = GetParam();
  if (!p.SaveBeneath) {
    ASSERT_EQ(unlink(At("data/save.dat").c_str()), 0);
  }
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(channel[0]);
    MountReport report{};
    const std::string why = EnterMountNamespace();
    snprintf(report.Skipped, sizeof(report.Skipped), "%s", why.c_str());
    if (why.empty()) {
      // As a game started here would: the current directory's form made
      // afresh, its kept descriptors in this namespace (those made before
      // lead to the folders of the one left), and the folders listed and
      // watched again (the fork left the parent's event queue).
      char form[OS_MAX_PATH];
      for (const char* step : {"data", ".."}) {
        if (chdir(step) != 0) _exit(3);
        GetCurrentDirectoryA(sizeof(form), form);
      }
      LoadStageTable(context);
      const std::string data = At("data");
      const std::string name = p.Mounted;
      report.Played = PlayAGameAround([&] {
        if (mount("nupurika-test", data.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) return false;
        test_support::WriteHostFile(data + "/" + name, BytesOf(PROFILE_B));
        return true;
      }) ? 1 : 0;
      const std::string bytes = test_support::ReadHostFile(data + "/" + name);
      if (bytes.size() == sizeof(SaveData)) memcpy(&report.OnDisk, bytes.data(), sizeof(SaveData));
      report.Read = context->Save;
      report.Quiet = said.empty() ? 1 : 0;
      report.Result = context->Play.Result;
    }
    const bool sent = write(channel[1], &report, sizeof(report)) == static_cast<ssize_t>(sizeof(report));
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  MountReport report{};
  const ssize_t got = read(channel[0], &report, sizeof(report));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof(report))) << "the child ended without a report";
  if (report.Skipped[0] != '\0') GTEST_SKIP() << "no mount namespace to be had: " << report.Skipped;

  ASSERT_EQ(report.Played, 1);
  SaveData raised = PROFILE_B;
  raised.Records[MODE_NORMAL] = report.Result;
  EXPECT_EQ(BytesOf(report.OnDisk), BytesOf(raised));
  EXPECT_EQ(BytesOf(report.Read), BytesOf(raised));
  EXPECT_EQ(report.Quiet, 1);
  // The folder beneath, seen again once the namespace is gone, as it was.
  EXPECT_EQ(ReadBytes("data/save.dat"), p.SaveBeneath ? BytesOf(PROFILE_A) : "<missing>");
}

INSTANTIATE_TEST_SUITE_P(SaveExchange, SaveMountTest,
                         ::testing::Values(MountCase{"OverAFolderWithoutASave", false, "save.dat"},
                                           MountCase{"OverAFolderWithASaveItNamesOtherwise", true, "Save.dat"}),
                         [](const ::testing::TestParamInfo<MountCase>& param) { return std::string(param.param.Name); });

}  // namespace
