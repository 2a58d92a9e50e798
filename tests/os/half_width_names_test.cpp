// Names with runs of half-width katakana: one byte each in CP932 (0xA1 to
// 0xDF), three in UTF-8 (U+FF61 to U+FF9F), so a name grows threefold on its
// way to the disk. Converted both ways, and opened, made and entered as files
// and folders through the OS layer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "os/os.h"
#include "support/platform_test_util.h"

namespace {

using platform_test::DriveForm;

// A run of `count` half-width katakana, in CP932 and in UTF-8, from the
// code tables: byte 0xA1 + k is U+FF61 + k.
struct Run {
  std::string Sjis;
  std::string Utf8;
};

Run HalfWidth(int count, int first = 0) {
  Run run;
  for (int i = 0; i < count; ++i) {
    const int k = (first + i) % 63;
    run.Sjis += static_cast<char>(0xA1 + k);
    const int code = 0xFF61 + k;
    run.Utf8 += static_cast<char>(0xE0 | (code >> 12));
    run.Utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    run.Utf8 += static_cast<char>(0x80 | (code & 0x3F));
  }
  return run;
}

Run operator+(const Run& a, const Run& b) { return {a.Sjis + b.Sjis, a.Utf8 + b.Utf8}; }

// "表" (its second byte is "\") and "ソ" between the runs.
const Run HYOU = {"\x95\x5C", "\xE8\xA1\xA8"};
const Run SO = {"\x83\x5C", "\xE3\x82\xBD"};

struct NameCase {
  const char* Label;
  Run Name;
};

std::vector<NameCase> NameCases() {
  return {
      {"a run of 1", HalfWidth(1)},
      {"a run of 4", HalfWidth(4)},
      {"a run of 5", HalfWidth(5)},
      {"a run of 6", HalfWidth(6)},
      {"every one of the 63", HalfWidth(63)},
      // 255 bytes on the disk: the longest name a folder takes.
      {"a run of 85", HalfWidth(85, 7)},
      {"runs of 5 and 6 between double-byte characters", HYOU + HalfWidth(5) + SO + HalfWidth(6, 20) + HYOU},
      {"a run of 40 after ASCII", Run{"save-", "save-"} + HalfWidth(40, 30) + Run{".dat", ".dat"}},
  };
}

class HalfWidthNamesTest : public platform_test::TempDirTest {};

TEST_F(HalfWidthNamesTest, ConvertBothWays) {
  for (const NameCase& c : NameCases()) {
    SCOPED_TRACE(c.Label);
    char out[1024];
    ASSERT_EQ(OsSjisToUtf8(c.Name.Sjis.c_str(), out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out), c.Name.Utf8);
    ASSERT_EQ(OsUtf8ToSjis(c.Name.Utf8.c_str(), out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out), c.Name.Sjis);
    // Exactly as much room as the converted bytes and their NUL.
    EXPECT_EQ(OsSjisToUtf8(c.Name.Sjis.c_str(), out, c.Name.Utf8.size() + 1), 0);
    EXPECT_EQ(OsSjisToUtf8(c.Name.Sjis.c_str(), out, c.Name.Utf8.size()), -1);
  }
}

TEST_F(HalfWidthNamesTest, FilesOfSuchNamesOpenAndAreMade) {
  for (const NameCase& c : NameCases()) {
    SCOPED_TRACE(c.Label);
    // Made on the disk by another program, opened through the layer.
    platform_test::WriteHostFile(At(c.Name.Utf8), "on disk");
    int64_t size = -1;
    const int opened = OsOpenForReading((".\\" + c.Name.Sjis).c_str(), &size);
    EXPECT_GE(opened, 0);
    if (opened >= 0) close(opened);
    EXPECT_EQ(size, 7);
    char host[PATH_MAX];
    ASSERT_EQ(OsResolvePath(c.Name.Sjis.c_str(), host, sizeof(host)), 0);
    EXPECT_EQ(std::string(host), At(c.Name.Utf8));
    ASSERT_EQ(unlink(At(c.Name.Utf8).c_str()), 0);

    // Made through the layer, found on the disk under the UTF-8 name.
    OsHandle made = CreateFileA(c.Name.Sjis.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    EXPECT_NE(WriteFile(made, "made", 4, nullptr, nullptr), 0);
    CloseHandle(made);
    EXPECT_EQ(platform_test::ReadHostFile(At(c.Name.Utf8)), "made");
    ASSERT_EQ(unlink(At(c.Name.Utf8).c_str()), 0);
  }
}

// A folder of such a name is spelt in the current directory's form as it is,
// not given a stand-in, and leads back to itself.
TEST_F(HalfWidthNamesTest, FoldersOfSuchNamesAreSpeltInTheCurrentDirectory) {
  for (const NameCase& c : {NameCases()[2], NameCases()[6]}) {
    SCOPED_TRACE(c.Label);
    platform_test::MakeHostFolder(At(c.Name.Utf8));
    platform_test::WriteHostFile(At(c.Name.Utf8 + "/x.txt"), "inside");
    ASSERT_NE(SetCurrentDirectoryA(c.Name.Sjis.c_str()), 0);
    char form[OS_MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof(form), form), 0u);
    EXPECT_EQ(std::string(form), DriveForm(Dir()) + "\\" + c.Name.Sjis);
    const int opened = OsOpenForReading((std::string(form) + "\\x.txt").c_str());
    EXPECT_GE(opened, 0);
    if (opened >= 0) close(opened);
    ASSERT_EQ(chdir(Dir().c_str()), 0);
  }
}

}  // namespace
