// WAV files measured before the mixer: the frames come from the bytes the data
// chunk holds, whatever the header claims, for every format the mixer decodes,
// and a sound above the limit in the mixer's format is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/sound.h"
#include "os/helpers.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutChunk(Bytes& b, const char* id, const Bytes& body, uint32_t claimed) {
  b.insert(b.end(), id, id + 4);
  Put32(b, claimed);
  b.insert(b.end(), body.begin(), body.end());
}

// The 16 bytes of a plain fmt chunk, from the format's table.
Bytes Format(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t blockAlign, uint32_t bits) {
  Bytes f;
  Put16(f, tag);
  Put16(f, channels);
  Put32(f, rate);
  Put32(f, rate * blockAlign);
  Put16(f, blockAlign);
  Put16(f, bits);
  return f;
}

// RIFF WAVE with the fmt chunk, then a data chunk holding `held` bytes while
// claiming `claimed`; `before` goes between the two.
Bytes Wav(const Bytes& format, uint32_t held, uint32_t claimed, const Bytes& before = {}) {
  Bytes b = {'R', 'I', 'F', 'F'};
  Put32(b, 4 + 8 + static_cast<uint32_t>(format.size() + format.size() % 2 + before.size()) + 8 + claimed);
  b.insert(b.end(), {'W', 'A', 'V', 'E'});
  PutChunk(b, "fmt ", format, static_cast<uint32_t>(format.size()));
  if (format.size() % 2 != 0) b.push_back(0);  // the pad of an odd-length chunk
  b.insert(b.end(), before.begin(), before.end());
  PutChunk(b, "data", Bytes(held, 0x80), claimed);
  return b;
}

KitWav Read(const Bytes& b) {
  KitWav wav;
  EXPECT_EQ(KitReadWav(b.data(), static_cast<int32_t>(b.size()), &wav), 0);
  return wav;
}

TEST(SoundTest, FramesComeFromTheBytesHeldInEveryFormat) {
  Bytes extensible = Format(WAV_EXTENSIBLE, 2, 44100, 4, 16);
  Put16(extensible, 22);
  Put16(extensible, 16);
  Put32(extensible, 3);
  Put16(extensible, WAV_PCM);
  extensible.insert(extensible.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  Bytes imaAdpcm = Format(WAV_IMA_ADPCM, 1, 22050, 256, 4);
  Put16(imaAdpcm, 2);
  Put16(imaAdpcm, 505);
  struct Case {
    const char* name;
    Bytes format;
    int64_t frames;   // from 4000 bytes held
    int64_t decoded;  // as the mixer's loader decodes them
  };
  const Case cases[] = {
      {"8-bit mono", Format(WAV_PCM, 1, 8000, 1, 8), 4000, 4000},
      {"16-bit stereo", Format(WAV_PCM, 2, 44100, 4, 16), 1000, 4000},
      {"24-bit mono, widened to 32", Format(WAV_PCM, 1, 48000, 3, 24), 1333, 5332},
      {"32-bit stereo", Format(WAV_PCM, 2, 48000, 8, 32), 500, 4000},
      {"float stereo", Format(WAV_FLOAT, 2, 48000, 8, 32), 500, 4000},
      {"mu-law mono", Format(WAV_MULAW, 1, 8000, 1, 8), 4000, 8000},
      {"extensible 16-bit stereo", extensible, 1000, 4000},
      // Two samples a byte and at most two more a block: 16 blocks.
      {"IMA ADPCM mono", imaAdpcm, 8000 + 32, 16064},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t claimed : {4000u, 64u * 1024 * 1024, 0xFFFFFFFFu}) {
      const KitWav wav = Read(Wav(c.format, 4000, claimed));
      EXPECT_EQ(wav.SampleBytes, 4000);
      EXPECT_EQ(wav.Frames, c.frames);
      EXPECT_EQ(wav.DecodedBytes, c.decoded);
    }
  }
}

