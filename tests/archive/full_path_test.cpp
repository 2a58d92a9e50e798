// MakeFullPath from a table: drive forms, separators, "." and "..", empty
// components, Shift-JIS pairs whose second byte is 0x5C or a letter, and limits.
#include <unistd.h>

#include <string>

#include "archive/full_path.h"
#include "archive_test_util.h"

namespace {

using archive_test::ArchiveFolderTest;

class FullPathTest : public ArchiveFolderTest {
 protected:
  // The full path, or "<-1>" and what was built.
  std::string Full(const char* path) {
    char out[FULL_PATH_SIZE];
    memset(out, 'z', sizeof(out));
    int result = MakeFullPath(path, out);
    return result == 0 ? std::string(out) : "<-1>" + std::string(out);
  }
};

TEST_F(FullPathTest, TableOfPaths) {
  const std::string d = DriveDir;
  const std::string parent = d.substr(0, d.rfind('\\'));
  struct Case {
    const char* Path;
    std::string Expected;
  } cases[] = {
      {"\\", "C:"},
      {"\\x\\y.png", "C:\\X\\Y.PNG"},
      {"c:", "C:"},
      {"c:\\", "C:"},
      {"c:data\\x", "C:\\DATA\\X"},  // from the drive's root, not its current folder
      {"d:\\Dir\\f", "D:\\DIR\\F"},
      {"c:\\..\\x", "C:\\X"},  // ".." at the root stays there
      {"\\..\\..\\x", "C:\\X"},
      {"ab:c\\..\\x", d + "\\X"},  // a colon inside a name is no drive
      {"/:\\..\\x", "/:\\X"},     // nor does ".." ever remove the drive
      {"data\\images\\x.png", d + "\\DATA\\IMAGES\\X.PNG"},
      {".\\data\\images\\x.png", d + "\\DATA\\IMAGES\\X.PNG"},
      {"data/images/x.png", d + "\\DATA\\IMAGES\\X.PNG"},
      {"data\\images\\", d + "\\DATA\\IMAGES"},  // a trailing separator is dropped
      {"sub/../tmp/./b.txt", d + "\\TMP\\B.TXT"},
      {"data/..", d + "\\DATA\\.."},  // the last component is never interpreted
      {"data\\.", d + "\\DATA\\."},
      {"..\\x", parent + "\\X"},
      {"", d},
      // Empty components.
      {"data\\\\x", "<-1>" + d + "\\DATA"},
      {"data//x", "<-1>" + d + "\\DATA"},
      {"/x", "<-1>" + d},  // a slash at the start is not the root
      {"c:/x", "<-1>C:"},  // nor right after the drive
      {"c:\\\\x", "<-1>C:"},
      // Shift-JIS: pairs are copied whole; 0x5C in "表" is no separator and
      // "Ｂ" (0x82 0x61) keeps its lowercase second byte.
      {"表\\x", d + "\\表\\X"},
      {"a表b\\c", d + "\\A表B\\C"},
      {"表\\..\\y", d + "\\Y"},
      {"data\\表\\..", d + "\\DATA\\表\\.."},
      {"Ｂb", d + "\\Ｂ" + "B"},
      {"x\x95", d + "\\X\x95"},  // a lone lead byte at the end
  };
  for (const Case& c : cases) EXPECT_EQ(Full(c.Path), c.Expected) << c.Path;
}

TEST_F(FullPathTest, NullGivesTheCurrentDirectory) {
  EXPECT_EQ(Full(nullptr), DriveDir);
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(Full(nullptr), "C:\\");  // a root keeps its backslash
  EXPECT_EQ(Full("x"), "C:\\X");
  EXPECT_EQ(Full("\\"), "C:");
}

TEST_F(FullPathTest, CurrentDirectoryEndingInAPairWith5C) {
  archive_test::MakeHostFolder(At(archive_test::Host(u8"表")));
  ASSERT_EQ(chdir(archive_test::Host(u8"表").c_str()), 0);
  const std::string d = DriveDir + "\\表";
  EXPECT_EQ(Full(nullptr), d);
  EXPECT_EQ(Full("x"), d + "\\X");
  EXPECT_EQ(Full("..\\x"), DriveDir + "\\X");
}

TEST_F(FullPathTest, ResultsThatDoNotFitFail) {
  const std::string longName(300, 'a');
  EXPECT_EQ(Full(longName.c_str()).substr(0, 4), "<-1>");
  // Components that fit one by one, but not together.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "abcdefgh\\";
  many += "x";
  EXPECT_EQ(Full(many.c_str()).substr(0, 4), "<-1>");
  // 255 bytes fit exactly.
  std::string exact = "c:\\" + std::string(FULL_PATH_SIZE - 1 - 3, 'q');
  EXPECT_EQ(Full(exact.c_str()).size(), static_cast<size_t>(FULL_PATH_SIZE - 1));
}

}  // namespace
