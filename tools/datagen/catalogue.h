// Where every generated file goes, as the host file system names it (UTF-8).
#pragma once

#include <string>
#include <vector>

enum PictureKind {
  PIC_TITLE,
  PIC_BACKGROUND,   // index 1..4
  PIC_BOX,          // index 0 (empty) .. 7
  PIC_CURSOR,
  PIC_GAUGE,        // index 0 red, 1 yellow, 2 blue
  PIC_FACE,         // index: FaceMood
  PIC_GLOW_LETTER,  // index: the letter
  PIC_LETTER,
  PIC_GLOW_DIGIT,   // index 0..9
  PIC_DIGIT,
  PIC_RUNNING_DIGIT,
};

struct PictureEntry {
  std::string path;  // relative to the output folder, e.g. "data/images/箱/1の箱.png"
  PictureKind kind;
  int index;
};

// Every picture file of the catalogue, once each (both O letters of a group share one file).
std::vector<PictureEntry> PictureCatalogue();

struct SoundEntry {
  std::string path;
  int effect;  // SoundEffect of sound.h
};
std::vector<SoundEntry> SoundCatalogue();

constexpr const char* NORMAL_MUSIC_PATH = "data/musics/moves_your_feetr.mp3";
constexpr const char* EXTRA_MUSIC_PATH = "data/musics/nes.mp3";
constexpr const char* STAGE_TABLE_PATH = "data/system/stage.txt";

// The stage table's text, CR LF line ends.
std::string StageTableText();
