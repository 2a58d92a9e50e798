// The fresh look at the disk: it finds what the OS layer's walk finds, from
// the current directory and from "/", and where the layer's kept listings say
// "missing" after another program's swap, the checked calls find the file.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

#include "os/disk_look.h"
#include "os/os.h"
#include "os/system_calls.h"
#include "support/platform_test_util.h"

namespace {

using platform_test::DriveForm;
using platform_test::Host;

class DiskLookTest : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const std::string& folder : {std::string("data"), std::string("mixed"), Host(u8"表")}) {
      platform_test::MakeHostFolder(At(folder));
    }
    platform_test::WriteHostFile(At("data/save.dat"), "records");
    platform_test::WriteHostFile(At("mixed/abc.txt"), "lower");
    platform_test::WriteHostFile(At("mixed/Abc.TXT"), "upper");
    platform_test::WriteHostFile(At(Host(u8"表/ｱｲｳｴｵ.dat")), "kana");
  }

  // "{dir}" in a path stands for the test folder in drive form, "{root}" for
  // the same without "C:", "{name}" for its own name.
  std::string Expand(std::string path) const {
    const std::string name = Dir().substr(Dir().rfind('/') + 1);
    for (auto [key, value] : {std::pair<std::string, std::string>{"{dir}", DriveForm(Dir())},
                            {"{root}", DriveForm(Dir()).substr(2)},
                            {"{name}", name}}) {
      const size_t at = path.find(key);
      if (at != std::string::npos) path.replace(at, key.size(), value);
    }
    return path;
  }
};

// Where a folder descriptor and a name lead: "<inode of the folder>/<name>".
std::string Place(int folder, const char* leaf) {
  struct stat info;
  if (fstat(folder, &info) != 0) return "<no folder>";
  return std::to_string(info.st_ino) + "/" + leaf;
}

TEST_F(DiskLookTest, FindsWhatTheLayersWalkFinds) {
  const char* const paths[] = {
      "data\\save.dat",
      ".\\DATA\\Save.DAT",
      "data/new.dat",
      "mixed\\ABC.txt",  // two spellings: the first in byte order, "Abc.TXT"
      "mixed\\abc.txt",  // the exact one first
      "表\\ｱｲｳｴｵ.DAT",   // a pair whose second byte is "\", and half-width katakana
      "data\\.\\..\\DATA\\save.dat",
      "..\\{name}\\data\\save.dat",
      "{dir}\\data\\save.dat",
      "{root}\\data\\save.dat",  // from the root of the drive
  };
  for (const char* raw : paths) {
    const std::string path = Expand(raw);
    SCOPED_TRACE(path);
    int kept = -1;
    char keptLeaf[NAME_MAX + 1];
    ASSERT_EQ(OsOpenParentFolder(path.c_str(), &kept, keptLeaf, sizeof(keptLeaf)), 0);
    int fresh = -1;
    char freshLeaf[NAME_MAX + 1];
    ASSERT_EQ(OsOpenParentOnDisk(path.c_str(), &fresh, freshLeaf, sizeof(freshLeaf)), 0);
    EXPECT_EQ(Place(fresh, freshLeaf), Place(kept, keptLeaf));
    close(kept);
    close(fresh);
  }
}

// Above the current directory and from the root, its own folders lead to
// themselves, as in the layer's walk, not to twins beside them that sort first.
TEST_F(DiskLookTest, TheCurrentDirectorysFoldersAreItsOwnNotTwins) {
  for (const char* folder : {"games", "games/run", "Games", "Games/run", "Games/RUN"}) {
    platform_test::MakeHostFolder(At(folder));
  }
  platform_test::WriteHostFile(At("games/run/x.txt"), "own");
  platform_test::WriteHostFile(At("Games/run/x.txt"), "twin");
  ASSERT_EQ(chdir(At("games/run").c_str()), 0);
  for (const std::string& path : {std::string("..\\..\\GAMES\\RUN\\x.txt"), std::string("..\\RUN\\x.txt"),
                                  DriveForm(Dir()) + "\\GAMES\\Run\\x.txt"}) {
    SCOPED_TRACE(path);
    int fresh = -1;
    char leaf[NAME_MAX + 1];
    ASSERT_EQ(OsOpenParentOnDisk(path.c_str(), &fresh, leaf, sizeof(leaf)), 0);
    struct stat own;
    struct stat found;
    ASSERT_EQ(stat(At("games/run").c_str(), &own), 0);
    ASSERT_EQ(fstat(fresh, &found), 0);
    EXPECT_EQ(found.st_ino, own.st_ino);
    EXPECT_STREQ(leaf, "x.txt");
    close(fresh);
  }
}

TEST_F(DiskLookTest, SaysMissingOnlyWhereTheDiskHasNothing) {
  struct Missing {
    const char* Path;
    int Error;
  };
  const std::string longName(NAME_MAX + 1, 'n');
  const Missing cases[] = {
      {"data\\missing\\save.dat", ENOENT},
      {"data\\save.dat\\x", ENOTDIR},
      {"E:\\data\\save.dat", ENOENT},
      {"\x85\x9F\x85\xA0\x85\xA0\x85\xA0\x85\xA1\\save.dat", ENOENT},  // a stand-in's bytes convert to nothing
      {"", ENOENT},
      {"\\..", EISDIR},
  };
  for (const Missing& c : cases) {
    SCOPED_TRACE(c.Path);
    int folder = -1;
    char leaf[NAME_MAX + 1];
    errno = 0;
    EXPECT_EQ(OsOpenParentOnDisk(c.Path, &folder, leaf, sizeof(leaf)), -1);
    EXPECT_EQ(errno, c.Error);
    if (c.Error != EISDIR) {
      EXPECT_EQ(OsExistsChecked(c.Path), 0);
    }
  }
  int folder = -1;
  char leaf[NAME_MAX + 1];
  errno = 0;
  EXPECT_EQ(OsOpenParentOnDisk(("data\\" + longName).c_str(), &folder, leaf, sizeof(leaf)), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  char small[4];
  EXPECT_EQ(OsOpenParentOnDisk("data\\save.dat", &folder, small, sizeof(small)), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

// After a profile is exchanged in, the layer's kept listing of data\ may say
// save.dat is missing; the checked calls look and find it.
TEST_F(DiskLookTest, CheckedCallsFindAFileExchangedIn) {
  // Listed and watched, as the archive probes at start-up leave it.
  EXPECT_EQ(OsOpenForReading("data\\images.dat"), -1);
  platform_test::WriteHostFile(At("data/profile.dat"), "profile");
  ASSERT_EQ(syscall(SYS_renameat2, AT_FDCWD, At("data/profile.dat").c_str(), AT_FDCWD, At("data/save.dat").c_str(),
                    RENAME_EXCHANGE),
            0);

  EXPECT_EQ(OsExistsChecked("data\\save.dat"), 1);
  int folder = -1;
  char leaf[NAME_MAX + 1];
  ASSERT_EQ(OsOpenParentChecked("data\\save.dat", &folder, leaf, sizeof(leaf)), 0);
  EXPECT_STREQ(leaf, "save.dat");
  close(folder);
  OsHandle file = CreateFileA("data\\save.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char bytes[16] = {};
  uint32_t moved = 0;
  EXPECT_NE(ReadFile(file, bytes, sizeof(bytes), &moved, nullptr), 0);
  CloseHandle(file);
  EXPECT_EQ(std::string(bytes, moved), "profile");
}

}  // namespace
