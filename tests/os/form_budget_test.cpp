// The current directory's form past 192 bytes: its longest names give way to
// 10-byte stand-ins, the longest first (the outer of two equal ones first),
// and no more of them than it takes to come back within 192.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/os.h"
#include "support/platform_test_util.h"

namespace {

using platform_test::DriveForm;

constexpr size_t BUDGET = 192;
constexpr size_t STAND_IN = 10;

struct BudgetCase {
  const char* Label;
  // The folders below the test's own, outermost first, by their lengths; the
  // one of length 0 is filled up to make the whole form `Whole` bytes with
  // every name spelt. It stays at 10 bytes or less, which no stand-in would
  // shorten, so it never gives way.
  std::vector<size_t> Lengths;
  size_t Whole;
  std::vector<bool> GivesWay;  // of each folder below the test's own
};

std::vector<BudgetCase> BudgetCases() {
  return {
      {"exactly 192 bytes takes none", {60, 90, 0}, 192, {false, false, false}},
      {"193 bytes takes one, the longest", {60, 90, 0}, 193, {false, true, false}},
      {"50 bytes over: the longest is enough", {50, 60, 50, 40, 0}, 242, {false, true, false, false, false}},
      {"51 bytes over: the next longest too, the outer of two equal", {50, 60, 50, 40, 0}, 243,
       {true, true, false, false, false}},
  };
}

class FormBudgetTest : public platform_test::TempDirTest {};

TEST_F(FormBudgetTest, TheLongestNamesGiveWayFirstAndNoMoreThanNeeded) {
  for (const BudgetCase& c : BudgetCases()) {
    SCOPED_TRACE(c.Label);
    const std::string base = DriveForm(Dir());
    size_t fixed = base.size();
    for (size_t length : c.Lengths) fixed += 1 + length;
    ASSERT_GT(c.Whole, fixed);
    const size_t filler = c.Whole - fixed;
    ASSERT_LE(filler, STAND_IN) << "the test's folder has a path of another length";
    std::vector<std::string> names;
    std::string host = Dir();
    char letter = 'a';
    for (size_t length : c.Lengths) {
      names.push_back(std::string(length != 0 ? length : filler, letter++));
      host += "/" + names.back();
      platform_test::MakeHostFolder(host);
    }
    ASSERT_EQ(chdir(host.c_str()), 0);
    char form[OS_MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof(form), form), 0u);
    const std::string given = form;

    // The test's own folders spelt as they are, then each name or a stand-in.
    std::string expected = base;
    for (size_t i = 0; i < names.size(); ++i) {
      const size_t at = expected.size();
      if (c.GivesWay[i]) {
        // A stand-in: ten bytes of pairs led by 0x85, which the form gave out.
        const std::string standIn = given.size() >= at + 1 + STAND_IN ? given.substr(at + 1, STAND_IN) : "";
        EXPECT_EQ(standIn.empty() ? 0 : static_cast<uint8_t>(standIn[0]), 0x85) << "folder " << i << " kept its name";
        expected += "\\" + (standIn.empty() ? std::string(STAND_IN, '?') : standIn);
      } else {
        expected += "\\" + names[i];
      }
    }
    EXPECT_EQ(given, expected);
    EXPECT_LE(given.size(), BUDGET);
    // The form leads back to the folder.
    ASSERT_EQ(chdir(Dir().c_str()), 0);
    ASSERT_NE(SetCurrentDirectoryA(form), 0);
    EXPECT_EQ(platform_test::CurrentFolder(), host);
    ASSERT_EQ(chdir(Dir().c_str()), 0);
    std::filesystem::remove_all(Dir() + "/" + names[0]);
  }
}

}  // namespace
