// The game's own play screen drawn by the real SDL kit on its software
// renderer (dummy video driver): DrawPlay after StartUp and StartGame with the
// generated data set, on an 11 x 11 board, in three states:
//   idle: no cell hit;
//   one square exploding: the 2 x 2 square at the centre and the full cross of
//     hits through its two rows and two columns;
//   every cell hit: each of the 121 cells under its black box.
// Figures are thread CPU time per frame (clear, DrawPlay, present): the median
// and the 99th percentile over rounds in which the three states take turns,
// and each explosion state's ratio to the idle frame, its reference.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/board.h"
#include "game/context.h"
#include "game/play.h"
#include "game/play_screen.h"
#include "game/startup.h"
#include "kit/kit.h"

namespace {

constexpr int ROUNDS = 400;
constexpr int FRAMES_PER_TURN = 5;
constexpr int SIDE = 11;

GameContext Context;

double ThreadMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

enum Scene { IDLE, ONE_SQUARE, ALL_HIT, SCENES };
const char* const SCENE_NAMES[SCENES] = {"idle", "one square exploding", "every cell hit"};

// An 11 x 11 board of values 1..7 with the scene's marks.
void SetScene(Scene scene) {
  PlayState& play = Context.Play;
  play.Stage.Cols = SIDE;
  play.Stage.Rows = SIDE;
  play.Combo = scene == IDLE ? 0 : 3;
  for (int row = 0; row < SIDE; ++row) {
    for (int column = 0; column < SIDE; ++column) {
      BoardCell& cell = play.Cells[row * BOARD_MAX + column];
      const bool square = (row == 5 || row == 6) && (column == 5 || column == 6);
      const bool cross = row == 5 || row == 6 || column == 5 || column == 6;
      cell.Value = scene == ONE_SQUARE && square ? 0 : 1 + (row * 3 + column * 5) % 7;
      cell.Hit = scene == ALL_HIT || (scene == ONE_SQUARE && cross) ? 1 : 0;
      cell.InSquare = 0;
      cell.Fading = 0;
    }
  }
  LayoutPlay(&Context);
}

double DrawFrame() {
  const double start = ThreadMilliseconds();
  KitClearScreen();
  DrawPlay(&Context);
  KitPresent();
  return ThreadMilliseconds() - start;
}

struct Figures {
  double Median;
  double P99;
};

Figures Summarise(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  char pattern[] = "/tmp/nupurika-frame-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  const std::string command = "'" NUPURIKA_DATAGEN_PATH "' '" + folder + "' > /dev/null";
  if (std::system(command.c_str()) != 0 || chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "no data set in %s\n", folder.c_str());
    return 1;
  }
  if (StartUp(&Context) != 0) {
    std::fprintf(stderr, "the game did not start\n");
    return 1;
  }
  StartGame(&Context);

  std::vector<double> times[SCENES];
  for (int round = 0; round < ROUNDS; ++round) {
    for (int scene = 0; scene < SCENES; ++scene) {
      SetScene(static_cast<Scene>(scene));
      DrawFrame();  // the scene's first frame makes its texts; not counted
      for (int frame = 0; frame < FRAMES_PER_TURN; ++frame) times[scene].push_back(DrawFrame());
    }
  }
  LeavePlay(&Context);
  ShutDown(&Context);

  std::printf("play frame, 11 x 11 board (thread CPU per frame, %d frames each)\n", ROUNDS * FRAMES_PER_TURN);
  const Figures idle = Summarise(times[IDLE]);
  for (int scene = 0; scene < SCENES; ++scene) {
    const Figures f = Summarise(times[scene]);
    std::printf("  %-22s median %6.3f ms  p99 %6.3f ms", SCENE_NAMES[scene], f.Median, f.P99);
    if (scene == IDLE) {
      std::printf("  (reference)\n");
    } else {
      std::printf("  %.2fx idle\n", f.Median / idle.Median);
    }
  }
  std::printf("  goal for every cell hit: median <= 1.7 ms, p99 <= 3.4 ms\n");
  std::error_code ignored;
  if (chdir("/") == 0) std::filesystem::remove_all(folder, ignored);
  return 0;
}
