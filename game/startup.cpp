// The program's life: start-up of the kit, the archive settings, the assets,
// states, stage table and layouts, the background tune; the title loop; and
// shut-down in reverse.
#include "game/startup.h"

#include <cstring>

#include "game/context.h"
#include "game/install_settings.h"
#include "game/music_library.h"
#include "game/title.h"

namespace {

constexpr const char* WINDOW_CAPTION = "ヌプリカパズル";
constexpr const char* ARCHIVE_EXTENSION = "dat";

// The context lives for the whole run; it is large, so it stays off the stack.
GameContext TheContext;

}  // namespace

int32_t WinMain(void* instance, void* previousInstance, char* commandLine, int showCommand) {
  (void)instance;
  (void)previousInstance;
  (void)commandLine;
  (void)showCommand;
  GameContext* context = &TheContext;
  // A kit that cannot start is a failure the exit code must tell.
  if (StartUp(context) != 0) return 1;
  RunTitle(context);
  ShutDown(context);
  return 0;
}

int32_t StartUp(GameContext* context) {
  std::memset(context, 0, sizeof(*context));
  KitSetGraphicsMode(SCREEN_WIDTH, SCREEN_HEIGHT, 16, 60);
  ChangeWindowMode(1);
  KitSetWindowTitle(WINDOW_CAPTION);
  KitSetLogOutput(0);
  KitSetWindowIcon(WINDOW_ICON_ID);
  if (KitInit() == -1) return -1;
  context->MainWindow = KitGetMainWindow();
  KitSetDrawTarget(TARGET_BACK_BUFFER);
  // The kit's initialisation cleared the archive settings; every open by name
  // from here on uses these.
  KitSetUseArchive(1);
  KitSetArchiveExtension(ARCHIVE_EXTENSION);
  KitSetArchiveKey(ArchiveKeyString);
  LoadAssets(context);
  RegisterStates(context);
  LoadStageTable(context);
  RunStateLayouts(context);

  context->MusicLibrary = LoadMusicLibrary();
  if (context->MusicLibrary == nullptr) return 0;
  // A library that lacks one of the entries played here just skips that call.
  const MusicLibraryTable& music = MusicLibraryEntries;
  if (music.Ready != nullptr) music.Ready(context->MainWindow, 1, 44100, 16, 0.1f, 1, nullptr);
  if (music.TuneSetLoop != nullptr) music.TuneSetLoop(1);
  if (music.TuneLoad != nullptr) music.TuneLoad(nullptr, nullptr, TUNE_PATH);
  if (music.TuneStart != nullptr) music.TuneStart(0, 0);
  return 0;
}

void ShutDown(GameContext* context) {
  if (context->MusicLibrary != nullptr) {
    const MusicLibraryTable& music = MusicLibraryEntries;
    if (music.TuneStop != nullptr) music.TuneStop();
    if (music.TuneRelease != nullptr) music.TuneRelease();
    if (music.Release != nullptr) music.Release();
    FreeMusicLibrary(context->MusicLibrary);
  }
  KitDeleteAllSounds(0);
  KitEnd();
}
