// nupurika-datagen: writes the game's data folder (pictures, sounds, music, stage table).
// Usage: nupurika-datagen <output-folder> [--contact-sheet <file.png>] [--font <file.ttf>]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "tools/datagen/catalogue.h"
#include "tools/datagen/contact_sheet.h"
#include "tools/datagen/image_files.h"
#include "tools/datagen/pictures.h"
#include "tools/datagen/sound.h"

namespace {

struct Options {
  std::string output;
  std::string contactSheet;
  std::string font;
};

// An option that takes a value is only recognised when a value follows it. The first argument not
// starting with '-' becomes the output folder. A second such argument, an unknown option or a
// dangling option gives -1, as does a missing output folder. A repeated option keeps its last
// value.
int ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--contact-sheet") == 0 && i + 1 < argc) {
      options->contactSheet = argv[++i];
    } else if (std::strcmp(arg, "--font") == 0 && i + 1 < argc) {
      options->font = argv[++i];
    } else if (arg[0] != '-' && options->output.empty()) {
      options->output = arg;
    } else {
      return -1;
    }
  }
  return options->output.empty() ? -1 : 0;
}

// Turns a catalogue entry into its picture, reading the index as a FaceMood or a character where
// the kind needs one. A kind outside the switch gives an empty Image.
Image DrawPicture(TextRenderer* text, const PictureEntry& entry) {
  switch (entry.kind) {
    case PIC_TITLE: return DrawTitlePicture(text);
    case PIC_BACKGROUND: return DrawPlayBackground(text, entry.index);
    case PIC_BOX: return DrawBox(text, entry.index);
    case PIC_CURSOR: return DrawCursorFrame();
    case PIC_GAUGE: return DrawGaugeSegment(entry.index);
    case PIC_FACE: return DrawFacePicture(static_cast<FaceMood>(entry.index));
    case PIC_GLOW_LETTER: return DrawComboLetter(text, static_cast<char>(entry.index), GLYPH_GLOW);
    case PIC_LETTER: return DrawComboLetter(text, static_cast<char>(entry.index), GLYPH_PLAIN);
    case PIC_GLOW_DIGIT: return DrawDigit(text, entry.index, GLYPH_GLOW);
    case PIC_DIGIT: return DrawDigit(text, entry.index, GLYPH_PLAIN);
    case PIC_RUNNING_DIGIT: return DrawDigit(text, entry.index, GLYPH_RUNNING);
  }
  return Image{};
}

// Case-sensitive test for a ".jpg" ending with at least one character before it. ".JPG" or ".jpeg"
// paths are encoded as PNG.
bool IsJpeg(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
}

// Music takes the longest, so each tune is made on a thread of its own while the pictures are drawn.
struct TuneJob {
  Tune tune;
  std::vector<uint8_t> mp3;
  int result;
};

// Runs on its own thread and writes only its own job; main reads the job only after joining that
// thread.
void MakeTune(TuneJob* job) {
  const Samples loop = ComposeTune(job->tune);
  job->result = EncodeMp3(loop, MUSIC_RATE, MUSIC_KBPS, &job->mp3);
}

