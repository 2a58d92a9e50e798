// A fresh headless kit and a zeroed game context whose images are numbered
// IMAGE_BASE + ImageId, for the play screen, face and play driver tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/context.h"
#include "game/face.h"
#include "game/play_screen.h"
#include "game_fixture.h"
#include "kit/headless/headless_kit.h"

namespace play_test {

constexpr int IMAGE_BASE = 1000;
constexpr int SOUND_BASE = 500;
constexpr FontHandle SMALL_FONT = 3;

inline int Img(int id) { return IMAGE_BASE + id; }

// One recorded KitDrawImage: where and what.
struct ImageDraw {
  int X, Y, Image;
};

inline std::vector<ImageDraw> ImageDraws() {
  std::vector<ImageDraw> draws;
  for (const headless::Call& call : headless::CallsNamed("KitDrawImage")) {
    draws.push_back({static_cast<int>(call.args[0]), static_cast<int>(call.args[1]), static_cast<int>(call.args[2])});
  }
  return draws;
}

// The images drawn, in order.
inline std::vector<int> DrawnImages() {
  std::vector<int> images;
  for (const ImageDraw& draw : ImageDraws()) images.push_back(draw.Image);
  return images;
}

inline int CountDrawsOf(int image) {
  int count = 0;
  for (const ImageDraw& draw : ImageDraws()) count += draw.Image == image ? 1 : 0;
  return count;
}

// The recorded sound plays, as SoundIds.
inline std::vector<int> PlayedSounds() {
  std::vector<int> sounds;
  for (const headless::Call& call : headless::CallsNamed("KitPlaySound")) {
    sounds.push_back(static_cast<int>(call.args[0]) - SOUND_BASE);
  }
  return sounds;
}

class PlayContextTest : public GameContextTest {
 protected:
  void SetUp() override {
    GameContextTest::SetUp();
    for (int id = 0; id < IMAGE_COUNT; ++id) context->Images[id] = Img(id);
    for (int id = 0; id < SOUND_COUNT; ++id) context->Sounds[id] = SOUND_BASE + id;
    context->FontSmall = SMALL_FONT;
    SetSpriteRect(&context->Sprites[SPR_SCREEN], 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    // Filled once per run; each test fills it again from its own images.
    FaceBlink = BlinkSequence{};
  }

  BoardCell& cell(int row, int column) { return context->Play.Cells[row * BOARD_MAX + column]; }
  Sprite& sprite(int id) { return context->Sprites[id]; }
  Sprite& cellSprite(int row, int column) { return context->Sprites[SPR_CELL_FIRST + row * BOARD_MAX + column]; }

  // A board from lines of digits, one line per row; '.' is an empty cell.
  void UseBoard(std::initializer_list<const char*> rows) {
    std::memset(play().Cells, 0, sizeof(play().Cells));
    int r = 0;
    for (const char* line : rows) {
      int length = static_cast<int>(std::strlen(line));
      for (int c = 0; c < length; ++c) cell(r, c).Value = line[c] == '.' ? 0 : line[c] - '0';
      play().Stage.Cols = length;
      ++r;
    }
    play().Stage.Rows = r;
    if (play().Stage.ValueCount == 0) play().Stage.ValueCount = 7;
    if (play().Stage.Background == 0) play().Stage.Background = 2;
  }
};

}  // namespace play_test
