// The packer as a program: it refuses what it cannot pack faithfully (a file
// and a folder whose names match as the reader compares them, a file it cannot
// read whole or that is too large, a name the archive cannot hold, links out of
// the folder, FIFOs), names the file, exits non-zero and leaves no archive nor
// any part of one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "archive_test_util.h"

namespace {

#ifdef NUPURIKA_PACK_PATH
const char* const PACKER = NUPURIKA_PACK_PATH;
#else
const char* const PACKER = "";
#endif

// Bytes that do not compress.
std::string Noise(size_t size) {
  std::minstd_rand random(7);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random() >> 8);
  return bytes;
}

class PackerTest : public test_support::TempFolderTest {
 protected:
  PackerTest() : TempFolderTest("packer") {}
  // The exit status, with what the packer wrote to stderr. `before` runs in the
  // shell first (such as a limit); root runs it as nobody, so that permissions
  // hold. A packer that waits is stopped after 20 s.
  int Pack(std::string* message, const std::string& before = "", bool unprivileged = false) {
    std::string as;
    if (unprivileged && geteuid() == 0) {
      chmod(Dir().c_str(), 0777);
      as = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    }
    std::string command = before + " timeout 20 " + as + "'" + PACKER + "' in out.dat key 2>err.txt >/dev/null";
    int status = std::system(command.c_str());
    *message = ReadBytes("err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // What the folder holds besides in/, err.txt and a file outside in/: nothing
  // after a refusal.
  std::string Leftovers() {
    std::string names;
    for (const auto& item : std::filesystem::directory_iterator(Dir())) {
      const std::string name = item.path().filename().string();
      if (name != "in" && name != "err.txt" && name != "outside.txt") names += name + " ";
    }
    return names;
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

TEST_F(PackerTest, RefusesWhatItCannotPackFaithfully) {
  if (PACKER[0] == '\0') GTEST_SKIP() << "no packer";
  namespace fs = std::filesystem;
  const auto link = [this](const std::string& target, const std::string& at) {
    fs::create_symlink(target, At(at));
  };
  struct Case {
    const char* What;
    std::function<void()> Make;  // besides in/ok.txt
    std::string Named;           // the file and why, as the message gives them
    bool Unprivileged = false;
  } cases[] = {
      {"a file it cannot read", [&] { WriteBytes("in/secret.txt", "bytes"); chmod(At("in/secret.txt").c_str(), 0); },
       "in/secret.txt: cannot be read", true},
      {"a folder it cannot list", [&] { WriteBytes("in/shut/a.txt", "a"); chmod(At("in/shut").c_str(), 0); },
       "in/shut: cannot be read", true},
      {"a link to a file outside", [&] { WriteBytes("outside.txt", "x"); link("../outside.txt", "in/out.txt"); },
       "in/out.txt: a link that leads out of the folder"},
      {"a link to a system file", [&] { link("/etc/passwd", "in/pw"); },
       "in/pw: a link that leads out of the folder"},
      {"a link inside to a link out", [&] { link("/etc/passwd", "in/pw"); link("pw", "in/pw2"); },
       "a link that leads out of the folder"},
      {"a link to a folder outside", [&] { link("/etc", "in/etc"); }, "in/etc: a link that leads out of the folder"},
      {"a link to a folder inside", [&] { WriteBytes("in/sub/a.txt", "a"); link("sub", "in/again"); },
       "in/again: a link to a folder"},
      {"a link to its own folder", [&] { link(".", "in/here"); }, "in/here: a link to a folder"},
      {"a link that leads nowhere", [&] { link("missing.txt", "in/gone.txt"); },
       "in/gone.txt: a link that leads nowhere"},
      {"a file past 64 MiB", [&] { WriteBytes("in/big.bin", ""); truncate(At("in/big.bin").c_str(), (64 << 20) + 1); },
       "in/big.bin: larger than the 64 MiB"},
      {"a backslash in a name", [&] { WriteBytes("in/a\\b.txt", "x"); }, "in/a\\b.txt: a name the archive cannot hold"},
      {"... in a folder's name", [&] { WriteBytes("in/a\\b/c.txt", "x"); }, "in/a\\b: a name the archive cannot hold"},
      {"a name converting one way", [&] { WriteBytes(test_support::Host(u8"in/x\u301Cy.txt"), "x"); },
       test_support::Host(u8"in/x\u301Cy.txt: a name with no Shift-JIS form")},
      {"a name with no Shift-JIS form", [&] { WriteBytes(test_support::Host(u8"in/\U0001F600.txt"), "x"); },
       test_support::Host(u8"in/\U0001F600.txt: a name with no Shift-JIS form")},
      {"a name that is no UTF-8", [&] { WriteBytes("in/\xff.txt", "x"); }, "in/\xff.txt: a name with no Shift-JIS form"},
      {"a control character", [&] { WriteBytes("in/a\tb.txt", "x"); }, "(a control character): a\tb.txt"},
      {"a path past 255 bytes", [&] { WriteBytes("in/" + std::string(200, 'd') + "/" + std::string(55, 'f'), "x"); },
       "(over 255 bytes): " + std::string(200, 'd')},
      {"a FIFO", [&] { mkfifo(At("in/pipe").c_str(), 0644); }, "in/pipe: not a plain file or folder"},
      {"a link to a FIFO", [&] { mkfifo(At("in/pipe").c_str(), 0644); link("pipe", "in/to-pipe"); },
       "not a plain file or folder"},
      {"a write cut short", [&] { WriteBytes("in/noise.bin", Noise(8192)); },
       "out.dat: cannot be written"},
  };
  for (const Case& c : cases) {
    fs::remove_all(At("in"));
    fs::remove(At("outside.txt"));
    fs::remove(At("out.dat"));
    WriteBytes("in/ok.txt", "packable");
    c.Make();
    std::string message;
    // A limit of 1 KiB on written files makes the last case's write fail.
    const std::string before = c.Named == "out.dat: cannot be written" ? "ulimit -f 1;" : "";
    EXPECT_EQ(Pack(&message, before, c.Unprivileged), 1) << c.What;
    EXPECT_NE(message.find(c.Named), std::string::npos) << c.What << ": " << message;
    EXPECT_EQ(Leftovers(), "") << c.What;
    fs::permissions(At("in"), fs::perms::all, fs::perm_options::add);
    if (fs::exists(At("in/shut"))) fs::permissions(At("in/shut"), fs::perms::all, fs::perm_options::add);
  }
}

TEST_F(PackerTest, ARefusalLeavesAnArchiveAlreadyThereAsItWas) {
  if (PACKER[0] == '\0') GTEST_SKIP() << "no packer";
  WriteBytes("in/a.txt", "a");
  std::string message;
  ASSERT_EQ(Pack(&message), 0) << message;
  const std::string archive = ReadBytes("out.dat");
  WriteBytes("in/b.txt", "b");
  mkfifo(At("in/pipe").c_str(), 0644);
  EXPECT_EQ(Pack(&message), 1);
  EXPECT_EQ(ReadBytes("out.dat"), archive);
  EXPECT_EQ(Leftovers(), "out.dat ");
}

TEST_F(PackerTest, PacksALinkInsideAsACopyOfItsFile) {
  if (PACKER[0] == '\0') GTEST_SKIP() << "no packer";
  WriteBytes("in/sub/a.txt", "the file's bytes");
  WriteBytes("in/copy.txt", "the file's bytes");
  std::string message;
  ASSERT_EQ(Pack(&message), 0) << message;
  const std::string copied = ReadBytes("out.dat");
  std::filesystem::remove(At("in/copy.txt"));
  std::filesystem::create_symlink("sub/a.txt", At("in/copy.txt"));
  ASSERT_EQ(Pack(&message), 0) << message;
  EXPECT_EQ(ReadBytes("out.dat"), copied);
  // So does a chain of links that stays inside, named by another way in.
  std::filesystem::remove(At("in/copy.txt"));
  std::filesystem::create_symlink("../in/sub/../copy2.txt", At("in/copy.txt"));
  std::filesystem::create_symlink("sub/a.txt", At("in/copy2.txt"));
  ASSERT_EQ(Pack(&message), 0) << message;
  EXPECT_NE(ReadBytes("out.dat"), copied);  // copy2.txt is one file more
  EXPECT_EQ(Leftovers(), "out.dat ");
}

// The writer's own limits, at their edges: the reader's member size and path
// length.
TEST(ArchiveWriterLimits, RefusesAMemberOrAPathTheReaderCannotTake) {
  std::vector<uint8_t> image;
  std::string error;
  const PackOptions stored{3, false};
  EXPECT_EQ(BuildArchiveImage({{"a.bin", std::string(64 << 20, 'a')}}, stored, &image, &error), 0) << error;
  EXPECT_EQ(BuildArchiveImage({{"b.bin", std::string((64 << 20) + 1, 'b')}}, stored, &image, &error), -1);
  EXPECT_NE(error.find("b.bin"), std::string::npos) << error;
  const std::string folder(200, 'D');
  EXPECT_EQ(BuildArchiveImage({{folder + "/" + std::string(54, 'F'), "x"}}, {}, &image, &error), 0) << error;
  EXPECT_EQ(BuildArchiveImage({{folder + "\\" + std::string(55, 'F'), "x"}}, {}, &image, &error), -1);
  // A pair's bytes count as two, and its second byte 0x5C splits nothing.
  std::string pairs;
  for (int i = 0; i < 127; ++i) pairs += "\x95\\";
  EXPECT_EQ(BuildArchiveImage({{pairs + "F", "x"}}, {}, &image, &error), 0) << error;
  EXPECT_EQ(BuildArchiveImage({{pairs + "\x95\\", "x"}}, {}, &image, &error), -1);
  for (char control : {'\x01', '\n', '\x1f'}) {
    EXPECT_EQ(BuildArchiveImage({{std::string("a") + control, "x"}}, {}, &image, &error), -1) << int{control};
  }
}

}  // namespace
