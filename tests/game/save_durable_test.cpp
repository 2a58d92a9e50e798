// The save file's write under the things a player's machine does to it: kills
// at any moment, two copies of the game, leftovers of earlier writes, links,
// folders it may not write, a file-size limit and read errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "game/context.h"
#include "game/game_over.h"
#include "game/play_screen.h"
#include "game/save.h"
#include "game/title.h"
#include "os/file_lock.h"
#include "game_fixture.h"
#include "save_race.h"

namespace {

namespace fs = std::filesystem;

// A whole 68-byte image, every byte from the seed, so that two are told apart
// at every position and a mix of two is never taken for either.
std::string Image(char seed) {
  std::string bytes(SAVE_FILE_SIZE, '\0');
  for (int i = 0; i < SAVE_FILE_SIZE; ++i) bytes[i] = static_cast<char>(seed + i * 3);
  return bytes;
}

const std::string OLD = Image(1);
const std::string NEW = Image(101);

int Write(const std::string& image) { return WriteWholeFile(SAVE_PATH, image.data(), SAVE_FILE_SIZE); }

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Runs `body` in a forked child and gives its exit status; the child's stderr
// goes to `errors`. A child never returns into the test runner.
int InChild(const std::function<int()>& body, std::string* errors = nullptr) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    dup2(pipeEnds[1], STDERR_FILENO);
    _exit(body());
  }
  close(pipeEnds[1]);
  std::string text;
  char chunk[256];
  ssize_t got;
  while ((got = read(pipeEnds[0], chunk, sizeof(chunk))) > 0) text.append(chunk, static_cast<size_t>(got));
  close(pipeEnds[0]);
  int status = -1;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  if (errors != nullptr) *errors = text;
  return status;
}

constexpr int CHILD_CANNOT_DROP = 77;

// In a child: root gives up its rights (nobody/nogroup), so that permissions
// hold; anyone else has none to give up.
bool DropRoot() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0;
}

// A folder in memory (/dev/shm) made the current directory, with data/ in it,
// for the tests that race writers: flushes cost nothing there, so they get
// through many writes quickly. Where there is none, the test's own folder.
class MemoryFolder {
 public:
  explicit MemoryFolder(const std::string& fallback) : back_(test_support::CurrentFolder()) {
    char pattern[] = "/dev/shm/nupurika-save-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
      path_ = pattern;
      if (mkdir((path_ + "/data").c_str(), 0755) != 0 || chdir(pattern) != 0) {
        fs::remove_all(path_);
        path_.clear();
      }
    }
    data_ = path_.empty() ? fallback : path_ + "/data";
  }
  ~MemoryFolder() {
    if (path_.empty()) return;
    EXPECT_EQ(chdir(back_.c_str()), 0);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& Data() const { return data_; }

 private:
  std::string back_;
  std::string path_;
  std::string data_;
};

class SaveDurableTest : public KitFolderTest {
 protected:
  void SetUp() override {
    KitFolderTest::SetUp();
    fs::create_directory(At("data"));
  }

  std::string Data() const { return At("data"); }
  std::string Stored() const { return ReadBytes("data/save.dat"); }
};

// Leftovers of earlier writes, of any kind, never block a save; staging files
// of writes that were killed go, everything else stays.
enum class Kind { File, LockedFile, Folder, Link };

struct LeftoverCase {
  const char* Name;
  const char* Entry;
  Kind What;
  bool Stays;
};

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.Name; }

class SaveLeftoverTest : public SaveDurableTest, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(SaveLeftoverTest, SavesAndRemovesOnlyStaleStagingFiles) {
  const LeftoverCase& p = GetParam();
  WriteBytes("data/save.dat", OLD);
  std::string leftover = Data() + "/" + (p.Entry != nullptr ? p.Entry : "");
  int holder = -1;
  if (p.Entry != nullptr) {
    switch (p.What) {
      case Kind::File:
        WriteBytes(std::string("data/") + p.Entry, "half");
        break;
      case Kind::LockedFile:  // a write under way in another copy of the game
        WriteBytes(std::string("data/") + p.Entry, "half");
        holder = open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        break;
      case Kind::Folder:
        fs::create_directory(leftover);
        WriteBytes(std::string("data/") + p.Entry + "/inside", "x");
        break;
      case Kind::Link:
        WriteBytes("elsewhere", "kept");
        fs::create_symlink(At("elsewhere"), leftover);
        break;
    }
  }

  EXPECT_EQ(Write(NEW), 0);
  if (holder >= 0) close(holder);

