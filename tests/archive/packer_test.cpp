// The packer as a program: it refuses what it cannot pack faithfully (a file
// and a folder whose names match as the reader compares them, a file it cannot
// read whole or that is too large, a name the archive cannot hold, links out of
// the folder, FIFOs), names the file, exits non-zero and leaves no archive nor
// any part of one. It packs a file at the reader's limit, stores what does not
// shrink, names the form a look-alike name would pack as, and shows progress
// on a terminal only.
#include <gtest/gtest.h>
#include <iconv.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "archive/archive_state.h"
#include "archive/member.h"
#include "archive_test_util.h"
#include "game/install_settings.h"
#include "tools/packer/host_names.h"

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

namespace {

uint32_t Le32(const std::vector<uint8_t>& image, size_t at) {
  return static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
         static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

// A member that does not shrink is stored as it is (CompressedSize 0xFFFFFFFF,
// its bytes at DataStart + DataOffset); one that does is a block shorter than
// it. Read from the format's offsets: header fields DataStart at 8,
// TableBlockOffset at 12, FileTableOffset at 16; the one member's 44-byte record
// after the root's, with DataOffset at 32, DataSize at 36, CompressedSize at 40.
TEST(ArchiveWriterStores, AMemberThatDoesNotShrinkIsStored) {
  std::string repeated = Noise(3000);
  repeated += repeated;
  struct Case {
    const char* What;
    std::string Bytes;
    bool Stored;
  } cases[] = {
      {"noise", Noise(100000), true},
      {"a few bytes", "abc", true},
      {"one byte", "x", true},
      {"nothing", "", true},
      {"four equal bytes (a reference would take as many)", "zzzz", true},
      {"zeros", std::string(100000, '\0'), false},
      {"noise then its repeat", repeated, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_EQ(BuildArchiveImage({{"m.bin", c.Bytes}}, {}, &image, &error), 0) << error;
    const size_t record = Le32(image, 12) + Le32(image, 16) + 44;
    const uint32_t dataAt = Le32(image, 8) + Le32(image, record + 32);
    EXPECT_EQ(Le32(image, record + 36), c.Bytes.size()) << c.What;
    const uint32_t compressed = Le32(image, record + 40);
    if (c.Stored) {
      EXPECT_EQ(compressed, 0xFFFFFFFFu) << c.What;
      EXPECT_TRUE(std::string(image.begin() + dataAt, image.begin() + dataAt + c.Bytes.size()) == c.Bytes) << c.What;
    } else {
      EXPECT_LT(compressed, c.Bytes.size()) << c.What;
    }
  }
  // The encoder gives up on a block that would pass what it may take.
  BlockEncoder encoder;
  const uint8_t* block = nullptr;
  size_t size = 0;
  const std::string noise = Noise(1 << 20);
  const auto* bytes = reinterpret_cast<const uint8_t*>(noise.data());
  EXPECT_EQ(EncodeBlock(&encoder, bytes, noise.size(), noise.size() - 1, &block, &size), -1);
  EXPECT_EQ(EncodeBlock(&encoder, bytes, noise.size(), 2 * noise.size() + 9, &block, &size), 0);
  EXPECT_GE(size, noise.size());
}

// Every character that CP932 converts one way only (found by converting each
// code point of the Basic Multilingual Plane there and back with iconv): its
// refusal names a look-alike that packs and has the same Shift-JIS form, unless
// that form converts back to something refused (U+00A5 to a backslash).
TEST(PackableNames, EveryOneWayCharacterNamesTheFormThatWouldPack) {
  iconv_t toSjis = iconv_open("CP932", "UTF-8");
  iconv_t toUtf8 = iconv_open("UTF-8", "CP932");
  ASSERT_NE(toSjis, reinterpret_cast<iconv_t>(-1));
  ASSERT_NE(toUtf8, reinterpret_cast<iconv_t>(-1));
  auto convert = [](iconv_t cd, const std::string& in, std::string* out) {
    char buffer[64];
    char* from = const_cast<char*>(in.data());
    size_t left = in.size(), room = sizeof(buffer);
    char* to = buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &from, &left, &to, &room) == static_cast<size_t>(-1)) return false;
    out->assign(buffer, sizeof(buffer) - room);
    return true;
  };
  int oneWay = 0, withLookAlike = 0;
  for (uint32_t c = 0x80; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string name = "a";
    if (c < 0x800) {
      name += static_cast<char>(0xC0 | c >> 6);
    } else {
      name += static_cast<char>(0xE0 | c >> 12);
      name += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    name += static_cast<char>(0x80 | (c & 0x3F));
    name += ".png";
    std::string sjis, back;
    if (!convert(toSjis, name, &sjis) || !convert(toUtf8, sjis, &back) || back == name) continue;
    ++oneWay;
    std::string packed, why, lookAlike;
    EXPECT_EQ(PackableName(name, &packed, &why, &lookAlike), -1) << std::hex << c;
    if (back.find('\\') != std::string::npos) {
      EXPECT_EQ(lookAlike, "") << std::hex << c;
      continue;
    }
    ++withLookAlike;
    std::string again, ignored, lookAlikeSjis;
    EXPECT_EQ(PackableName(lookAlike, &again, &ignored), 0) << std::hex << c << " " << lookAlike;
    EXPECT_TRUE(convert(toSjis, lookAlike, &lookAlikeSjis) && lookAlikeSjis == sjis) << std::hex << c;
    EXPECT_NE(why.find("\"" + lookAlike + "\" would pack"), std::string::npos) << why;
  }
  iconv_close(toSjis);
  iconv_close(toUtf8);
  // The examples are among them; there are many more.
  EXPECT_GT(oneWay, 7);
  EXPECT_GT(withLookAlike, 7);
  // Where there is no Shift-JIS form at all, nothing is named.
  std::string packed, why, lookAlike = "stale";
  EXPECT_EQ(PackableName(test_support::Host(u8"\U0001F600.png"), &packed, &why, &lookAlike), -1);
  EXPECT_EQ(lookAlike, "");
  EXPECT_EQ(why.find("would pack"), std::string::npos) << why;
}

// The refusal line of the packer itself, for the characters modders meet.
TEST_F(PackerTest, TheLookAlikeLineNamesTheFormThatWouldPack) {
  if (PACKER[0] == '\0') GTEST_SKIP() << "no packer";
  const char8_t* const cases[][2] = {
      {u8"x\u301Cy.png", u8"x\uFF5Ey.png"},  // 〜 ～
      {u8"\u2016.png", u8"\u2225.png"},      // ‖ ∥
      {u8"\u2212.png", u8"\uFF0D.png"},      // − －
      {u8"\u2014.png", u8"\u2015.png"},      // — ―
      {u8"\u00A2.png", u8"\uFFE0.png"},      // ¢ ￠
      {u8"\u00A3.png", u8"\uFFE1.png"},      // £ ￡
      {u8"\u00AC.png", u8"\uFFE2.png"},      // ¬ ￢
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(At("in"));
    const std::string name = test_support::Host(c[0]);
    WriteBytes("in/" + name, "x");
    std::string message;
    EXPECT_EQ(Pack(&message), 1) << name;
    EXPECT_NE(message.find("in/" + name + ": a name with no Shift-JIS form that converts back to it; \"" +
                           test_support::Host(c[1]) + "\" would pack"),
              std::string::npos)
        << message;
    // ... and it does.
    std::filesystem::rename(At("in/" + name), At("in/" + test_support::Host(c[1])));
    EXPECT_EQ(Pack(&message), 0) << message;
  }
}

// The reader takes a member of exactly 64 MiB, so the packer packs one, and
// it reads back whole.
TEST_F(PackerTest, PacksAFileOfExactly64MiB) {
  if (PACKER[0] == '\0') GTEST_SKIP() << "no packer";
  constexpr size_t SIZE = size_t{64} << 20;
  WriteBytes("in/big.bin", "start");
  ASSERT_EQ(truncate(At("in/big.bin").c_str(), static_cast<off_t>(SIZE)), 0);
  std::string message;
  ASSERT_EQ(Pack(&message), 0) << message;
  ArchiveState archive = {};
  ASSERT_EQ(ArchiveOpen(&archive, "out.dat", "key"), 0);
  ArchiveMemberHandle member = {};
  ASSERT_EQ(ArchiveMemberOpen(&member, &archive, "BIG.BIN"), 0);
  std::string back(SIZE + 1, 'x');
  EXPECT_EQ(ArchiveMemberRead(&member, back.data(), static_cast<int32_t>(back.size())), static_cast<int32_t>(SIZE));
  back.resize(SIZE);
  EXPECT_EQ(back.compare(0, 5, "start"), 0);
  EXPECT_EQ(back.find_first_not_of('\0', 5), std::string::npos);
  ArchiveMemberClose(&member);
  ArchiveStateTerminate(&archive);
}

// What the packer writes to a terminal (a pseudo-terminal here), or to a pipe,
// for in/ into out.dat; the progress line's delay set to `afterMs` ("" for the
// packer's own).
std::string PackOnTerminal(const std::string& afterMs, bool terminal, int* status) {
  int master = -1;
  int pipeEnds[2] = {-1, -1};
  pid_t child;
  if (terminal) {
    child = forkpty(&master, nullptr, nullptr, nullptr);
  } else {
    if (pipe(pipeEnds) != 0) return "<no pipe>";
    child = fork();
  }
  if (child == 0) {
    if (!terminal) {
      dup2(pipeEnds[1], STDOUT_FILENO);
      dup2(pipeEnds[1], STDERR_FILENO);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
    }
    if (afterMs.empty()) unsetenv("NUPURIKA_PACK_PROGRESS_AFTER_MS");
    else setenv("NUPURIKA_PACK_PROGRESS_AFTER_MS", afterMs.c_str(), 1);
    execl(PACKER, PACKER, "in", "out.dat", "key", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return "<no child>";
  const int from = terminal ? master : pipeEnds[0];
  if (!terminal) close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a terminal's reader gets EIO once the child is gone
    output.append(buffer, static_cast<size_t>(n));
  }
  close(from);
  waitpid(child, status, 0);
  return output;
}

TEST_F(PackerTest, ShowsProgressOnlyOnATerminal) {
  if (PACKER[0] == '\0') GTEST_SKIP() << "no packer";
  for (int i = 0; i < 3; ++i) WriteBytes("in/f" + std::to_string(i) + ".bin", Noise(300000));
  int status = 0;
  // At once on a terminal: the line, rewritten, then cleared before the last line.
  std::string shown = PackOnTerminal("0", true, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_NE(shown.find("\rpacking: 1 of 3 files"), std::string::npos) << shown;
  const size_t last = shown.rfind("packing: ");
  ASSERT_NE(last, std::string::npos) << shown;
  const size_t cleared = shown.find('\r', last);
  ASSERT_NE(cleared, std::string::npos) << shown;
  const size_t summary = shown.find("3 entries", cleared);
  ASSERT_NE(summary, std::string::npos) << shown;
  EXPECT_EQ(shown.find_first_not_of(" \r", cleared), summary) << shown;
  // Not at all to a pipe, even at once.
  std::string piped = PackOnTerminal("0", false, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << piped;
  EXPECT_EQ(piped.find("packing"), std::string::npos) << piped;
  EXPECT_EQ(piped.find('\r'), std::string::npos) << piped;
  // Not on a terminal for a pack far shorter than its own delay.
  std::string quick = PackOnTerminal("", true, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << quick;
  EXPECT_EQ(quick.find("packing"), std::string::npos) << quick;
}

// The help names the key the game reads, the build setting with this build's
// value, and that <folder>.dat beside a folder stands in for it; a command
// line it cannot take gets the same text on stderr, and status 2.
TEST_F(PackerTest, TheHelpNamesTheGamesKeyAndTheArchiveName) {
  if (PACKER[0] == '\0') GTEST_SKIP() << "no packer";
  for (bool asked : {true, false}) {
    const std::string command = std::string("'") + PACKER + "'" + (asked ? " --help" : " in") + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (asked ? 0 : 2)) << asked;
    const std::string text = ReadBytes(asked ? "out.txt" : "err.txt");
    for (const std::string& needed :
         {std::string("usage: nupurika-pack <folder> <archive-file> <key>\n"), std::string("NUPURIKA_ARCHIVE_KEY"),
          "\"" + HostText(ArchiveKeyString) + "\" in this build", std::string("<folder>.dat beside a folder")}) {
      EXPECT_NE(text.find(needed), std::string::npos) << needed << " in:\n" << text;
    }
  }
}

// A pack stopped by a signal to end, once its archive is being written,
// leaves no part of it behind; the signal still ends it as such.
TEST_F(PackerTest, AnInterruptedPackLeavesNoPart) {
  if (PACKER[0] == '\0') GTEST_SKIP() << "no packer";
  for (int i = 0; i < 4; ++i) WriteBytes("in/f" + std::to_string(i) + ".bin", Noise(16 << 20));
  for (int stop : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = fork();
    if (child == 0) {
      execl(PACKER, PACKER, "in", "out.dat", "key", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
    // Stopped as soon as the part file shows.
    bool seen = false;
    for (int wait = 0; wait < 20000 && !seen; ++wait) {
      for (const auto& item : std::filesystem::directory_iterator(Dir())) {
        if (item.path().filename().string().rfind("out.dat.part-", 0) == 0) seen = true;
      }
      if (!seen) usleep(1000);
    }
    kill(child, stop);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(seen) << stop;
    if (WIFEXITED(status)) {
      ADD_FAILURE() << "the pack ended before signal " << stop << " reached it";
      std::filesystem::remove(At("out.dat"));
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop) << stop;
    EXPECT_EQ(Leftovers(), "") << stop;
  }
}

}  // namespace
