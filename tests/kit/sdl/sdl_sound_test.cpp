// The SDL kit's sound: play buffers in turn, music from an MP3 that loops, and
// a kit that runs on without a sound device.
#include <SDL_mixer.h>
#include <lame/lame.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/dataset.h"
#include "tests/kit/sdl/sdl_test_support.h"

namespace {

using sdltest::KitPath;
using sdltest::KitTest;

using SoundTest = KitTest;

// A mono MP3 of `seconds` of a 440 Hz tone, made with LAME.
void WriteMp3(const std::string& name, double seconds) {
  const int rate = 44100;
  const int samples = static_cast<int>(rate * seconds);
  std::vector<short> pcm(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) pcm[static_cast<size_t>(i)] = static_cast<short>(8000 * std::sin(i * 2 * M_PI * 440 / rate));
  lame_global_flags* lame = lame_init();
  ASSERT_NE(lame, nullptr);
  lame_set_num_channels(lame, 1);
  lame_set_in_samplerate(lame, rate);
  lame_set_mode(lame, MONO);
  lame_set_brate(lame, 64);
  ASSERT_GE(lame_init_params(lame), 0);
  std::vector<uint8_t> mp3(static_cast<size_t>(samples) * 5 / 4 + 7200 + 7200);
  int used = lame_encode_buffer(lame, pcm.data(), pcm.data(), samples, mp3.data(), static_cast<int>(mp3.size()));
  ASSERT_GE(used, 0);
  const int flushed = lame_encode_flush(lame, mp3.data() + used, static_cast<int>(mp3.size()) - used);
  ASSERT_GE(flushed, 0);
  lame_close(lame);
  mp3.resize(static_cast<size_t>(used + flushed));
  sdltest::WriteBytes(name, mp3);
}

TEST_F(SoundTest, FourPlaysTurnThroughThreeBuffers) {
  sdltest::WriteWav("tone.wav", 44100);  // a second, so every play still sounds
  sdltest::WriteWav("other.wav", 4410);
  const SoundHandle tone = KitLoadSound(KitPath("tone.wav").c_str(), 3, -1);
  const SoundHandle other = KitLoadSound(KitPath("other.wav").c_str(), 3, -1);
  ASSERT_GE(tone, 0);
  ASSERT_GE(other, 0);
  ASSERT_NE(tone, other);

  std::vector<int> channels;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(KitPlaySound(tone, PLAY_BACKGROUND, 1), 0);
    channels.push_back(KitLastPlayChannel());
  }
  EXPECT_NE(channels[0], channels[1]);
  EXPECT_NE(channels[1], channels[2]);
  EXPECT_NE(channels[0], channels[2]);
  // The fourth play restarts the oldest buffer.
  EXPECT_EQ(channels[3], channels[0]);
  EXPECT_EQ(Mix_Playing(channels[1]), 1);
  EXPECT_EQ(Mix_Playing(channels[2]), 1);

  // Another sound's buffers are its own.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(KitPlaySound(other, PLAY_BACKGROUND, 1), 0);
    EXPECT_NE(KitLastPlayChannel(), channels[0]);
    EXPECT_NE(KitLastPlayChannel(), channels[1]);
    EXPECT_NE(KitLastPlayChannel(), channels[2]);
  }
}

// A sound effect plays once: a tenth of a second of sound has stopped well
// within two seconds, while one that loops would sound on for ever.
TEST_F(SoundTest, EffectsPlayOnceAndStop) {
  sdltest::WriteWav("blip.wav", 4410);
  const SoundHandle blip = KitLoadSound(KitPath("blip.wav").c_str(), 3, -1);
  ASSERT_GE(blip, 0);
  ASSERT_EQ(KitPlaySound(blip, PLAY_BACKGROUND, 1), 0);
  const int channel = KitLastPlayChannel();
  ASSERT_GE(channel, 0);
  EXPECT_EQ(Mix_Playing(channel), 1);
  // A safety stop, not a measure of speed.
  for (int waited = 0; waited < 2000 && Mix_Playing(channel) != 0; waited += 10) SDL_Delay(10);
  EXPECT_EQ(Mix_Playing(channel), 0) << "the effect is still sounding";
}

