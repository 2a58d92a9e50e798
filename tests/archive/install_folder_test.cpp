// Archives of a game installed where Windows form cannot spell the current
// directory: a folder name outside Shift-JIS, a name holding a backslash, and a
// path far past 259 bytes. Each folder of the path still gets its candidate,
// outermost first, and the loose files are read where no archive stands.
#include <unistd.h>

#include <string>
#include <vector>

#include "archive_test_util.h"
#include "os/os.h"

namespace {

using archive_test::ArchiveFolderTest;
using archive_test::Host;
using archive_test::ReadThroughLayer;

constexpr const char* KEY = "GameKeyText";

struct InstallCase {
  const char* Label;
  std::vector<std::string> Folders;  // host names from the test folder down to the game
};

std::vector<InstallCase> InstallCases() {
  const std::string longName(70, 'x');
  return {
      {"a folder outside Shift-JIS", {Host(u8"josé"), "game"}},
      {"a folder with a backslash", {"back\\slash", "game"}},
      {"a path past 300 bytes", {longName + "1", longName + "2", longName + "3", longName + "4", "game"}},
  };
}

class InstallFolderTest : public ArchiveFolderTest {
 protected:
  void SetUp() override {
    ArchiveFolderTest::SetUp();
    SetArchiveExtension("dat");
    SetArchiveKeyString(KEY);
  }
  // Makes the folders and enters the innermost; its host path.
  std::string Enter(const InstallCase& c) {
    std::string host = Dir();
    for (const std::string& name : c.Folders) {
      host += "/" + name;
      archive_test::MakeHostFolder(host);
    }
    archive_test::MakeHostFolder(host + "/data");
    archive_test::MakeHostFolder(host + "/data/images");
    EXPECT_EQ(chdir(host.c_str()), 0);
    return host;
  }
};

TEST_F(InstallFolderTest, ArchivesAreFoundFromFoldersWindowsFormCannotSpell) {
  for (const InstallCase& c : InstallCases()) {
    SCOPED_TRACE(c.Label);
    const std::string game = Enter(c);
    const std::string parent = game.substr(0, game.rfind('/'));
    char current[OS_MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof(current), current), 0u);
    EXPECT_LE(std::string(current).size(), 192u) << current;

    // No archive: the loose file.
    archive_test::WriteHostFile(game + "/data/images/x.png", "loose");
    EXPECT_EQ(ReadThroughLayer(".\\data\\images\\x.png"), "loose");

    // The archive beside the data folder stands in for it.
    archive_test::WriteArchive(game + "/data.dat", {{"images\\x.png", "from data.dat"}}, KEY);
    EXPECT_EQ(ReadThroughLayer(".\\data\\images\\x.png"), "from data.dat");
    EXPECT_EQ(ReadThroughLayer("data\\images\\missing.png"), "<no file>");

    // One named after the folder that holds the game is further out, so it wins.
    archive_test::WriteArchive(parent + ".dat", {{"game\\data\\images\\x.png", "from the outer archive"}}, KEY);
    ArchiveReaderEnd();
    ArchiveReaderInit();
    SetArchiveExtension("dat");
    SetArchiveKeyString(KEY);
    EXPECT_EQ(ReadThroughLayer(".\\data\\images\\x.png"), "from the outer archive");
    remove((parent + ".dat").c_str());
    ArchiveReaderEnd();
    ArchiveReaderInit();
    SetArchiveExtension("dat");
    SetArchiveKeyString(KEY);

    // The directory given out can be set again, and set back.
    ASSERT_NE(SetCurrentDirectoryA(".."), 0);
    ASSERT_NE(SetCurrentDirectoryA(current), 0);
    char again[OS_MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof(again), again), 0u);
    EXPECT_STREQ(again, current);
    char host[4096];
    ASSERT_EQ(OsResolvePath(current, host, sizeof(host)), 0);
    EXPECT_EQ(std::string(host), game);
    EXPECT_EQ(ReadThroughLayer(".\\data\\images\\x.png"), "from data.dat");
  }
}

}  // namespace
