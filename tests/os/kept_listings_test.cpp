// What the OS layer keeps of the disk agrees with the disk after changes
// another program makes: exchanges, renames in a row, folders moved below
// kept listings, folders reached through links; and a seeded walk of such
// changes, with inotify and without.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "os/kept_listings.h"
#include "os/os.h"
#include "support/disk_walk.h"
#include "support/platform_test_util.h"

namespace {

// Runs with inotify (1) and with none to be had (0).
class KeptListingsTest : public platform_test::TempDirTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    OsSetKeptListingEvents(GetParam());
  }
  void TearDown() override {
    OsSetKeptListingEvents(1);
    TempDirTest::TearDown();
  }
  // The file's bytes through the layer, or "<missing>".
  static std::string Open(const std::string& path) {
    const int file = OsOpenForReading(path.c_str());
    if (file < 0) return "<missing>";
    char bytes[64];
    const ssize_t got = read(file, bytes, sizeof(bytes));
    close(file);
    return std::string(bytes, got > 0 ? static_cast<size_t>(got) : 0);
  }
  static void Write(const std::string& path, const std::string& bytes) { platform_test::WriteHostFile(path, bytes); }
  static int Exchange(const std::string& a, const std::string& b) {
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
  }
};

std::string Label(const testing::TestParamInfo<int>& info) { return info.param != 0 ? "Inotify" : "NoInotify"; }

