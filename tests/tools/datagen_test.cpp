// Runs nupurika-datagen and checks the data folder it writes against the game's catalogue.
#include <gtest/gtest.h>

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/dataset.h"
#include "support/reference_pictures.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Host file names are UTF-8; this file's ordinary literals are Shift-JIS, so names are u8 literals.
std::string U8(const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); }

// One catalogue entry: a path relative to the generated folder and the width and height its header
// must give.
struct ExpectedPicture {
  std::string path;
  int width;
  int height;
};

// The catalogue as the game loads it, one entry per file (both O letters of a group share one).
std::vector<ExpectedPicture> ExpectedPictures() {
  // Builds the list in catalogue order: 5 backgrounds, 8 boxes, the frame, 3 gauges, 11 faces, 10
  // combo letters and 30 digits, so 68 pictures in all, the figure the run test counts.
  std::vector<ExpectedPicture> list;
  const std::string images = "data/images/";
  list.push_back({images + U8(u8"背景/ヌプリカ 表紙.jpg"), 640, 480});
  for (int n = 1; n <= 4; ++n) {
    list.push_back({images + U8(u8"背景/背景") + std::to_string(n) + ".jpg", 640, 480});
  }
  list.push_back({images + U8(u8"箱/透明の箱.png"), 32, 32});
  for (int n = 1; n <= 7; ++n) {
    list.push_back({images + U8(u8"箱/") + std::to_string(n) + U8(u8"の箱.png"), 32, 32});
  }
  list.push_back({images + U8(u8"バー/枠.png"), 64, 64});
  for (const char8_t* colour : {u8"赤", u8"黄", u8"青"}) {
    list.push_back({images + U8(u8"ゲージ/ゲージ") + U8(colour) + ".png", 3, 13});
  }
  const std::string faces = images + U8(u8"顔グラ/ヌプリカちゃん");
  for (int n = 1; n <= 4; ++n) {
    // The four ordinary faces put a full-width space (U+3000) between the character's name and the
    // rest; the other seven names start with an ASCII space.
    list.push_back({faces + U8(u8"\u3000通常") + std::to_string(n) + ".jpg", 209, 196});
  }
  for (const char8_t* name : {u8" あせり 1.jpg", u8" あせり 2.jpg", u8" 連鎖中1.jpg", u8" 連鎖中2.jpg",
                              u8" 大連鎖中1.jpg", u8" 大連鎖中2.jpg", u8" ゲームオーバー.jpg"}) {
    list.push_back({faces + U8(name), 209, 196});
  }
  const std::string glyphs = images + U8(u8"数字文字/");
  for (const char8_t* group : {u8"コンボ光文字-", u8"コンボ文字-"}) {
    // U+FF01 is the full-width exclamation mark, so each combo group has five letters.
    for (const char8_t* letter : {u8"C", u8"O", u8"M", u8"B", u8"\uFF01"}) {
      list.push_back({glyphs + U8(group) + U8(letter) + ".png", 23, 28});
    }
  }
  for (const char8_t* group : {u8"光数字-", u8"数字-", u8"走り数字-"}) {
    for (int n = 0; n <= 9; ++n) {
      list.push_back({glyphs + U8(group) + std::to_string(n) + ".png", 25, 37});
    }
  }
  return list;
}

// The effects, read from data/sounds; the two tunes below are read from data/musics.
const char* const kSounds[6] = {"p_ef_kaan.wav", "p_ef_pi2.wav", "27.wav",
                                "08.wav",        "26.wav",       "p_effect_022.wav"};
const char* const kMusic[2] = {"moves_your_feetr.mp3", "nes.mp3"};

// A missing or unreadable file yields an empty vector rather than an error, so callers check the
// size or the parse result.
Bytes ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A temporary folder per test for the runs a test makes itself.
class DatagenTest : public ::testing::Test {
 protected:
  // The folder is made but not entered, so the current directory stays put and every path the
  // tests build is absolute.
  void SetUp() override { ASSERT_TRUE(root_.Make("datagen")); }
  void TearDown() override { root_.Remove(); }
  // Generates into <root>/<name> and returns that folder.
  fs::path Generate(const std::string& name) {
    const fs::path out = fs::path(root_.Path()) / name;
    // The path is single-quoted so a name with spaces stays one argument; the usage test's
    // unquoted "a b" counts as two.
    EXPECT_EQ(test_support::RunDataSetGenerator("'" + out.string() + "'"), 0);
    return out;
  }
  // The data set every test process of the build shares (a missing folder
  // when it could not be made).
  fs::path SharedSet() {
    std::string error;
    const std::string folder = test_support::SharedDataSet(&error);
    EXPECT_FALSE(folder.empty()) << error;
    // Without a shared set the tests get a path that cannot exist under the test's own folder, so
    // their reads fail there instead of resolving against the current directory.
    return folder.empty() ? fs::path(root_.Path()) / "no-data-set" : fs::path(folder);
  }
  test_support::TempFolder root_;
};

