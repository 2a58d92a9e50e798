// Opening and reading every file of the generated data set through the file
// layer: packed into one archive per data folder (archives opened afresh, or
// already in the cache), and as loose files for comparison.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/cache.h"
#include "archive/file_layer.h"
#include "os/os.h"

namespace {

namespace fs = std::filesystem;

const char* const FOLDERS[] = {"images", "sounds", "musics", "system"};
constexpr const char* KEY = "NupurikaBoxesTurns";

struct DataSet {
  std::string Folder;             // packed/data/<folder>.dat and loose/data/<folder>/...
  std::vector<std::string> Paths;  // Shift-JIS, ".\data\<folder>\..."
  int64_t Bytes = 0;
  bool Ready = false;
};

DataSet& Set() {
  static DataSet set = [] {
    DataSet made;
    char pattern[] = "/tmp/nupurika-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return made;
    made.Folder = pattern;
    std::string loose = made.Folder + "/loose";
    if (std::system(("'" NUPURIKA_DATAGEN_PATH "' '" + loose + "' > /dev/null").c_str()) != 0) return made;
    fs::create_directories(made.Folder + "/packed/data");
    for (const char* name : FOLDERS) {
      std::string command = "'" NUPURIKA_PACK_PATH "' '" + loose + "/data/" + name + "' '" + made.Folder +
                            "/packed/data/" + name + ".dat' '" + KEY + "' > /dev/null";
      if (std::system(command.c_str()) != 0) return made;
      fs::path folder = fs::path(loose) / "data" / name;
      for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        char sjis[1024];
        std::string relative = item.path().lexically_relative(folder).generic_string();
        if (OsUtf8ToSjis(relative.c_str(), sjis, sizeof(sjis)) != 0) return made;
        std::string path = std::string(".\\data\\") + name + "\\" + sjis;
        for (char& c : path) {
          if (c == '/') c = '\\';
        }
        made.Paths.push_back(path);
        made.Bytes += static_cast<int64_t>(item.file_size());
      }
    }
    made.Ready = true;
    return made;
  }();
  return set;
}

void ReadEverything(benchmark::State& state) {
  static char buffer[1 << 16];
  for (const std::string& path : Set().Paths) {
    FileHandle file = FileOpen(path.c_str(), 0, 1);
    if (file == 0) {
      state.SkipWithError(("cannot open " + path).c_str());
      return;
    }
    while (FileRead(buffer, 1, sizeof(buffer), file) > 0) {
    }
    FileClose(file);
  }
}

// Into the folder and a fresh reader with the game's settings.
bool Enter(benchmark::State& state, const char* sub) {
  if (!Set().Ready) {
    state.SkipWithError("the data set could not be made");
    return false;
  }
  if (chdir((Set().Folder + "/" + sub).c_str()) != 0) return false;
  InstallFileFunctions(nullptr);
  ArchiveReaderEnd();
  ArchiveReaderInit();
  SetArchiveExtension("dat");
  SetArchiveKeyString(KEY);
  return true;
}

void Finish(benchmark::State& state) {
  ArchiveReaderEnd();
  state.SetBytesProcessed(state.iterations() * Set().Bytes);
  state.counters["files"] = static_cast<double>(Set().Paths.size());
}

void BM_ArchivesOpenedAfresh(benchmark::State& state) {
  if (!Enter(state, "packed")) return;
  for (auto _ : state) {
    ReadEverything(state);
    ArchiveReaderEnd();  // every archive closed: the next round opens them again
  }
  Finish(state);
}
BENCHMARK(BM_ArchivesOpenedAfresh)->Unit(benchmark::kMillisecond);

void BM_ArchivesCached(benchmark::State& state) {
  if (!Enter(state, "packed")) return;
  ReadEverything(state);
  for (auto _ : state) ReadEverything(state);
  Finish(state);
}
BENCHMARK(BM_ArchivesCached)->Unit(benchmark::kMillisecond);

void BM_LooseFiles(benchmark::State& state) {
  if (!Enter(state, "loose")) return;
  for (auto _ : state) ReadEverything(state);
  Finish(state);
}
BENCHMARK(BM_LooseFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!Set().Folder.empty()) {
    std::error_code ignored;
    fs::remove_all(Set().Folder, ignored);
  }
  return 0;
}
