// Whole games on the headless kit: RunGame's loop, its start and end, input
// only while the board can be played, and scripted games played to their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "play_driver_fixture.h"
#include "support/temp_folder.h"

namespace {

using play_test::Img;

// What one kit frame saw at its start: the state of the frame before.
struct Seen {
  int State, Phase, Combo, TimeLeft, Level;
};

class PlayGameTest : public play_test::PlayDriverTest {
 protected:
  // Notes the play state at the start of every kit frame, then runs `also`.
  void Watch(std::function<void(int frame)> also = nullptr) {
    headless::SetOnProcessMessage([this, also](int frame) {
      const PlayState& p = context->Play;
      seen.push_back({context->CurrentState != nullptr ? *context->CurrentState : 0, p.Phase, p.Combo, p.TimeLeft,
                      p.Result.Level});
      if (also) also(frame);
    });
  }

  // The face drawn in each frame.
  std::vector<int> FacesDrawn() {
    std::vector<int> faces;
    for (const play_test::ImageDraw& draw : play_test::ImageDraws()) {
      if (draw.X == 410 && draw.Y == 262) faces.push_back(draw.Image);
    }
    return faces;
  }

  std::vector<Seen> seen;
};

TEST_F(PlayGameTest, GameStartsIdleWithAFullClockAndTheModesMusic) {
  for (int mode : {MODE_NORMAL, MODE_EXTRA}) {
    SCOPED_TRACE(mode);
    SetUp();
    context->Mode = mode;
    play().Combo = 9;
    play().Result.Score = 1234;
    play().Face.Mode = FACE_GAME_OVER;
    StartGame(context);
    EXPECT_EQ(context->StateDepth, 1);
    EXPECT_EQ(*context->CurrentState, STATE_PLAY);
    EXPECT_EQ(play().Phase, PHASE_IDLE);
    EXPECT_EQ(play().TimeMax, TIME_START_FRAMES);
    EXPECT_EQ(play().TimeLeft, TIME_START_FRAMES);
    EXPECT_EQ(play().Result.Level, 1);
    EXPECT_EQ(play().Result.Score, 0);
    EXPECT_EQ(play().Combo, 0);
    EXPECT_EQ(play().Face.Mode, 0);
    EXPECT_EQ(play().Stage.Index, 0);
    if (mode == MODE_NORMAL) {
      EXPECT_EQ(play().Stage.Background, context->Stages[0].Background);
    }
    EXPECT_EQ(cellSprite(0, 0).Width, 32);
    auto music = headless::CallsNamed("KitStartMusic");
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0].text, mode == MODE_NORMAL ? MUSIC_FILE_NORMAL : MUSIC_FILE_EXTRA);
    EXPECT_EQ(music[0].args[0], PLAY_LOOP);
    LeavePlay(context);
    EXPECT_EQ(context->StateDepth, 0);
    EXPECT_EQ(headless::CallsNamed("KitEndMusic").size(), 1u);
  }
}

TEST_F(PlayGameTest, ClosedWindowEndsTheGameWithItsValue) {
  headless::SetCloseAtFrame(5);
  Watch();
  EXPECT_EQ(RunGame(context), 1);
  EXPECT_EQ(context->StateDepth, 0);
  EXPECT_EQ(headless::CallsNamed("KitEndMusic").size(), 1u);
  EXPECT_EQ(headless::CallsNamed("KitPresent").size(), 5u);
  EXPECT_EQ(play().TimeLeft, TIME_START_FRAMES - 5);
}

TEST_F(PlayGameTest, QuitKeyEndsTheGameAfterThatFramesUpdate) {
  headless::SetKeyDown(3, KEY_ESCAPE);
  EXPECT_EQ(RunGame(context), 0);
  EXPECT_EQ(play().TimeLeft, TIME_START_FRAMES - 4);
  EXPECT_EQ(headless::CallsNamed("KitPresent").size(), 3u);
  EXPECT_EQ(context->StateDepth, 0);
}

