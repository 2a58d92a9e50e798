// Tests of the kit's shared helpers: Shift-JIS aware strings, bytes, random
// numbers and the log.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kit/kit_common.h"
#include "os/os.h"
#include "support/platform_test_util.h"

namespace {

// Each case checks that the text is changed in place and the argument pointer is returned. A trail
// byte is never uppercased, even one in the ASCII letter range (0x61, 0x69). A lone lead byte at
// the end is kept, and null gives null.
TEST(KitStrings, UpperCaseStepsOverPairs) {
  struct Case {
    const char* Text;
    const char* Expect;
  } cases[] = {
      {"data\\stage.txt", "DATA\\STAGE.TXT"},
      {"a\x82\x61z", "A\x82\x61Z"},  // "Ｂ" ends in 'a' and stays
      {"背景", "背景"},               // 0x8C 0x69: the 'i' of a pair stays
      {"x表y", "X表Y"},
      {"ab\x95", "AB\x95"},  // a lone lead byte at the end
      {"", ""},
  };
  for (const Case& c : cases) {
    // Large enough for the longest case plus its terminator.
    char text[32];
    std::strcpy(text, c.Text);
    EXPECT_EQ(KitUpperCaseSjis(text), text);
    EXPECT_STREQ(text, c.Expect) << c.Text;
  }
  EXPECT_EQ(KitUpperCaseSjis(nullptr), nullptr);
}

// Only bytes that start a character can match. For example, the 0x5C trail of "表" is passed over,
// while its 0x95 lead byte matches at offset 0. Searching for 0 finds nothing rather than the
// terminator.
TEST(KitStrings, FindCharNeverMatchesASecondByte) {
  struct Case {
    const char* Text;
    int Byte;
    int At;  // -1 for none
  } cases[] = {
      {"表", '\\', -1},           {"表\\x", '\\', 2}, {"a\\b\\c", '\\', 1}, {"\x82\x61\x61", 'a', 2},
      {"背景i", 'i', 4},          {"表", 0x95, 0},    {"ab\x95", 0, -1},   {"", 'a', -1},
  };
  for (const Case& c : cases) {
    const char* found = KitFindCharSjis(c.Text, c.Byte);
    if (c.At < 0) {
      EXPECT_EQ(found, nullptr) << c.Text;
    } else {
      EXPECT_EQ(found, c.Text + c.At) << c.Text;
    }
  }
  EXPECT_EQ(KitFindCharSjis(nullptr, 'a'), nullptr);
}

// Both compares return 0 or 1, never a signed order, so a prefix and either order of unequal
// strings all give 1. KitCompareBytes reads exactly n bytes, past any NUL.
TEST(KitStrings, CompareCopyFillAndMove) {
  EXPECT_EQ(KitCompareString("abc", "abc"), 0);
  EXPECT_EQ(KitCompareString("abc", "abd"), 1);
  EXPECT_EQ(KitCompareString("abd", "abc"), 1);
  EXPECT_EQ(KitCompareString("ab", "abc"), 1);
  EXPECT_EQ(KitCompareBytes("ab\0x", "ab\0x", 4), 0);
  EXPECT_EQ(KitCompareBytes("ab\0x", "ab\0y", 4), 1);
  EXPECT_EQ(KitCompareBytes("ab\0x", "ab\0y", 3), 0);

  char text[16];
  EXPECT_EQ(KitCopyString(text, "表示"), 0);
  EXPECT_STREQ(text, "表示");
  KitFillBytes(text, 'z', 3);
  EXPECT_EQ(std::string(text, 3), "zzz");
  std::strcpy(text, "0123456789");
  // Moving bytes 0 to 4 up by 2 gives "01" + "01234" + "789" = "0101234789". The backward move
  // then copies "23478" from offset 4 to the front, giving "2347834789".
  KitMoveBytes(text + 2, text, 5);  // overlap allowed
  EXPECT_STREQ(text, "0101234789");
  KitMoveBytes(text, text + 4, 5);
  EXPECT_STREQ(text, "2347834789");
}

// 2000 draws over 7 values average about 286 each, so a value seen 200 times or fewer fails. A
// bound of 0 or below gives 0, and INT_MAX never yields a negative value.
TEST(KitRandomNumbers, CoverZeroToNInclusive) {
  KitSeedRandom(12345);
  std::vector<int> seen(7, 0);
  for (int i = 0; i < 2000; ++i) {
    int value = KitRandom(6);
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 6);
    ++seen[value];
  }
  for (int count : seen) EXPECT_GT(count, 200);
  EXPECT_EQ(KitRandom(0), 0);
  EXPECT_EQ(KitRandom(-5), 0);
  for (int i = 0; i < 100; ++i) EXPECT_GE(KitRandom(INT_MAX), 0);
}

// The first 20 draws must repeat under the same seed and differ under another.
TEST(KitRandomNumbers, SameSeedSameSequence) {
  std::vector<int> first, second;
  KitSeedRandom(7);
  for (int i = 0; i < 20; ++i) first.push_back(KitRandom(1000));
  KitSeedRandom(7);
  for (int i = 0; i < 20; ++i) second.push_back(KitRandom(1000));
  EXPECT_EQ(first, second);
  KitSeedRandom(8);
  std::vector<int> third;
  for (int i = 0; i < 20; ++i) third.push_back(KitRandom(1000));
  EXPECT_NE(first, third);
}

class KitLogTest : public platform_test::TempDirTest {};

// Log.txt lands in the directory that was current at KitStartFileLayer, not in sub after the
// change of directory. Writes are appended with nothing between them, and none is written after
// KitSetLogOutput(0). The "<missing>" string is what ReadHostFile returns for a file that does not
// exist.
TEST_F(KitLogTest, LogAppendsInTheStartDirectoryOnlyWhileOn) {
  KitStartFileLayer();
  platform_test::MakeHostFolder(At("sub"));
  ASSERT_NE(SetCurrentDirectoryA("sub"), 0);
  KitSetLogEnabled(1);
  EXPECT_EQ(LogWrite("one "), 0);
  EXPECT_EQ(LogWrite("two"), 0);
  EXPECT_EQ(platform_test::ReadHostFile(At("Log.txt")), "one two");
  EXPECT_EQ(KitSetLogOutput(0), 0);
  EXPECT_EQ(LogWrite("three"), 0);
  EXPECT_EQ(platform_test::ReadHostFile(At("Log.txt")), "one two");
  EXPECT_EQ(platform_test::ReadHostFile(At("sub/Log.txt")), "<missing>");
  KitSetLogEnabled(1);
  KitEndFileLayer();
}

}  // namespace
