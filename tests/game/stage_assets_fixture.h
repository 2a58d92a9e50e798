// Test fixture of the stage and asset tests: a fresh headless kit started in an
// empty temporary folder, and data files written into it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game_fixture.h"
#include "os/os.h"

class DataFolderTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    ASSERT_EQ(KitInit(), 0);
  }

  void TearDown() override {
    KitEnd();
    GameFolderTest::TearDown();
  }

  // Writes a file at a Windows-form Shift-JIS path relative to the folder.
  void WriteDataFile(const std::string& sjisPath, const std::string& bytes) {
    char utf8[1024];
    ASSERT_EQ(OsSjisToUtf8(sjisPath.c_str(), utf8, sizeof(utf8)), 0) << sjisPath;
    std::string host = utf8;  // UTF-8 never holds 0x5C inside a character
    for (char& c : host) {
      if (c == '\\') c = '/';
    }
    WriteBytes(host, bytes);
  }
};
