// One busy frame on the SDL kit's software renderer: the play screen's worst
// case of a full background, 121 cell pictures (a third of them added), ten
// texts in two fonts, and present. Runs headless on SDL's dummy drivers.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace {

struct BenchAssets {
  std::string dir;
  ImageHandle background = -1;
  ImageHandle box = -1;
  FontHandle font = -1;
};

BenchAssets& Assets() {
  static BenchAssets assets;
  return assets;
}

std::string KitPathOf(const std::string& host) {
  std::string path = "C:" + host;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// A picture with a gradient; `keyCorners` blackens its corners (the key).
bool WritePicture(const std::string& host, int w, int h, bool keyCorners) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return false;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < w; ++x) {
      const bool corner = keyCorners && (x < 3 || x >= w - 3) && (y < 3 || y >= h - 3);
      row[x] = corner ? 0xFF000000u : 0xFF000000u | static_cast<uint32_t>((x * 255 / w) << 16 | (y * 255 / h) << 8 | 0x60);
    }
  }
  const bool written = IMG_SavePNG(surface, host.c_str()) == 0;
  SDL_FreeSurface(surface);
  return written;
}

int StartKit() {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  BenchAssets& a = Assets();
  char pattern[] = "/tmp/nupurika-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return -1;
  a.dir = pattern;
  if (!WritePicture(a.dir + "/background.png", 640, 480, false) || !WritePicture(a.dir + "/box.png", 32, 32, true)) {
    return -1;
  }
  KitSetGraphicsMode(640, 480, 16, 60);
  ChangeWindowMode(1);
  if (KitInit() != 0) return -1;
  KitSetDrawTarget(TARGET_BACK_BUFFER);
  KitSetTransparentColor(0, 0, 0);
  a.background = KitLoadImage(KitPathOf(a.dir + "/background.png").c_str(), 0);
  a.box = KitLoadImage(KitPathOf(a.dir + "/box.png").c_str(), 0);
  a.font = CreateFontToHandle(nullptr, 14, -1, FONT_ANTIALIASED, -1, -1, 0, -1, -1);
  if (a.background < 0 || a.box < 0) return -1;
  if (a.font < 0) std::fprintf(stderr, "no font face: the texts cost nothing here\n");
  return 0;
}

void EndKit() {
  KitEnd();
  std::error_code ignored;
  std::filesystem::remove_all(Assets().dir, ignored);
}

void DrawText(int x, int y, const char* text, FontHandle font) {
  const ColorValue colour = KitMakeColor(204, 204, 102);
  const int width = font == 0 ? KitGetTextWidth(text, static_cast<int>(std::strlen(text)), 0)
                              : KitGetTextWidthWithFont(text, static_cast<int>(std::strlen(text)), font, 0);
  if (font == 0) {
    KitDrawText(x - width / 2, y, text, colour, 0);
  } else {
    KitDrawTextWithFont(x - width / 2, y, text, colour, font, 0, 0);
  }
}

void DrawBusyFrame(int frame) {
  const BenchAssets& a = Assets();
  KitClearScreen();
  KitDrawImage(0, 0, a.background, 0);
  for (int row = 0; row < 11; ++row) {
    for (int column = 0; column < 11; ++column) {
      const bool hit = (row * 11 + column) % 3 == 0;
      if (hit) KitSetBlend(BLEND_ADD, 64);
      KitDrawImage(25 + column * 32, 103 + row * 32, a.box, 1);
      if (hit) KitSetBlend(BLEND_NONE, 0);
    }
  }
  // The score counts up every frame, so one text is new each time.
  char score[16];
  std::snprintf(score, sizeof(score), "%d", 1000 + frame);
  DrawText(430, 155, "LEVEL", a.font);
  DrawText(445, 180, "3", a.font);
  DrawText(530, 155, "SCORE", a.font);
  DrawText(568, 180, score, a.font);
  DrawText(440, 206, "TIME", a.font);
  DrawText(200, 40, "ゲームスタート", 0);
  DrawText(200, 60, "ハイスコア", 0);
  DrawText(200, 80, "SCORE 0123456789", 0);
  DrawText(200, 279, "げーむおーばー", 0);
  DrawText(200, 300, "COMBO", 0);
  KitPresent();
}

void BM_BusyFrame(benchmark::State& state) {
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(state.max_iterations));
  int frame = 0;
  for (auto _ : state) {
    // <chrono> does not build with the Shift-JIS execution character set.
    const uint64_t start = SDL_GetPerformanceCounter();
    DrawBusyFrame(frame++);
    const double seconds = static_cast<double>(SDL_GetPerformanceCounter() - start) /
                           static_cast<double>(SDL_GetPerformanceFrequency());
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1000.0);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_BusyFrame)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (StartKit() != 0) {
    std::fprintf(stderr, "the kit did not start\n");
    EndKit();
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  EndKit();
  return 0;
}
