// Temporary folders for tests: made fresh under /tmp, optionally made the current
// directory, and removed afterwards; host files written into and read from them.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

// A host (UTF-8) name from a u8 literal; plain literals are Shift-JIS in the tests.
inline std::string Host(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The folder of the running test program.
inline std::string ProgramFolder() {
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
  if (length <= 0) return "";
  program[length] = '\0';
  const std::string path = program;
  return path.substr(0, path.rfind('/'));
}

inline std::string CurrentFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "";
}

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  fclose(file);
}

// The whole file, or "<missing>" when it cannot be opened.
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

// One temporary folder, /tmp/nupurika-<tag>-XXXXXX by its real path. While
// entered it is the current directory; Leave puts the previous one back.
class TempFolder {
 public:
  TempFolder() = default;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() { Remove(); }

  // False when the folder cannot be made.
  bool Make(const char* tag) {
    Remove();
    std::string pattern = std::string("/tmp/nupurika-") + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    char real[PATH_MAX];
    path_ = realpath(pattern.c_str(), real) != nullptr ? real : pattern;
    return true;
  }

  // Changes into the folder made; false when that fails.
  bool Enter() {
    if (path_.empty() || !previous_.empty()) return false;
    previous_ = CurrentFolder();
    if (!previous_.empty() && chdir(path_.c_str()) == 0) return true;
    previous_.clear();
    return false;
  }

  void Leave() {
    if (previous_.empty()) return;
    EXPECT_EQ(chdir(previous_.c_str()), 0);
    previous_.clear();
  }

  // Leaves the folder if entered, and removes it with all it holds.
  void Remove() {
    Leave();
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    // Folders past PATH_MAX: rm walks them by descriptors.
    if (error) {
      [[maybe_unused]] int removed = std::system(("rm -rf '" + path_ + "'").c_str());
    }
    path_.clear();
  }

  const std::string& Path() const { return path_; }
  std::string At(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes a file at a path relative to the folder, making the folders above it.
  void WriteBytes(const std::string& relative, const std::string& bytes) const {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(At(relative)).parent_path(), ignored);
    WriteHostFile(At(relative), bytes);
  }

  std::string ReadBytes(const std::string& relative) const { return ReadHostFile(At(relative)); }

 private:
  std::string path_;
  std::string previous_;
};

// Runs each test inside a fresh temporary folder and puts the current directory
// back afterwards. A derived fixture names its folders by passing a tag.
class TempFolderTest : public ::testing::Test {
 protected:
  explicit TempFolderTest(const char* tag = "test") : tag_(tag) {}

  void SetUp() override {
    ASSERT_TRUE(folder_.Make(tag_)) << "no temporary folder";
    ASSERT_TRUE(folder_.Enter()) << folder_.Path();
  }
  void TearDown() override { folder_.Remove(); }

  const std::string& Dir() const { return folder_.Path(); }
  std::string At(const std::string& relative) const { return folder_.At(relative); }
  void WriteBytes(const std::string& relative, const std::string& bytes) const { folder_.WriteBytes(relative, bytes); }
  std::string ReadBytes(const std::string& relative) const { return folder_.ReadBytes(relative); }

 private:
  const char* tag_;
  TempFolder folder_;
};

}  // namespace test_support
