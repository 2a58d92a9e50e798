// WAV chunks read and measured for the mixer: the frames come from the bytes
// the data chunk holds, never from a length the file claims.
#include "kit/sound.h"

#include <cstring>

#include "os/helpers.h"

namespace {

uint32_t Little16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Little32(const uint8_t* p) { return Little16(p) | Little16(p + 2) << 16; }

void PutLittle32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bytes after the tag in every extensible format's sub-format GUID.
const uint8_t GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The format fields and the frames its sample bytes can give; -1 for a format
// the mixer's loader does not decode.
int ReadFormat(KitWav* wav) {
  const uint8_t* f = wav->Format;
  if (wav->FormatSize < 16) return -1;
  wav->Tag = static_cast<int32_t>(Little16(f));
  wav->Channels = static_cast<int32_t>(Little16(f + 2));
  const uint32_t rate = Little32(f + 4);
  wav->BlockAlign = static_cast<int32_t>(Little16(f + 12));
  wav->Bits = static_cast<int32_t>(Little16(f + 14));
  if (wav->Tag == WAV_EXTENSIBLE) {
    if (wav->FormatSize < 40 || Little16(f + 16) < 22 || std::memcmp(f + 26, GUID_TAIL, sizeof(GUID_TAIL)) != 0) return -1;
    wav->Tag = static_cast<int32_t>(Little16(f + 24));
  }
  if (wav->Channels <= 0 || rate == 0 || rate > 0x7FFFFFFFu || wav->BlockAlign <= 0) return -1;
  wav->Rate = static_cast<int32_t>(rate);

  const int64_t held = wav->SampleBytes;
  const int64_t channels = wav->Channels;
  int decodedSample = 0;  // bytes of one sample as the loader gives it
  bool wholeFrames = true;
  switch (wav->Tag) {
    case WAV_PCM:
      if (wav->Bits != 8 && wav->Bits != 16 && wav->Bits != 24 && wav->Bits != 32) return -1;
      decodedSample = wav->Bits == 24 ? 4 : wav->Bits / 8;  // 24-bit is widened to 32
      break;
    case WAV_FLOAT:
      if (wav->Bits != 32) return -1;
      decodedSample = 4;
      break;
    case WAV_ALAW:
    case WAV_MULAW:
      if (wav->Bits != 8) return -1;
      decodedSample = 2;
      break;
    case WAV_MS_ADPCM:
    case WAV_IMA_ADPCM: {
      // Each byte holds two 4-bit samples, and each block's header at most
      // two more a channel: a bound however the blocks are laid out.
      const int64_t blocks = (held + wav->BlockAlign - 1) / wav->BlockAlign;
      wav->Frames = held * 2 / channels + blocks * 2;
      decodedSample = 2;
      wholeFrames = false;
      break;
    }
    default:
      return -1;
  }
  if (wholeFrames) {
    // Whole frames of samples: the loader counts frames by the block align,
    // so one that is not a frame's size is refused rather than trusted.
    if (wav->BlockAlign != wav->Channels * (wav->Bits / 8)) return -1;
    wav->Frames = held / wav->BlockAlign;
  }
  wav->DecodedBytes = wav->Frames * channels * decodedSample;
  return 0;
}

}  // namespace

int KitReadWav(const uint8_t* data, int32_t size, KitWav* wav) {
  if (data == nullptr || wav == nullptr) return -1;
  *wav = {};
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return -1;
  // Chunks are walked over the bytes held, whatever the RIFF header claims;
  // each is padded to an even length.
  int64_t at = 12;
  while (at + 8 <= size) {
    const int64_t body = at + 8;
    const int64_t length = Little32(data + at + 4);
    const int64_t held = length < size - body ? length : size - body;
    if (wav->Format == nullptr && std::memcmp(data + at, "fmt ", 4) == 0) {
      if (held < length) return -1;  // a format cut short
      wav->Format = data + body;
      wav->FormatSize = static_cast<int32_t>(length);
    } else if (wav->Format != nullptr && std::memcmp(data + at, "data", 4) == 0) {
      wav->Samples = data + body;
      wav->SampleBytes = static_cast<int32_t>(held);
      return ReadFormat(wav);
    }
    at = body + length + (length & 1);
  }
  return -1;
}

int64_t KitConvertedSoundBytes(const KitWav& wav, int rate, int channels, int sampleBytes) {
  constexpr int64_t TOO_MANY = INT64_MAX;
  if (wav.Rate <= 0 || rate <= 0 || channels <= 0 || sampleBytes <= 0 || wav.Frames < 0) return TOO_MANY;
  if (wav.Frames > 0x7FFFFFFF) return TOO_MANY;  // keeps the products below in range
  const int64_t frames = (wav.Frames * rate + wav.Rate - 1) / wav.Rate + 1;
  return frames * channels * sampleBytes;
}

int KitPrepareWav(const uint8_t* data, int32_t size, int rate, int channels, int sampleBytes, uint8_t** plain,
                  int32_t* plainSize) {
  if (plain == nullptr || plainSize == nullptr) return -1;
  KitWav wav;
  if (KitReadWav(data, size, &wav) != 0 || wav.DecodedBytes > KIT_MAX_SOUND_BYTES ||
      KitConvertedSoundBytes(wav, rate, channels, sampleBytes) > KIT_MAX_SOUND_BYTES) {
    return -1;
  }
  const int64_t formatPadded = wav.FormatSize + (wav.FormatSize & 1);
  const int64_t total = 12 + 8 + formatPadded + 8 + wav.SampleBytes;
  if (total > 0x7FFFFFFF) return -1;
  auto* out = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(total), "KitPrepareWav", __LINE__));
  if (out == nullptr) return -1;
  uint8_t* p = out;
  std::memcpy(p, "RIFF", 4);
  PutLittle32(p + 4, static_cast<uint32_t>(total - 8));
  std::memcpy(p + 8, "WAVEfmt ", 8);
  PutLittle32(p + 16, static_cast<uint32_t>(wav.FormatSize));
  p += 20;
  std::memcpy(p, wav.Format, static_cast<size_t>(wav.FormatSize));
  if ((wav.FormatSize & 1) != 0) p[wav.FormatSize] = 0;
  p += formatPadded;
  std::memcpy(p, "data", 4);
  PutLittle32(p + 4, static_cast<uint32_t>(wav.SampleBytes));
  if (wav.SampleBytes > 0) std::memcpy(p + 8, wav.Samples, static_cast<size_t>(wav.SampleBytes));
  *plain = out;
  *plainSize = static_cast<int32_t>(total);
  return 0;
}
