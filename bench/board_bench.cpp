// Cost of resolving one whole chain on an 11 x 11 board, and a check that the
// board rules allocate nothing while doing it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "game/board.h"
#include "game/context.h"
#include "game/play_state.h"
#include "kit/headless/headless_kit.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Out of line, so the compiler never pairs a delete expression with free().
__attribute__((noinline)) void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    std::abort();
  }
  return block;
}

__attribute__((noinline)) void operator delete(void* block) noexcept { std::free(block); }
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace {

struct ChainFigures {
  int waves;
  int collapses;
};

// The play driver's order, without its frames: spread until nothing new, erase
// until an empty ring, then flag and collapse lines or search again until the
// board rests.
ChainFigures ResolveChain(GameContext* context) {
  ChainFigures figures = {0, 0};
  PlayState* play = &context->Play;
  int phase = FindSquares(context) == 1 ? PHASE_SPREAD : PHASE_IDLE;
  while (phase == PHASE_SPREAD || phase == PHASE_COLLAPSE) {
    if (phase == PHASE_SPREAD) {
      play->Combo = ++figures.waves;
      int distance = 0;
      while (SpreadRing(context, distance) == 1) {
        distance++;
      }
      int ring = 0;
      while (EraseRing(context, ring) == 1) {
        ring++;
      }
    } else {
      CollapseFlaggedLine(context);
      ClampCursor(context);
      figures.collapses++;
    }
    if (FlagEmptyLine(context) == 1) {
      phase = PHASE_COLLAPSE;
    } else if (FindSquares(context) == 1) {
      phase = PHASE_SPREAD;
    } else {
      phase = IsBoardStuck(context) == 1 ? PHASE_LEVEL_CLEAR : PHASE_IDLE;
    }
  }
  return figures;
}

// A dealt 11 x 11 board with one square made in its middle, as a turn makes it.
void DealWithSquare(GameContext* context) {
  headless::Reset();
  headless::SeedRandom(12345);
  PlayState* play = &context->Play;
  play->Stage.Cols = BOARD_MAX;
  play->Stage.Rows = BOARD_MAX;
  play->Stage.ValueCount = 4;
  DealBoard(context);
  int32_t value = play->Cells[5 * BOARD_MAX + 5].Value;
  play->Cells[5 * BOARD_MAX + 6].Value = value;
  play->Cells[6 * BOARD_MAX + 5].Value = value;
  play->Cells[6 * BOARD_MAX + 6].Value = value;
}

// Every box a 1: twenty-five squares at once; the cross misses only the
// bottom-right corner, so ten rows and then ten columns collapse one by one.
void FillWithOnes(GameContext* context) {
  PlayState* play = &context->Play;
  play->Stage.Cols = BOARD_MAX;
  play->Stage.Rows = BOARD_MAX;
  play->Stage.ValueCount = 1;
  for (BoardCell& cell : play->Cells) {
    cell = BoardCell{1, 0, 0, 0};
  }
}

void RunChain(benchmark::State& state, void (*prepare)(GameContext*)) {
  auto context = std::make_unique<GameContext>();
  prepare(context.get());
  const PlayState start = context->Play;
  ChainFigures figures = {0, 0};
  long before = allocations.load();
  for (auto _ : state) {
    context->Play = start;
    figures = ResolveChain(context.get());
    benchmark::DoNotOptimize(context->Play.Result.Pending);
  }
  long allocated = allocations.load() - before;
  if (allocated != 0) {
    state.SkipWithError("the board rules allocated");
  }
  state.counters["waves"] = figures.waves;
  state.counters["collapses"] = figures.collapses;
  state.counters["allocations"] = static_cast<double>(allocated);
}

void BM_ChainFromOneSquare(benchmark::State& state) { RunChain(state, DealWithSquare); }
void BM_ChainClearingWholeBoard(benchmark::State& state) { RunChain(state, FillWithOnes); }

// The state copy each iteration starts with, for comparison.
void BM_CopyPlayState(benchmark::State& state) {
  auto context = std::make_unique<GameContext>();
  FillWithOnes(context.get());
  const PlayState start = context->Play;
  for (auto _ : state) {
    context->Play = start;
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_ChainFromOneSquare);
BENCHMARK(BM_ChainClearingWholeBoard);
BENCHMARK(BM_CopyPlayState);

}  // namespace

BENCHMARK_MAIN();
