// Tests of the OS layer: Windows-form paths, the current directory, file
// handles, local time and library loading.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "os/kept_listings.h"
#include "os/os.h"
#include "os/plain_file.h"
#include "support/install_folders.h"
#include "support/platform_test_util.h"

namespace {

using platform_test::DriveForm;
using platform_test::Host;
using test_support::ProgramFolder;

class OsLayerTest : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    MakeFolders({"data", "data/system", "lower", Host(u8"背景"), "mixed"});
    platform_test::WriteHostFile(At("data/system/stage.txt"), "1,2,3\r\n");
    platform_test::WriteHostFile(At("lower/readme.txt"), "r");
    platform_test::WriteHostFile(At(Host(u8"背景/ヌプリカ 表紙.jpg")), "j");
    platform_test::WriteHostFile(At("mixed/abc.txt"), "lower");
    platform_test::WriteHostFile(At("mixed/Abc.TXT"), "upper");
  }
  void MakeFolders(std::initializer_list<std::string> folders) {
    for (const std::string& folder : folders) platform_test::MakeHostFolder(At(folder));
  }
  // "{dir}" in a case stands for the test folder in drive form.
  std::string Expand(const std::string& path) const {
    std::string text = path;
    size_t at = text.find("{dir}");
    if (at != std::string::npos) text.replace(at, 5, DriveForm(Dir()).substr(2));
    return text;
  }
};

