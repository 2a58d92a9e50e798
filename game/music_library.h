// The binding of the optional music library (pxtone): its 21 entry points,
// filled by name when the library loads; only seven are ever called.
#pragma once

#include "os/os.h"

constexpr const char* MUSIC_LIBRARY_FILE = "pxtone.dll";
constexpr const char* TUNE_PATH = "px\\stage001.ptcop";
constexpr int MUSIC_LIBRARY_ENTRY_COUNT = 21;

// Results are never looked at; the never-called entries are only stored.
struct MusicLibraryTable {
  int (*Ready)(void* window, int channels, int sampleRate, int bits, float bufferSeconds,
               int directSound, void* callback);
  int (*Reset)(void* window, int channels, int sampleRate, int bits, float bufferSeconds,
               int directSound, void* callback);
  void* (*GetDirectSound)();
  const char* (*GetLastError)();
  int (*GetQuality)(int* channels, int* sampleRate, int* bits, int* sampleBytes);
  int (*Release)();
  int (*TuneLoad)(void* module, const char* type, const char* path);
  int (*TuneRead)(const void* data, int size);
  int (*TuneRelease)();
  int (*TuneStart)(int startSample, int fadeInMs);
  int (*TuneFadeout)(int ms);
  int (*TuneSetVolume)(float volume);
  int (*TuneStop)();
  int (*TuneIsStreaming)();
  int (*TuneSetLoop)(int loop);
  int (*TuneGetInformation)(int* beatCount, float* beatTempo, int* beatClock, int* measureCount);
  int (*TuneGetRepeatMeas)();
  int (*TuneGetPlayMeas)();
  const char* (*TuneGetName)();
  const char* (*TuneGetComment)();
  int (*TuneVomit)(void* buffer, int sampleCount);
};
static_assert(sizeof(MusicLibraryTable) == MUSIC_LIBRARY_ENTRY_COUNT * sizeof(void*));

// The entry points of the loaded library; an entry is null when the library
// lacks its name. Untouched while no library has loaded.
extern MusicLibraryTable MusicLibraryEntries;
