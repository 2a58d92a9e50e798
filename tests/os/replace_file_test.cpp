// The file layer's promises seen through the OS layer's table of system calls:
// what is flushed before and after the rename, the in-place write, the
// permission bits kept, opens that never wait on a FIFO swapped in at the last
// moment, and the true reason for a path too long.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/plain_file.h"
#include "os/replace_file.h"
#include "os/system_calls.h"
#include "support/call_order.h"
#include "support/platform_test_util.h"

namespace {

using platform_test::ReadHostFile;
using platform_test::WriteHostFile;

// What the recording table saw, one line per call: "open <name>", "fsync
// file <inode>", "fsync folder <inode>", "rename <from> <to>".
struct Recorder {
  OsSystemCalls Real;
  std::vector<std::string> Calls;
  std::vector<int> Descriptors;    // every plain file opened, still open or not
  std::string SwapName;             // swapped for a FIFO right before its next open
  std::string SwapFifo;             // host path of the FIFO to put in its place
  int OpensWithoutNonBlock = 0;     // opens of anything but a new file that could wait
  bool RefuseNewFiles = false;      // exclusive creates fail as in a folder that takes none
};

Recorder* Active = nullptr;

std::string LastName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

int RecordOpenAt(int folder, const char* path, int flags, mode_t mode) {
  Recorder& r = *Active;
  r.Calls.push_back("open " + LastName(path));
  if ((flags & O_EXCL) != 0 && r.RefuseNewFiles) {
    errno = EACCES;
    return -1;
  }
  if (!r.SwapName.empty() && LastName(path) == r.SwapName) {
    std::string target = r.SwapFifo.substr(0, r.SwapFifo.rfind('/') + 1) + r.SwapName;
    EXPECT_EQ(rename(r.SwapFifo.c_str(), target.c_str()), 0);
    r.SwapName.clear();
  }
  if ((flags & O_NONBLOCK) == 0 && (flags & O_EXCL) == 0) {
    // Such an open would wait on the FIFO for good: counted, and made not to.
    ++r.OpensWithoutNonBlock;
    flags |= O_NONBLOCK;
  }
  int descriptor = r.Real.OpenAt(folder, path, flags, mode);
  if (descriptor >= 0) r.Descriptors.push_back(descriptor);
  return descriptor;
}

int RecordFsync(int descriptor) {
  struct stat info;
  if (fstat(descriptor, &info) == 0) {
    Active->Calls.push_back(std::string(S_ISDIR(info.st_mode) ? "fsync folder " : "fsync file ") +
                            std::to_string(info.st_ino));
  }
  return Active->Real.Fsync(descriptor);
}

int RecordRenameAt(int fromFolder, const char* from, int toFolder, const char* to) {
  Active->Calls.push_back(std::string("rename ") + (strncmp(from, "save.dat.new-", 13) == 0 ? "staging" : from) +
                          " " + to);
  return Active->Real.RenameAt(fromFolder, from, toFolder, to);
}

class ReplaceFileTest : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    platform_test::MakeHostFolder(At("data"));
    recorder_.Real = OsCalls();
    Active = &recorder_;
    const OsSystemCalls recording = {.OpenAt = RecordOpenAt, .Fsync = RecordFsync, .RenameAt = RecordRenameAt};
    OsSetSystemCalls(&recording);
  }
  void TearDown() override {
    OsSetSystemCalls(nullptr);
    Active = nullptr;
    TempDirTest::TearDown();
  }
  int Replace(const std::string& bytes, std::string* reason = nullptr) {
    char text[160];
    int result = OsReplaceFile(".\\data\\save.dat", bytes.data(), static_cast<uint32_t>(bytes.size()), text, sizeof(text));
    if (reason != nullptr) *reason = text;
    return result;
  }
  ino_t Inode(const std::string& relative) {
    struct stat info;
    EXPECT_EQ(stat(At(relative).c_str(), &info), 0) << relative;
    return info.st_ino;
  }
  Recorder recorder_;
};

const std::string RECORDS(68, 'n');

TEST_F(ReplaceFileTest, FlushesTheStagingFileBeforeTheRenameAndTheFolderAfter) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over a save file" : "no save file yet");
    if (existing) WriteHostFile(At("data/save.dat"), "old");
    recorder_.Calls.clear();
    ASSERT_EQ(Replace(RECORDS), 0);
    EXPECT_EQ(ReadHostFile(At("data/save.dat")), RECORDS);
    const std::vector<std::string>& calls = recorder_.Calls;
    const int flushFile = test_support::IndexOf(calls, "fsync file " + std::to_string(Inode("data/save.dat")));
    const int rename = test_support::IndexOf(calls, "rename staging save.dat");
    const int flushFolder = test_support::IndexOf(calls, "fsync folder " + std::to_string(Inode("data")));
    ASSERT_GE(flushFile, 0);
    EXPECT_LT(flushFile, rename);
    EXPECT_LT(rename, flushFolder);
  }
}

