// Layout of the play screen: the board centred in its area, the cursor, the
// chain counter, the panel and the face.
#include <gtest/gtest.h>

#include "play_screen_fixture.h"

namespace {

using play_test::Img;

// Adds nothing to PlayContextTest, so each test starts from its zeroed context, with every image
// numbered Img(id) and the small font set.
class PlayScreenLayoutTest : public play_test::PlayContextTest {};

// One board size and where its top-left cell must land, in screen pixels.
struct OriginCase {
  int cols, rows, x, y;
};

TEST_F(PlayScreenLayoutTest, BoardIsCentredInItsArea) {
  // Each case fits x = 201 - 16 * cols and y = 279 - 16 * rows, which centres 32 px cells on one
  // point; for example, 7 columns give 201 - 112 = 89, and 6 x 7 gives (105, 167).
  const OriginCase cases[] = {
      {11, 11, 25, 103}, {5, 5, 121, 199}, {11, 5, 25, 199}, {7, 5, 89, 199}, {5, 11, 121, 103}, {6, 7, 105, 167},
  };
  for (const OriginCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.cols << " x " << test.rows);
    play().Stage.Cols = test.cols;
    play().Stage.Rows = test.rows;
    // With the cursor on column 1, row 2, its expected offset of (32, 64) from the origin shows
    // that it is placed by cell and not simply at the origin.
    play().CursorCol = 1;
    play().CursorRow = 2;
    LayoutPlay(context);
    EXPECT_EQ(cellSprite(0, 0).Left, test.x);
    EXPECT_EQ(cellSprite(0, 0).Top, test.y);
    // The far corner cell checks both the 32 px step between cells and the 32 x 32 size of each
    // cell.
    const Sprite& last = cellSprite(test.rows - 1, test.cols - 1);
    EXPECT_EQ(last.Left, test.x + 32 * (test.cols - 1));
    EXPECT_EQ(last.Top, test.y + 32 * (test.rows - 1));
    EXPECT_EQ(last.Width, 32);
    EXPECT_EQ(last.Height, 32);
    EXPECT_EQ(sprite(SPR_CURSOR).Left, test.x + 32);
    EXPECT_EQ(sprite(SPR_CURSOR).Top, test.y + 64);
    // The cursor window covers two cells each way, so it is 64 px square.
    EXPECT_EQ(sprite(SPR_CURSOR).Width, 64);
    EXPECT_EQ(sprite(SPR_CURSOR).Height, 64);
  }
  // 11 x 11 fills the area exactly.
  EXPECT_EQ(cellSprite(10, 10).Right, 25 + 352);
}

TEST_F(PlayScreenLayoutTest, OnlyTheCellsOfTheBoardAreLaidOut) {
  play().Stage.Cols = 5;
  play().Stage.Rows = 6;
  // Cell sprites start zeroed, so any cell outside the 5 x 6 board that still has width 0 here was
  // never laid out.
  LayoutPlay(context);
  for (int r = 0; r < BOARD_MAX; ++r) {
    for (int c = 0; c < BOARD_MAX; ++c) {
      bool onBoard = r < 6 && c < 5;
      EXPECT_EQ(cellSprite(r, c).Width, onBoard ? 32 : 0) << r << "," << c;
    }
  }
}

// Stage is still zeroed, so this lays out a 0 x 0 board; the board area sprite is placed all the
// same.
TEST_F(PlayScreenLayoutTest, StartUpPassLaysOutNoCellAndDrawsNothing) {
  LayoutPlay(context);
  for (int i = 0; i < BOARD_MAX * BOARD_MAX; ++i) {
    EXPECT_EQ(sprite(SPR_CELL_FIRST + i).Flags, 0u);
    EXPECT_EQ(sprite(SPR_CELL_FIRST + i).Width, 0);
  }
  for (const headless::Call& call : headless::Calls()) {
    // rfind with position 0 tests for the "KitDraw" prefix, so any draw call of any kind fails the
    // test.
    EXPECT_EQ(call.name.rfind("KitDraw", 0), std::string::npos) << call.name;
  }
  EXPECT_EQ(sprite(SPR_BOARD_AREA).Left, 25);
  EXPECT_EQ(sprite(SPR_BOARD_AREA).Width, 352);
}

// The board shrinks below two rows or columns only when it is stuck; the
// cursor cell then lies off the laid-out board, or off the cell sprites, and
// must be placed without reading them.
struct OffBoardCase {
  int cols, rows, cursorCol, cursorRow;
};

