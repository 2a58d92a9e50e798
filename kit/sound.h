// Sound effects measured before the mixer sees them: a WAV's format and the
// sample bytes it really holds give the memory the sound takes once decoded
// and once converted to the mixer's format; above the limit it is refused.
#pragma once

#include <cstdint>

// The most memory one sound effect may take, decoded at its own format and
// again converted to the mixer's: 4 MiB, about 23 s at 44.1 kHz, 16-bit
// stereo. The game's longest effect is under a second.
constexpr int64_t KIT_MAX_SOUND_BYTES = 4 * 1024 * 1024;

// WAV format tags the mixer decodes (an extensible format names one of them).
constexpr int WAV_PCM = 1;
constexpr int WAV_MS_ADPCM = 2;
constexpr int WAV_FLOAT = 3;
constexpr int WAV_ALAW = 6;
constexpr int WAV_MULAW = 7;
constexpr int WAV_IMA_ADPCM = 0x11;
constexpr int WAV_EXTENSIBLE = 0xFFFE;

// A WAV as read from its chunks: the first "fmt " chunk and the first "data"
// chunk after it, cut to the bytes the file holds (a size the header claims
// beyond them is not believed).
struct KitWav {
  const uint8_t* Format;  // the fmt chunk's body
  int32_t FormatSize;
  const uint8_t* Samples;  // the data chunk's body as held
  int32_t SampleBytes;
  int32_t Tag;  // the extensible format's own tag when it is one
  int32_t Channels;
  int32_t Rate;
  int32_t Bits;
  int32_t BlockAlign;
  int64_t Frames;        // the most frames the bytes held can decode to
  int64_t DecodedBytes;  // those frames as the mixer's loader decodes them
};

// 0 and the WAV, or -1 when the bytes are no RIFF WAVE with a readable format
// the mixer decodes and a data chunk after it.
int KitReadWav(const uint8_t* data, int32_t size, KitWav* wav);
// The bytes the sound's frames take converted to rate Hz, channels and
// sampleBytes bytes a sample (rounded up a frame).
int64_t KitConvertedSoundBytes(const KitWav& wav, int rate, int channels, int sampleBytes);
// Reads the WAV and refuses it (-1) when its decoded or converted bytes exceed
// KIT_MAX_SOUND_BYTES; else 0 and a plain copy for the mixer (TrackedAlloc; the
// caller frees): RIFF, the fmt chunk and a data chunk of the bytes held, so
// that the mixer's loader reads exactly what was measured.
int KitPrepareWav(const uint8_t* data, int32_t size, int rate, int channels, int sampleBytes, uint8_t** plain,
                  int32_t* plainSize);
