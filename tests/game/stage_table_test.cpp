// Stage table: reading stage.txt, the random defaults and the stage of each board.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive/file_layer.h"
#include "game/stage.h"
#include "stage_assets_fixture.h"

namespace {

constexpr int R = -1000;  // a field that must come out random
using Fields = std::array<int, 4>;
constexpr Fields ALL_RANDOM = {R, R, R, R};
constexpr uint32_t SEED = 20240611;
const char* const STAGE_PATH = ".\\data\\system\\stage.txt";

struct FieldRange {
  int low;
  int high;
};
constexpr FieldRange RANGES[4] = {{5, 11}, {5, 11}, {2, 7}, {1, 4}};

Fields FieldsOf(const StageRecord& stage) { return {stage.Cols, stage.Rows, stage.ValueCount, stage.Background}; }

// Replays the generator from SEED: every field marked R, slot by slot in the
// order Cols, Rows, ValueCount, Background, takes the next draw, and no other
// field draws. So a table that drew a field it should have kept, or skipped
// one, is off from there on.
std::vector<Fields> ExpectedTable(const std::vector<Fields>& written) {
  headless::SeedRandom(SEED);
  std::vector<Fields> table;
  for (int slot = 0; slot < STAGE_COUNT; ++slot) {
    Fields fields = slot < static_cast<int>(written.size()) ? written[slot] : ALL_RANDOM;
    for (int i = 0; i < 4; ++i) {
      if (fields[i] == R) fields[i] = RANGES[i].low + KitRandom(RANGES[i].high - RANGES[i].low);
    }
    table.push_back(fields);
  }
  return table;
}

void ExpectTable(const GameContext& context, const std::vector<Fields>& written) {
  std::vector<Fields> expected = ExpectedTable(written);
  for (int slot = 0; slot < STAGE_COUNT; ++slot) {
    const StageRecord& stage = context.Stages[slot];
    EXPECT_EQ(stage.Index, slot);
    EXPECT_EQ(FieldsOf(stage), expected[slot]) << "slot " << slot;
    Fields fields = FieldsOf(stage);
    for (int i = 0; i < 4; ++i) {
      EXPECT_GE(fields[i], RANGES[i].low) << "slot " << slot << " field " << i;
      EXPECT_LE(fields[i], RANGES[i].high) << "slot " << slot << " field " << i;
    }
  }
}

struct StageFileCase {
  const char* name;
  std::string content;
  std::vector<Fields> stages;  // slots after these are all random
};

std::string Repeat(char c, int count) { return std::string(static_cast<size_t>(count), c); }

std::string ElevenLines() {
  std::string text;
  for (int i = 0; i < 11; ++i) {
    char line[32];
    snprintf(line, sizeof(line), "%d,%d,%d,%d\r\n", 5 + i % 7, 11 - i % 7, 2 + i % 6, 1 + i % 4);
    text += line;
  }
  return text;
}

std::vector<Fields> FirstTenOfElevenLines() {
  std::vector<Fields> stages;
  for (int i = 0; i < 10; ++i) stages.push_back({5 + i % 7, 11 - i % 7, 2 + i % 6, 1 + i % 4});
  return stages;
}

const StageFileCase STAGE_FILE_CASES[] = {
    {"plain line", "6,7,4,2\r\n", {{6, 7, 4, 2}}},
    {"no line end", "6,7,4,2", {{6, 7, 4, 2}}},
    {"spaces and trailing letters", "  6 ,\t7x, 4 ,2abc\r\n6x,7,4,2\r\n", {{6, 7, 4, 2}, {6, 7, 4, 2}}},
    {"leading and doubled commas", ",6,7,4,2\r\n6,,7,4,2\r\n,,6,,,7,4,,2,,\r\n",
     {{6, 7, 4, 2}, {6, 7, 4, 2}, {6, 7, 4, 2}}},
    {"doubled comma shifts the fields", "6,,7,4\r\n", {{6, 7, 4, R}}},
    {"fifth field ignored", "6,7,4,2,9\r\n5,5,2,1\r\n", {{6, 7, 4, 2}, {5, 5, 2, 1}}},
    {"first field out of range", "12,7,4,2\r\n-6,7,4,2\r\n+6,7,4,2\r\n", {{R, 7, 4, 2}, {R, 7, 4, 2}, {6, 7, 4, 2}}},
    {"every field out of range", "4,12,1,5\r\n11,5,8,0\r\n", {{R, R, R, R}, {11, 5, R, R}}},
    {"two fields only", "6,7\r\n", {{6, 7, R, R}}},
    {"comments", "# comment\r\n6,7,4,2\r\n#5,5,2,1\r\n #x,8,3,1\r\n", {{6, 7, 4, 2}, {R, 8, 3, 1}}},
    {"word without digits", "stage\r\n5,6,3,1\r\n", {ALL_RANDOM, {5, 6, 3, 1}}},
    {"empty and comma-only lines", "\r\n,,,\r\n,\r\n6,7,4,2\r\n", {{6, 7, 4, 2}}},
    {"eleven stage lines", ElevenLines(), FirstTenOfElevenLines()},
    {"LF-only lines read as one", "6,7,4,2\n7,8,5,3\n5,5,2,1\n", {{6, 7, 4, 2}}},
    {"LF-only lines under a comment", "#stages\n6,7,4,2\n7,8,5,3\n", {}},
    {"comment longer than a piece", "#" + Repeat('x', 510) + "6,7,4,2\r\n5,5,2,1\r\n", {{6, 7, 4, 2}, {5, 5, 2, 1}}},
    {"comment with letters past the piece", "#" + Repeat('x', 520) + "\r\n5,5,2,1\r\n", {ALL_RANDOM, {5, 5, 2, 1}}},
    {"Shift-JIS pair across the cut", "#" + Repeat('x', 509) + "表,8,3,1\r\n6,7,4,2\r\n", {{R, 8, 3, 1}, {6, 7, 4, 2}}},
    {"numbers past 32 bits", "4294967302,7,4,2\r\n-4294967290,7,4,2\r\n99999999999999999999,7,4,2\r\n",
     {{R, 7, 4, 2}, {R, 7, 4, 2}, {R, 7, 4, 2}}},
    {"32-bit limits", "2147483647,7,4,2\r\n-2147483648,7,4,2\r\n", {{R, 7, 4, 2}, {R, 7, 4, 2}}},
    {"empty file", "", {}},
};

class StageTableTest : public DataFolderTest {
 protected:
  // ParseStageFile on the stage file opened through the kit, with the file
  // functions given for the while (the installed ones when null); false when
  // it does not open.
  bool ParseTheStageFile(const FileFunctionTable* functions = nullptr) {
    if (functions != nullptr) InstallFileFunctions(functions);
    FileHandle file = KitOpenFile(STAGE_PATH);
    if (file != 0) {
      ParseStageFile(context, file);
      KitCloseFile(file);
    }
    if (functions != nullptr) InstallFileFunctions(nullptr);
    return file != 0;
  }
};

TEST_F(StageTableTest, FileContentsGiveTheirRecords) {
  for (const StageFileCase& c : STAGE_FILE_CASES) {
    SCOPED_TRACE(c.name);
    WriteDataFile(STAGE_PATH, c.content);
    *context = GameContext{};
    headless::SeedRandom(SEED);
    EXPECT_EQ(LoadStageTable(context), 1);
    ExpectTable(*context, c.stages);
  }
}

// The table has ten slots: the stage lines after the tenth are left unread,
// and not one byte of the context around the table changes.
TEST_F(StageTableTest, LinesPastTheTenthWriteNothingBeyondTheTable) {
  WriteDataFile(STAGE_PATH, ElevenLines() + "7,7,3,3\r\n");
  std::memset(context, 0x5A, sizeof(GameContext));
  std::memset(context->Stages, 0, sizeof(context->Stages));
  auto before = std::make_unique<GameContext>();
  std::memcpy(before.get(), context, sizeof(GameContext));

  ASSERT_TRUE(ParseTheStageFile());

  const std::vector<Fields> lines = FirstTenOfElevenLines();
  for (int slot = 0; slot < STAGE_COUNT; ++slot) {
    EXPECT_EQ(FieldsOf(context->Stages[slot]), lines[static_cast<size_t>(slot)]) << "slot " << slot;
  }
  const auto* now = reinterpret_cast<const uint8_t*>(context);
  const auto* was = reinterpret_cast<const uint8_t*>(before.get());
  const size_t tableStart = static_cast<size_t>(reinterpret_cast<const uint8_t*>(context->Stages) - now);
  const size_t tableEnd = tableStart + sizeof(context->Stages);
  EXPECT_EQ(std::memcmp(now, was, tableStart), 0) << "written before the table";
  EXPECT_EQ(std::memcmp(now + tableEnd, was + tableEnd, sizeof(GameContext) - tableEnd), 0)
      << "written past the table";
}

TEST_F(StageTableTest, StageFileIsOpenedThroughTheKit) {
  WriteDataFile(STAGE_PATH, "6,7,4,2\r\n");
  headless::ClearCalls();
  LoadStageTable(context);
  std::vector<headless::Call> opens = headless::CallsNamed("KitOpenFile");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].text, ".\\data\\system\\stage.txt");
}