const char* H(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct PathCase {
  const char* Path;    // Windows form, Shift-JIS
  bool NewLeaf;        // OsResolveNewPath instead of OsResolvePath
  const char* Expect;  // host path under the test folder, or null for failure
};

TEST_F(OsLayerTest, ResolvesWindowsPathsToHostFiles) {
  const PathCase cases[] = {
      {"data\\system\\stage.txt", false, "data/system/stage.txt"},
      {"data/system/stage.txt", false, "data/system/stage.txt"},
      {"data\\/system\\\\stage.txt", false, "data/system/stage.txt"},
      {".\\data\\.\\system\\stage.txt", false, "data/system/stage.txt"},
      {"data\\system\\..\\system\\stage.txt", false, "data/system/stage.txt"},
      // ".." is lexical, as on Windows: the missing folder is never looked up.
      {"missing\\..\\data\\system\\stage.txt", false, "data/system/stage.txt"},
      {"DATA\\System\\STAGE.TXT", false, "data/system/stage.txt"},
      {"LOWER\\ReadMe.Txt", false, "lower/readme.txt"},
      // The exact name wins; otherwise the first match in byte order.
      {"mixed\\abc.txt", false, "mixed/abc.txt"},
      {"mixed\\Abc.TXT", false, "mixed/Abc.TXT"},
      {"mixed\\ABC.txt", false, "mixed/Abc.TXT"},
      // "表" is 0x95 0x5C: its second byte is no separator.
      {"背景\\ヌプリカ 表紙.jpg", false, H(u8"背景/ヌプリカ 表紙.jpg")},
      {"背景/ヌプリカ 表紙.jpg", false, H(u8"背景/ヌプリカ 表紙.jpg")},
      {"C:{dir}\\data\\system\\stage.txt", false, "data/system/stage.txt"},
      {"c:{dir}\\DATA\\system\\stage.txt", false, "data/system/stage.txt"},
      {"{dir}\\data\\system\\stage.txt", false, "data/system/stage.txt"},
      {"C:\\..\\..{dir}\\data\\system\\stage.txt", false, "data/system/stage.txt"},
      {"C:data\\system\\stage.txt", false, "data/system/stage.txt"},
      {"data\\system\\", false, "data/system"},
      {".", false, ""},
      {"data\\system\\missing.txt", false, nullptr},
      {"data\\system\\stage.txt\\more", false, nullptr},
      {"missing\\stage.txt", false, nullptr},
      {"D:{dir}\\data\\system\\stage.txt", false, nullptr},
      {"", false, nullptr},
      {"data\\system\\new.txt", true, "data/system/new.txt"},
      {"DATA\\SYSTEM\\New.Txt", true, "data/system/New.Txt"},
      {"DATA\\SYSTEM\\STAGE.TXT", true, "data/system/stage.txt"},
      {"背景\\新しい.jpg", true, H(u8"背景/新しい.jpg")},
      {"missing\\new.txt", true, nullptr},
      {"data\\system\\stage.txt\\new.txt", true, nullptr},
  };
  for (const PathCase& c : cases) {
    std::string path = Expand(c.Path);
    char out[4096];
    std::memset(out, 0, sizeof(out));
    int result = c.NewLeaf ? OsResolveNewPath(path.c_str(), out, sizeof(out))
                           : OsResolvePath(path.c_str(), out, sizeof(out));
    if (c.Expect == nullptr) {
      EXPECT_EQ(result, -1) << path << " gave " << out;
    } else {
      std::string expect = c.Expect[0] == '\0' ? Dir() : At(c.Expect);
      EXPECT_EQ(result, 0) << path;
      EXPECT_EQ(std::string(out), expect) << path;
    }
  }
}

// Folder listings are kept for matching ignoring case, and read again when the
// folder changes, even when its modification time is put back afterwards.
// Without inotify (network file systems, its limits spent) the folders' times
// are all that tells.
TEST_F(OsLayerTest, KeptFolderListingsFollowChangesOfTheFolder) {
  OsSetKeptListingEvents(0);
  struct EventsBack {
    ~EventsBack() { OsSetKeptListingEvents(1); }
  } eventsBack;
  const std::string folder = At("mixed");
  // An old modification time, so that the listing is kept at all.
  auto age = [&folder](time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
  };
  char out[4096];
  auto resolve = [&out](const char* path) {
    return OsResolvePath(path, out, sizeof(out)) == 0 ? std::string(out) : std::string("<none>");
  };
  age(1000000000);
  EXPECT_EQ(resolve("MIXED\\ABC.TXT"), At("mixed/Abc.TXT"));
  EXPECT_EQ(resolve("MIXED\\NEW.TXT"), "<none>");

  platform_test::WriteHostFile(At("mixed/new.txt"), "n");
  EXPECT_EQ(resolve("MIXED\\NEW.TXT"), At("mixed/new.txt"));
  age(1000000000);
  // A listing read within a few ticks of its folder's last change is not
  // kept: past them, this one is.
  usleep(100 * 1000);
  EXPECT_EQ(resolve("MIXED\\NEW.TXT"), At("mixed/new.txt"));
  // A change with the old modification time put back: the change time still tells.
  ASSERT_EQ(rename(At("mixed/Abc.TXT").c_str(), At("mixed/zzz.txt").c_str()), 0);
  age(1000000000);
  EXPECT_EQ(resolve("MIXED\\ABC.TXT"), At("mixed/abc.txt"));
  EXPECT_EQ(resolve("MIXED\\ZZZ.TXT"), At("mixed/zzz.txt"));
  // Inside one batch a folder is looked at once; the next batch sees the change.
  OsBeginPathBatch();
  EXPECT_EQ(resolve("MIXED\\ZZZ.TXT"), At("mixed/zzz.txt"));
  OsEndPathBatch();
  ASSERT_EQ(remove(At("mixed/zzz.txt").c_str()), 0);
  age(1000000000);
  EXPECT_EQ(resolve("MIXED\\ZZZ.TXT"), "<none>");
}

// A kept listing never answers for another folder that took its folder's
// place: the folder, or a folder above it, renamed away and made anew.
TEST_F(OsLayerTest, KeptListingsLeaveWithTheirFolder) {
  struct Case {
    const char* Moved;    // renamed away, then made again
    const char* Folder;   // the folder listed
  };
  const Case cases[] = {{"mixed", "mixed"}, {"outer", "outer/inner"}};
  char out[4096];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Moved);
    platform_test::MakeHostFolder(At("outer"));
    platform_test::MakeHostFolder(At("outer/inner"));
    platform_test::WriteHostFile(At("outer/inner/Abc.TXT"), "upper");
    const std::string path = std::string(c.Folder) + "/ABC.TXT";
    ASSERT_EQ(OsResolvePath(path.c_str(), out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out), At(std::string(c.Folder) + "/Abc.TXT"));
    ASSERT_EQ(rename(At(c.Moved).c_str(), At("gone").c_str()), 0);
    platform_test::MakeHostFolder(At(c.Moved));
    if (strcmp(c.Moved, c.Folder) != 0) platform_test::MakeHostFolder(At(c.Folder));
    platform_test::WriteHostFile(At(std::string(c.Folder) + "/aBC.txt"), "new");
    ASSERT_EQ(OsResolvePath(path.c_str(), out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out), At(std::string(c.Folder) + "/aBC.txt"));
    ASSERT_EQ(std::system(("rm -rf '" + At("gone") + "' '" + At("outer") + "'").c_str()), 0);
  }
}