// Each case swaps what stands at two names, the way a profile manager or
// `mv --exchange` does, after the layer has listed both folders; every name
// is then answered as the disk has it, in any case.
TEST_P(KeptListingsTest, ExchangesAndRenamesInARowLeaveEveryNameAsTheDiskHasIt) {
  struct Case {
    const char* Name;
    const char* Make;  // "f name bytes" a file, "d name" a folder, ";" between
    void (*Change)();
    const char* Expect;  // "name=bytes" for each name asked, ";" between; "<missing>" for none
  };
  const Case cases[] = {
      {"two files", "f data/save.dat 300; f data/other.dat 777",
       [] { ASSERT_EQ(Exchange("data/save.dat", "data/other.dat"), 0); },
       "DATA\\SAVE.DAT=777;data\\save.dat=777;data\\Other.dat=300"},
      {"two renames in a row, over and back", "f data/save.dat 300; f data/new.dat 9",
       [] {
         ASSERT_EQ(rename("data/new.dat", "data/save.dat"), 0);
         ASSERT_EQ(rename("data/save.dat", "data/new.dat"), 0);
       },
       "data\\save.dat=<missing>;data\\new.dat=9"},
      {"two folders", "d data/one; f data/one/x.txt 1; d data/two; f data/two/y.txt 2",
       [] { ASSERT_EQ(Exchange("data/one", "data/two"), 0); },
       "data\\one\\y.txt=2;data\\ONE\\X.TXT=<missing>;data\\two\\x.txt=1;DATA\\TWO\\Y.TXT=<missing>"},
      {"a file with a folder", "f data/one 1; d data/two; f data/two/y.txt 2",
       [] { ASSERT_EQ(Exchange("data/one", "data/two"), 0); },
       "data\\one\\y.txt=2;data\\two=1;DATA\\TWO\\Y.TXT=<missing>"},
      {"folders in two folders", "d data/a; d data/a/in; f data/a/in/x 1; d data/b; d data/b/in; f data/b/in/y 2",
       [] { ASSERT_EQ(Exchange("data/a/in", "data/b/in"), 0); },
       "data\\a\\in\\y=2;data\\b\\IN\\x=1;data\\a\\in\\x=<missing>;data\\b\\in\\y=<missing>"},
      {"a folder above a kept listing, renamed twice", "d data/one; d data/one/in; f data/one/in/x 1; d data/two",
       [] {
         ASSERT_EQ(rename("data/one", "data/three"), 0);
         ASSERT_EQ(rename("data/two", "data/one"), 0);
         ASSERT_EQ(mkdir("data/one/in", 0755), 0);
         platform_test::WriteHostFile("data/one/in/y", "2");
       },
       "data\\one\\in\\y=2;data\\ONE\\IN\\X=<missing>;data\\three\\in\\x=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(std::system("rm -rf data && mkdir data"), 0);
    std::string make = c.Make;
    for (size_t at = 0; at < make.size();) {
      size_t end = make.find(';', at);
      if (end == std::string::npos) end = make.size();
      char kind = 0;
      char name[64] = {};
      char bytes[64] = {};
      ASSERT_GE(std::sscanf(make.substr(at, end - at).c_str(), " %c %63s %63s", &kind, name, bytes), 2);
      if (kind == 'd') {
        platform_test::MakeHostFolder(name);
      } else {
        Write(name, bytes);
      }
      at = end + 1;
    }
    // Asked once before the change, so the listings are kept, and once after.
    std::string expect = c.Expect;
    std::vector<std::pair<std::string, std::string>> asked;
    for (size_t at = 0; at < expect.size();) {
      size_t end = expect.find(';', at);
      if (end == std::string::npos) end = expect.size();
      const std::string item = expect.substr(at, end - at);
      asked.emplace_back(item.substr(0, item.find('=')), item.substr(item.find('=') + 1));
      at = end + 1;
    }
    for (const auto& [path, bytes] : asked) Open(path);
    c.Change();
    for (const auto& [path, bytes] : asked) {
      EXPECT_EQ(Open(path), bytes) << path;
      char out[4096];
      EXPECT_EQ(OsResolvePath(path.c_str(), out, sizeof(out)) == 0, bytes != "<missing>") << path;
    }
  }
}

// A folder reached through a link can move with no event to any watch the
// layer holds: the link's target renamed away and another made in its place,
// also for the folders below it.
TEST_P(KeptListingsTest, AFolderReachedThroughALinkFollowsWhereTheLinkLeads) {
  for (const char* folder : {"elsewhere", "elsewhere/real", "elsewhere/real/sub"}) {
    platform_test::MakeHostFolder(At(folder));
  }
  Write(At("elsewhere/real/old.txt"), "old");
  Write(At("elsewhere/real/sub/pick.txt"), "old below");
  ASSERT_EQ(symlink(At("elsewhere/real").c_str(), At("linked").c_str()), 0);
  for (const char* path : {"LINKED\\OLD.TXT", "linked\\sub\\PICK.TXT"}) EXPECT_NE(Open(path), "<missing>");
  ASSERT_EQ(rename(At("elsewhere").c_str(), At("moved").c_str()), 0);
  for (const char* folder : {"elsewhere", "elsewhere/real", "elsewhere/real/sub"}) {
    platform_test::MakeHostFolder(At(folder));
  }
  Write(At("elsewhere/real/new.txt"), "new");
  Write(At("elsewhere/real/sub/pick.txt"), "lower");
  Write(At("elsewhere/real/sub/Pick.txt"), "upper");  // first in byte order
  EXPECT_EQ(Open("linked\\sub\\PICK.TXT"), "upper");
  EXPECT_EQ(Open("LINKED\\NEW.TXT"), "new");
  EXPECT_EQ(Open("LINKED\\OLD.TXT"), "<missing>");
}

// A listing given up for room takes the listings kept below it along: kept
// alone, a move of its folder would send them no event.
TEST_P(KeptListingsTest, AListingGivenUpForRoomTakesThoseBelowItAlong) {
  for (const char* folder : {"outer", "outer/inner", "outer/inner/deep"}) platform_test::MakeHostFolder(At(folder));
  Write(At("outer/inner/deep/x.txt"), "old");
  EXPECT_EQ(Open("OUTER\\INNER\\DEEP\\X.TXT"), "old");
  // Four listings kept (the test folder, "outer", "inner", "deep"); two more
  // folders listed than there is room left give up "outer" and "inner", used
  // longest ago.
  for (size_t i = 0; i < KEPT_LISTING_SLOTS - 2; ++i) {
    const std::string name = "f" + std::to_string(i);
    platform_test::MakeHostFolder(At(name));
    EXPECT_EQ(Open(name + "\\NOTHING"), "<missing>");
  }
  ASSERT_EQ(rename(At("outer/inner").c_str(), At("outer/gone").c_str()), 0);
  platform_test::MakeHostFolder(At("outer/inner"));
  platform_test::MakeHostFolder(At("outer/inner/deep"));
  Write(At("outer/inner/deep/X.txt"), "new");
  EXPECT_EQ(Open("outer\\inner\\deep\\x.txt"), "new");
}

// More changes than inotify queues at once: the events past the queue's
// limit are lost, and the listings are read again.
TEST_P(KeptListingsTest, AnOverflowedQueueLeavesNoListingBehindTheDisk) {
  if (GetParam() == 0) GTEST_SKIP() << "no queue to overflow";
  long queued = 16384;
  if (FILE* limit = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (std::fscanf(limit, "%ld", &queued) != 1) queued = 16384;
    std::fclose(limit);
  }
  if (queued > 100000) GTEST_SKIP() << "inotify queues " << queued << " events";
  platform_test::MakeHostFolder(At("busy"));
  EXPECT_EQ(Open("BUSY\\LAST.TXT"), "<missing>");  // the listing is kept
  for (long i = 0; i <= queued; ++i) {
    const int file = open(At("busy/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    close(file);
  }
  Write(At("busy/last.txt"), "last");
  EXPECT_EQ(Open("BUSY\\LAST.TXT"), "last");
  EXPECT_EQ(Open("BUSY\\F" + std::to_string(queued)), "");
}

// A folder mounted over a kept folder, or unmounted from it, sends no event:
// names are answered from what the path leads to now. Run in a child with
// mounts of its own; skipped where mounting is not allowed.
TEST_P(KeptListingsTest, AMountOverAKeptFolderIsSeen) {
  for (const char* folder : {"data", "data/images"}) platform_test::MakeHostFolder(At(folder));
  Write(At("data/images/under.png"), "under");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    int wrong = 0;
    auto expect = [&wrong](const char* path, const char* bytes) { wrong += Open(path) != bytes; };
    expect("DATA\\IMAGES\\UNDER.PNG", "under");
    expect("DATA\\IMAGES\\OVER.PNG", "<missing>");
    if (mount("none", At("data").c_str(), "tmpfs", 0, nullptr) != 0) _exit(77);
    mkdir(At("data/images").c_str(), 0755);
    const int file = open(At("data/images/over.png").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    wrong += file < 0 || write(file, "over", 4) != 4;
    close(file);
    expect("DATA\\IMAGES\\OVER.PNG", "over");
    expect("DATA\\IMAGES\\UNDER.PNG", "<missing>");
    wrong += umount(At("data").c_str()) != 0;
    expect("DATA\\IMAGES\\UNDER.PNG", "under");
    expect("DATA\\IMAGES\\OVER.PNG", "<missing>");
    _exit(wrong);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mounts to be had";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "answers that disagree with the disk";
}

// Seeded walks of changes behind the layer's back; each name of the pool
// asked after every step agrees with the disk. NUPURIKA_WALK_SEEDS sets a
// longer run (seeds from NUPURIKA_WALK_FIRST_SEED, else 1000).
TEST_P(KeptListingsTest, SeededWalksOfChangesAgreeWithTheDisk) {
  // Without events every listing is looked at again for each name: fewer seeds.
  long seeds = GetParam() != 0 ? 4 : 2;
  long first = 1;
  constexpr int STEPS = 300;
  if (const char* count = std::getenv("NUPURIKA_WALK_SEEDS")) {
    seeds = std::atol(count);
    const char* from = std::getenv("NUPURIKA_WALK_FIRST_SEED");
    first = from != nullptr ? std::atol(from) : 1000;
  }
  disk_walk::Tally tally;
  for (long seed = first; seed < first + seeds; ++seed) {
    disk_walk::Walk walk("w");
    std::mt19937 random(static_cast<uint32_t>(seed));
    const long before = tally.Disagreements;
    for (int step = 0; step < STEPS; ++step) {
      const uint32_t op = random();
      walk.Step(op, random(), random());
      walk.Ask((op & 0x100) != 0, tally);
    }
    EXPECT_EQ(tally.Disagreements, before) << "seed " << seed << ": " << tally.First;
    if (tally.Disagreements != before) break;
  }
  std::printf("walk %s: seeds %ld-%ld, %ld steps, %ld answers, %ld disagreements\n", GetParam() != 0 ? "with inotify" : "without inotify",
              first, first + seeds - 1, tally.Steps, tally.Answers, tally.Disagreements);
}

INSTANTIATE_TEST_SUITE_P(Events, KeptListingsTest, testing::Values(1, 0), Label);

}  // namespace