TEST_F(StageTableTest, MissingFileGivesTenRandomStages) {
  headless::SeedRandom(SEED);
  EXPECT_EQ(LoadStageTable(context), 0);
  ExpectTable(*context, {});
}

// A file layer whose first read gives the first line only and whose reads fail
// from the second one on, while its size and position still say that bytes
// are left.
int32_t readCalls = 0;
int32_t FailingRead(void* buffer, int32_t elementSize, int32_t count, FileHandle file) {
  ++readCalls;
  if (readCalls == 1) return PlainFileFunctions.Read(buffer, elementSize, count < 9 ? count : 9, file);
  // Past a few dozen calls the reads work again, so a parser that kept going
  // ends and the counts below show it.
  if (readCalls > 40) return PlainFileFunctions.Read(buffer, elementSize, count, file);
  return -1;
}

TEST_F(StageTableTest, FailedReadEndsTheParse) {
  WriteDataFile(STAGE_PATH, "6,7,4,2\r\n5,5,2,1\r\n");
  FileFunctionTable failing = PlainFileFunctions;
  failing.Read = FailingRead;
  readCalls = 0;
  ASSERT_TRUE(ParseTheStageFile(&failing));

  EXPECT_EQ(readCalls, 2);
  EXPECT_EQ(FieldsOf(context->Stages[0]), (Fields{6, 7, 4, 2}));
  // No stale copy of the first line in the slots after it.
  for (int slot = 1; slot < STAGE_COUNT; ++slot) EXPECT_EQ(FieldsOf(context->Stages[slot]), (Fields{0, 0, 0, 0}));
}

