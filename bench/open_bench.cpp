// Opening and closing a loose file by name through the archive-aware file
// layer (every folder of its path probed for an archive first), against
// fopen + fclose of the same file, side by side in the same rounds.
//
// Figures are thread CPU time per open and close: the median and the 99th
// percentile over interleaved rounds, and the ratio of the medians.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/file_layer.h"
#include "os/os.h"

namespace {

namespace fs = std::filesystem;

constexpr int ROUNDS = 201;
constexpr int OPENS_PER_ROUND = 200;

double ThreadMicroseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct Figures {
  double Median;
  double P99;
};

Figures Summarise(std::vector<double> perOpen) {
  std::sort(perOpen.begin(), perOpen.end());
  return {perOpen[perOpen.size() / 2], perOpen[std::min(perOpen.size() - 1, perOpen.size() * 99 / 100)]};
}

// One round of opens and closes through the layer; false when one fails.
bool LayerRound(const char* path, double* microseconds) {
  const double start = ThreadMicroseconds();
  for (int i = 0; i < OPENS_PER_ROUND; ++i) {
    FileHandle file = FileOpen(path, 0, 1);
    if (file == 0) return false;
    FileClose(file);
  }
  *microseconds = (ThreadMicroseconds() - start) / OPENS_PER_ROUND;
  return true;
}

bool PlainRound(const char* path, double* microseconds) {
  const double start = ThreadMicroseconds();
  for (int i = 0; i < OPENS_PER_ROUND; ++i) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
  }
  *microseconds = (ThreadMicroseconds() - start) / OPENS_PER_ROUND;
  return true;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/nupurika-open-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  // A picture where the game keeps its boxes: data/images/箱/1の箱.png.
  const std::string relative = "data/images/\xe7\xae\xb1/1\xe3\x81\xae\xe7\xae\xb1.png";
  std::error_code ignored;
  fs::create_directories(fs::path(folder) / fs::path(relative).parent_path(), ignored);
  if (std::FILE* file = std::fopen((folder + "/" + relative).c_str(), "wb")) {
    std::fputs("not really a picture", file);
    std::fclose(file);
  }
  char sjis[256];
  if (chdir(folder.c_str()) != 0 || OsUtf8ToSjis(relative.c_str(), sjis, sizeof(sjis)) != 0) return 1;
  std::string path = std::string(".\\") + sjis;
  std::replace(path.begin(), path.end(), '/', '\\');

  ArchiveReaderInit();
  InstallFileFunctions(nullptr);
  SetArchiveExtension("dat");
  SetArchiveKeyString("NupurikaBoxesTurns");
  // Folders changed within the last second are listed afresh on every look;
  // an installed game's folders are older than that.
  sleep(2);

  std::vector<double> layer;
  std::vector<double> plain;
  for (int round = 0; round < ROUNDS; ++round) {
    double microseconds = 0;
    if (!LayerRound(path.c_str(), &microseconds)) {
      std::fprintf(stderr, "the layer did not open %s\n", relative.c_str());
      return 1;
    }
    layer.push_back(microseconds);
    if (!PlainRound(relative.c_str(), &microseconds)) return 1;
    plain.push_back(microseconds);
  }
  const Figures a = Summarise(layer);
  const Figures b = Summarise(plain);
  std::printf("open+close of %s (thread CPU, %d rounds of %d)\n", relative.c_str(), ROUNDS, OPENS_PER_ROUND);
  std::printf("  fopen+fclose (reference): median %8.2f us  p99 %8.2f us\n", b.Median, b.P99);
  std::printf("  archive-aware layer:      median %8.2f us  p99 %8.2f us\n", a.Median, a.P99);
  std::printf("  ratio of medians:         %.2fx (goal <= 10x)\n", a.Median / b.Median);
  if (chdir("/") == 0) fs::remove_all(folder, ignored);
  return 0;
}