// A forked child that looks at the same folders takes no change from the
// parent's kept listings: each keeps up with the folder on its own.
TEST_F(OsLayerTest, KeptListingsFollowTheFolderAfterAFork) {
  char out[4096];
  EXPECT_EQ(OsResolvePath("MIXED\\NEW.TXT", out, sizeof(out)), -1);  // the listing is kept
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    platform_test::WriteHostFile(At("mixed/new.txt"), "n");
    char seen[4096];
    _exit(OsResolvePath("MIXED\\NEW.TXT", seen, sizeof(seen)) == 0 ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(OsResolvePath("MIXED\\NEW.TXT", out, sizeof(out)), 0);
  EXPECT_EQ(std::string(out), At("mixed/new.txt"));
}

// The file layer opens a loose file in the same batch as its archive probes:
// a listing kept from before and checked in the batch still yields the exact
// name first.
TEST_F(OsLayerTest, AnOpenInsideABatchTakesTheExactNameFromAKeptListing) {
  char out[4096];
  ASSERT_EQ(OsResolvePath("MIXED\\ABC.TXT", out, sizeof(out)), 0);  // the listing is kept
  for (const char* name : {"mixed\\abc.txt", "mixed\\Abc.TXT"}) {
    OsBeginPathBatch();
    EXPECT_EQ(OsResolvePath("MIXED.dat", out, sizeof(out)), -1);  // a probe
    EXPECT_EQ(OsResolvePath("MIXED\\NOTHING.dat", out, sizeof(out)), -1);
    FileHandle file = PlainFileOpen(name, 0, 1);
    OsEndPathBatch();
    ASSERT_NE(file, 0u) << name;
    char bytes[8] = {};
    EXPECT_EQ(PlainFileRead(bytes, 1, sizeof(bytes) - 1, file), 5);
    EXPECT_STREQ(bytes, strcmp(name, "mixed\\abc.txt") == 0 ? "lower" : "upper") << name;
    PlainFileClose(file);
  }
}

// A current directory that Windows form cannot spell is given with stand-ins,
// one for each such folder name; every path call maps them back.
TEST_F(OsLayerTest, StandInsSpellTheCurrentDirectoryWindowsFormCannot) {
  const std::string plain = DriveForm(Dir());
  const std::string jose = Host(u8"josé");
  MakeFolders({jose, jose + "/sub", jose + "/sub/data"});
  platform_test::WriteHostFile(At(jose + "/sub/data/x.txt"), "x");
  platform_test::WriteHostFile(At(jose + ".DAT"), "archive");
  ASSERT_EQ(chdir(At(jose + "/sub").c_str()), 0);

  char current[OS_MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof(current), current), 0u);
  const std::string form = current;
  // The plain folders as they are, the stand-in a 10-byte name of pairs.
  ASSERT_EQ(form.substr(0, plain.size() + 1), plain + "\\");
  const std::string standIn = form.substr(plain.size() + 1, 10);
  EXPECT_EQ(static_cast<uint8_t>(standIn[0]), 0x85);
  EXPECT_EQ(form.substr(plain.size() + 11), "\\sub");
  EXPECT_EQ(OsSjisToUtf8(standIn.c_str(), current, sizeof(current)), -1);

  const PathCase cases[] = {
      {"data\\x.txt", false, nullptr},
      {"{form}\\DATA\\X.TXT", false, nullptr},
      {"{form}\\..\\sub\\data\\x.txt", false, nullptr},
      {"{standIn}.dat", false, nullptr},
      {"{standIn}\\SUB\\data\\new.txt", true, nullptr},
  };
  const char* const expect[] = {"/sub/data/x.txt", "/sub/data/x.txt", "/sub/data/x.txt", ".DAT", "/sub/data/new.txt"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string path = cases[i].Path;
    for (auto [key, value] : {std::pair<std::string, std::string>{"{form}", form},
                              {"{standIn}", form.substr(0, plain.size() + 11)}}) {
      size_t at = path.find(key);
      if (at != std::string::npos) path.replace(at, key.size(), value);
    }
    char out[4096];
    const int result = cases[i].NewLeaf ? OsResolveNewPath(path.c_str(), out, sizeof(out))
                                        : OsResolvePath(path.c_str(), out, sizeof(out));
    EXPECT_EQ(result, 0) << i;
    if (result == 0) {
      EXPECT_EQ(std::string(out), At(jose + expect[i])) << i;
    }
  }
  // A stand-in no call gave out resolves to nothing.
  std::string unknown = plain + "\\\x85\x9F\x85\xAF\x85\xAF\x85\xAF\x85\xAE";
  char out[4096];
  EXPECT_EQ(OsResolvePath(unknown.c_str(), out, sizeof(out)), -1);
  ASSERT_NE(SetCurrentDirectoryA(form.c_str()), 0);
  EXPECT_EQ(platform_test::CurrentFolder(), At(jose + "/sub"));
}

