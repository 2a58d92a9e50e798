// Test helpers for the platform tests: a temporary working folder per test and
// host files written into it.
#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform_test {

// A host (UTF-8) name from a u8 literal; plain literals are Shift-JIS here.
inline std::string Host(const char8_t* text) { return reinterpret_cast<const char*>(text); }

inline std::string Cwd() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "";
}

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  fclose(file);
}

inline std::string ReadHostFile(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return "<missing>";
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, got);
  fclose(file);
  return bytes;
}

inline void MakeHostFolder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

// The Windows form of a host path: "C:" and backslashes (ASCII paths only).
inline std::string DriveForm(const std::string& host) {
  std::string path = "C:" + host;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Runs each test inside a fresh temporary folder (its real path in Dir) and
// puts the current directory back afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedDir = Cwd();
    char pattern[] = "/tmp/nupurika-platform-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char real[PATH_MAX];
    ASSERT_NE(realpath(pattern, real), nullptr);
    Dir = real;
    ASSERT_EQ(chdir(Dir.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(SavedDir.c_str()), 0);
    nftw(
        Dir.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  std::string At(const std::string& relative) const { return Dir + "/" + relative; }

  std::string SavedDir;
  std::string Dir;
};

}  // namespace platform_test
