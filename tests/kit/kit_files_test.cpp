// Tests of the kit's file operations over the file layer: line reading, the
// end-of-file test and whole-file reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive/file_layer.h"
#include "kit/kit.h"
#include "support/platform_test_util.h"

namespace {

constexpr int LINE_SIZE = 512;

class KitFilesTest : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    InstallFileFunctions(nullptr);
  }
  FileHandle OpenWith(const std::string& bytes) {
    platform_test::WriteHostFile(At("lines.txt"), bytes);
    return KitOpenFile("lines.txt");
  }
};

struct LineCase {
  const char* Name;
  std::string Bytes;
  std::vector<std::pair<int, std::string>> Lines;  // (result, line) per call, before the -1
};

TEST_F(KitFilesTest, ReadLineSplitsAsTheStageReaderExpects) {
  const std::string a510(510, 'a');
  const std::string b600(600, 'b');
  const std::string c510(510, 'c');
  const std::vector<LineCase> cases = {
      {"crlf", "ab\r\ncd\r\n", {{2, "ab"}, {2, "cd"}}},
      {"lone cr and lf stay", "ab\rcd\nef\r\n", {{8, "ab\rcd\nef"}}},
      {"last line without newline", "one\r\nlast", {{3, "one"}, {4, "last"}}},
      {"empty lines", "\r\n\r\n", {{0, ""}, {0, ""}}},
      // A NUL ends the line and the rest of the bytes read are passed over.
      {"nul", std::string("ab\0cd\r\nef", 9), {{2, "ab"}}},
      // "表" (0x95 0x5C) cut after the 511th byte: the next line starts at its lead byte.
      {"cut pair", a510 + "表\r\n", {{510, a510}, {2, "表"}}},
      {"long line continues", b600 + "\r\nx", {{511, b600.substr(0, 511)}, {89, b600.substr(0, 89)}, {1, "x"}}},
      // CR as the 511th byte has no LF among the bytes read: it stays in the line.
      {"crlf cut", c510 + "\r\n", {{511, c510 + "\r"}, {1, "\n"}}},
      // A pair's second byte is never an end, even CR.
      {"pair over cr", "\x95\r\nz", {{4, "\x95\r\nz"}}},
      // A lone lead byte at the very end is taken as it is rather than read for ever.
      {"lone lead at end", "ab\r\n\x95", {{2, "ab"}, {1, "\x95"}}},
      {"empty file", "", {}},
  };
  for (const LineCase& c : cases) {
    FileHandle file = OpenWith(c.Bytes);
    ASSERT_NE(file, 0u) << c.Name;
    char buffer[LINE_SIZE];
    for (const auto& [result, line] : c.Lines) {
      std::memset(buffer, 0x7F, sizeof(buffer));
      EXPECT_EQ(KitReadLine(buffer, LINE_SIZE, file), result) << c.Name;
      EXPECT_EQ(std::string(buffer, static_cast<size_t>(result > 0 ? result : 0)), line) << c.Name;
      EXPECT_EQ(buffer[result > 0 ? result : 0], '\0') << c.Name;
    }
    // At the end: -1, buffer untouched, and again at the next call.
    std::memset(buffer, 0x7F, sizeof(buffer));
    EXPECT_EQ(KitReadLine(buffer, LINE_SIZE, file), -1) << c.Name;
    EXPECT_EQ(KitReadLine(buffer, LINE_SIZE, file), -1) << c.Name;
    EXPECT_EQ(buffer[0], 0x7F) << c.Name;
    EXPECT_EQ(buffer[LINE_SIZE - 1], 0x7F) << c.Name;
    EXPECT_EQ(KitCloseFile(file), 0);
  }
}

TEST_F(KitFilesTest, ReadLineRefusesWhatCannotHoldALine) {
  FileHandle file = OpenWith("abc");
  ASSERT_NE(file, 0u);
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(KitReadLine(buffer, 1, file), -1);
  EXPECT_EQ(KitReadLine(nullptr, LINE_SIZE, file), -1);
  EXPECT_EQ(buffer[0], 'x');
  // Two bytes hold one byte per call, pairs included, so every call moves on.
  EXPECT_EQ(KitReadLine(buffer, 2, file), 1);
  EXPECT_STREQ(buffer, "a");
  EXPECT_EQ(KitCloseFile(file), 0);
  EXPECT_EQ(KitReadLine(buffer, 2, file), -1);  // closed handle
}

TEST_F(KitFilesTest, IsFileAtEndKeepsThePosition) {
  FileHandle file = OpenWith("0123456789");
  ASSERT_NE(file, 0u);
  const std::pair<int32_t, int> cases[] = {{0, 0}, {4, 0}, {9, 0}, {10, 1}, {12, 0}};
  for (const auto& [position, atEnd] : cases) {
    ASSERT_EQ(KitSeekFile(file, position, SEEK_FROM_START), 0);
    EXPECT_EQ(KitIsFileAtEnd(file), atEnd) << position;
    EXPECT_EQ(FileTell(file), position);
  }
  ASSERT_EQ(KitSeekFile(file, 0, SEEK_FROM_START), 0);
  char buffer[LINE_SIZE];
  EXPECT_EQ(KitReadLine(buffer, LINE_SIZE, file), 10);
  EXPECT_EQ(KitIsFileAtEnd(file), 1);
  EXPECT_EQ(KitCloseFile(file), 0);
  EXPECT_EQ(KitOpenFile("missing.txt"), 0u);
}

TEST_F(KitFilesTest, ReadWholeFile) {
  platform_test::WriteHostFile(At("whole.bin"), std::string("a\0b\xff", 4));
  uint8_t* data = nullptr;
  int32_t size = -1;
  ASSERT_EQ(KitReadWholeFile("WHOLE.bin", &data, &size), 0);
  ASSERT_EQ(size, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), std::string("a\0b\xff", 4));
  TrackedFree(data);

  platform_test::WriteHostFile(At("empty.bin"), "");
  ASSERT_EQ(KitReadWholeFile("empty.bin", &data, &size), 0);
  EXPECT_EQ(size, 0);
  TrackedFree(data);

  // A loose file past 64 MiB is refused as an archive member would be, before
  // its bytes are read (a sparse file, so the test writes nothing).
  for (const auto& [length, result] : {std::pair{(64 << 20) + 1, -1}, std::pair{64 << 20, 0}}) {
    std::FILE* big = std::fopen(At("big.bin").c_str(), "wb");
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(ftruncate(fileno(big), length), 0);
    std::fclose(big);
    data = nullptr;
    EXPECT_EQ(KitReadWholeFile("big.bin", &data, &size), result) << length;
    if (result == 0) {
      EXPECT_EQ(size, length);
    }
    TrackedFree(data);
  }

  data = nullptr;
  EXPECT_EQ(KitReadWholeFile("missing.bin", &data, &size), -1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(KitReadWholeFile(nullptr, &data, &size), -1);
}

}  // namespace