// The stage lines as a loop of KitReadLine calls splits them, one read per
// line: what the table read in blocks must equal.
std::vector<Fields> StageLinesReadLineByLine(const char* path) {
  std::vector<Fields> stages;
  FileHandle file = KitOpenFile(path);
  char line[STAGE_LINE_SIZE];
  while (file != 0 && stages.size() < STAGE_COUNT && KitIsFileAtEnd(file) == 0 &&
         KitReadLine(line, STAGE_LINE_SIZE, file) >= 0) {
    if (line[0] == '#') continue;
    Fields fields = {0, 0, 0, 0};
    size_t found = 0;
    for (const char* at = line; found < 4;) {
      while (*at == ',') ++at;
      if (*at == '\0') break;
      fields[found++] = std::atoi(at);
      while (*at != '\0' && *at != ',') at += IsSjisLeadByte(static_cast<uint8_t>(*at)) && at[1] != '\0' ? 2 : 1;
    }
    if (found > 0) stages.push_back(fields);
  }
  if (file != 0) KitCloseFile(file);
  return stages;
}

// Many lines that use no slot, and now and then one that does: a stage line,
// the tail of a comment past a piece, a CR LF or a Shift-JIS pair cut by the
// piece, the rest of a piece after a NUL. So the ten slots fill over several
// hundred KiB, and every kind of line falls across the boundaries of the reads.
std::string ManyLines(uint32_t seed, size_t size) {
  std::mt19937 random(seed);
  auto chars = [&random](int low, int high) { return Repeat('c', low + static_cast<int>(random() % (high - low + 1))); };
  std::string text;
  while (text.size() < size) {
    uint32_t pick = random() % 1000;
    if (pick < 700) {
      text += "#" + chars(0, 480) + "\r\n";
    } else if (pick < 800) {
      text += "\r\n";
    } else if (pick < 880) {
      text += Repeat(',', 1 + static_cast<int>(random() % 30)) + "\r\n";
    } else if (pick < 990) {
      text += "#\x95\x5C\x82\xA0 \r" + chars(0, 100) + "\n\r\n";
    } else if (pick < 992) {
      text += std::to_string(random() % 13) + "," + std::to_string(random() % 13) + ",4,2\r\n";
    } else if (pick < 994) {
      text += "#" + chars(480, 700) + "\r\n";
    } else if (pick < 996) {
      text += "#" + chars(505, 512) + "\r\n";
    } else if (pick < 998) {
      text += "#" + chars(505, 512) + "\x95\x5C,9\r\n";
    } else {
      text += std::string("#\0", 2) + chars(0, 600) + "\r\n";
    }
  }
  return text;
}