// Reads four bytes most significant first, as PNG stores them; the caller must have checked that b
// holds at + 4 bytes.
int BigEndian32(const Bytes& b, size_t at) {
  return static_cast<int>((uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) |
                          (uint32_t{b[at + 2]} << 8) | b[at + 3]);
}

// Builds the value from the highest byte down, so bytes 0x34 0x12 with bytes = 2 give 0x1234; like
// BigEndian32 it does no bounds check.
uint32_t Little(const Bytes& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// Width and height from a PNG's IHDR or a JPEG's start-of-frame; false when neither is found.
bool PictureSize(const Bytes& b, int* width, int* height) {
  // Besides the 8-byte signature, bytes 12 and 15 spot-check the "IHDR" type of the first chunk,
  // whose width and height sit big-endian at 16 and 20.
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 24 && std::equal(png, png + 8, b.begin()) && b[12] == 'I' && b[15] == 'R') {
    *width = BigEndian32(b, 16);
    *height = BigEndian32(b, 20);
    return true;
  }
  // A JPEG starts with the FF D8 start-of-image marker; segments then follow from offset 2.
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
  size_t at = 2;
  // Each segment is FF, a marker byte and a 2-byte length that counts itself but not the marker,
  // hence the step of 2 + length. The walk stops at the first byte that is not FF, and at + 9 <
  // size keeps the reads through at + 8 in range.
  while (at + 9 < b.size() && b[at] == 0xFF) {
    const uint8_t marker = b[at + 1];
    const size_t length = (size_t{b[at + 2]} << 8) | b[at + 3];
    // Markers C0 to C2 are the baseline, extended and progressive frame headers; after the length
    // and a precision byte come height, then width.
    if (marker >= 0xC0 && marker <= 0xC2) {
      *height = (b[at + 5] << 8) | b[at + 6];
      *width = (b[at + 7] << 8) | b[at + 8];
      return true;
    }
    at += 2 + length;
  }
  return false;
}

using reference::Rgb8;

bool DecodePng(const fs::path& path, Rgb8* out) { return reference::DecodePng(ReadAll(path), out); }
bool DecodeJpegFile(const fs::path& path, Rgb8* out) { return reference::DecodeJpeg(ReadAll(path), out); }

