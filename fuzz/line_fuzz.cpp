// libFuzzer target of the kit's line reader: the input (after two bytes that
// choose the buffer size, 2 to 1025) is a file read line by line, as a loose
// file, as a stored archive member and, twice over, as a compressed one. Every line, the
// end test before it and the untouched buffer at the end are checked against
// the reference splitter.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/file_layer.h"
#include "fuzz/fuzz_support.h"
#include "kit/kit.h"

namespace {

constexpr const char* KEY = "LineFuzzKey!";
constexpr uint8_t CANARY = 0xA5;

void ReadAllLines(const char* path, int bufferSize, const std::vector<std::string>& expected) {
  FileHandle file = KitOpenFile(path);
  FuzzCheck(file != 0, "the file opens");
  // Exactly the size given, so a write past it is caught.
  std::vector<char> buffer(static_cast<size_t>(bufferSize));
  for (size_t line = 0;; ++line) {
    bool more = line < expected.size();
    FuzzCheck(KitIsFileAtEnd(file) == (more ? 0 : 1), "the end test agrees with the lines left");
    memset(buffer.data(), CANARY, buffer.size());
    int length = KitReadLine(buffer.data(), bufferSize, file);
    if (!more) {
      FuzzCheck(length == -1, "no line past the last");
      for (char c : buffer) FuzzCheck(static_cast<uint8_t>(c) == CANARY, "the end leaves the buffer as it was");
      break;
    }
    const std::string& want = expected[line];
    FuzzCheck(length == static_cast<int>(want.size()), "line length");
    FuzzCheck(length < bufferSize && buffer[static_cast<size_t>(length)] == '\0', "NUL after the line");
    FuzzCheck(memcmp(buffer.data(), want.data(), want.size()) == 0, "line bytes");
  }
  KitCloseFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = FuzzScratchFolder();
  FuzzMakeFolder(folder + "/loose");
  FuzzChangeDir(folder);
  InstallFileFunctions(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int bufferSize = 2 + data[0] + 256 * (data[1] & 3);
  const uint8_t* text = data + 2;
  size_t length = size - 2;
  std::vector<std::string> expected = ReferenceLines(text, length, bufferSize);
  std::string bytes(reinterpret_cast<const char*>(text), length);

  const std::string& folder = FuzzScratchFolder();
  FuzzWriteFile(folder + "/loose/lines.txt", text, length);
  std::vector<uint8_t> stored = FuzzPackOne("lines.txt", bytes, false, KEY);
  FuzzWriteFile(folder + "/stored.dat", stored.data(), stored.size());
  // The text twice over, so the compressed member is one (of a back reference).
  std::string twice = bytes + bytes;
  std::vector<uint8_t> packed = FuzzPackOne("lines.txt", twice, true, KEY);
  FuzzCheck(length < 64 || packed.size() < stored.size() + length, "the member is compressed");
  FuzzWriteFile(folder + "/packed.dat", packed.data(), packed.size());

  ArchiveReaderInit();
  KitSetArchiveExtension("dat");
  KitSetArchiveKey(KEY);
  ReadAllLines("loose\\lines.txt", bufferSize, expected);
  ReadAllLines("stored\\lines.txt", bufferSize, expected);
  ReadAllLines("packed/lines.txt", bufferSize,
               ReferenceLines(reinterpret_cast<const uint8_t*>(twice.data()), twice.size(), bufferSize));
  ArchiveReaderEnd();
  return 0;
}
