// The stage table: ten boards read from the stage file, random where it is
// missing or wrong, and the stage of each new board.
#include "game/stage.h"

#include <cstring>

#include "game/context.h"

namespace {

constexpr const char* STAGE_FILE = ".\\data\\system\\stage.txt";
constexpr int FIELD_COUNT = 4;
constexpr int32_t MIN_LINES = 5;
constexpr int32_t MAX_LINES = 11;
constexpr int32_t MIN_VALUES = 2;
constexpr int32_t MAX_VALUES = 7;
constexpr int32_t MIN_BACKGROUND = 1;
constexpr int32_t MAX_BACKGROUND = 4;

bool IsFieldSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a decimal integer as the C library's atoi does: leading white space,
// an optional sign, then digits up to the first byte that is none. A number
// too large for 32 bits saturates, which puts it outside every valid range.
int32_t ReadFieldValue(const char* text, const char* end) {
  while (text < end && IsFieldSpace(*text)) ++text;
  bool negative = false;
  if (text < end && (*text == '+' || *text == '-')) {
    negative = *text == '-';
    ++text;
  }
  int64_t value = 0;
  constexpr int64_t LIMIT = int64_t{INT32_MAX} + 1;
  while (text < end && *text >= '0' && *text <= '9') {
    if (value < LIMIT) value = value * 10 + (*text - '0');
    ++text;
  }
  if (value > LIMIT) value = LIMIT;
  if (negative) return static_cast<int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// Takes the next field from *cursor: commas before it are skipped, it ends at
// the next comma, which is consumed. False when only commas or the end of the
// line are left.
bool TakeField(const char** cursor, int32_t* value) {
  const char* start = *cursor;
  while (*start == ',') ++start;
  if (*start == '\0') {
    *cursor = start;
    return false;
  }
  const char* end = start;
  while (*end != '\0' && *end != ',') {
    // A pair's second byte belongs to its lead byte and is never a delimiter.
    if (IsSjisLeadByte(static_cast<uint8_t>(*end)) && end[1] != '\0') ++end;
    ++end;
  }
  *value = ReadFieldValue(start, end);
  *cursor = *end == ',' ? end + 1 : end;
  return true;
}

// The file read a block at a time: one read per line made a table of many short
// lines (comments, empty lines) cost minutes before the first frame.
constexpr int32_t BLOCK_SIZE = 64 * 1024;
constexpr int32_t LINE_PIECE = STAGE_LINE_SIZE - 1;
// No more of the file is read than a whole-file read takes: a huge table with
// no stage lines (a sparse file of zeros) would hold up the first frame for as
// long as it takes to read. Lines past it count as absent.
constexpr int64_t READ_LIMIT = KIT_MAX_WHOLE_FILE_BYTES;

struct LineBlock {
  FileHandle File;
  uint8_t Bytes[BLOCK_SIZE];
  int32_t Start = 0;
  int32_t End = 0;
  int64_t Read = 0;      // bytes taken from the file so far
  bool Drained = false;  // the file has given all it will, or all it may
};

// Keeps a whole piece of LINE_PIECE bytes in view, or all the file has left.
void FillBlock(LineBlock* block) {
  if (block->Drained || block->End - block->Start >= LINE_PIECE) return;
  int32_t kept = block->End - block->Start;
  std::memmove(block->Bytes, block->Bytes + block->Start, static_cast<size_t>(kept));
  block->Start = 0;
  block->End = kept;
  while (block->End < BLOCK_SIZE) {
    int64_t room = BLOCK_SIZE - block->End;
    if (room > READ_LIMIT - block->Read) room = READ_LIMIT - block->Read;
    int32_t got = room > 0 ? KitReadFile(block->Bytes + block->End, static_cast<int32_t>(room), block->File) : 0;
    if (got <= 0) {
      block->Drained = true;
      return;
    }
    block->End += got;
    block->Read += got;
  }
}

// The next line into `line` (STAGE_LINE_SIZE bytes), cut and ended exactly as
// KitReadLine cuts the next LINE_PIECE bytes: its length, or -1 when nothing
// is left.
int TakeLine(LineBlock* block, char* line) {
  FillBlock(block);
  int32_t view = block->End - block->Start;
  if (view > LINE_PIECE) view = LINE_PIECE;
  if (view <= 0) return -1;
  int32_t consumed = 0;
  int32_t length = KitSplitLine(block->Bytes + block->Start, view, &consumed);
  std::memcpy(line, block->Bytes + block->Start, static_cast<size_t>(length));
  line[length] = '\0';
  block->Start += consumed;
  return length;
}

// A field outside low..high becomes low + KitRandom(high - low); the generator
// is drawn only for a field that is replaced.
void FillField(int32_t* field, int32_t low, int32_t high) {
  if (*field < low || *field > high) *field = low + KitRandom(high - low);
}

}  // namespace

int LoadStageTable(GameContext* context) {
  int result = 0;
  FileHandle file = KitOpenFile(STAGE_FILE);
  if (file != 0) {
    ParseStageFile(context, file);
    KitCloseFile(file);
    result = 1;
  }
  FinishStageTable(context);
  return result;
}

void ParseStageFile(GameContext* context, FileHandle file) {
  LineBlock block;
  block.File = file;
  char line[STAGE_LINE_SIZE];
  KitSeekFile(file, 0, SEEK_FROM_START);
  int slot = 0;
  while (slot < STAGE_COUNT) {
    // The end of the file, or a failed read with nothing left in the block.
    if (TakeLine(&block, line) < 0) break;
    if (line[0] == '#') continue;
    const char* cursor = line;
    int32_t fields[FIELD_COUNT] = {};
    int found = 0;
    while (found < FIELD_COUNT && TakeField(&cursor, &fields[found])) ++found;
    if (found == 0) continue;
    StageRecord* stage = &context->Stages[slot];
    stage->Index = slot;
    stage->Cols = fields[0];
    stage->Rows = fields[1];
    stage->ValueCount = fields[2];
    stage->Background = fields[3];
    ++slot;
  }
}

void FinishStageTable(GameContext* context) {
  for (int slot = 0; slot < STAGE_COUNT; ++slot) {
    FillStageDefaults(&context->Stages[slot]);
    context->Stages[slot].Index = slot;
  }
}

void FillStageDefaults(StageRecord* stage) {
  FillField(&stage->Cols, MIN_LINES, MAX_LINES);
  FillField(&stage->Rows, MIN_LINES, MAX_LINES);
  FillField(&stage->ValueCount, MIN_VALUES, MAX_VALUES);
  FillField(&stage->Background, MIN_BACKGROUND, MAX_BACKGROUND);
}

void LoadCurrentStage(GameContext* context) {
  StageRecord* current = &context->Play.Stage;
  if (context->Mode == MODE_NORMAL) {
    *current = context->Stages[current->Index];
    return;
  }
  memset(current, 0, sizeof(*current));
  FillStageDefaults(current);
}