// A name Shift-JIS spells one way only (CP932 makes "〜" the code that reads
// back as "～") gets a stand-in too, and the form given out leads back to its
// folder from anywhere, also beside a folder of the name it would read back as.
TEST_F(OsLayerTest, NamesThatDoNotComeBackFromShiftJisGetStandIns) {
  const std::string plain = DriveForm(Dir());
  platform_test::MakeHostFolder(At(Host(u8"\uFF5E")));  // "～", what "〜" would read back as
  for (const std::string& name : test_support::OneWayCharacters()) {
    SCOPED_TRACE(name);
    MakeFolders({name, name + "/sub"});
    platform_test::WriteHostFile(At(name + "/sub/x.txt"), name);
    ASSERT_EQ(chdir(At(name + "/sub").c_str()), 0);
    char current[OS_MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof(current), current), 0u);
    const std::string form = current;
    ASSERT_EQ(form.size(), plain.size() + 1 + 10 + 4) << form;
    EXPECT_EQ(static_cast<uint8_t>(form[plain.size() + 1]), 0x85);
    ASSERT_EQ(chdir(Dir().c_str()), 0);
    char out[4096];
    ASSERT_EQ(OsResolvePath((form + "\\X.TXT").c_str(), out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out), At(name + "/sub/x.txt"));
  }
}

// The components of the current directory lead to its real folders whatever
// case the program writes them in, never to a twin beside them that sorts
// first; a name that is such a folder's name and more ("GAMES.dat") is that
// folder's, never the twin's.
TEST_F(OsLayerTest, TwinsBesideTheCurrentDirectoryAreNeverTaken) {
  MakeFolders({"games", "games/run", "Games", "Games/run", "Games/RUN"});
  platform_test::WriteHostFile(At("games/run/x.txt"), "real");
  platform_test::WriteHostFile(At("Games/run/x.txt"), "twin");
  platform_test::WriteHostFile(At("Games/RUN/x.txt"), "twin");
  ASSERT_EQ(chdir(At("games/run").c_str()), 0);
  char current[OS_MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof(current), current), 0u);
  std::string upper = current;
  KitUpperCaseSjis(upper.data());
  const std::string games = upper.substr(0, upper.rfind('\\'));
  struct Case {
    std::vector<std::string> Files;  // beside the folders
    std::string Path;
    const char* Expect;  // host path under the test folder, or null
  } cases[] = {
      {{}, upper + "\\X.TXT", "games/run/x.txt"},
      {{}, games + "\\..\\GAMES\\RUN\\X.TXT", "games/run/x.txt"},
      {{}, "..\\..\\GAMES\\RUN\\X.TXT", "games/run/x.txt"},
      {{"Games.dat"}, games + ".dat", nullptr},
      {{"Games.dat", "games.dat"}, games + ".dat", "games.dat"},
      {{"Games.dat", "GAMES.dat"}, games + ".dat", "GAMES.dat"},
      {{"Games.dat", "games.DAT"}, games + ".dat", "games.DAT"},
  };
  for (const Case& c : cases) {
    for (const std::string& file : c.Files) platform_test::WriteHostFile(At(file), "archive");
    char out[4096];
    int result = OsResolvePath(c.Path.c_str(), out, sizeof(out));
    if (c.Expect == nullptr) {
      EXPECT_EQ(result, -1) << c.Path << " gave " << out;
    } else {
      EXPECT_EQ(result, 0) << c.Path;
      EXPECT_EQ(std::string(result == 0 ? out : ""), At(c.Expect)) << c.Path;
    }
    for (const std::string& file : c.Files) unlink(At(file).c_str());
  }
}