  EXPECT_EQ(Stored(), NEW);
  std::set<std::string> expected = {"save.dat"};
  if (p.Entry != nullptr && p.Stays) expected.insert(p.Entry);
  EXPECT_EQ(Entries(Data()), expected);
  if (p.What == Kind::Link) {
    EXPECT_EQ(ReadBytes("elsewhere"), "kept");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveLeftoverTest,
    ::testing::Values(LeftoverCase{"Nothing", nullptr, Kind::File, false},
                      LeftoverCase{"OldFixedNameFile", "save.dat.new", Kind::File, false},
                      LeftoverCase{"OldFixedNameFolder", "save.dat.new", Kind::Folder, true},
                      LeftoverCase{"StaleStagingFile", "save.dat.new-0a1b2c3d", Kind::File, false},
                      LeftoverCase{"StagingFileOfALiveWrite", "save.dat.new-0a1b2c3d", Kind::LockedFile, true},
                      LeftoverCase{"FolderNamedLikeStaging", "save.dat.new-0a1b2c3d", Kind::Folder, true},
                      LeftoverCase{"LinkNamedLikeStaging", "save.dat.new-0a1b2c3d", Kind::Link, true},
                      LeftoverCase{"PlayersOwnFile", "save.dat.new-mine", Kind::File, true}),
    [](const ::testing::TestParamInfo<LeftoverCase>& param) { return std::string(param.param.Name); });

// A linked save file is written through to its target; the link stays.
struct LinkCase {
  const char* Name;
  bool TargetThere;
  bool Chained;  // save.dat -> middle.dat -> the target
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.Name; }

class SaveLinkTest : public SaveDurableTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SaveLinkTest, WritesThroughTheLinkAndKeepsIt) {
  const LinkCase& p = GetParam();
  fs::create_directory(At("records"));
  if (p.TargetThere) WriteBytes("records/real.dat", OLD);
  if (p.Chained) {
    fs::create_symlink("../records/real.dat", At("data/middle.dat"));
    fs::create_symlink("middle.dat", At("data/save.dat"));
  } else {
    fs::create_symlink("../records/real.dat", At("data/save.dat"));
  }

  EXPECT_EQ(Write(NEW), 0);

  EXPECT_TRUE(fs::is_symlink(At("data/save.dat")));
  EXPECT_EQ(ReadBytes("records/real.dat"), NEW);
  EXPECT_EQ(Entries(At("records")), std::set<std::string>{"real.dat"});
  SaveData save{};
  EXPECT_EQ(ReadWholeFile(SAVE_PATH, &save, SAVE_FILE_SIZE), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&save), sizeof(save)), NEW);
}

INSTANTIATE_TEST_SUITE_P(Save, SaveLinkTest,
                         ::testing::Values(LinkCase{"ToAFile", true, false}, LinkCase{"ToNothingYet", false, false},
                                           LinkCase{"ThroughTwoLinks", true, true}),
                         [](const ::testing::TestParamInfo<LinkCase>& param) { return std::string(param.param.Name); });

// A write that cannot be made says so in one line naming the file and why,
// and leaves what was there.
struct RefusedCase {
  const char* Name;
  const char* Why;  // a part of the stderr line
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.Name; }

class SaveRefusedTest : public SaveDurableTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SaveRefusedTest, ReportsOneLineAndKeepsTheFolderAsItWas) {
  const RefusedCase& p = GetParam();
  std::string name = p.Name;
  OsHandle holder = INVALID_HANDLE_VALUE;
  if (name == "HeldOpen") {
    WriteBytes("data/save.dat", OLD);
    holder = CreateFileA(SAVE_PATH, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  } else if (name == "SaveFileIsAFolder") {
    fs::create_directory(At("data/save.dat"));
  } else if (name == "NoDataFolder") {
    fs::remove(At("data"));
  } else if (name == "LinkLoop") {
    fs::create_symlink("save.dat", At("data/save.dat"));
  }
  std::set<std::string> before = Entries(Data());
  std::string bytesBefore = Stored();

  ::testing::internal::CaptureStderr();
  int result = Write(NEW);
  std::string errors = ::testing::internal::GetCapturedStderr();
  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);

