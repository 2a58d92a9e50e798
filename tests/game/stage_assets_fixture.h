// Test fixture of the stage and asset tests: a fresh headless kit whose current
// directory is an empty temporary folder, and data files written into it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/context.h"
#include "platform/headless/headless_kit.h"
#include "platform/os.h"

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    previousDirectory_ = previous;
    char pattern[] = "/tmp/nupurika-data-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    // The kit notes its start directory at KitInit, so change folder first.
    headless::Reset();
    ASSERT_EQ(KitInit(), 0);
    context_ = std::make_unique<GameContext>();
  }

  void TearDown() override {
    KitEnd();
    if (!previousDirectory_.empty()) {
      EXPECT_EQ(chdir(previousDirectory_.c_str()), 0);
    }
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  // Writes a file at a Windows-form Shift-JIS path relative to the folder.
  void WriteDataFile(const std::string& sjisPath, const std::string& bytes) {
    char utf8[1024];
    ASSERT_EQ(OsSjisToUtf8(sjisPath.c_str(), utf8, sizeof(utf8)), 0) << sjisPath;
    std::string host = utf8;  // UTF-8 never holds 0x5C inside a character
    for (char& c : host) {
      if (c == '\\') c = '/';
    }
    std::filesystem::path path = std::filesystem::path(folder_) / host;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << host;
  }

  GameContext* context() { return context_.get(); }

  std::string folder_;
  std::string previousDirectory_;
  std::unique_ptr<GameContext> context_;
};
