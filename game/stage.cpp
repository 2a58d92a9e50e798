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
  char line[STAGE_LINE_SIZE];
  KitSeekFile(file, 0, SEEK_FROM_START);
  int slot = 0;
  while (KitIsFileAtEnd(file) == 0 && slot < STAGE_COUNT) {
    // A failed read leaves the buffer as it was: parsing it again would repeat
    // the last line (or read garbage), and the end test would never come true.
    if (KitReadLine(line, STAGE_LINE_SIZE, file) < 0) break;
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
