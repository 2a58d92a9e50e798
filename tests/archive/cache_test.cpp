// The archive cache: references, hints, slot choice, the sweep, a full cache,
// and archives that fail to open.
#include <string>
#include <vector>

#include "archive/cache.h"
#include "archive_test_util.h"

namespace {

using archive_test::ArchiveFolderTest;

class CacheTest : public ArchiveFolderTest {
 protected:
  void SetUp() override {
    ArchiveFolderTest::SetUp();
    SetArchiveKeyString("cache");
    bytes_ = archive_test::Scrambled(archive_test::PlainImage({{"x", "x"}}), "cache");
  }
  void TearDown() override {
    // Give back the references the test took itself, so everything is swept.
    for (int slot = 0; slot < ARCHIVE_CACHE_SLOTS; ++slot) {
      while (ArchiveCacheRelease(slot) == 0) {
      }
    }
    ArchiveFolderTest::TearDown();
  }
  // Writes archive <n>.dxa and returns its path.
  std::string Make(int n) {
    std::string name = std::to_string(n) + ".dxa";
    archive_test::WriteHostFile(At(name), bytes_);
    return name;
  }
  int32_t Refs(int slot) { return Reader().Cache[slot]->RefCount; }
  std::string bytes_;
};

TEST_F(CacheTest, ReferencesCountOpensAndReleases) {
  std::string path = Make(0);
  EXPECT_EQ(ArchiveCacheOpen(path.c_str(), -1), 0);
  EXPECT_EQ(ArchiveCacheOpen(path.c_str(), -1), 0);
  EXPECT_EQ(Refs(0), 2);
  EXPECT_EQ(Reader().CacheCount, 1);
  EXPECT_EQ(ArchiveCacheRelease(0), 0);
  EXPECT_EQ(ArchiveCacheRelease(0), 0);
  EXPECT_EQ(ArchiveCacheRelease(0), -1);  // never below 0
  EXPECT_EQ(Refs(0), 0);
  EXPECT_NE(ArchiveCacheState(0)->File, 0u);  // idle, still open
  EXPECT_EQ(ArchiveCacheRelease(1), -1);      // an empty slot
  EXPECT_EQ(ArchiveCacheRelease(-1), -1);
  EXPECT_EQ(ArchiveCacheRelease(ARCHIVE_CACHE_SLOTS), -1);
  // Found again by path, without opening the file.
  remove(At(path).c_str());
  EXPECT_EQ(ArchiveCacheOpen(path.c_str(), -1), 0);
  ArchiveCacheRelease(0);
}

TEST_F(CacheTest, HintsThatDoNotMatchAreIgnored) {
  std::string a = Make(0), b = Make(1);
  ASSERT_EQ(ArchiveCacheOpen(a.c_str(), -1), 0);
  EXPECT_EQ(ArchiveCacheOpen(b.c_str(), 0), 1);    // the hint holds another path
  EXPECT_EQ(ArchiveCacheOpen(b.c_str(), 300), 1);  // the hint is empty
  EXPECT_EQ(ArchiveCacheOpen(b.c_str(), 1), 1);
  EXPECT_EQ(Refs(1), 3);
  EXPECT_EQ(ArchiveCacheOpen(a.c_str(), 9999), 0);  // out of range: no hint
}

TEST_F(CacheTest, PathsDifferingInCaseAreTwoArchives) {
  std::string path = Make(0);
  EXPECT_EQ(ArchiveCacheOpen("0.dxa", -1), 0);
  EXPECT_EQ(ArchiveCacheOpen("0.DXA", -1), 1);
  EXPECT_EQ(Reader().CacheCount, 2);
  EXPECT_NE(ArchiveCacheState(0)->File, ArchiveCacheState(1)->File);
}

TEST_F(CacheTest, NewArchivesTakeTheLastFreeSlotBelowTheLastUsed) {
  std::vector<std::string> paths;
  for (int n = 0; n < 8; ++n) paths.push_back(Make(n));
  for (int n = 0; n < 5; ++n) ASSERT_EQ(ArchiveCacheOpen(paths[n].c_str(), -1), n);
  ArchiveCacheRelease(1);
  ArchiveCacheRelease(3);
  ArchiveCacheSweep();  // slots 0, 2 and 4 stay
  EXPECT_EQ(Reader().CacheCount, 3);
  EXPECT_EQ(Reader().Cache[1], nullptr);
  EXPECT_EQ(Reader().Cache[3], nullptr);
  EXPECT_EQ(ArchiveCacheOpen(paths[5].c_str(), -1), 3);
  EXPECT_EQ(ArchiveCacheOpen(paths[6].c_str(), -1), 1);
  EXPECT_EQ(ArchiveCacheOpen(paths[7].c_str(), -1), 5);
}

TEST_F(CacheTest, FullCacheSweepsEveryIdleArchiveOrRefuses) {
  std::vector<std::string> paths;
  for (int n = 0; n <= ARCHIVE_CACHE_SLOTS; ++n) paths.push_back(Make(n));
  for (int n = 0; n < ARCHIVE_CACHE_SLOTS; ++n) ASSERT_EQ(ArchiveCacheOpen(paths[n].c_str(), -1), n);
  // Every archive in use: the new one is refused and no file is opened.
  EXPECT_EQ(ArchiveCacheOpen(paths[ARCHIVE_CACHE_SLOTS].c_str(), -1), -1);
  EXPECT_EQ(Reader().CacheCount, ARCHIVE_CACHE_SLOTS);
  // Three idle: all three are swept and the new one takes the lowest free slot.
  for (int slot : {7, 100, 300}) ArchiveCacheRelease(slot);
  EXPECT_EQ(ArchiveCacheOpen(paths[ARCHIVE_CACHE_SLOTS].c_str(), -1), 7);
  EXPECT_EQ(Reader().CacheCount, ARCHIVE_CACHE_SLOTS - 2);
  EXPECT_EQ(Reader().Cache[100], nullptr);
  EXPECT_EQ(Reader().Cache[300], nullptr);
}

TEST_F(CacheTest, FailedOpensCacheNothingAndAreTriedAgain) {
  EXPECT_EQ(ArchiveCacheOpen("later.dxa", -1), -1);
  archive_test::WriteHostFile(At("junk.dxa"), "not an archive at all, not even close");
  EXPECT_EQ(ArchiveCacheOpen("junk.dxa", -1), -1);
  EXPECT_EQ(Reader().CacheCount, 0);
  archive_test::WriteHostFile(At("later.dxa"), bytes_);
  EXPECT_EQ(ArchiveCacheOpen("later.dxa", -1), 0);
  std::string tooLong(ARCHIVE_PATH_SIZE, 'p');
  EXPECT_EQ(ArchiveCacheOpen(tooLong.c_str(), -1), -1);
}

TEST_F(CacheTest, KeyChangesDoNotReachCachedArchives) {
  std::string path = Make(0);
  ASSERT_EQ(ArchiveCacheOpen(path.c_str(), -1), 0);
  ArchiveCacheRelease(0);
  SetArchiveKeyString("other");
  EXPECT_EQ(ArchiveCacheOpen(path.c_str(), -1), 0);  // found by its path alone
  ArchiveCacheRelease(0);
  ArchiveCacheSweep();
  EXPECT_EQ(ArchiveCacheOpen(path.c_str(), -1), -1);  // reopened with the new key
}

}  // namespace