TEST_F(SoundTest, ManySoundsFindChannelsForAllTheirBuffers) {
  sdltest::WriteWav("short.wav", 441);
  std::vector<SoundHandle> sounds;
  for (int i = 0; i < 40; ++i) sounds.push_back(KitLoadSound(KitPath("short.wav").c_str(), 3, -1));
  for (SoundHandle sound : sounds) {
    ASSERT_GE(sound, 0);
    EXPECT_EQ(KitPlaySound(sound, PLAY_BACKGROUND, 1), 0);
  }
}

TEST_F(SoundTest, MissingOrUndecodableSoundsGiveMinusOne) {
  sdltest::WriteBytes("junk.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
  sdltest::WriteBytes("empty.wav", {});
  for (const char* name : {"absent.wav", "junk.wav", "empty.wav"}) {
    EXPECT_EQ(KitLoadSound(KitPath(name).c_str(), 3, -1), -1) << name;
  }
  EXPECT_EQ(KitPlaySound(-1, PLAY_BACKGROUND, 1), -1);
  EXPECT_EQ(KitPlaySound(0, PLAY_BACKGROUND, 1), -1);
  EXPECT_EQ(KitPlaySound(12345, PLAY_BACKGROUND, 1), -1);
}

// A WAV of `frames` 8-bit mono frames at `rate` Hz whose data chunk claims
// `claimed` bytes.
std::vector<uint8_t> Wav8(int rate, uint32_t frames, uint32_t claimed) {
  std::vector<uint8_t> b;
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  u32(36 + claimed);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0});
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate));
  b.insert(b.end(), {1, 0, 8, 0, 'd', 'a', 't', 'a'});
  u32(claimed);
  for (uint32_t i = 0; i < frames; ++i) b.push_back((i / 20) % 2 == 0 ? 0x40 : 0xC0);
  return b;
}

// What a sound takes in the mixer (44.1 kHz, 16-bit stereo here) is known
// before it is loaded: 8-bit mono at 8 kHz grows 22 times, and a sound over
// 4 MiB converted is refused; a data chunk is taken at the bytes it holds.
TEST_F(SoundTest, SoundsAreMeasuredInTheMixersFormatBeforeLoading) {
  struct Case {
    const char* name;
    int rate;
    uint32_t frames, claimed;
    int64_t bytes;  // in the mixer; -1: refused
  };
  const Case cases[] = {
      {"a second at 44.1 kHz", 44100, 44100, 44100, 44100 * 4},
      {"a tenth claiming 64 MiB", 44100, 4410, 64u << 20, 4410 * 4},
      {"a tenth claiming 4 GiB", 44100, 4410, 0xFFFFFFF0u, 4410 * 4},
      {"190,000 frames at 8 kHz", 8000, 190000, 190000, 1047375 * 4},
      {"200,000 frames at 8 kHz", 8000, 200000, 200000, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sdltest::WriteBytes("measured.wav", Wav8(c.rate, c.frames, c.claimed));
    const SoundHandle sound = KitLoadSound(KitPath("measured.wav").c_str(), 3, -1);
    if (c.bytes < 0) {
      EXPECT_EQ(sound, -1);
      continue;
    }
    ASSERT_GE(sound, 0);
    EXPECT_EQ(KitSoundBytes(sound), c.bytes);
    EXPECT_EQ(KitPlaySound(sound, PLAY_BACKGROUND, 1), 0);
  }
}

// The data set's six effects (16-bit mono at 44.1 kHz, a 44-byte header) load
// at twice their sample bytes, in stereo, and play.
TEST_F(SoundTest, DataSetSoundsLoadAndPlay) {
  std::string error;
  const std::string root = test_support::SharedDataSet(&error);
  ASSERT_FALSE(root.empty()) << error;
  int loaded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/data/sounds")) {
    SCOPED_TRACE(entry.path().string());
    std::string path = "C:" + entry.path().string();
    for (char& c : path) c = c == '/' ? '\\' : c;
    const int64_t fileSize = static_cast<int64_t>(entry.file_size());
    const SoundHandle sound = KitLoadSound(path.c_str(), 3, -1);
    ASSERT_GE(sound, 0);
    EXPECT_EQ(KitSoundBytes(sound), (fileSize - 44) * 2);
    EXPECT_EQ(KitPlaySound(sound, PLAY_BACKGROUND, 1), 0);
    ++loaded;
  }
  EXPECT_EQ(loaded, 6);
}

