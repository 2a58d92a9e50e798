// Helpers of the archive tests: a temporary working folder with a fresh reader,
// archives written from a short description, and whole-file reads through the
// file layer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/cache.h"
#include "archive/file_entry.h"
#include "archive/file_layer.h"
#include "archive/key.h"
#include "archive/reader_state.h"
#include "support/temp_folder.h"
#include "tools/packer/archive_writer.h"

namespace archive_test {

using test_support::Host;
using test_support::MakeHostFolder;
using test_support::ReadHostFile;
using test_support::WriteHostFile;

inline std::vector<uint8_t> PlainImage(const std::vector<PackEntry>& entries, PackOptions options = {}) {
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_EQ(BuildArchiveImage(entries, options, &image, &error), 0) << error;
  return image;
}

inline std::string Scrambled(std::vector<uint8_t> image, const char* key) {
  ScrambleArchiveImage(&image, key);
  return std::string(image.begin(), image.end());
}

// An archive file from entries, scrambled with key (null: the key without a string).
inline void WriteArchive(const std::string& hostPath, const std::vector<PackEntry>& entries, const char* key,
                         PackOptions options = {}) {
  WriteHostFile(hostPath, Scrambled(PlainImage(entries, options), key));
}

// Everything left in an open file, read in pieces of 7 bytes.
inline std::string ReadRest(FileHandle file) {
  std::string bytes;
  char chunk[7];
  int32_t got;
  while ((got = FileRead(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, static_cast<size_t>(got));
  return bytes;
}

// Opens, reads whole and closes; "<no file>" when the open fails.
inline std::string ReadThroughLayer(const char* path) {
  FileHandle file = FileOpen(path, 0, 1);
  if (file == 0) return "<no file>";
  std::string bytes = ReadRest(file);
  EXPECT_EQ(FileClose(file), 0);
  return bytes;
}

// Each test in a fresh temporary folder (real path in Dir(), Windows form in
// DriveDir), with the archive-aware set installed and an empty reader; files
// left open are closed and idle archives swept afterwards.
class ArchiveFolderTest : public test_support::TempFolderTest {
 protected:
  ArchiveFolderTest() : TempFolderTest("archive") {}

  void SetUp() override {
    TempFolderTest::SetUp();
    if (HasFatalFailure()) return;
    DriveDir = "C:" + Dir();
    for (char& c : DriveDir) {
      if (c == '/') c = '\\';
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    }
    SetUseArchive(1);
    InstallFileFunctions(nullptr);
    ArchiveReaderInit();
  }
  void TearDown() override {
    ArchiveReaderState& reader = GetArchiveReaderState();
    for (int slot = 0; slot < FILE_TABLE_SLOTS; ++slot) {
      if (reader.Files[slot] != nullptr) ArchiveAwareClose(FILE_HANDLE_TAG | static_cast<FileHandle>(slot));
    }
    ArchiveReaderEnd();
    EXPECT_EQ(reader.CacheCount, 0);
    ArchiveReaderInit();
    TempFolderTest::TearDown();
  }
  ArchiveReaderState& Reader() { return GetArchiveReaderState(); }

  std::string DriveDir;  // e.g. C:\TMP\NUPURIKA-ARCHIVE-ABC123
};

}  // namespace archive_test