std::vector<fs::path> FilesUnder(const fs::path& folder) {
  std::vector<fs::path> files;
  // Paths are made relative and sorted so that two folders compare as lists whatever order the
  // directory walk visits them in.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A fresh run is compared with the shared set, which another process of the build made, so any
// run-dependent byte shows up as a difference.
TEST_F(DatagenTest, WritesTheSameBytesOnEveryRun) {
  // A fresh run against the shared one, made by another run of the same build.
  const fs::path first = Generate("first");
  const fs::path second = SharedSet();
  const std::vector<fs::path> files = FilesUnder(first);
  ASSERT_EQ(files, FilesUnder(second));
  // 68 pictures, 6 sounds, 2 tunes and the stage table.
  EXPECT_EQ(files.size(), 77u);
  for (const fs::path& file : files) {
    EXPECT_TRUE(ReadAll(first / file) == ReadAll(second / file)) << file.string();
  }
}

TEST_F(DatagenTest, WritesEveryPictureOfTheCatalogueAtTheSizeItIsDrawn) {
  const fs::path out = SharedSet();
  for (const ExpectedPicture& expected : ExpectedPictures()) {
    const fs::path path = out / expected.path;
    ASSERT_TRUE(fs::is_regular_file(path)) << expected.path;
    int width = 0, height = 0;
    ASSERT_TRUE(PictureSize(ReadAll(path), &width, &height)) << expected.path;
    EXPECT_EQ(width, expected.width) << expected.path;
    EXPECT_EQ(height, expected.height) << expected.path;
    // The content matches the name: JPEG for .jpg, PNG for .png.
    const Bytes head = ReadAll(path);
    const bool jpeg = expected.path.ends_with(".jpg");
    // 0xFF opens the JPEG start-of-image marker and 0x89 the PNG signature, so a picture written
    // in the other format fails here.
    EXPECT_EQ(head[0], jpeg ? 0xFF : 0x89) << expected.path;
  }
}

// Black is the colour key: pictures that must show fully never decode to it, and sprites have it
// exactly where the board or background is meant to show through.
TEST_F(DatagenTest, KeyBlackOnlyWhereThePictureIsMeantToBeTransparent) {
  // The key is exact 0,0,0; a JPEG decoded lossily must never land on it anywhere, or the game
  // would punch holes in a picture meant to show fully.
  const fs::path out = SharedSet();
  for (const ExpectedPicture& expected : ExpectedPictures()) {
    if (!expected.path.ends_with(".jpg")) continue;
    Rgb8 image;
    ASSERT_TRUE(DecodeJpegFile(out / expected.path, &image)) << expected.path;
    EXPECT_EQ(image.CountKey(), 0) << expected.path;
  }
  const std::string images = (out / "data/images").string() + "/";
  Rgb8 box;
  for (int n = 1; n <= 7; ++n) {
    ASSERT_TRUE(DecodePng(images + U8(u8"箱/") + std::to_string(n) + U8(u8"の箱.png"), &box));
    // Boxes are 32x32: the corner is keyed for the rounding, while the centre and a point near the
    // left edge must be solid.
    EXPECT_TRUE(box.IsKey(0, 0)) << "rounded corner of box " << n;
    EXPECT_FALSE(box.IsKey(16, 16)) << "middle of box " << n;
    EXPECT_FALSE(box.IsKey(4, 16)) << "body of box " << n;
  }
  ASSERT_TRUE(DecodePng(images + U8(u8"箱/透明の箱.png"), &box));
  EXPECT_TRUE(box.IsKey(10, 10));
  // The empty box must be keyed at its centre and over more than half of its 1,024 pixels, i.e.
  // over 512.
  EXPECT_GT(box.CountKey(), 32 * 32 / 2) << "the empty box lets the board show through";
  Rgb8 cursor;
  ASSERT_TRUE(DecodePng(images + U8(u8"バー/枠.png"), &cursor));
  // The 64x64 frame is hollow: the centre and a point 12 pixels in are keyed, while points one or
  // two pixels from the top, left and right edges lie on its solid border.
  EXPECT_TRUE(cursor.IsKey(32, 32));
  EXPECT_TRUE(cursor.IsKey(12, 32));
  EXPECT_FALSE(cursor.IsKey(32, 1));
  EXPECT_FALSE(cursor.IsKey(1, 32));
  EXPECT_FALSE(cursor.IsKey(62, 32));
  for (const char8_t* colour : {u8"赤", u8"黄", u8"青"}) {
    Rgb8 segment;
    ASSERT_TRUE(DecodePng(images + U8(u8"ゲージ/ゲージ") + U8(colour) + ".png", &segment));
    EXPECT_EQ(segment.CountKey(), 0) << "a full gauge has no holes";
  }
  Rgb8 glyph;
  // Digit glyphs are 25x37: the corner is keyed and (12,18), near the middle, lies on the stroke.
  ASSERT_TRUE(DecodePng(images + U8(u8"数字文字/光数字-8.png"), &glyph));
  EXPECT_TRUE(glyph.IsKey(0, 0));
  EXPECT_FALSE(glyph.IsKey(12, 18));
}

// Format tag, channels, rate and bits come from the fmt chunk; frames and the largest absolute
// sample come from the data chunk.
struct WavInfo {
  int format = 0, channels = 0, rate = 0, bits = 0;
  size_t frames = 0;
  int peak = 0;
};

// The RIFF size at offset 4 must equal the file size minus 8 exactly, so trailing or missing bytes
// reject the file.
bool ParseWav(const Bytes& b, WavInfo* info) {
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE" || Little(b, 4, 4) + 8 != b.size()) {
    return false;
  }
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
    const size_t size = Little(b, at + 4, 4);
    // A chunk that claims more bytes than remain rejects the whole file.
    if (at + 8 + size > b.size()) return false;
    if (id == "fmt " && size >= 16) {
      info->format = static_cast<int>(Little(b, at + 8, 2));
      info->channels = static_cast<int>(Little(b, at + 10, 2));
      info->rate = static_cast<int>(Little(b, at + 12, 4));
      // Offset 22 skips the 4-byte byte rate and the 2-byte block align that follow the rate.
      info->bits = static_cast<int>(Little(b, at + 22, 2));
      haveFormat = true;
    } else if (id == "data" && haveFormat && info->bits == 16 && info->channels > 0) {
      info->frames = size / (2 * static_cast<size_t>(info->channels));
      for (size_t i = 0; i + 1 < size; i += 2) {
        const int v = static_cast<int16_t>(Little(b, at + 8 + i, 2));
        // -32768 gives 32768 here, which is why the clip test divides by 32768.
        info->peak = std::max(info->peak, v < 0 ? -v : v);
      }
      return true;
    }
    // Chunks are padded to an even length, so an odd size skips one extra byte.
    at += 8 + size + (size & 1);
  }
  return false;
}

