// Archives of a game installed where Windows form cannot spell the current
// directory as it is: names Shift-JIS spells one way only or not at all, a
// name holding a backslash, twins equal but for case beside every level, deep
// folders and paths past PATH_MAX. Each folder of the path that keeps a name
// of its own still gets its candidate, outermost first, the loose files are
// read where no archive stands, and nothing is ever read from a twin.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive_test_util.h"
#include "os/os.h"
#include "support/install_folders.h"

namespace {

using archive_test::ArchiveFolderTest;
using archive_test::Host;
using archive_test::ReadThroughLayer;
using test_support::InstallFolder;
using test_support::WriteFileAt;

constexpr const char* KEY = "GameKeyText";

std::vector<InstallFolder> InstallCases() {
  const std::string longName(70, 'x');
  std::vector<InstallFolder> cases = {
      {"a folder outside Shift-JIS", {Host(u8"josé"), "game"}, false},
      {"a folder with a backslash", {"back\\slash", "game"}, false},
      {"a path past 300 bytes", {longName + "1", longName + "2", longName + "3", longName + "4", "game"}, false},
  };
  for (const InstallFolder& install : test_support::InstallFolders()) cases.push_back(install);
  return cases;
}

class InstallFolderTest : public ArchiveFolderTest {
 protected:
  void SetUp() override {
    ArchiveFolderTest::SetUp();
    Restart();
  }
  void Restart() {
    ArchiveReaderEnd();
    ArchiveReaderInit();
    SetArchiveExtension("dat");
    SetArchiveKeyString(KEY);
  }
  std::string Archive(const std::vector<PackEntry>& entries) {
    return archive_test::Scrambled(archive_test::PlainImage(entries), KEY);
  }
};

TEST_F(InstallFolderTest, ArchivesAreFoundFromAnyInstallFolder) {
  const std::string decoy = Archive({{"images\\x.png", "from a twin"}, {"x.png", "from a twin"}});
  const test_support::DecoyMaker makeDecoys = [&decoy](int folder, const std::string& twin) {
    EXPECT_TRUE(WriteFileAt(folder, twin + ".dat", decoy));
    EXPECT_EQ(mkdirat(folder, (twin + "/data").c_str(), 0755), 0);
    EXPECT_TRUE(WriteFileAt(folder, twin + "/data.dat", decoy));
    EXPECT_EQ(mkdirat(folder, (twin + "/data/images").c_str(), 0755), 0);
    EXPECT_TRUE(WriteFileAt(folder, twin + "/data/images/x.png", "from a twin"));
  };
  for (const InstallFolder& c : InstallCases()) {
    SCOPED_TRACE(c.Label);
    ASSERT_EQ(mkdir(At("installs").c_str(), 0755), 0);
    int root = open(At("installs").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    std::vector<std::string> above(c.Folders.begin(), c.Folders.end() - 1);
    int parent = test_support::OpenNestedFolders(root, above, c.Twins, makeDecoys);
    close(root);
    ASSERT_GE(parent, 0);
    int game = test_support::OpenNestedFolders(parent, {c.Folders.back()}, c.Twins, makeDecoys);
    ASSERT_GE(game, 0);
    ASSERT_EQ(mkdirat(game, "data", 0755), 0);
    ASSERT_EQ(mkdirat(game, "data/images", 0755), 0);
    ASSERT_EQ(fchdir(game), 0);
    Restart();
    char current[OS_MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof(current), current), 0u);
    EXPECT_LE(std::string(current).size(), 192u) << current;

    // No archive: the loose file.
    ASSERT_TRUE(WriteFileAt(game, "data/images/x.png", "loose"));
    EXPECT_EQ(ReadThroughLayer(".\\data\\images\\x.png"), "loose");

    // The archive beside the data folder stands in for it.
    ASSERT_TRUE(WriteFileAt(game, "data.dat", Archive({{"images\\x.png", "from data.dat"}})));
    EXPECT_EQ(ReadThroughLayer(".\\data\\images\\x.png"), "from data.dat");
    EXPECT_EQ(ReadThroughLayer("data\\images\\missing.png"), "<no file>");

    // One named after the game's folder is further out, so it wins.
    const std::string outer = c.Folders.back() + ".dat";
    ASSERT_TRUE(WriteFileAt(parent, outer, Archive({{"data\\images\\x.png", "from the outer archive"}})));
    Restart();
    EXPECT_EQ(ReadThroughLayer(".\\data\\images\\x.png"), "from the outer archive");
    ASSERT_EQ(unlinkat(parent, outer.c_str(), 0), 0);
    Restart();

    // The directory given out can be set again, and set back.
    ASSERT_NE(SetCurrentDirectoryA(".."), 0);
    ASSERT_NE(SetCurrentDirectoryA(current), 0);
    char again[OS_MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof(again), again), 0u);
    EXPECT_STREQ(again, current);
    struct stat expected;
    struct stat now;
    ASSERT_EQ(fstat(game, &expected), 0);
    ASSERT_EQ(stat(".", &now), 0);
    EXPECT_EQ(now.st_ino, expected.st_ino);
    // The upper-cased form the file layer makes leads to the same folder.
    std::string upper = current;
    KitUpperCaseSjis(upper.data());
    ASSERT_NE(SetCurrentDirectoryA(upper.c_str()), 0);
    ASSERT_EQ(stat(".", &now), 0);
    EXPECT_EQ(now.st_ino, expected.st_ino);
    EXPECT_EQ(ReadThroughLayer(".\\data\\images\\x.png"), "from data.dat");

    close(parent);
    close(game);
    ASSERT_EQ(chdir(Dir().c_str()), 0);
    ASSERT_EQ(std::system(("rm -rf '" + At("installs") + "'").c_str()), 0);
  }
}

}  // namespace
