// The game's sound effects and music: synthesis and the WAV and MP3 files they go into.
#pragma once

#include <cstdint>
#include <vector>

using Samples = std::vector<float>;  // mono, -1..1

enum SoundEffect {
  SFX_SPREAD,       // a chain wave begins: a bright metallic "kaan"
  SFX_ROTATE,       // the player turns the window: a short "pi"
  SFX_ERASE,        // a ring of hits is erased: a pop with sparkle
  SFX_COLLAPSE,     // an empty line collapses: a falling whoosh and a thud
  SFX_LEVEL_BONUS,  // the level bonus: a rising arpeggio
  SFX_SPECIAL,      // a cleared board or a new record: a short fanfare
};

// Mastering peaks (full scale 1.0): a tune with two effects at their loudest on
// top of it adds up to 0.35 + 2 x 0.31 and never clips in the game's mix.
constexpr float TUNE_PEAK = 0.35f;
constexpr float EFFECT_PEAK = 0.31f;
// The rotation blip is heard often, so it sits lower than the rest.
constexpr float QUIET_EFFECT_PEAK = 0.25f;

constexpr int EFFECT_RATE = 44100;
constexpr int MUSIC_RATE = 44100;
constexpr int MUSIC_KBPS = 96;

Samples SynthesizeEffect(int effect);

enum Tune { TUNE_NORMAL, TUNE_EXTRA };
// One loop of the tune; it repeats without a seam.
Samples ComposeTune(Tune tune);

// 16-bit mono PCM in a RIFF WAVE file.
std::vector<uint8_t> EncodeWav(const Samples& samples, int rate);
// Constant bit rate MP3 with a LAME info frame (so players can drop the encoder's delay);
// 0 on success, -1 on failure.
int EncodeMp3(const Samples& samples, int rate, int kbps, std::vector<uint8_t>* out);
// Scales so that the loudest sample reaches `peak`.
void Normalise(Samples* samples, float peak);