TEST_F(OsLayerTest, ResolveRefusesNullAndShortBuffers) {
  char out[8];
  EXPECT_EQ(OsResolvePath(nullptr, out, sizeof(out)), -1);
  EXPECT_EQ(OsResolvePath("data\\system\\stage.txt", out, sizeof(out)), -1);
  EXPECT_EQ(OsResolvePath("C:\\..", out, sizeof(out)), 0);
  EXPECT_STREQ(out, "/");
}

TEST_F(OsLayerTest, CurrentDirectoryInDriveForm) {
  const std::string expect = DriveForm(Dir());
  char buffer[OS_MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof(buffer), buffer), expect.size());
  EXPECT_EQ(std::string(buffer), expect);

  // Too small: the size needed with the NUL, the buffer untouched.
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(GetCurrentDirectoryA(static_cast<uint32_t>(expect.size()), buffer), expect.size() + 1);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), expect.size() + 1);
  EXPECT_EQ(GetCurrentDirectoryA(static_cast<uint32_t>(expect.size() + 1), buffer), expect.size());

  ASSERT_NE(SetCurrentDirectoryA("背景"), 0);
  EXPECT_EQ(platform_test::CurrentFolder(), At(Host(u8"背景")));
  ASSERT_GT(GetCurrentDirectoryA(sizeof(buffer), buffer), 0u);
  EXPECT_EQ(std::string(buffer), expect + "\\背景");

  ASSERT_NE(SetCurrentDirectoryA("C:\\"), 0);
  EXPECT_EQ(GetCurrentDirectoryA(sizeof(buffer), buffer), 3u);
  EXPECT_STREQ(buffer, "C:\\");
}

TEST_F(OsLayerTest, SetCurrentDirectoryFailsAndKeepsTheDirectory) {
  ASSERT_NE(SetCurrentDirectoryA("DATA\\System"), 0);
  EXPECT_EQ(platform_test::CurrentFolder(), At("data/system"));
  EXPECT_EQ(SetCurrentDirectoryA("..\\missing"), 0);
  EXPECT_EQ(SetCurrentDirectoryA("stage.txt"), 0);  // a file, not a folder
  EXPECT_EQ(SetCurrentDirectoryA("E:\\"), 0);
  EXPECT_EQ(SetCurrentDirectoryA(nullptr), 0);
  EXPECT_EQ(platform_test::CurrentFolder(), At("data/system"));
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenA("表"), 2);
}

OsHandle OpenForWriting(const char* path) {
  return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}
OsHandle OpenForReading(const char* path) {
  return CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
}

TEST_F(OsLayerTest, FileHandlesWriteAndReadBack) {
  OsHandle out = OpenForWriting("記録.dat");
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  uint32_t moved = 99;
  EXPECT_NE(WriteFile(out, "0123456789", 10, &moved, nullptr), 0);
  EXPECT_EQ(moved, 10u);
  EXPECT_NE(CloseHandle(out), 0);
  EXPECT_EQ(platform_test::ReadHostFile(At(Host(u8"記録.dat"))), "0123456789");

  // CREATE_ALWAYS truncates an existing file.
  out = OpenForWriting("記録.DAT");
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  EXPECT_NE(WriteFile(out, "abc", 3, nullptr, nullptr), 0);
  EXPECT_NE(CloseHandle(out), 0);

  OsHandle in = OpenForReading("記録.dat");
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  char buffer[16] = {};
  EXPECT_NE(ReadFile(in, buffer, sizeof(buffer), &moved, nullptr), 0);
  EXPECT_EQ(moved, 3u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_NE(ReadFile(in, buffer, sizeof(buffer), &moved, nullptr), 0);  // at the end: success, 0 bytes
  EXPECT_EQ(moved, 0u);
  EXPECT_NE(CloseHandle(in), 0);
}

TEST_F(OsLayerTest, FileHeldWithoutSharingRefusesOtherOpens) {
  platform_test::WriteHostFile(At("save.dat"), "kept");
  OsHandle held = OpenForReading("save.dat");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForReading("save.dat"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForWriting("save.dat"), INVALID_HANDLE_VALUE);
  // The refused write open truncated nothing.
  EXPECT_EQ(platform_test::ReadHostFile(At("save.dat")), "kept");
  EXPECT_NE(CloseHandle(held), 0);

  OsHandle again = OpenForWriting("save.dat");
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForReading("save.dat"), INVALID_HANDLE_VALUE);
  EXPECT_NE(CloseHandle(again), 0);
}