  EXPECT_EQ(result, -1);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  // Named as the file is on disk, also when its folder is missing.
  EXPECT_NE(errors.find("records not saved to " + At("data/save.dat") + ": "), std::string::npos) << errors;
  EXPECT_NE(errors.find(p.Why), std::string::npos) << errors;
  EXPECT_EQ(Entries(Data()), before);
  EXPECT_EQ(Stored(), bytesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveRefusedTest,
    ::testing::Values(RefusedCase{"HeldOpen", "held open"}, RefusedCase{"SaveFileIsAFolder", "Is a directory"},
                      RefusedCase{"NoDataFolder", "folder is missing"}, RefusedCase{"LinkLoop", "link"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) { return std::string(param.param.Name); });

// Cases run in a child: as a player without root's rights where permissions
// matter, under a file-size limit with SIGXFSZ left at its default (which ends
// the process) where a limit does.
struct ChildCase {
  const char* Name;
  mode_t FolderMode;
  int FileMode;    // -1: no save.dat
  long SizeLimit;  // -1: none
  int Result;
  const char* Left;  // "old", "new" or "none"
  const char* Why;   // a part of the stderr line when refused
};

void PrintTo(const ChildCase& c, std::ostream* out) { *out << c.Name; }

class SaveChildTest : public SaveDurableTest, public ::testing::WithParamInterface<ChildCase> {};

// Child exit codes past the result's own 0 and 1.
constexpr int CHILD_SIGNAL_LEFT = 3;

TEST_P(SaveChildTest, StoresOrRefusesWithoutHarmToTheOldFile) {
  const ChildCase& p = GetParam();
  ASSERT_EQ(chmod(Dir().c_str(), 0755), 0);
  if (p.FileMode >= 0) {
    WriteBytes("data/save.dat", OLD);
    ASSERT_EQ(chmod(At("data/save.dat").c_str(), static_cast<mode_t>(p.FileMode)), 0);
  }
  struct stat before = {};
  stat(At("data/save.dat").c_str(), &before);
  ASSERT_EQ(chmod(Data().c_str(), p.FolderMode), 0);

  std::string errors;
  int status = InChild(
      [&]() {
        if (!DropRoot()) return CHILD_CANNOT_DROP;
        if (p.SizeLimit >= 0) {
          signal(SIGXFSZ, SIG_DFL);
          rlimit limit = {static_cast<rlim_t>(p.SizeLimit), static_cast<rlim_t>(p.SizeLimit)};
          if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return CHILD_CANNOT_DROP;
        }
        int result = Write(NEW);
        // Whoever called, the signal is neither left blocked nor left pending.
        sigset_t mask;
        sigset_t pending;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        sigpending(&pending);
        if (sigismember(&mask, SIGXFSZ) == 1 || sigismember(&pending, SIGXFSZ) == 1) return CHILD_SIGNAL_LEFT;
        return result == 0 ? 0 : 1;
      },
      &errors);
  chmod(Data().c_str(), 0755);

  ASSERT_TRUE(WIFEXITED(status)) << "the writer was ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == CHILD_CANNOT_DROP) GTEST_SKIP() << "cannot run a child as an unprivileged user here";
  EXPECT_EQ(WEXITSTATUS(status), p.Result == 0 ? 0 : 1) << errors;
  std::string left = p.Left;
  EXPECT_EQ(Stored(), left == "old" ? OLD : left == "new" ? NEW : "<missing>");
  EXPECT_EQ(Entries(Data()),
            p.FileMode >= 0 || left == "new" ? std::set<std::string>{"save.dat"} : std::set<std::string>{});
  if (p.Result == 0) {
    EXPECT_EQ(errors, "");
  } else {
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find(p.Why), std::string::npos) << errors;
  }
  // Written where it stands when the folder takes no new file.
  struct stat after = {};
  if ((p.FolderMode & 0200) == 0 && left == "new") {
    ASSERT_EQ(stat(At("data/save.dat").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveChildTest,
    ::testing::Values(ChildCase{"FolderReadOnlyFileWritable", 0555, 0666, -1, 0, "new", ""},
                      ChildCase{"FolderReadOnlyNoFile", 0555, -1, -1, -1, "none",
                                "staging file beside it: Permission denied"},
                      ChildCase{"FileReadOnly", 0777, 0444, -1, -1, "old", "writing: Permission denied"},
                      ChildCase{"OverTheSizeLimit", 0777, 0666, 10, -1, "old", "File too large"},
                      ChildCase{"OverTheSizeLimitWithoutAFile", 0777, -1, 10, -1, "none", "File too large"},
                      ChildCase{"OverTheSizeLimitInPlace", 0555, 0666, 10, -1, "old", "File too large"},
                      ChildCase{"UnderTheSizeLimit", 0777, 0666, SAVE_FILE_SIZE, 0, "new", ""}),
    [](const ::testing::TestParamInfo<ChildCase>& param) { return std::string(param.param.Name); });

// A writer killed at random moments leaves the old image or the new one,
// whole, every time; the staging files the kills leave are gone after the next
// save.
TEST_F(SaveDurableTest, AWriterKilledAtAnyMomentNeverTearsTheFile) {
  MemoryFolder memory(Data());
  const std::string& data = memory.Data();
  // The kills fall anywhere in the child's first few writes after its first.
  ASSERT_EQ(Write(OLD), 0);
  timespec before;
  timespec after;
  clock_gettime(CLOCK_MONOTONIC, &before);
  ASSERT_EQ(Write(OLD), 0);
  clock_gettime(CLOCK_MONOTONIC, &after);
  long oneWrite = (after.tv_sec - before.tv_sec) * 1000000000L + (after.tv_nsec - before.tv_nsec);
  std::mt19937 random(20241214);
  std::uniform_int_distribution<long> pause(0, std::min(4 * oneWrite, 999999999L));  // ns
#ifdef __SANITIZE_ADDRESS__
  constexpr int KILLS = 50;  // a sanitized process forks slowly: a memory check there
#else
  constexpr int KILLS = 200;
#endif
  int torn = 0;
  int midWrite = 0;  // kills that left a staging file: they fell inside a write
  std::set<std::string> outcomes;
  for (int kill = 0; kill < KILLS && !HasFatalFailure(); ++kill) {
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      close(started[0]);
      // One write first: a fresh child's first one is slow (its pages are
      // copied as it touches them), and the kills are meant for its steady pace.
      Write(OLD);
      if (write(started[1], "", 1) != 1) _exit(1);
      for (int round = 0;; ++round) Write(round % 2 == 0 ? NEW : OLD);
    }
    ASSERT_GT(child, 0);
    close(started[1]);
    char ready;
    EXPECT_EQ(read(started[0], &ready, 1), 1);
    close(started[0]);
    timespec wait = {0, pause(random)};
    nanosleep(&wait, nullptr);
    ::kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::string stored = test_support::ReadHostFile(data + "/save.dat");
    if (stored != OLD && stored != NEW) ++torn;
    outcomes.insert(stored);
    if (Entries(data).size() > 1) ++midWrite;
  }
  EXPECT_EQ(torn, 0) << "of " << KILLS << " kills";
  if (KILLS >= 200) {
    EXPECT_GT(midWrite, 0) << "no kill fell inside a write";
    EXPECT_EQ(outcomes.size(), 2u) << "the kills did not spread over several writes";
  }

  EXPECT_EQ(Write(NEW), 0);
  EXPECT_EQ(Entries(data), std::set<std::string>{"save.dat"});
}

// Two copies of the game saving at once: whoever looks at the file meanwhile,
// and after, finds one whole image; a save is whole or refused.
TEST_F(SaveDurableTest, TwoWritersAtOnceLeaveOneWholeImage) {
  MemoryFolder memory(Data());
  const std::string& data = memory.Data();
  ASSERT_EQ(Write(OLD), 0);
  constexpr int ROUNDS = 10;
  int torn = 0;
  int looks = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    fflush(nullptr);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
      writers[w] = fork();
      if (writers[w] == 0) {
        // A refused save ("held open") is expected here; its line is not.
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        for (int i = 0; i < 20; ++i) Write(w == 0 ? NEW : OLD);
        _exit(0);
      }
    }
    int running = 2;
    while (running > 0) {
      std::string stored = test_support::ReadHostFile(data + "/save.dat");
      ++looks;
      if (stored != OLD && stored != NEW) ++torn;
      for (pid_t& writer : writers) {
        if (writer > 0 && waitpid(writer, nullptr, WNOHANG) == writer) {
          writer = 0;
          --running;
        }
      }
    }
    std::string stored = test_support::ReadHostFile(data + "/save.dat");
    if (stored != OLD && stored != NEW) ++torn;
  }
  EXPECT_EQ(torn, 0) << "in " << looks << " looks over " << ROUNDS << " rounds";
  EXPECT_EQ(Entries(data), std::set<std::string>{"save.dat"});
}

// Each game over reads the file and writes it back: between another copy's
// read and write, a record written meanwhile would be written over unseen.
TEST_F(SaveDurableTest, TwoCopiesGameOversAtOnceKeepBothRecords) {
  // On the disk, as a player's folder is: its flushes keep a save busy longest.
  const int rounds = RaceRounds();
  for (bool startWithFile : {false, true}) {
    RaceCount count = RaceTwoGameOvers(Data(), startWithFile ? RaceStart::OverAFile : RaceStart::NoFileYet, rounds);
    std::printf("two game overs at once, %d rounds %s: %d records lost without a line, %d with one\n", rounds,
                startWithFile ? "over a save.dat" : "with no save.dat yet", count.LostSilently,
                count.Lost - count.LostSilently);
    EXPECT_EQ(count.LostSilently, 0) << (startWithFile ? "over a file" : "no file yet");
    EXPECT_EQ(count.Lost, 0) << (startWithFile ? "over a file" : "no file yet");
  }
}

// Another copy's title reads the file at any moment: no game over meanwhile
// fails to read it or to put its new file in place.
TEST_F(SaveDurableTest, GameOversBesideAnotherCopysTitleReadsAllStore) {
  fflush(nullptr);
  pid_t reader = fork();
  if (reader == 0) {
    ResetKitWithSafetyStop();
    auto owner = std::make_unique<GameContext>();
    for (;;) LoadSaveData(owner.get());
  }
  constexpr int GAMES = 60;
  int lost = 0;
  std::string lines;
  for (int game = 0; game < GAMES; ++game) {
    auto owner = std::make_unique<GameContext>();
    StandAtTheSaveStep(owner.get(), game % MODE_COUNT, 100 + game);
    ::testing::internal::CaptureStderr();
    UpdateGameOver(owner.get());
    lines += ::testing::internal::GetCapturedStderr();
    SaveData after{};
    std::string bytes = Stored();
    if (bytes.size() == sizeof(after)) std::memcpy(&after, bytes.data(), sizeof(after));
    lost += after.Records[game % MODE_COUNT].Score == 100 + game ? 0 : 1;
  }
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(lost, 0) << lines;
}

// A copy that cannot have the save file to itself within the wait stores
// nothing, and says so; the file is left as it was.
TEST_F(SaveDurableTest, AGameOverThatCannotHaveTheFileSaysSo) {
  WriteBytes("data/save.dat", OLD);
  OsFileLock other;
  ASSERT_EQ(OsLockBeside(SAVE_PATH, true, 0, &other), OS_LOCK_HELD);
  auto owner = std::make_unique<GameContext>();
  const std::string errors = RunSaveStep(owner.get(), MODE_NORMAL, 1000);
  OsUnlock(&other);

  EXPECT_EQ(errors, "records not saved to " + At("data/save.dat") + ": another copy of the game kept it busy\n");
  EXPECT_EQ(owner->ResultSaved, 1);
  EXPECT_EQ(owner->NewRecord, 0);
  EXPECT_EQ(Stored(), OLD);
}

// A file that opens but cannot be read is not read as an empty one.
TEST_F(SaveDurableTest, AReadErrorAfterTheOpenCountsAsUnreadable) {
  // Reading this process's own memory from address 0 fails with EIO.
  fs::create_symlink("/proc/self/mem", At("data/save.dat"));
  SaveData save{};
  EXPECT_EQ(ReadWholeFile(SAVE_PATH, &save, SAVE_FILE_SIZE), -1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&save), sizeof(save)), std::string(SAVE_FILE_SIZE, '\0'));
}

// The game-over screen stores nothing over a save file it could not read, and
// says so.
TEST_F(SaveDurableTest, TheGameOverScreenWritesNothingOverAnUnreadableFile) {
  fs::create_symlink("/proc/self/mem", At("data/save.dat"));
  auto owner = std::make_unique<GameContext>();
  GameContext* context = owner.get();
  PrepareScreens(context, 100, 200);
  LayoutPlay(context);
  LayoutGameOver(context);
  PushState(context, STATE_PLAY);
  context->Play.Result.Score = 1000;
  context->Play.TimeLeft = 10;
  context->Play.Phase = PHASE_TIME_UP;
  for (int frame = 61; frame < 200; frame += 2) headless::SetPadWord(frame, PAD_BUTTON_1);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunGameOver(context), 0);
  std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(context->ResultSaved, 1);
  EXPECT_EQ(context->NewRecord, 0);
  EXPECT_EQ(errors, "records not saved to " + At("data/save.dat") + ": it is there but cannot be read\n");
  EXPECT_TRUE(fs::is_symlink(At("data/save.dat")));
}

}  // namespace