TEST_F(ReplaceFileTest, InPlaceOverALongerFileLeavesExactlyTheNewBytes) {
  WriteHostFile(At("data/save.dat"), std::string(100, 'o'));
  recorder_.RefuseNewFiles = true;
  ASSERT_EQ(Replace(RECORDS), 0);
  EXPECT_EQ(ReadHostFile(At("data/save.dat")), RECORDS);
  EXPECT_NE(test_support::IndexOf(recorder_.Calls, "fsync file " + std::to_string(Inode("data/save.dat"))), -1);
}

TEST_F(ReplaceFileTest, KeepsThePermissionBits) {
  for (mode_t mode : {0600, 0640, 0604}) {
    WriteHostFile(At("data/save.dat"), "old");
    ASSERT_EQ(chmod(At("data/save.dat").c_str(), mode), 0);
    ASSERT_EQ(Replace(RECORDS), 0);
    struct stat info;
    ASSERT_EQ(stat(At("data/save.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
}

// The file is swapped for a FIFO in the moment between any look at it and the
// open: the open neither waits nor takes it, and what is opened is blocking.
TEST_F(ReplaceFileTest, OpensNeverWaitOnAFifoSwappedIn) {
  struct Open {
    const char* Name;
    bool (*Opens)();  // true when it took the FIFO
  } opens[] = {
      {"CreateFileA for reading",
       [] {
         OsHandle file = CreateFileA(".\\data\\save.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         return file != INVALID_HANDLE_VALUE && CloseHandle(file) != 0;
       }},
      {"CreateFileA for writing",
       [] {
         OsHandle file = CreateFileA(".\\data\\save.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         return file != INVALID_HANDLE_VALUE && CloseHandle(file) != 0;
       }},
      {"PlainFileOpen",
       [] {
         FileHandle file = PlainFileOpen("data\\save.dat", 0, 1);
         return file != 0 && PlainFileClose(file) == 0;
       }},
      {"OsReplaceFile", [] { return OsReplaceFile(".\\data\\save.dat", "x", 1, nullptr, 0) == 0; }},
  };
  for (const Open& open : opens) {
    SCOPED_TRACE(open.Name);
    WriteHostFile(At("data/save.dat"), RECORDS);
    ASSERT_EQ(mkfifo(At("data/fifo").c_str(), 0644), 0);
    // A reader on the FIFO, so that a write open would not fail on its own.
    int reader = ::open(At("data/fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    recorder_.SwapName = "save.dat";
    recorder_.SwapFifo = At("data/fifo");
    recorder_.OpensWithoutNonBlock = 0;
    EXPECT_FALSE(open.Opens());
    EXPECT_TRUE(recorder_.SwapName.empty()) << "never opened";
    EXPECT_EQ(recorder_.OpensWithoutNonBlock, 0);
    close(reader);
    ASSERT_EQ(unlink(At("data/save.dat").c_str()), 0);
  }
  // A plain file opened stays open without O_NONBLOCK.
  WriteHostFile(At("data/save.dat"), RECORDS);
  recorder_.Descriptors.clear();
  OsHandle file = CreateFileA(".\\data\\save.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_EQ(recorder_.Descriptors.size(), 1u);
  EXPECT_EQ(fcntl(recorder_.Descriptors[0], F_GETFL) & O_NONBLOCK, 0);
  CloseHandle(file);
  FileHandle plain = PlainFileOpen("data\\save.dat", 0, 1);
  ASSERT_NE(plain, 0u);
  ASSERT_EQ(recorder_.Descriptors.size(), 2u);
  EXPECT_EQ(fcntl(recorder_.Descriptors[1], F_GETFL) & O_NONBLOCK, 0);
  PlainFileClose(plain);
}

// A name the system cannot hold is said to be too long, not missing.
TEST_F(ReplaceFileTest, APathTooLongIsSaidToBeSo) {
  const std::string longFolder(130, '\0');
  std::string sjis;
  for (int i = 0; i < 130; ++i) sjis += "\x82\xA0";  // 130 of "あ": 390 bytes in UTF-8
  struct Case {
    std::string Path;
    const char* Why;
  } cases[] = {
      {".\\data\\" + sjis + "\\save.dat", "File name too long"},
      {".\\data\\" + sjis, "File name too long"},
      {".\\missing\\save.dat", "its folder is missing"},
  };
  for (const Case& c : cases) {
    char reason[160] = "";
    EXPECT_EQ(OsReplaceFile(c.Path.c_str(), "x", 1, reason, sizeof(reason)), -1);
    EXPECT_NE(strstr(reason, c.Why), nullptr) << reason;
  }
}

}  // namespace