TEST_F(PlayGameTest, PressThatStartedTheGameIsNotATurn) {
  // Z is down when the game starts (the title's frame) and in its first frame.
  headless::SetPadWord(-1, PAD_BUTTON_1);
  headless::SetPadWord(0, PAD_BUTTON_1);
  headless::SetPadWord(2, PAD_BUTTON_1);
  headless::SetCloseAtFrame(4);
  std::vector<int> turns;
  Watch([&turns](int) {
    std::vector<int> sounds = play_test::PlayedSounds();
    turns.push_back(static_cast<int>(std::count(sounds.begin(), sounds.end(), SND_ROTATE)));
  });
  RunGame(context);
  // Turns counted at the start of frames 0..4: one, in frame 2.
  EXPECT_EQ(turns, (std::vector<int>{0, 0, 0, 1, 1}));
}

TEST_F(PlayGameTest, StuckBoardTakesNoInputAndShowsNoCursor) {
  headless::SetPadWord(2, PAD_DOWN);
  headless::SetPadWord(6, PAD_DOWN);
  headless::SetCloseAtFrame(8);
  Watch([this](int frame) {
    // No number has four boxes between frames 1 and 4.
    if (frame == 1) {
      for (BoardCell& c : play().Cells) c.Value = 0;
      cell(0, 0).Value = 1;
      cell(4, 4).Value = 2;
    }
    if (frame == 5) cell(1, 1).Value = cell(1, 2).Value = cell(2, 1).Value = cell(2, 2).Value = 1;
    if (frame == 3) {
      EXPECT_EQ(play().CursorRow, 0);
      EXPECT_EQ(play_test::CountDrawsOf(Img(IMG_CURSOR_FRAME)), 1);  // frame 0 only
    }
  });
  RunGame(context);
  EXPECT_EQ(play().CursorRow, 1);
  EXPECT_EQ(play_test::CountDrawsOf(Img(IMG_CURSOR_FRAME)), 1 + 3);  // frames 5, 6, 7
}

TEST_F(PlayGameTest, FaceHurriesOnTheFirstFrameThenBlinksOnThe152nd) {
  headless::SetCloseAtFrame(170);
  RunGame(context);
  std::vector<int> faces = FacesDrawn();
  ASSERT_EQ(faces.size(), 170u);
  EXPECT_EQ(faces[0], Img(IMG_FACE_HURRY + 1));
  // The blink starts in frame 151 still showing normal 1, and changes picture
  // at the next call whose count is a multiple of 3.
  for (int f = 1; f <= 153; ++f) ASSERT_EQ(faces[f], Img(IMG_FACE_NORMAL)) << f;
  EXPECT_EQ(faces[154], Img(IMG_FACE_NORMAL + 1));
}

// A player that turns, where it can, a window that forms a square or empties a
// line, walking the cursor there one key press at a time; and leaves the
// game-over screen once the result is saved.
class Player {
 public:
  explicit Player(GameContext* context) : context_(context) {}

  uint32_t Decide() {
    uint32_t word = Choose();
    // A key must be released before it counts again.
    if (word == previous_) word = 0;
    previous_ = word;
    return word;
  }

 private:
  uint32_t Choose() {
    int state = context_->CurrentState != nullptr ? *context_->CurrentState : 0;
    if (state == STATE_GAME_OVER) return context_->ResultSaved == 1 ? PAD_BUTTON_1 : 0;
    const PlayState& p = context_->Play;
    if (state != STATE_PLAY || p.Phase != PHASE_IDLE || IsBoardStuck(context_) == 1) return 0;
    int bestRow = -1, bestCol = -1, bestTurn = 0, bestDistance = INT_MAX;
    for (int r = 0; r + 1 < p.Stage.Rows; ++r) {
      for (int c = 0; c + 1 < p.Stage.Cols; ++c) {
        for (int turn : {1, -1}) {
          int distance = std::abs(r - p.CursorRow) + std::abs(c - p.CursorCol);
          if (distance < bestDistance && Pays(r, c, turn)) {
            bestRow = r, bestCol = c, bestTurn = turn, bestDistance = distance;
          }
        }
      }
    }
    if (bestRow < 0) {
      // Nothing pays at once: stir the board, sweeping the cursor along.
      stir_ = (stir_ + 1) % 4;
      if (stir_ != 0) return PAD_BUTTON_1;
      return p.CursorCol + 2 < p.Stage.Cols ? PAD_RIGHT : p.CursorRow + 2 < p.Stage.Rows ? PAD_DOWN : PAD_UP | PAD_LEFT;
    }
    if (bestRow < p.CursorRow) return PAD_UP;
    if (bestRow > p.CursorRow) return PAD_DOWN;
    if (bestCol < p.CursorCol) return PAD_LEFT;
    if (bestCol > p.CursorCol) return PAD_RIGHT;
    return bestTurn > 0 ? PAD_BUTTON_1 : PAD_BUTTON_2;
  }

