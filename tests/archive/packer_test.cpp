// The packer as a program: it refuses a folder holding a file and a folder
// whose names match as the reader compares them (ASCII case ignored), names
// both, exits non-zero and writes no archive.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "archive_test_util.h"

namespace {

#ifdef NUPURIKA_PACK_PATH
const char* const PACKER = NUPURIKA_PACK_PATH;
#else
const char* const PACKER = "";
#endif

class PackerTest : public test_support::TempFolderTest {
 protected:
  PackerTest() : TempFolderTest("packer") {}
  // The exit status, with what the packer wrote to stderr.
  int Pack(std::string* message) {
    std::string command = std::string("'") + PACKER + "' in out.dat key 2>err.txt >/dev/null";
    int status = std::system(command.c_str());
    *message = ReadBytes("err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(PackerTest, RefusesAFileAndAFolderOfOneName) {
  if (PACKER[0] == '\0') GTEST_SKIP() << "no packer";
  struct Case {
    const char* File;
    const char* Folder;  // made with one file inside
    const char* Named;   // both, as the message gives them
  } cases[] = {
      {"sub/twin", "sub/TWIN", "sub/twin and sub/TWIN/"},
      {"Sub/Twin.png", "Sub/twin.PNG", "Sub/Twin.png and Sub/twin.PNG/"},
      {"top", "TOP", "top and TOP/"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(At("in"));
    WriteBytes(std::string("in/") + c.File, "file bytes");
    WriteBytes(std::string("in/") + c.Folder + "/inside.txt", "inside");
    std::string message;
    EXPECT_NE(Pack(&message), 0) << c.File;
    EXPECT_NE(message.find(c.Named), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(At("out.dat"))) << c.File;
  }
  // Names that differ beyond case, and two folders that merge, still pack.
  std::filesystem::remove_all(At("in"));
  WriteBytes("in/sub/twin", "file");
  WriteBytes("in/sub/twins/a.txt", "a");
  WriteBytes("in/Other/b.txt", "b");
  WriteBytes("in/OTHER/c.txt", "c");
  std::string message;
  EXPECT_EQ(Pack(&message), 0) << message;
  EXPECT_TRUE(std::filesystem::exists(At("out.dat")));
}

}  // namespace
