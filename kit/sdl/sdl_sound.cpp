// The SDL kit's sound: effects decoded into memory with their play buffers on
// mixer channels, and looping MP3 music played from memory.
#include <algorithm>
#include <cstdio>

#include "kit/kit_common.h"
#include "kit/sound.h"
#include "kit/sdl/sdl_kit_state.h"
#include "kit/sdl/sdl_kit_test_access.h"

namespace {

constexpr int FIRST_CHANNEL_COUNT = 64;
constexpr int MAX_PLAY_BUFFERS = 16;

void ReportNoSound(const char* why) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fprintf(stderr, "playing without sound: %s\n", why);
}

void EndMusic(SdlKitState& s) {
  if (s.Music != nullptr) {
    Mix_HaltMusic();
    Mix_FreeMusic(s.Music);
  }
  TrackedFree(s.MusicBytes);
  s.Music = nullptr;
  s.MusicBytes = nullptr;
}

void DeleteSounds(SdlKitState& s) {
  if (s.AudioOpen) Mix_HaltChannel(-1);
  for (KitSound& sound : s.Sounds) Mix_FreeChunk(sound.Chunk);
  s.Sounds.clear();
  s.ChannelsUsed = 0;
  s.LastPlayChannel = -1;
}

// Makes room for `count` more channels after the ones in use; false when the
// mixer cannot give them.
bool ReserveChannels(SdlKitState& s, int count) {
  const int needed = s.ChannelsUsed + count;
  if (needed <= s.ChannelsAllocated) return true;
  s.ChannelsAllocated = Mix_AllocateChannels(std::max(needed, s.ChannelsAllocated * 2));
  return needed <= s.ChannelsAllocated;
}

}  // namespace

void SdlStartSound(SdlKitState& s, bool audioSubsystem) {
  s.AudioOpen = false;
  s.ChannelsAllocated = 0;
  s.ChannelsUsed = 0;
  s.LastPlayChannel = -1;
  if (!audioSubsystem) {
    ReportNoSound(SDL_GetError());
    return;
  }
  Mix_Init(MIX_INIT_MP3);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    ReportNoSound(Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  s.ChannelsAllocated = Mix_AllocateChannels(FIRST_CHANNEL_COUNT);
  s.AudioOpen = true;
}

void SdlEndSound(SdlKitState& s) {
  EndMusic(s);
  DeleteSounds(s);
  if (!s.AudioOpen) return;
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.AudioOpen = false;
}

SoundHandle KitLoadSound(const char* path, int buffers, int) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running || !s.AudioOpen) return -1;
  const int count = std::clamp(buffers, 1, MAX_PLAY_BUFFERS);
  uint8_t* data = nullptr;
  int32_t size = 0;
  if (KitReadWholeFile(path, &data, &size) != 0) return -1;
  // Measured against the limit in the mixer's own format before the mixer sees
  // it; the mixer then loads a plain copy holding just what was measured, and
  // nothing but a WAV (it would take any format it knows).
  int rate = 0;
  uint16_t format = 0;
  int channels = 0;
  uint8_t* plain = nullptr;
  int32_t plainSize = 0;
  const int prepared = Mix_QuerySpec(&rate, &format, &channels) != 0
                           ? KitPrepareWav(data, size, rate, channels, SDL_AUDIO_BITSIZE(format) / 8, &plain, &plainSize)
                           : -1;
  TrackedFree(data);
  if (prepared != 0) return -1;
  Mix_Chunk* chunk = nullptr;
  SDL_RWops* stream = SDL_RWFromConstMem(plain, plainSize);
  if (stream != nullptr) chunk = Mix_LoadWAV_RW(stream, 1);  // decoded into the chunk's own memory
  TrackedFree(plain);
  if (chunk == nullptr) return -1;
  if (!ReserveChannels(s, count)) {
    Mix_FreeChunk(chunk);
    return -1;
  }
  s.Sounds.push_back({chunk, s.ChannelsUsed, count, 0});
  s.ChannelsUsed += count;
  return static_cast<SoundHandle>(s.Sounds.size() - 1);
}

// Every play type but PLAY_LOOP plays once without waiting, and every play
// starts from the top.
int KitPlaySound(SoundHandle sound, int playType, int) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running || !s.AudioOpen || sound < 0 || sound >= static_cast<int>(s.Sounds.size())) return -1;
  KitSound& played = s.Sounds[static_cast<size_t>(sound)];
  const int channel = played.FirstChannel + played.Next;
  played.Next = (played.Next + 1) % played.Buffers;
  // Playing on a channel that still sounds cuts it and starts again.
  if (Mix_PlayChannel(channel, played.Chunk, playType == PLAY_LOOP ? -1 : 0) < 0) return -1;
  s.LastPlayChannel = channel;
  return 0;
}

int KitStartMusic(const char* path, int playType) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  EndMusic(s);
  if (!s.Running || !s.AudioOpen) return -1;
  uint8_t* data = nullptr;
  int32_t size = 0;
  if (KitReadWholeFile(path, &data, &size) != 0) return -1;
  // The music decodes from these bytes while it plays, on the mixer's thread:
  // they are kept until the music ends. The type is given, or junk would be
  // tried as every format the mixer knows.
  SDL_RWops* stream = data != nullptr && size > 0 ? SDL_RWFromConstMem(data, size) : nullptr;
  Mix_Music* music = stream != nullptr ? Mix_LoadMUSType_RW(stream, MUS_MP3, 1) : nullptr;
  if (music == nullptr || Mix_PlayMusic(music, playType == PLAY_LOOP ? -1 : 0) != 0) {
    if (music != nullptr) Mix_FreeMusic(music);
    TrackedFree(data);
    return -1;
  }
  s.Music = music;
  s.MusicBytes = data;
  return 0;
}

int KitEndMusic() {
  KitLockGuard lock(KitLibraryLock());
  EndMusic(SdlKit());
  return 0;
}

int KitDeleteAllSounds(int) {
  KitLockGuard lock(KitLibraryLock());
  DeleteSounds(SdlKit());
  return 0;
}

int KitLastPlayChannel() {
  KitLockGuard lock(KitLibraryLock());
  return SdlKit().LastPlayChannel;
}

int64_t KitSoundBytes(int sound) {
  KitLockGuard lock(KitLibraryLock());
  const SdlKitState& s = SdlKit();
  if (sound < 0 || sound >= static_cast<int>(s.Sounds.size())) return -1;
  return s.Sounds[static_cast<size_t>(sound)].Chunk->alen;
}

int KitIsMusicPlaying() {
  KitLockGuard lock(KitLibraryLock());
  const SdlKitState& s = SdlKit();
  return s.AudioOpen && s.Music != nullptr && Mix_PlayingMusic() != 0 ? 1 : 0;
}