TEST_F(DatagenTest, SoundsAreShortPcmEffectsAndTheTunesAreMinuteLongMp3s) {
  const fs::path out = SharedSet();
  for (const char* name : kSounds) {
    WavInfo wav;
    ASSERT_TRUE(ParseWav(ReadAll(out / "data/sounds" / name), &wav)) << name;
    EXPECT_EQ(wav.format, 1) << name;
    EXPECT_EQ(wav.bits, 16) << name;
    ASSERT_GT(wav.rate, 0) << name;
    const double seconds = static_cast<double>(wav.frames) / wav.rate;
    EXPECT_GT(seconds, 0.03) << name;
    EXPECT_LT(seconds, 2.5) << name;
    EXPECT_GT(wav.peak, 8000) << name << " is audible";
  }
  for (const char* name : kMusic) {
    const Bytes mp3 = ReadAll(out / "data/musics" / name);
    ASSERT_GT(mp3.size(), 4u) << name;
    const bool id3 = mp3[0] == 'I' && mp3[1] == 'D' && mp3[2] == '3';
    // Frame sync is 11 set bits: all of byte 0 and the top 3 of byte 1. A file opening with an ID3
    // tag passes without the bit-rate check.
    const bool frameSync = mp3[0] == 0xFF && (mp3[1] & 0xE0) == 0xE0;
    EXPECT_TRUE(id3 || frameSync) << name;
    if (!frameSync) continue;
    // MPEG-1 layer III bit rates by index; the length follows from a constant bit rate.
    static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    // Bits 4-3 of byte 1 are the version and bits 2-1 the layer; 0x1A is version 11 (MPEG-1) with
    // layer 01 (layer III).
    ASSERT_EQ(mp3[1] & 0x1E, 0x1A) << name << " is MPEG-1 layer III";
    const int rate = kbps[mp3[2] >> 4];
    ASSERT_GT(rate, 0) << name;
    // The top four bits of byte 2 index the rate table, and at a constant rate 1,000,000 bytes at
    // 128 kbps give 8,000,000 / 128,000 = 62.5 seconds.
    const double seconds = static_cast<double>(mp3.size()) * 8.0 / (rate * 1000.0);
    EXPECT_GT(seconds, 40.0) << name;
    EXPECT_LT(seconds, 100.0) << name;
  }
}