// The mixer would load other formats it knows from these bytes: only WAV is
// taken.
TEST_F(SoundTest, OnlyWavIsTaken) {
  WriteMp3("tune.mp3", 0.2);
  EXPECT_EQ(KitLoadSound(KitPath("tune.mp3").c_str(), 3, -1), -1);
  sdltest::WriteBytes("voc.wav", {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c', 'e', ' ', 'F',
                                  'i', 'l', 'e', 0x1A, 0x1A, 0, 0x0A, 0x01, 0x29, 0x11});
  EXPECT_EQ(KitLoadSound(KitPath("voc.wav").c_str(), 3, -1), -1);
}

TEST_F(SoundTest, DeletedSoundsNoLongerPlay) {
  sdltest::WriteWav("gone.wav", 4410);
  const SoundHandle sound = KitLoadSound(KitPath("gone.wav").c_str(), 3, -1);
  ASSERT_GE(sound, 0);
  ASSERT_EQ(KitPlaySound(sound, PLAY_BACKGROUND, 1), 0);
  EXPECT_EQ(KitDeleteAllSounds(0), 0);
  EXPECT_EQ(KitPlaySound(sound, PLAY_BACKGROUND, 1), -1);
  EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(SoundTest, MusicLoopsPastItsLengthUntilEnded) {
  WriteMp3("tune.mp3", 0.2);
  ASSERT_EQ(KitStartMusic(KitPath("tune.mp3").c_str(), PLAY_LOOP), 0);
  EXPECT_EQ(KitIsMusicPlaying(), 1);
  SDL_Delay(600);  // three times its length: a tune played once would have stopped
  EXPECT_EQ(KitIsMusicPlaying(), 1);
  // Starting again ends the first and plays the second.
  ASSERT_EQ(KitStartMusic(KitPath("tune.mp3").c_str(), PLAY_LOOP), 0);
  EXPECT_EQ(KitIsMusicPlaying(), 1);
  EXPECT_EQ(KitEndMusic(), 0);
  EXPECT_EQ(KitIsMusicPlaying(), 0);
  EXPECT_EQ(KitEndMusic(), 0);  // nothing plays: nothing to do
}

TEST_F(SoundTest, MissingMusicLeavesNoneAndEndsTheOldOne) {
  WriteMp3("first.mp3", 0.2);
  ASSERT_EQ(KitStartMusic(KitPath("first.mp3").c_str(), PLAY_LOOP), 0);
  EXPECT_EQ(KitStartMusic(KitPath("absent.mp3").c_str(), PLAY_LOOP), -1);
  EXPECT_EQ(KitIsMusicPlaying(), 0);
  sdltest::WriteBytes("empty.mp3", {});
  EXPECT_EQ(KitStartMusic(KitPath("empty.mp3").c_str(), PLAY_LOOP), -1);
}

// Without a sound device the kit starts all the same, and every sound call
// answers quietly.
TEST(SoundWithoutDevice, KitRunsSilently) {
  sdltest::UseDummyDrivers();
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  const std::string before = saved != nullptr ? saved : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  sdltest::WriteWav("silent.wav", 441);
  const int init = KitInit();
  EXPECT_EQ(init, 0);
  if (init == 0) {
    EXPECT_EQ(KitLoadSound(KitPath("silent.wav").c_str(), 3, -1), -1);
    EXPECT_EQ(KitPlaySound(0, PLAY_BACKGROUND, 1), -1);
    EXPECT_EQ(KitStartMusic(KitPath("silent.wav").c_str(), PLAY_LOOP), -1);
    EXPECT_EQ(KitEndMusic(), 0);
    EXPECT_EQ(KitDeleteAllSounds(0), 0);
    EXPECT_EQ(KitClearScreen(), 0);
    KitEnd();
  }
  if (saved != nullptr) {
    setenv("SDL_AUDIODRIVER", before.c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
}

}  // namespace