  // Whether turning the window at (r, c) forms a square or empties a line.
  bool Pays(int r, int c, int turn) const {
    const PlayState& p = context_->Play;
    int v[BOARD_MAX][BOARD_MAX] = {};
    for (int i = 0; i < p.Stage.Rows; ++i) {
      for (int j = 0; j < p.Stage.Cols; ++j) v[i][j] = p.Cells[i * BOARD_MAX + j].Value;
    }
    if (v[r][c] + v[r][c + 1] + v[r + 1][c] + v[r + 1][c + 1] == 0) return false;
    int tl = v[r][c], tr = v[r][c + 1], br = v[r + 1][c + 1], bl = v[r + 1][c];
    if (turn > 0) {
      v[r][c] = bl, v[r][c + 1] = tl, v[r + 1][c + 1] = tr, v[r + 1][c] = br;
    } else {
      v[r][c] = tr, v[r][c + 1] = br, v[r + 1][c + 1] = bl, v[r + 1][c] = tl;
    }
    for (int i = 0; i + 1 < p.Stage.Rows; ++i) {
      for (int j = 0; j + 1 < p.Stage.Cols; ++j) {
        int x = v[i][j];
        if (x != 0 && v[i][j + 1] == x && v[i + 1][j] == x && v[i + 1][j + 1] == x) return true;
      }
    }
    for (int i = 0; i < p.Stage.Rows; ++i) {
      bool empty = true;
      for (int j = 0; j < p.Stage.Cols; ++j) empty = empty && v[i][j] == 0;
      if (empty) return true;
    }
    for (int j = 0; j < p.Stage.Cols; ++j) {
      bool empty = true;
      for (int i = 0; i < p.Stage.Rows; ++i) empty = empty && v[i][j] == 0;
      if (empty) return true;
    }
    return false;
  }

  GameContext* context_;
  uint32_t previous_ = 0;
  int stir_ = 0;
};

// Whole games write the save file: each runs in a temporary folder.
class WholeGameTest : public PlayGameTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Make("game"));
    std::filesystem::create_directories(folder_.At("data"));
    ASSERT_TRUE(folder_.Enter());
    PlayGameTest::SetUp();
  }

  void TearDown() override { folder_.Remove(); }

  SaveData ReadSave() {
    SaveData save{};
    std::ifstream in(folder_.At("data/save.dat"), std::ios::binary);
    in.read(reinterpret_cast<char*>(&save), sizeof(save));
    EXPECT_EQ(in.gcount(), SAVE_FILE_SIZE);
    return save;
  }

  // Plays a whole game with the player above; the draws of each frame are
  // dropped as it goes, the sounds counted.
  void PlayWholeGame(uint32_t seed) {
    headless::SeedRandom(seed);
    Player player(context);
    headless::SetCloseAtFrame(100000);  // a game that never ended fails below
    Watch([this, &player](int frame) {
      for (int id : play_test::PlayedSounds()) soundCounts[id] += 1;
      headless::ClearCalls();
      headless::SetPadWord(frame, player.Decide());
    });
    result = RunGame(context);
  }

  int result = -2;
  int soundCounts[SOUND_COUNT] = {};
  test_support::TempFolder folder_;
};

