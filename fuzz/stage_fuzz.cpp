// libFuzzer target of the stage table: the input is the stage file, loaded by
// the game's own LoadStageTable from a loose file, from a stored archive member
// and from a compressed one, with the random generator seeded alike. The three
// tables must equal each other and the table the reference line splitter and a
// plain field reading give.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/file_layer.h"
#include "fuzz/fuzz_support.h"
#include "game/context.h"
#include "game/stage.h"
#include "kit/kit.h"
#include "kit/kit_common.h"

namespace {

constexpr const char* KEY = "StageFuzzKey";
constexpr uint32_t SEED = 20261214;
constexpr const char* MEMBER = "system/stage.txt";
constexpr int FIELD_COUNT = 4;

GameContext& Context() {
  static GameContext context;
  return context;
}

struct Table {
  int Result;
  StageRecord Stages[STAGE_COUNT];
};

Table LoadIn(const std::string& folder) {
  FuzzChangeDir(folder);
  ArchiveReaderInit();
  KitSetArchiveExtension("dat");
  KitSetArchiveKey(KEY);
  KitSeedRandom(SEED);
  GameContext& context = Context();
  memset(context.Stages, 0, sizeof(context.Stages));
  Table table;
  table.Result = LoadStageTable(&context);
  memcpy(table.Stages, context.Stages, sizeof(table.Stages));
  ArchiveReaderEnd();
  return table;
}

// A field as the stage file defines it: white space, a sign, the digits up to
// the first byte that is none; far out of range is as good as out of range.
int32_t FieldValue(const std::string& field) {
  size_t at = 0;
  while (at < field.size() && (field[at] == ' ' || (field[at] >= '\t' && field[at] <= '\r'))) ++at;
  bool negative = at < field.size() && field[at] == '-';
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) ++at;
  int64_t value = 0;
  for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
    if (value < (int64_t{1} << 40)) value = value * 10 + (field[at] - '0');
  }
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(negative ? -value : value);
}

// Up to four fields split at ",", runs of commas taken as one; a Shift-JIS
// pair's second byte is never a comma.
std::vector<int32_t> Fields(const std::string& line) {
  std::string text = line.substr(0, line.find('\0'));
  std::vector<int32_t> fields;
  size_t at = 0;
  while (fields.size() < FIELD_COUNT) {
    while (at < text.size() && text[at] == ',') ++at;
    if (at == text.size()) break;
    size_t end = at;
    while (end < text.size() && text[end] != ',') end += IsSjisLeadByte(static_cast<uint8_t>(text[end])) && end + 1 < text.size() ? 2 : 1;
    fields.push_back(FieldValue(text.substr(at, end - at)));
    at = end;
  }
  return fields;
}

Table ReferenceTable(const uint8_t* data, size_t size) {
  Table table = {1, {}};
  int slot = 0;
  for (const std::string& line : ReferenceLines(data, size, STAGE_LINE_SIZE)) {
    if (slot == STAGE_COUNT) break;
    if (!line.empty() && line[0] == '#') continue;
    std::vector<int32_t> fields = Fields(line);
    if (fields.empty()) continue;
    fields.resize(FIELD_COUNT, 0);
    table.Stages[slot] = {slot, fields[0], fields[1], fields[2], fields[3]};
    ++slot;
  }
  KitSeedRandom(SEED);
  for (int i = 0; i < STAGE_COUNT; ++i) {
    FillStageDefaults(&table.Stages[i]);
    table.Stages[i].Index = i;
  }
  return table;
}

bool Same(const Table& a, const Table& b) {
  return a.Result == b.Result && memcmp(a.Stages, b.Stages, sizeof(a.Stages)) == 0;
}

// A comment line of one repeated byte in front makes the member worth
// compressing without changing the table: a comment of 511 bytes with its
// CR LF is one line, and the lines after it read as they would alone. It pays
// for inputs far beyond libFuzzer's lengths; the size of the archive shows it.
const std::string& Comment() {
  static const std::string comment = "#" + std::string(508, '=') + "\r\n";
  return comment;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = FuzzScratchFolder();
  FuzzMakeFolder(folder + "/loose/data/system");
  FuzzMakeFolder(folder + "/stored");
  FuzzMakeFolder(folder + "/packed");
  InstallFileFunctions(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = FuzzScratchFolder();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  FuzzWriteFile(folder + "/loose/data/system/stage.txt", data, size);
  std::vector<uint8_t> stored = FuzzPackOne(MEMBER, bytes, false, KEY);
  FuzzWriteFile(folder + "/stored/data.dat", stored.data(), stored.size());
  std::vector<uint8_t> packed = FuzzPackOne(MEMBER, Comment() + bytes, true, KEY);
  FuzzCheck(packed.size() < stored.size() + Comment().size(), "the member is compressed");
  FuzzWriteFile(folder + "/packed/data.dat", packed.data(), packed.size());

  Table loose = LoadIn(folder + "/loose");
  Table fromStored = LoadIn(folder + "/stored");
  Table fromPacked = LoadIn(folder + "/packed");
  Table reference = ReferenceTable(data, size);
  FuzzCheck(Same(loose, reference), "the loose file gives the reference table");
  FuzzCheck(Same(fromStored, reference), "the stored member gives the reference table");
  FuzzCheck(Same(fromPacked, reference), "the compressed member gives the reference table");
  return 0;
}
