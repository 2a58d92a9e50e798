// WAV files written by hand and MP3 files through libmp3lame, both with fixed settings.
#include <lame/lame.h>

#include <algorithm>
#include <cmath>

#include "tools/datagen/sound.h"

// Scales every sample by the same gain so that the loudest one reaches `peak`, with its sign kept.
// For example, with peak 0.9 and a loudest sample of -0.45, the gain is 2. Empty or all-silent
// input leaves `top` at 0 and returns with the samples unchanged.
void Normalise(Samples* samples, float peak) {
  float top = 0.0f;
  for (float v : *samples) top = std::max(top, std::fabs(v));
  if (top <= 0.0f) return;
  const float gain = peak / top;
  for (float& v : *samples) v *= gain;
}

// Writes the low `bytes` bytes of `value`, least significant first. For example, 0x00AC44 with
// bytes 4 gives 44 AC 00 00.
static void PutLittle(std::vector<uint8_t>* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

static void PutTag(std::vector<uint8_t>* out, const char* tag) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(tag[i]));
}

static int16_t ToPcm(float v) {
  const float s = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
  return static_cast<int16_t>(std::lround(s));
}

// Builds a 44-byte RIFF header followed by mono 16-bit PCM. For example, 1000 samples give
// dataBytes 2000, a RIFF size of 2036 and a total of 2044 bytes.
std::vector<uint8_t> EncodeWav(const Samples& samples, int rate) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(&out, "RIFF");
  PutLittle(&out, 36 + dataBytes, 4);
  PutTag(&out, "WAVE");
  PutTag(&out, "fmt ");
  PutLittle(&out, 16, 4);
  PutLittle(&out, 1, 2);  // PCM
  PutLittle(&out, 1, 2);  // mono
  PutLittle(&out, static_cast<uint32_t>(rate), 4);
  // Byte rate and block align follow from one channel of two bytes: rate * 2 bytes per second, and
  // 2 bytes per frame.
  PutLittle(&out, static_cast<uint32_t>(rate * 2), 4);
  PutLittle(&out, 2, 2);
  PutLittle(&out, 16, 2);
  PutTag(&out, "data");
  PutLittle(&out, dataBytes, 4);
  // The cast to uint16_t keeps the two's-complement bits, so -1 is written as FF FF.
  for (float v : samples) PutLittle(&out, static_cast<uint16_t>(ToPcm(v)), 2);
  return out;
}

// Returns 0 on success or -1 on any failure. Because `out` is cleared first and filled as frames
// arrive, a failure partway through can leave partial frames in it. The handle is closed on every
// path after lame_init succeeds.
int EncodeMp3(const Samples& samples, int rate, int kbps, std::vector<uint8_t>* out) {
  out->clear();
  lame_global_flags* gf = lame_init();
  if (gf == nullptr) return -1;
  lame_set_num_channels(gf, 1);
  lame_set_in_samplerate(gf, rate);
  lame_set_out_samplerate(gf, rate);
  lame_set_mode(gf, MONO);
  lame_set_VBR(gf, vbr_off);
  lame_set_brate(gf, kbps);
  lame_set_quality(gf, 5);
  // Asks the encoder to reserve a first frame, which is overwritten with the info frame after
  // flushing.
  lame_set_bWriteVbrTag(gf, 1);
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    return -1;
  }
  const int chunk = 8192;
  // 1.25 times the samples per call plus 7200 bytes is the libmp3lame worst-case output bound. The
  // same buffer is reused for the flush and for the tag frame.
  std::vector<unsigned char> buffer(static_cast<size_t>(chunk) * 5 / 4 + 7200);
  int result = 0;
  for (size_t start = 0; start < samples.size() && result == 0; start += chunk) {
    const int n = static_cast<int>(std::min<size_t>(chunk, samples.size() - start));
    const float* pcm = samples.data() + start;
    // The same channel is passed as left and right, and with MONO mode only one is encoded. The
    // loop condition stops at the first error.
    const int written = lame_encode_buffer_ieee_float(gf, pcm, pcm, n, buffer.data(),
                                                      static_cast<int>(buffer.size()));
    if (written < 0) result = -1;
    else out->insert(out->end(), buffer.begin(), buffer.begin() + written);
  }
  if (result == 0) {
    // Emits the frames still buffered inside the encoder, and only when no chunk has failed.
    const int written = lame_encode_flush(gf, buffer.data(), static_cast<int>(buffer.size()));
    if (written < 0) result = -1;
    else out->insert(out->end(), buffer.begin(), buffer.begin() + written);
  }
  if (result == 0) {
    // The info frame goes over the empty frame the encoder left at the start.
    const size_t tagSize = lame_get_lametag_frame(gf, buffer.data(), buffer.size());
    // The tag is only copied when it fits inside what was written, so a short or empty output is
    // left as it is.
    if (tagSize > 0 && tagSize <= out->size()) {
      for (size_t i = 0; i < tagSize; ++i) (*out)[i] = buffer[i];
    }
  }
  lame_close(gf);
  return result;
}
