// libFuzzer target of the kit's sound loading: any bytes are measured as the
// kit measures them for a mixer of 44.1 kHz, 16-bit stereo, and what is taken
// is loaded by the mixer itself (dummy audio driver). Run under an allocation
// cap (scripts/fuzz); the mixer's copy must be no larger than measured.
#include <SDL.h>
#include <SDL_mixer.h>
#include <stdlib.h>

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kit/sound.h"
#include "os/helpers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  FuzzCheck(SDL_Init(SDL_INIT_AUDIO) == 0, "SDL audio on the dummy driver");
  FuzzCheck(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0, "the mixer opens");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  int rate = 0;
  uint16_t format = 0;
  int channels = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  const int sampleBytes = SDL_AUDIO_BITSIZE(format) / 8;
  uint8_t* plain = nullptr;
  int32_t plainSize = 0;
  if (KitPrepareWav(bytes.data(), static_cast<int32_t>(size), rate, channels, sampleBytes, &plain, &plainSize) != 0) {
    return 0;
  }
  KitWav wav;
  FuzzCheck(KitReadWav(plain, plainSize, &wav) == 0, "the plain copy reads back");
  const int64_t measured = KitConvertedSoundBytes(wav, rate, channels, sampleBytes);
  FuzzCheck(measured <= KIT_MAX_SOUND_BYTES && wav.DecodedBytes <= KIT_MAX_SOUND_BYTES, "within the limit");
  Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(plain, plainSize), 1);
  TrackedFree(plain);
  if (chunk == nullptr) return 0;
  FuzzCheck(static_cast<int64_t>(chunk->alen) <= measured, "the mixer holds no more than measured");
  Mix_FreeChunk(chunk);
  return 0;
}