// Adds the path to the error message so each failed file is named.
int WriteOrReport(const std::string& path, const Bytes& data) {
  if (WriteFileBytes(path, data) == 0) return 0;
  std::fprintf(stderr, "nupurika-datagen: cannot write %s\n", path.c_str());
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (ParseOptions(argc, argv, &options) != 0) {
    std::fprintf(stderr,
                 "usage: nupurika-datagen <output-folder> [--contact-sheet <file.png>] "
                 "[--font <file.ttf>]\n");
    return 2;
  }
  // Fail before any drawing when the output folder cannot be made.
  std::error_code error;
  // Creating <output>/data up front also creates the output folder itself.
  std::filesystem::create_directories(std::filesystem::path(options.output) / "data", error);
  if (error) {
    std::fprintf(stderr, "nupurika-datagen: cannot make %s/data: %s\n", options.output.c_str(),
                 error.message().c_str());
    return 1;
  }
  TextRenderer text;
  if (OpenTextRenderer(&text, options.font.c_str()) != 0) {
    std::fprintf(stderr, "nupurika-datagen: no Japanese TrueType font found (install fonts-vlgothic)\n");
    return 1;
  }
  const std::string root = options.output + "/";
  // The jobs live on main's stack and are passed by address, so they must outlive the joins below.
  TuneJob normal{TUNE_NORMAL, {}, 0};
  TuneJob extra{TUNE_EXTRA, {}, 0};
  std::thread normalThread(MakeTune, &normal);
  std::thread extraThread(MakeTune, &extra);

  // The faces need no font, so they are drawn on a thread of their own too.
  const std::vector<PictureEntry> catalogue = PictureCatalogue();
  std::vector<Image> images(catalogue.size());
  // The face thread writes only the face slots of images, and the loop below writes only the
  // others, so no element is written by both. images is sized before either starts, so it never
  // reallocates under them. It is joined before any slot is read.
  std::thread faceThread([&catalogue, &images]() {
    for (size_t i = 0; i < catalogue.size(); ++i) {
      if (catalogue[i].kind == PIC_FACE) images[i] = DrawFacePicture(static_cast<FaceMood>(catalogue[i].index));
    }
  });
  for (size_t i = 0; i < catalogue.size(); ++i) {
    if (catalogue[i].kind != PIC_FACE) images[i] = DrawPicture(&text, catalogue[i]);
  }
  faceThread.join();

  int failures = 0;
  SheetPictures sheet;
  // A failed encode or write is counted and the next picture goes on; a picture that failed is
  // left off the contact sheet.
  for (size_t i = 0; i < catalogue.size(); ++i) {
    const PictureEntry& entry = catalogue[i];
    Bytes data;
    const bool jpeg = IsJpeg(entry.path);
    // JPEG quality 92.
    const int encoded = jpeg ? EncodeJpeg(images[i], 92, &data) : EncodePng(images[i], &data);
    if (encoded != 0 || WriteOrReport(root + entry.path, data) != 0) {
      ++failures;
      continue;
    }
    if (!options.contactSheet.empty()) {
      // The sheet shows what the game will decode, not what was drawn.
      Image shown = images[i];
      // If decoding fails, shown keeps the drawn image, because DecodeJpeg leaves out untouched on
      // that path.
      if (jpeg) DecodeJpeg(data, &shown);
      AddSheetPicture(&sheet, entry, shown);
    }
  }
  // Each effect is synthesised and written in turn on this thread.
  for (const SoundEntry& entry : SoundCatalogue()) {
    if (WriteOrReport(root + entry.path, EncodeWav(SynthesizeEffect(entry.effect), EFFECT_RATE)) != 0) {
      ++failures;
    }
  }
  const std::string stage = StageTableText();
  // The stage text is written byte for byte, line ends as StageTableText gives them.
  if (WriteOrReport(root + STAGE_TABLE_PATH, Bytes(stage.begin(), stage.end())) != 0) ++failures;

  // Joining only here lets both tunes overlap all the other work.
  normalThread.join();
  extraThread.join();
  if (normal.result != 0 || WriteOrReport(root + NORMAL_MUSIC_PATH, normal.mp3) != 0) ++failures;
  if (extra.result != 0 || WriteOrReport(root + EXTRA_MUSIC_PATH, extra.mp3) != 0) ++failures;

  if (!options.contactSheet.empty()) {
    Bytes png;
    if (EncodePng(ComposeContactSheet(&text, sheet), &png) != 0 ||
        WriteOrReport(options.contactSheet, png) != 0) {
      ++failures;
    }
  }
  CloseTextRenderer(&text);
  // Exit code 2 is for usage errors, 1 for a setup failure or any failed file, and 0 only when
  // everything was written.
  return failures == 0 ? 0 : 1;
}
