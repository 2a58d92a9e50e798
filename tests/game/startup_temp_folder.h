// A fresh headless kit whose current directory is an empty temporary folder,
// put back and removed after each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/headless/headless_kit.h"

// Gives each test its own empty /tmp folder as the current directory: SetUp saves the old
// directory, creates the folder, moves into it, then calls headless::Reset; TearDown moves back
// and removes the folder.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    previousFolder_ = previous;
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/nupurika-startup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    headless::Reset();
  }

  void TearDown() override {
    // An ASSERT failure in SetUp returns early, so either path may still be empty here.
    if (!previousFolder_.empty()) {
      EXPECT_EQ(chdir(previousFolder_.c_str()), 0);
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing.
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  std::string At(const std::string& relative) const { return folder_ + "/" + relative; }

  void WriteBytes(const std::string& relative, const std::string& bytes) {
    // Missing parent folders are created, so "a/b.bin" works in the empty folder.
    std::filesystem::create_directories(std::filesystem::path(At(relative)).parent_path());
    std::ofstream out(At(relative), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string ReadBytes(const std::string& relative) const {
    std::ifstream in(At(relative), std::ios::binary);
    // Not an empty string, so a missing file differs from an empty one.
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string folder_;
  std::string previousFolder_;
};