TEST_F(StageTableTest, TheTableReadInBlocksEqualsOneReadPerLine) {
  size_t fullTables = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    WriteDataFile(STAGE_PATH, ManyLines(seed, 600000));
    std::vector<Fields> expected = StageLinesReadLineByLine(STAGE_PATH);
    *context = GameContext{};
    ASSERT_TRUE(ParseTheStageFile());
    for (size_t slot = 0; slot < STAGE_COUNT; ++slot) {
      Fields want = slot < expected.size() ? expected[slot] : Fields{0, 0, 0, 0};
      EXPECT_EQ(FieldsOf(context->Stages[slot]), want) << "slot " << slot << " of " << expected.size();
    }
    fullTables += expected.size() == STAGE_COUNT ? 1 : 0;
  }
  EXPECT_GT(fullTables, 6u) << "the files should mostly fill the table";
}

// A table of many short lines is read in a few large reads, not one per line:
// that made a large table hold up the first frame for minutes.
int32_t countedReads = 0;
int32_t CountedRead(void* buffer, int32_t elementSize, int32_t count, FileHandle file) {
  ++countedReads;
  return PlainFileFunctions.Read(buffer, elementSize, count, file);
}

TEST_F(StageTableTest, ManyShortLinesTakeFewReads) {
  constexpr size_t SIZE = 1 << 20;
  std::string text;
  while (text.size() < SIZE) text += "#\r\n\r\n";
  WriteDataFile(STAGE_PATH, text + "6,7,4,2\r\n");
  FileFunctionTable counting = PlainFileFunctions;
  counting.Read = CountedRead;
  countedReads = 0;
  ASSERT_TRUE(ParseTheStageFile(&counting));

  EXPECT_EQ(FieldsOf(context->Stages[0]), (Fields{6, 7, 4, 2}));
  EXPECT_LE(countedReads, 64) << "for " << text.size() / 3 << " lines";
}

// A huge table is read no further than a whole file may be (64 MiB), so a
// sparse file of 20 GiB with no stage line costs no more than that: a line
// that ends within the first 64 MiB counts, the lines after them do not.
int64_t bytesRead = 0;
int32_t BytesCountedRead(void* buffer, int32_t elementSize, int32_t count, FileHandle file) {
  int32_t got = PlainFileFunctions.Read(buffer, elementSize, count, file);
  if (got > 0) bytesRead += int64_t{got} * elementSize;
  return got;
}

TEST_F(StageTableTest, AHugeTableIsReadNoFurtherThan64MiB) {
  constexpr int64_t LIMIT = int64_t{64} << 20;
  constexpr int64_t PIECE = 511;  // a piece that starts with a NUL is one empty line
  const std::string line = "6,7,4,2\r\n";
  // The last piece start from which the line ends within the limit; past the
  // limit, the first piece start after it.
  const int64_t inside = (LIMIT - static_cast<int64_t>(line.size())) / PIECE * PIECE;
  const int64_t afterInside = inside + static_cast<int64_t>(line.size());
  const int64_t outside = afterInside + (LIMIT - afterInside + PIECE - 1) / PIECE * PIECE;
  WriteDataFile(STAGE_PATH, "");
  int file = open("data/system/stage.txt", O_WRONLY);
  ASSERT_GE(file, 0);
  ASSERT_EQ(ftruncate(file, int64_t{20} << 30), 0);
  ASSERT_EQ(pwrite(file, line.data(), line.size(), inside), static_cast<ssize_t>(line.size()));
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "5,5,2,1\r\n";
  ASSERT_EQ(pwrite(file, nine.data(), nine.size(), outside), static_cast<ssize_t>(nine.size()));
  close(file);

  FileFunctionTable counting = PlainFileFunctions;
  counting.Read = BytesCountedRead;
  bytesRead = 0;
  ASSERT_TRUE(ParseTheStageFile(&counting));
  EXPECT_EQ(FieldsOf(context->Stages[0]), (Fields{6, 7, 4, 2}));
  EXPECT_EQ(FieldsOf(context->Stages[1]), (Fields{0, 0, 0, 0})) << "a line past 64 MiB was read";
  EXPECT_LE(bytesRead, LIMIT);
}