TEST(SoundTest, ChunksAreWalkedAsLaidOut) {
  const Bytes format = Format(WAV_PCM, 1, 44100, 2, 16);
  // An odd-length chunk with its pad byte, and a data chunk before the format
  // (not taken: the format must come first).
  Bytes before;
  PutChunk(before, "LIST", {'a', 'b', 'c', 0}, 3);
  Bytes early = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  PutChunk(early, "data", Bytes(100, 0), 100);
  const Bytes late = Wav(format, 200, 200);
  early.insert(early.end(), late.begin() + 12, late.end());
  EXPECT_EQ(Read(Wav(format, 10, 10, before)).SampleBytes, 10);
  EXPECT_EQ(Read(early).SampleBytes, 200);

  KitWav wav;
  const Bytes refused[] = {
      {},
      {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
      Bytes{'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0},
      Wav(Format(0x55, 1, 44100, 1, 0), 100, 100),  // MPEG in a WAV
      Wav(Format(WAV_PCM, 0, 44100, 2, 16), 100, 100),
      Wav(Format(WAV_PCM, 1, 0, 2, 16), 100, 100),
      Wav(Format(WAV_PCM, 1, 44100, 2, 12), 100, 100),
      Wav(Format(WAV_PCM, 1, 44100, 1, 24), 100, 100),  // a block align short of a frame
      Wav(Format(WAV_FLOAT, 2, 44100, 4, 32), 100, 100),
      Wav(Bytes(format.begin(), format.begin() + 14), 100, 100),
  };
  for (const Bytes& b : refused) EXPECT_EQ(KitReadWav(b.data(), static_cast<int32_t>(b.size()), &wav), -1);
  // A format chunk claiming more than the file holds.
  Bytes cut = Wav(format, 0, 0);
  cut.resize(30);
  EXPECT_EQ(KitReadWav(cut.data(), static_cast<int32_t>(cut.size()), &wav), -1);
}

// The mixer's format here: 44.1 kHz, 16-bit stereo.
int Prepare(const Bytes& b, Bytes* plain = nullptr) {
  uint8_t* out = nullptr;
  int32_t size = 0;
  const int result = KitPrepareWav(b.data(), static_cast<int32_t>(b.size()), 44100, 2, 2, &out, &size);
  if (result == 0 && plain != nullptr) plain->assign(out, out + size);
  TrackedFree(out);
  return result;
}

TEST(SoundTest, SoundsAboveTheLimitInTheMixersFormatAreRefused) {
  // 8-bit mono at 8 kHz grows 22 times: 190,000 frames (190 KB) take
  // 4,189,504 bytes converted, 200,000 frames 4,410,004: over 4 MiB.
  const Bytes format = Format(WAV_PCM, 1, 8000, 1, 8);
  KitWav wav = Read(Wav(format, 190000, 190000));
  EXPECT_EQ(KitConvertedSoundBytes(wav, 44100, 2, 2), 4189504);
  EXPECT_EQ(Prepare(Wav(format, 190000, 190000)), 0);
  wav = Read(Wav(format, 200000, 200000));
  EXPECT_EQ(KitConvertedSoundBytes(wav, 44100, 2, 2), 4410004);
  EXPECT_EQ(Prepare(Wav(format, 200000, 200000)), -1);
  // Decoded at its own format already over the limit, though it would shrink.
  const uint32_t over = 4 * 1024 * 1024 + 16;
  EXPECT_EQ(Prepare(Wav(Format(WAV_PCM, 8, 384000, 16, 16), over, over)), -1);
  // A header claiming 64 MiB over a tenth of a second: taken at what it holds.
  EXPECT_EQ(Prepare(Wav(format, 800, 64 * 1024 * 1024)), 0);
}

TEST(SoundTest, TheMixerGetsJustWhatWasMeasured) {
  Bytes before;
  PutChunk(before, "junk", {1, 2, 3}, 3);
  before.push_back(0);
  Bytes format = Format(WAV_PCM, 1, 8000, 1, 8);
  format.push_back(7);  // an odd-length format chunk keeps its byte and gets a pad
  Bytes plain;
  ASSERT_EQ(Prepare(Wav(format, 5, 0x10000000, before), &plain), 0);
  Bytes expected = {'R', 'I', 'F', 'F'};
  Put32(expected, 4 + 8 + 18 + 8 + 5);
  expected.insert(expected.end(), {'W', 'A', 'V', 'E'});
  PutChunk(expected, "fmt ", format, 17);
  expected.push_back(0);
  PutChunk(expected, "data", Bytes(5, 0x80), 5);
  EXPECT_EQ(plain, expected);
}

}  // namespace
