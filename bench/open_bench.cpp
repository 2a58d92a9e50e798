// Opening and closing a loose data picture by name through the archive-aware
// file layer (every folder of its path probed for an archive first), against
// the floor: a non-blocking open of the name on disk, an fstat and a close.
// Side by side, interleaved, from a short install folder and from deep ones
// (4,000 folders of 11-byte names, 20,000 of 2-byte names): the layer's cost
// must not grow with the depth of the folders above the game's.
//
// Figures are CPU time per open and close, medians of the repetitions; the
// ratio of each layer median to the floor median at the same depth closes
// the report.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/file_layer.h"
#include "os/os.h"

namespace {

// Where the game keeps its boxes: data/images/箱/1の箱.png.
const std::string PICTURE = "data/images/\xe7\xae\xb1/1\xe3\x81\xae\xe7\xae\xb1.png";

struct Install {
  const char* Label;
  int Depth;
  int NameLength;
  int Folder = -1;  // the game's folder, open
};

Install Installs[] = {{"short", 1, 4}, {"4000x11", 4000, 11}, {"20000x2", 20000, 2}};
std::string Root;
std::string WindowsPicture;

// Makes the install folder below the root, folder by folder (past PATH_MAX),
// with the picture in its data folder; the game's folder open, or -1.
int MakeInstall(const Install& install) {
  int folder = open(Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  const std::string label = install.Label;
  if (mkdirat(folder, label.c_str(), 0755) != 0) return -1;
  int next = openat(folder, label.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(folder);
  folder = next;
  for (int i = 0; i < install.Depth && folder >= 0; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "f%0*d", install.NameLength - 1, i % (install.NameLength > 5 ? 100000 : 10));
    if (mkdirat(folder, name, 0755) != 0) return -1;
    next = openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = next;
  }
  if (folder < 0) return -1;
  std::string made;
  for (size_t slash = PICTURE.find('/'); slash != std::string::npos; slash = PICTURE.find('/', slash + 1)) {
    mkdirat(folder, PICTURE.substr(0, slash).c_str(), 0755);
  }
  int file = openat(folder, PICTURE.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0 || write(file, "not really a picture", 20) != 20) return -1;
  close(file);
  return folder;
}

// Enters the install folder and opens the picture once, so that the layer
// has seen the folder as a game that has started would have.
bool Enter(const Install& install) {
  if (install.Folder < 0 || fchdir(install.Folder) != 0) return false;
  FileHandle file = FileOpen(WindowsPicture.c_str(), 0, 1);
  if (file == 0) return false;
  FileClose(file);
  return true;
}

void Floor(benchmark::State& state, const Install* install) {
  if (!Enter(*install)) {
    state.SkipWithError("no install folder");
    return;
  }
  for (auto _ : state) {
    int file = openat(AT_FDCWD, PICTURE.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (file < 0 || fstat(file, &info) != 0) state.SkipWithError("floor open failed");
    close(file);
  }
}

void Layer(benchmark::State& state, const Install* install) {
  if (!Enter(*install)) {
    state.SkipWithError("no install folder");
    return;
  }
  for (auto _ : state) {
    FileHandle file = FileOpen(WindowsPicture.c_str(), 0, 1);
    if (file == 0) state.SkipWithError("layer open failed");
    FileClose(file);
  }
}

// The console report, then the ratio of each layer median to its floor's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Install& install : Installs) {
      const std::string label = install.Label;
      auto floor = medians_.find("floor/" + label);
      auto layer = medians_.find("layer/" + label);
      if (floor == medians_.end() || layer == medians_.end() || floor->second <= 0) continue;
      std::printf("%-8s layer %8.0f ns  floor %8.0f ns  ratio of medians %.2fx (goal <= 4x)\n", install.Label,
                  layer->second, floor->second, layer->second / floor->second);
    }
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/nupurika-open-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  Root = pattern;
  char sjis[256];
  if (OsUtf8ToSjis(PICTURE.c_str(), sjis, sizeof(sjis)) != 0) return 1;
  WindowsPicture = std::string(".\\") + sjis;
  std::replace(WindowsPicture.begin(), WindowsPicture.end(), '/', '\\');

  ArchiveReaderInit();
  InstallFileFunctions(nullptr);
  SetArchiveExtension("dat");
  SetArchiveKeyString("NupurikaBoxesTurns");
  for (Install& install : Installs) {
    install.Folder = MakeInstall(install);
    const std::string label = install.Label;
    benchmark::RegisterBenchmark(("floor/" + label).c_str(), Floor, &install);
    benchmark::RegisterBenchmark(("layer/" + label).c_str(), Layer, &install);
  }

  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=15";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  if (chdir("/") != 0) return 1;
  return std::system(("rm -rf '" + Root + "'").c_str()) == 0 ? 0 : 1;
}