// The largest magnitude of the decoded tune (full scale 1.0, decoded to floats
// so that an overshoot of the encoding shows), or -1 when it does not decode.
double Mp3Peak(const Bytes& mp3) {
  if (mpg123_init() != MPG123_OK) return -1;
  mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
  if (decoder == nullptr) return -1;
  double peak = -1;
  // Output is narrowed to 44.1 kHz 32-bit float, so a tune at another rate fails to decode and
  // leaves the peak at -1.
  if (mpg123_format_none(decoder) == MPG123_OK &&
      mpg123_format(decoder, 44100, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK &&
      mpg123_open_feed(decoder) == MPG123_OK) {
    std::vector<float> out(8192);
    size_t done = 0;
    // In feed mode the whole file goes in at once; later calls with no input drain it 8,192 floats
    // at a time until the input is used up (NEED_MORE) or the decoder stops.
    int result = mpg123_decode(decoder, mp3.data(), mp3.size(), out.data(), out.size() * sizeof(float), &done);
    while (result == MPG123_OK || result == MPG123_NEW_FORMAT || result == MPG123_NEED_MORE) {
      for (size_t i = 0; i < done / sizeof(float); ++i) peak = std::max(peak, std::fabs(static_cast<double>(out[i])));
      if (result == MPG123_NEED_MORE) break;
      result = mpg123_decode(decoder, nullptr, 0, out.data(), out.size() * sizeof(float), &done);
    }
  }
  mpg123_delete(decoder);
  return peak;
}

// A tune with two effects at their loudest on top must not reach past full scale.
TEST_F(DatagenTest, ATuneAndTwoOverlappingEffectsCannotClip) {
  const fs::path out = SharedSet();
  double loudestEffect = 0;
  for (const char* name : kSounds) {
    WavInfo wav;
    ASSERT_TRUE(ParseWav(ReadAll(out / "data/sounds" / name), &wav)) << name;
    // Peaks are scaled by 32768 to match the float tune's full scale of 1.0; RecordProperty writes
    // each level into the test report.
    loudestEffect = std::max(loudestEffect, wav.peak / 32768.0);
    RecordProperty(name, std::to_string(wav.peak / 32768.0));
  }
  for (const char* name : kMusic) {
    const double tune = Mp3Peak(ReadAll(out / "data/musics" / name));
    RecordProperty(name, std::to_string(tune));
    // This assertion also stops a tune that did not decode (-1). The check below passes, for
    // example, a tune at 0.5 with the loudest effect at 0.25.
    ASSERT_GT(tune, 0.2) << name << " is audible";
    EXPECT_LE(tune + 2 * loudestEffect, 1.0) << name << " peaks at " << tune << ", the loudest effect at "
                                             << loudestEffect;
  }
}

TEST_F(DatagenTest, StageTableHasTenStagesOfRisingDifficultyWithCrLfLines) {
  const fs::path out = SharedSet();
  const Bytes text = ReadAll(out / "data/system/stage.txt");
  ASSERT_FALSE(text.empty());
  // Every LF must follow a CR and every CR precede an LF, and every byte must stay below 0x80.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
    if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
    }
    // Comments stay ASCII, which reads the same as Shift-JIS.
    EXPECT_LT(text[i], 0x80) << "byte " << i;
  }
  EXPECT_EQ(text.back(), '\n');
  std::istringstream lines(std::string(text.begin(), text.end()));
  std::string line;
  int comments = 0;
  std::vector<std::vector<int>> stages;
  // getline splits at LF and leaves the CR on each line; an empty line would mean a bare LF, and
  // stoi throws on a field that is not a number.
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    if (line[0] == '#') {
      ++comments;
      continue;
    }
    std::vector<int> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, ',')) fields.push_back(std::stoi(field));
    ASSERT_EQ(fields.size(), 4u) << line;
    stages.push_back(fields);
  }
  EXPECT_GT(comments, 0);
  ASSERT_EQ(stages.size(), 10u);
  // Indexed by the background field directly, so slot 0 stays unused; the assertions on s[3] keep
  // the index within 1 to 4 first.
  bool backgrounds[5] = {};
  for (size_t i = 0; i < stages.size(); ++i) {
    const std::vector<int>& s = stages[i];
    EXPECT_GE(s[0], 5);
    EXPECT_LE(s[0], 11);
    EXPECT_GE(s[1], 5);
    EXPECT_LE(s[1], 11);
    EXPECT_GE(s[2], 2);
    EXPECT_LE(s[2], 7);
    ASSERT_GE(s[3], 1);
    ASSERT_LE(s[3], 4);
    backgrounds[s[3]] = true;
    if (i > 0) {
      const std::vector<int>& p = stages[i - 1];
      // Size is width times height and must never shrink, running from 25 (5x5) at the first stage
      // to 121 (11x11) at the last; the third field must not drop either.
      EXPECT_GE(s[0] * s[1], p[0] * p[1]) << "stage " << i + 1 << " is no smaller";
      EXPECT_GE(s[2], p[2]) << "stage " << i + 1 << " deals no fewer numbers";
    }
  }
  EXPECT_EQ(stages.front()[0] * stages.front()[1], 25);
  EXPECT_EQ(stages.back()[0] * stages.back()[1], 121);
  EXPECT_EQ(stages.front()[2], 2);
  EXPECT_EQ(stages.back()[2], 7);
  for (int b = 1; b <= 4; ++b) EXPECT_TRUE(backgrounds[b]) << "background " << b;
}

TEST_F(DatagenTest, RefusesBadUsageAndAnOutputItCannotWrite) {
  // No argument, the contact-sheet option alone and two arguments must each be refused with a
  // non-zero status.
  EXPECT_NE(test_support::RunDataSetGenerator(""), 0);
  EXPECT_NE(test_support::RunDataSetGenerator("--contact-sheet"), 0);
  EXPECT_NE(test_support::RunDataSetGenerator("a b"), 0);
  // A regular file where the output folder should be.
  const fs::path blocker = fs::path(root_.Path()) / "blocker";
  std::ofstream(blocker) << "x";
  // A regular file where the output folder should be must give exactly status 1, not only
  // non-zero.
  EXPECT_EQ(test_support::RunDataSetGenerator("'" + blocker.string() + "'"), 1);
}

}  // namespace