TEST_F(PlayScreenLayoutTest, CursorOffTheBoardReadsNoCellSprite) {
  // The cursor must follow the same origin formula even at negative cells; for example, 3 x 1 with
  // the cursor at (1, -1) gives left 153 + 32 = 185 and top 263 - 32 = 231.
  const OffBoardCase cases[] = {
      {0, 0, -2, -2},  // every line removed
      {3, 1, 1, -1},   // one row left
      {1, 4, -1, 2},   // one column left
      {0, 0, 0, 0},    // the start-up pass
  };
  for (const OffBoardCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.cols << " x " << test.rows);
    // The title's sprites lie just before the cells: poison them so that a
    // read through a negative row would show.
    for (int id = SPR_TITLE_PICTURE; id < SPR_PLAY_BACKGROUND; ++id) sprite(id).Left = 9999;
    play().Stage.Cols = test.cols;
    play().Stage.Rows = test.rows;
    play().CursorCol = test.cursorCol;
    play().CursorRow = test.cursorRow;
    LayoutPlay(context);
    // The same centring formula as in BoardIsCentredInItsArea, worked out here without reading any
    // cell sprite.
    int originX = 201 - 16 * test.cols;
    int originY = 279 - 16 * test.rows;
    EXPECT_EQ(sprite(SPR_CURSOR).Left, originX + 32 * test.cursorCol);
    EXPECT_EQ(sprite(SPR_CURSOR).Top, originY + 32 * test.cursorRow);
  }
}

TEST_F(PlayScreenLayoutTest, HudSpritesStandWhereTheyBelong) {
  UseBoard({"12121", "21212", "12121", "21212", "12121"});
  play().Stage.Background = 3;
  LayoutPlay(context);
  const Sprite& background = sprite(SPR_PLAY_BACKGROUND);
  EXPECT_EQ(background.Right, 640);
  EXPECT_EQ(background.Bottom, 480);
  // Stage.Background 3 picks IMG_BACKGROUND + 2, so the background number counts from one.
  EXPECT_EQ(background.Handle, Img(IMG_BACKGROUND + 2));
  EXPECT_EQ(sprite(SPR_CURSOR).Handle, Img(IMG_CURSOR_FRAME));
  const Sprite& face = sprite(SPR_FACE);
  EXPECT_EQ(face.Left, 410);
  EXPECT_EQ(face.Top, 262);
  EXPECT_EQ(face.Right, 619);
  EXPECT_EQ(face.Bottom, 458);
  EXPECT_EQ(face.Handle, Img(IMG_FACE_NORMAL));
  for (int k = 0; k < 5; ++k) {
    const Sprite& letter = sprite(SPR_COMBO_LETTERS + k);
    EXPECT_EQ(letter.Left, 235 + 25 * k);
    EXPECT_EQ(letter.Top, 31);
    EXPECT_EQ(letter.Width, 23);
    EXPECT_EQ(letter.Height, 28);
    EXPECT_EQ(letter.Handle, Img(IMG_COMBO_GLOW_LETTER + k));
  }
  EXPECT_EQ(sprite(SPR_COMBO_LETTERS + 5).Flags, 0u);  // the exclamation mark is not shown
  // The ones digit sits 26 px to the right of the tens digit, matching the draw positions of 183
  // and 209 in the chain counter test.
  EXPECT_EQ(sprite(SPR_COMBO_ONES).Left, 209);
  EXPECT_EQ(sprite(SPR_COMBO_ONES).Top, 22);
  EXPECT_EQ(sprite(SPR_COMBO_TENS).Left, 183);
  EXPECT_EQ(sprite(SPR_COMBO_TENS).Top, 22);
  EXPECT_EQ(sprite(SPR_COMBO_TENS).Width, 25);
  EXPECT_EQ(sprite(SPR_COMBO_TENS).Height, 37);

  struct Panel {
    int id, left, top, right, bottom;
    const char* text;
  };
  // Entries with no text are value or gauge sprites; for these only the rectangle is checked, and
  // their Flags must stay 0.
  const Panel panel[] = {
      {SPR_LEVEL_LABEL, 409, 155, 449, 170, "LEVEL"}, {SPR_LEVEL_VALUE, 406, 180, 485, 194, nullptr},
      {SPR_SCORE_LABEL, 499, 155, 559, 170, "SCORE"}, {SPR_SCORE_VALUE, 509, 180, 628, 194, nullptr},
      {SPR_TIME_LABEL, 409, 206, 469, 220, "TIME"},   {SPR_GAUGE, 406, 229, 624, 242, nullptr},
  };
  for (const Panel& want : panel) {
    SCOPED_TRACE(want.id);
    const Sprite& got = sprite(want.id);
    EXPECT_EQ(got.Left, want.left);
    EXPECT_EQ(got.Top, want.top);
    EXPECT_EQ(got.Right, want.right);
    EXPECT_EQ(got.Bottom, want.bottom);
    if (want.text == nullptr) {
      EXPECT_EQ(got.Flags, 0u);
      continue;
    }
    // Label sprites carry their text, colour, centring and font handle, which the panel draw then
    // uses.
    EXPECT_STREQ(got.Text, want.text);
    EXPECT_EQ(got.TextColor, KitMakeColor(204, 204, 102));
    EXPECT_EQ(got.TextAlign, ALIGN_CENTER);
    EXPECT_EQ(got.Handle, play_test::SMALL_FONT);
    EXPECT_EQ(got.TextOffsetY, 0);
  }
}

}  // namespace
