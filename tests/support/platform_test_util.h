// Test helpers for the platform tests: a temporary working folder per test and
// host files written into it.
#pragma once

#include <string>

#include "support/temp_folder.h"

namespace platform_test {

using test_support::CurrentFolder;
using test_support::Host;
using test_support::MakeHostFolder;
using test_support::ReadHostFile;
using test_support::WriteHostFile;

// The Windows form of a host path: "C:" and backslashes (ASCII paths only).
inline std::string DriveForm(const std::string& host) {
  std::string path = "C:" + host;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Runs each test inside a fresh temporary folder (its real path in Dir()) and
// puts the current directory back afterwards.
class TempDirTest : public test_support::TempFolderTest {
 protected:
  TempDirTest() : TempFolderTest("platform") {}
};

}  // namespace platform_test
