// Loading and unloading the optional music library and filling its entry table.
#include "game/music_library.h"

#include "game/startup.h"

// Shared by every caller of the library; LoadMusicLibrary fills it in place, one entry per
// resolved name.
MusicLibraryTable MusicLibraryEntries;

namespace {

// Stored as found: a name the library lacks leaves its entry null.
template <typename Entry>
void Resolve(ModuleHandle module, const char* name, Entry* entry) {
  *entry = reinterpret_cast<Entry>(GetProcAddress(module, name));
}

}  // namespace

// Returns null, leaving the table untouched, when the library file cannot be loaded; otherwise it
// looks up all 21 names into MusicLibraryEntries and returns the module handle for
// FreeMusicLibrary. A missing name does not fail the load: it only leaves that entry null.
ModuleHandle LoadMusicLibrary() {
  ModuleHandle module = LoadLibraryA(MUSIC_LIBRARY_FILE);
  if (module == nullptr) return nullptr;
  // A reference, so each Resolve writes into the shared table itself rather than a copy.
  MusicLibraryTable& e = MusicLibraryEntries;
  Resolve(module, "pxtone_Ready", &e.Ready);
  Resolve(module, "pxtone_Reset", &e.Reset);
  Resolve(module, "pxtone_GetDirectSound", &e.GetDirectSound);
  Resolve(module, "pxtone_GetLastError", &e.GetLastError);
  Resolve(module, "pxtone_GetQuality", &e.GetQuality);
  Resolve(module, "pxtone_Release", &e.Release);
  Resolve(module, "pxtone_Tune_Load", &e.TuneLoad);
  Resolve(module, "pxtone_Tune_Read", &e.TuneRead);
  Resolve(module, "pxtone_Tune_Release", &e.TuneRelease);
  Resolve(module, "pxtone_Tune_Start", &e.TuneStart);
  Resolve(module, "pxtone_Tune_Fadeout", &e.TuneFadeout);
  Resolve(module, "pxtone_Tune_SetVolume", &e.TuneSetVolume);
  Resolve(module, "pxtone_Tune_Stop", &e.TuneStop);
  Resolve(module, "pxtone_Tune_IsStreaming", &e.TuneIsStreaming);
  Resolve(module, "pxtone_Tune_SetLoop", &e.TuneSetLoop);
  Resolve(module, "pxtone_Tune_GetInformation", &e.TuneGetInformation);
  Resolve(module, "pxtone_Tune_GetRepeatMeas", &e.TuneGetRepeatMeas);
  Resolve(module, "pxtone_Tune_GetPlayMeas", &e.TuneGetPlayMeas);
  Resolve(module, "pxtone_Tune_GetName", &e.TuneGetName);
  Resolve(module, "pxtone_Tune_GetComment", &e.TuneGetComment);
  Resolve(module, "pxtone_Tune_Vomit", &e.TuneVomit);
  return module;
}

// Releases the module that LoadMusicLibrary returned; the entry table is left as it stands.
void FreeMusicLibrary(ModuleHandle module) { FreeLibrary(module); }