TEST_F(OsLayerTest, FileOpenFailures) {
  EXPECT_EQ(OpenForReading("missing.dat"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForWriting("missing\\save.dat"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForReading("data"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForWriting("data"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForReading(nullptr), INVALID_HANDLE_VALUE);
  uint32_t moved = 5;
  char buffer[4];
  EXPECT_EQ(ReadFile(INVALID_HANDLE_VALUE, buffer, sizeof(buffer), &moved, nullptr), 0);
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(WriteFile(nullptr, buffer, sizeof(buffer), &moved, nullptr), 0);
  EXPECT_EQ(CloseHandle(INVALID_HANDLE_VALUE), 0);
}

TEST(OsLayer, LocalTimeMatchesTheCalendar) {
  SYSTEMTIME now;
  std::memset(&now, 0xFF, sizeof(now));
  GetLocalTime(&now);
  EXPECT_GE(now.wYear, 2024);
  ASSERT_GE(now.wMonth, 1);
  ASSERT_LE(now.wMonth, 12);
  EXPECT_LE(now.wHour, 23);
  EXPECT_LE(now.wMinute, 59);
  EXPECT_LE(now.wSecond, 59);
  EXPECT_LE(now.wMilliseconds, 999);
  // The weekday agrees with the date, 0 being Sunday.
  tm date = {};
  date.tm_year = now.wYear - 1900;
  date.tm_mon = now.wMonth - 1;
  date.tm_mday = now.wDay;
  date.tm_hour = 12;
  mktime(&date);
  EXPECT_EQ(now.wDayOfWeek, date.tm_wday);
  GetLocalTime(nullptr);
}

TEST_F(OsLayerTest, LoadLibraryFindsLibNameSoBesideTheProgramOnly) {
  EXPECT_EQ(LoadLibraryA("missing.dll"), nullptr);
  // Any shared library will do as the stand-in: the C maths library. The name
  // beside the program is this process's own, so parallel runs never meet.
  Dl_info info;
  ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &info), 0);
  const std::string base = "musicprobe" + std::to_string(getpid());
  const std::string besideProgram = ProgramFolder() + "/lib" + base + ".so";
  const std::string inCurrentFolder = At("lib" + base + ".so");
  for (const std::string& target : {besideProgram, inCurrentFolder}) {
    std::string copy = "cp '" + std::string(info.dli_fname) + "' '" + target + "'";
    ASSERT_EQ(system(copy.c_str()), 0);
  }
  struct Unlink {
    std::string path;
    ~Unlink() { unlink(path.c_str()); }
  } removeLater{besideProgram};

  std::string name = base + ".DLL";
  name[0] = 'M';  // the name matches whatever the case of its letters
  ModuleHandle module = LoadLibraryA(name.c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "cos"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
  EXPECT_EQ(dlopen(inCurrentFolder.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the current folder's copy";
  EXPECT_NE(FreeLibrary(module), 0);

  // A library in the current folder alone is never loaded.
  unlink(besideProgram.c_str());
  EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr);

  // Only a plain name is taken: no folders, no drive.
  platform_test::MakeHostFolder(At("sub"));
  ASSERT_NE(SetCurrentDirectoryA("sub"), 0);
  EXPECT_EQ(LoadLibraryA("..\\music.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA("../music.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA("C:music.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "cos"), nullptr);
  EXPECT_EQ(FreeLibrary(nullptr), 0);
}

TEST(OsLayer, ShiftJisConversion) {
  char utf8[32];
  ASSERT_EQ(OsSjisToUtf8("表\\ソ", utf8, sizeof(utf8)), 0);
  EXPECT_EQ(std::string(utf8), Host(u8"表\\ソ"));
  char sjis[32];
  ASSERT_EQ(OsUtf8ToSjis(utf8, sjis, sizeof(sjis)), 0);
  EXPECT_STREQ(sjis, "表\\ソ");
  EXPECT_EQ(OsSjisToUtf8("\x95", utf8, sizeof(utf8)), -1);  // a lead byte alone
  EXPECT_EQ(OsSjisToUtf8("表", utf8, 3), -1);               // needs 3 bytes and a NUL
  EXPECT_EQ(OsSjisToUtf8(nullptr, utf8, sizeof(utf8)), -1);
}

}  // namespace