TEST_F(StageTableTest, ParseLeavesUnreadFieldsZero) {
  WriteDataFile(STAGE_PATH, "6,7\r\n99\r\n");
  ASSERT_TRUE(ParseTheStageFile());
  EXPECT_EQ(FieldsOf(context->Stages[0]), (Fields{6, 7, 0, 0}));
  EXPECT_EQ(FieldsOf(context->Stages[1]), (Fields{99, 0, 0, 0}));
  EXPECT_EQ(context->Stages[1].Index, 1);
  EXPECT_EQ(FieldsOf(context->Stages[2]), (Fields{0, 0, 0, 0}));
}

TEST_F(StageTableTest, FillStageDefaultsDrawsOnlyForFieldsOutOfRange) {
  StageRecord stage = {7, 6, 0, 4, 9};
  headless::SeedRandom(SEED);
  FillStageDefaults(&stage);
  headless::SeedRandom(SEED);
  int rows = 5 + KitRandom(6);
  int background = 1 + KitRandom(3);
  EXPECT_EQ(stage.Index, 7);
  EXPECT_EQ(FieldsOf(stage), (Fields{6, rows, 4, background}));
}

TEST_F(StageTableTest, NormalGamesShareTheTableOfTheRun) {
  headless::SeedRandom(SEED);
  LoadStageTable(context);
  std::vector<Fields> first;
  for (int game = 0; game < 2; ++game) {
    context->Play = PlayState{};
    context->Mode = MODE_NORMAL;
    for (int index = 0; index < STAGE_COUNT; ++index) {
      context->Play.Stage.Index = index;
      KitRandom(100);  // other draws between boards change nothing
      LoadCurrentStage(context);
      EXPECT_EQ(context->Play.Stage.Index, index);
      Fields fields = FieldsOf(context->Play.Stage);
      EXPECT_EQ(fields, FieldsOf(context->Stages[index]));
      if (game == 0) {
        first.push_back(fields);
      } else {
        EXPECT_EQ(fields, first[static_cast<size_t>(index)]) << "board " << index;
      }
    }
  }
}

TEST_F(StageTableTest, ExtraModeDrawsAFreshStageAtEveryBoard) {
  WriteDataFile(STAGE_PATH, "6,7,4,2\r\n");
  LoadStageTable(context);
  context->Mode = MODE_EXTRA;
  headless::SeedRandom(SEED);
  std::vector<Fields> boards;
  for (int board = 0; board < 3; ++board) {
    context->Play.Stage.Index += 1;  // as a cleared level raises it
    context->Play.Stage.Cols = 6;    // lowered by collapses: still redrawn
    LoadCurrentStage(context);
    EXPECT_EQ(context->Play.Stage.Index, 0);
    boards.push_back(FieldsOf(context->Play.Stage));
  }
  headless::SeedRandom(SEED);
  for (int board = 0; board < 3; ++board) {
    Fields expected;
    for (int i = 0; i < 4; ++i) expected[static_cast<size_t>(i)] = RANGES[i].low + KitRandom(RANGES[i].high - RANGES[i].low);
    EXPECT_EQ(boards[static_cast<size_t>(board)], expected) << "board " << board;
  }
  EXPECT_EQ(FieldsOf(context->Stages[0]), (Fields{6, 7, 4, 2}));  // the table is not touched
}

// Extra boards come out with every width, height, count of numbers and
// background of the valid ranges, the largest ones included.
TEST_F(StageTableTest, ExtraModeDrawsEveryValueOfEachField) {
  context->Mode = MODE_EXTRA;
  headless::SeedRandom(SEED);
  std::array<std::set<int>, 4> seen;
  for (int board = 0; board < 500; ++board) {
    LoadCurrentStage(context);
    const Fields fields = FieldsOf(context->Play.Stage);
    for (size_t i = 0; i < 4; ++i) seen[i].insert(fields[i]);
  }
  const char* const names[4] = {"Cols", "Rows", "ValueCount", "Background"};
  for (size_t i = 0; i < 4; ++i) {
    std::set<int> all;
    for (int v = RANGES[i].low; v <= RANGES[i].high; ++v) all.insert(v);
    EXPECT_EQ(seen[i], all) << names[i];
  }
}

}  // namespace
