// The generated data set shared by the tests of one build tree: nupurika-datagen
// runs once, and every test process that needs the data reads that one folder.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

// The generator built with these tests; "" in an executable built without it.
inline std::string DataSetGenerator() {
#ifdef NUPURIKA_DATAGEN_PATH
  return NUPURIKA_DATAGEN_PATH;
#else
  return "";
#endif
}

inline bool HaveDataSetGenerator() {
  struct stat info;
  const std::string generator = DataSetGenerator();
  return !generator.empty() && stat(generator.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs the generator with the arguments as given (quote paths), its output
// dropped; its exit status, or -1 when it did not run to an exit.
inline int RunDataSetGenerator(const std::string& arguments) {
  const std::string command = "'" + DataSetGenerator() + "' " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace dataset_detail {

// Which build of the generator made a folder: a rebuilt generator makes it stale.
inline std::string GeneratorStamp() {
  struct stat info;
  if (stat(DataSetGenerator().c_str(), &info) != 0) return "";
  return DataSetGenerator() + " " + std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + "\n";
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds an exclusive lock on a file until destroyed; another process asking
// for it waits.
class FileLock {
 public:
  explicit FileLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0) return;
    int result;
    do {
      result = flock(fd_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Makes <root>/dataset unless a finished one from this generator is there. The
// set is written beside it and renamed into place, and only then is the stamp
// written, so a folder without its stamp is never taken as finished.
inline std::string MakeSharedDataSet(const std::filesystem::path& root, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(root, ec);
  FileLock lock((root / "lock").string());
  if (!lock.Held()) {
    *error = "cannot lock " + (root / "lock").string();
    return "";
  }
  const fs::path finished = root / "dataset";
  const fs::path stampFile = root / "dataset.stamp";
  const std::string stamp = GeneratorStamp();
  if (stamp.empty()) {
    *error = "no data-set generator at " + DataSetGenerator();
    return "";
  }
  if (ReadText(stampFile) == stamp && fs::is_directory(finished / "data", ec)) return finished.string();

  // Stale or half made: start again from nothing.
  const fs::path partial = root / "dataset.partial";
  fs::remove(stampFile, ec);
  fs::remove_all(finished, ec);
  fs::remove_all(partial, ec);
  const int status = RunDataSetGenerator("'" + partial.string() + "'");
  if (status != 0) {
    fs::remove_all(partial, ec);
    *error = "the data-set generator failed with " + std::to_string(status);
    return "";
  }
  fs::rename(partial, finished, ec);
  if (ec) {
    *error = "cannot rename the data set into place: " + ec.message();
    return "";
  }
  const fs::path stampPartial = root / "dataset.stamp.partial";
  {
    std::ofstream out(stampPartial, std::ios::binary | std::ios::trunc);
    out << stamp;
    if (!out.good()) {
      *error = "cannot write " + stampPartial.string();
      return "";
    }
  }
  fs::rename(stampPartial, stampFile, ec);
  if (ec) {
    *error = "cannot write " + stampFile.string() + ": " + ec.message();
    return "";
  }
  return finished.string();
}

}  // namespace dataset_detail

// The folder holding the generated data/ folder, made on first use in the build
// tree and reused by every later test process; "" on failure, with the reason
// in *error. Read it only: a test that changes files copies it first.
inline std::string SharedDataSet(std::string* error = nullptr) {
  static std::string why;
  static const std::string folder =
      dataset_detail::MakeSharedDataSet(std::filesystem::path(NUPURIKA_BINARY_DIR) / "test-data", &why);
  if (error != nullptr) *error = why;
  return folder;
}

}  // namespace test_support