// Small boards with three numbers clear quickly, so the player reaches the
// end of the normal stage table.
TEST_F(WholeGameTest, NormalGameOfTenBoardsPlaysToItsEnd) {
  context->Mode = MODE_NORMAL;
  PlayWholeGame(7);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(context->StateDepth, 0);
  EXPECT_EQ(play().Result.Level, NORMAL_LEVEL_LIMIT);
  EXPECT_GT(play().TimeLeft, 0);
  EXPECT_EQ(play().Stage.Index, 9);

  int levelClearScreens = 0, gameOverScreens = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    bool starts = i == 0 || seen[i - 1].State != seen[i].State;
    if (seen[i].State == STATE_LEVEL_CLEAR) {
      levelClearScreens += starts ? 1 : 0;
      // The clock stands still and the last chain's count stays shown.
      ASSERT_GE(seen[i].Combo, 1) << i;
      if (!starts) {
        ASSERT_EQ(seen[i].TimeLeft, seen[i - 1].TimeLeft) << i;
      }
    }
    if (seen[i].State == STATE_GAME_OVER) {
      gameOverScreens += starts ? 1 : 0;
      ASSERT_EQ(seen[i].Level, NORMAL_LEVEL_LIMIT) << i;
    }
  }
  EXPECT_EQ(levelClearScreens, NORMAL_LEVEL_LIMIT);
  EXPECT_EQ(gameOverScreens, 1);
  EXPECT_GT(soundCounts[SND_SPREAD], 0);
  EXPECT_GE(soundCounts[SND_ERASE], 2 * soundCounts[SND_SPREAD]);
  EXPECT_GT(soundCounts[SND_ROTATE], 0);

  // Every point counted in, the segments left included, and the result saved.
  EXPECT_EQ(play().Result.Pending, 0);
  SaveData save = ReadSave();
  EXPECT_EQ(save.Records[MODE_NORMAL].Score, play().Result.Score);
  EXPECT_EQ(save.Records[MODE_NORMAL].Level, NORMAL_LEVEL_LIMIT);
  EXPECT_EQ(save.Records[MODE_NORMAL].MaxCombo, play().Result.MaxCombo);
  EXPECT_EQ(save.ExtraUnlocked, 1);
}

// Extra mode's random boards are too big for the player to clear before the
// time runs out: the game ends on a time-out after a played chain or more.
TEST_F(WholeGameTest, ExtraGameEndsWhenTheTimeRunsOut) {
  context->Mode = MODE_EXTRA;
  PlayWholeGame(7);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(play().Phase, PHASE_TIME_UP);
  EXPECT_LE(play().TimeLeft, 0);
  EXPECT_GT(play().Result.Score, 0);
  EXPECT_EQ(play().Stage.Index, 0);
  // Time runs out only while idle: the game-over screen began in a frame that
  // started idle with at most one frame left.
  for (size_t i = 1; i < seen.size(); ++i) {
    if (seen[i].State == STATE_GAME_OVER && seen[i - 1].State == STATE_PLAY) {
      EXPECT_EQ(seen[i - 1].Phase, PHASE_IDLE) << i;
      EXPECT_LE(seen[i - 1].TimeLeft, 1) << i;
    }
  }
  SaveData save = ReadSave();
  EXPECT_EQ(save.Records[MODE_EXTRA].Score, play().Result.Score);
  EXPECT_EQ(save.Records[MODE_NORMAL].Score, 0);
  EXPECT_EQ(save.ExtraUnlocked, play().TimeLeft != 0 ? 1 : 0);
}

TEST_F(WholeGameTest, IdleGameRunsOutOfTime) {
  // Nobody plays: the clock runs out in frame 2699 and the game-over screen
  // waits for Z once the result is saved.
  headless::SetPadWord(2699 + 70, PAD_BUTTON_1);
  Watch([](int) { headless::ClearCalls(); });
  EXPECT_EQ(RunGame(context), 0);
  EXPECT_EQ(play().Phase, PHASE_TIME_UP);
  EXPECT_EQ(play().TimeLeft, 0);
  EXPECT_EQ(play().Result.Level, 1);
  EXPECT_EQ(seen[2699].State, STATE_PLAY);
  EXPECT_EQ(seen[2700].State, STATE_GAME_OVER);
  EXPECT_EQ(seen.size(), 2700u + 70u);
  SaveData save = ReadSave();
  EXPECT_EQ(save.Records[MODE_NORMAL].Level, 1);
  EXPECT_EQ(save.Records[MODE_NORMAL].Score, 0);
  EXPECT_EQ(save.ExtraUnlocked, 0);  // time ran out at exactly 0
}

}  // namespace
