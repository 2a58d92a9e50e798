// Start-up, the title loop and shut-down on the headless kit: the kit calls in
// order, a failed kit start, and the optional music library with a stand-in
// that reports every call it gets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/reader_state.h"
#include "game/context.h"
#include "game/install_settings.h"
#include "game/music_library.h"
#include "game/startup.h"
#include "game/title.h"
#include "game_fixture.h"

namespace {

using StartUpTest = KitFolderTest;

int IndexOf(const std::vector<std::string>& names, const std::string& name) {
  auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

int LastIndexOf(const std::vector<std::string>& names, const std::string& name) {
  auto it = std::find(names.rbegin(), names.rend(), name);
  return it == names.rend() ? -1 : static_cast<int>(names.rend() - it) - 1;
}

TEST_F(StartUpTest, ConfiguresAndStartsTheKitInOrder) {
  auto context = std::make_unique<GameContext>();
  std::memset(context.get(), 0xAB, sizeof(GameContext));

  ASSERT_EQ(StartUp(context.get()), 0);

  const std::vector<headless::Call> calls = headless::Calls();
  struct Expected {
    const char* Name;
    std::vector<int64_t> Args;
    std::string Text;
  };
  const Expected expected[] = {
      {"KitSetGraphicsMode", {640, 480, 16, 60}, ""},
      {"ChangeWindowMode", {1}, ""},
      {"KitSetWindowTitle", {}, "ヌプリカパズル"},
      {"KitSetLogOutput", {0}, ""},
      {"KitSetWindowIcon", {101}, ""},
      {"KitInit", {}, ""},
      {"KitGetMainWindow", {}, ""},
      {"KitSetDrawTarget", {-2}, ""},
      {"KitSetUseArchive", {1}, ""},
      {"KitSetArchiveExtension", {}, "dat"},
      {"KitSetArchiveKey", {}, ArchiveKeyString},
  };
  ASSERT_GT(calls.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(calls[i].name, expected[i].Name) << i;
    EXPECT_EQ(calls[i].args, expected[i].Args) << expected[i].Name;
    EXPECT_EQ(calls[i].text, expected[i].Text) << expected[i].Name;
  }

  // The assets load through the archive settings, then the stage table is read.
  const std::vector<std::string> names = headless::CallNames();
  const int keySet = IndexOf(names, "KitSetArchiveKey");
  const int stageOpen = IndexOf(names, "KitOpenFile");
  ASSERT_GE(stageOpen, 0);
  EXPECT_EQ(headless::Calls()[static_cast<size_t>(stageOpen)].text, ".\\data\\system\\stage.txt");
  for (const char* load : {"KitSetTransparentColor", "KitLoadImage", "KitLoadSound", "CreateFontToHandle"}) {
    EXPECT_GT(IndexOf(names, load), keySet) << load;
    EXPECT_LT(LastIndexOf(names, load), stageOpen) << load;
  }

  // The archive reader keeps what start-up gave it; the key is the build's
  // setting of 18 letters, of which the reader keeps 12.
  EXPECT_EQ(std::strlen(ArchiveKeyString), 18u);
  EXPECT_TRUE(std::all_of(ArchiveKeyString, ArchiveKeyString + 18, [](char c) { return std::isalpha(c) != 0; }));
  EXPECT_STREQ(GetArchiveReaderState().Extension, "dat");
  EXPECT_EQ(GetArchiveReaderState().HasKeyString, 1);
  EXPECT_EQ(std::string(GetArchiveReaderState().KeyString), std::string(ArchiveKeyString, 12));

  // The context was zeroed before anything else; what start-up sets is set.
  EXPECT_EQ(context->MainWindow, KitGetMainWindow());
  EXPECT_EQ(context->MusicLibrary, nullptr);
  EXPECT_EQ(context->CurrentState, nullptr);
  EXPECT_EQ(context->StateDepth, 0);
  EXPECT_EQ(context->QuitRequested, 0);
  EXPECT_EQ(context->PadInput, 0u);
  EXPECT_EQ(context->PrevPadInput, 0u);
  EXPECT_EQ(context->FrameStartMs, 0u);
  EXPECT_EQ(context->ResultSaved, 0);
  EXPECT_EQ(context->NewRecord, 0);
  EXPECT_EQ(context->Mode, 0);
  const SaveData zeroSave = {};
  EXPECT_EQ(std::memcmp(&context->Save, &zeroSave, sizeof(SaveData)), 0);
  const Sprite& screen = context->Sprites[SPR_SCREEN];
  EXPECT_EQ(screen.Left, 0);
  EXPECT_EQ(screen.Top, 0);
  EXPECT_EQ(screen.Right, SCREEN_WIDTH);
  EXPECT_EQ(screen.Bottom, SCREEN_HEIGHT);

  // The kit's log is off: nothing reaches Log.txt.
  LogWrite("probe\n");
  EXPECT_FALSE(std::filesystem::exists(At("Log.txt")));

  ShutDown(context.get());
}

TEST_F(StartUpTest, AFailedKitStartEndsTheProgramAtOnce) {
  headless::SetInitResult(-1);
  EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(headless::CallNames(), (std::vector<std::string>{"KitSetGraphicsMode", "ChangeWindowMode",
                                                             "KitSetWindowTitle", "KitSetLogOutput",
                                                             "KitSetWindowIcon", "KitInit"}));
  EXPECT_EQ(headless::Frame(), -1) << "no screen loop ran";
}

// The layouts need the registered states: run before them they find no
// callbacks, and the title shows a black screen.
TEST_F(StartUpTest, EveryScreenIsLaidOutAndTheFirstTitleFrameShowsTheMenu) {
  auto context = std::make_unique<GameContext>();
  ASSERT_EQ(StartUp(context.get()), 0);

  const Sprite& picture = context->Sprites[SPR_TITLE_PICTURE];
  EXPECT_EQ(picture.Flags, static_cast<uint32_t>(SPRITE_IMAGE));
  EXPECT_EQ(picture.Right, 640);
  EXPECT_EQ(picture.Bottom, 480);
  const Sprite& area = context->Sprites[SPR_BOARD_AREA];
  EXPECT_EQ(area.Width, 352);
  EXPECT_EQ(area.Height, 352);
  const Sprite& dimmer = context->Sprites[SPR_DIMMER];
  EXPECT_EQ(dimmer.Flags, static_cast<uint32_t>(SPRITE_BOX));
  EXPECT_EQ(dimmer.Right, 640);
  EXPECT_EQ(dimmer.Bottom, 480);

  // Frame 0 is drawn; Escape ends frame 1 before its drawing.
  headless::ClearCalls();
  headless::SetKeyDown(1, KEY_ESCAPE);
  RunTitle(context.get());
  std::vector<headless::Call> frame;
  for (const headless::Call& call : headless::Calls()) {
    if (call.name == "KitPresent") break;
    if (call.name.rfind("KitDraw", 0) == 0) frame.push_back(call);
  }
  ASSERT_GE(frame.size(), 3u);
  EXPECT_EQ(frame[0].name, "KitDrawImage");
  EXPECT_EQ(frame[0].args, (std::vector<int64_t>{0, 0, context->Images[IMG_TITLE], 1}));
  // The highlight under the first item, then the item's text.
  EXPECT_EQ(frame[1].name, "KitDrawRect");
  EXPECT_EQ(frame[1].args, (std::vector<int64_t>{32, 256, 192, 288, 0x666666, 1}));
  EXPECT_EQ(frame[2].name, "KitDrawTextWithFont");
  EXPECT_EQ(frame[2].text, "ゲームスタート");
  EXPECT_EQ(frame[2].args[1], 256 + 6);
  EXPECT_EQ(frame[2].args[3], context->FontLarge);

  ShutDown(context.get());
}

struct EndCase {
  const char* Name;
  int Key;         // down in frame 3, or -1
  int CloseFrame;  // or -1
};

class TitleLoopEndTest : public StartUpTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TitleLoopEndTest, TheTitleRunsUntilQuitThenShutsDownInOrder) {
  const EndCase& p = GetParam();
  if (p.Key >= 0) headless::SetKeyDown(3, p.Key);
  if (p.CloseFrame >= 0) headless::SetCloseAtFrame(p.CloseFrame);
  headless::SetClock(0xFFFFFFE0u);  // the clock wraps during the run
  std::vector<uint32_t> frameStarts;
  headless::SetOnProcessMessage([&](int) { frameStarts.push_back(headless::Clock()); });

  EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);

  const std::vector<std::string> names = headless::CallNames();
  EXPECT_EQ(headless::Frame(), 3) << "the loop ended in frame 3";
  EXPECT_EQ(std::count(names.begin(), names.end(), "KitPresent"), 3);
  EXPECT_EQ(std::count(names.begin(), names.end(), "KitClearScreen"), 3);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
            (std::vector<std::string>{"KitPresent", "KitDeleteAllSounds", "KitEnd"}));
  EXPECT_EQ(headless::CallsNamed("KitDeleteAllSounds")[0].args, (std::vector<int64_t>{0}));
  ASSERT_EQ(frameStarts.size(), 4u);
  for (size_t i = 1; i < frameStarts.size(); ++i) {
    EXPECT_GE(static_cast<int32_t>(frameStarts[i] - frameStarts[i - 1]), 17) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(StartUp, TitleLoopEndTest,
                         ::testing::Values(EndCase{"Escape", KEY_ESCAPE, -1}, EndCase{"F12", KEY_F12, -1},
                                           EndCase{"WindowClosed", -1, 3}),
                         [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.Name); });

// --- The music library -----------------------------------------------------

using RecorderHook = void (*)(const char* line);
using SetRecorderHook = void (*)(RecorderHook hook);

// The stand-in's reports join the kit's call log, so one list holds both.
void RecordLibraryCall(const char* line) { headless::Calls().push_back({line, {}, ""}); }

bool IsLibraryLine(const std::string& name) { return name.rfind("pxtone_", 0) == 0 || name == "unloaded"; }

std::string PointerText(const void* p) {
  char text[32];
  snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

class MusicLibraryTest : public StartUpTest {
 protected:
  void TearDown() override {
    // A library left loaded by a failed test must not report into a log that
    // is gone by the time it unloads at exit.
    for (const std::string& path : copies_) {
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
      if (handle == nullptr) continue;
      auto setHook = reinterpret_cast<SetRecorderHook>(dlsym(handle, "pxtone_recorder_set_hook"));
      if (setHook != nullptr) setHook(nullptr);
      dlclose(handle);
    }
    std::memset(&MusicLibraryEntries, 0, sizeof(MusicLibraryEntries));
    StartUpTest::TearDown();
  }

  // Copies the stand-in as libpxtone.so into a folder of the temporary one.
  std::string CopyLibraryInto(const std::string& folder) {
    std::filesystem::create_directories(At(folder));
    std::string path = At(folder + "/libpxtone.so");
    std::filesystem::copy_file(PXTONE_RECORDER_PATH, path);
    copies_.push_back(path);
    return path;
  }

  // Runs the program in the folder until Esc in frame 2; the kit's and the
  // library's calls in one list.
  std::vector<std::string> RunProgramIn(const std::string& folder, const std::string& library) {
    std::filesystem::create_directories(At(folder));
    EXPECT_EQ(chdir(At(folder).c_str()), 0);
    ResetKitWithSafetyStop();
    // Hold the library open only until the game has loaded it, to set the hook
    // before start-up calls it.
    void* own = nullptr;
    if (!library.empty()) {
      own = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
      EXPECT_NE(own, nullptr) << dlerror();
      auto setHook = reinterpret_cast<SetRecorderHook>(dlsym(own, "pxtone_recorder_set_hook"));
      EXPECT_NE(setHook, nullptr);
      if (setHook != nullptr) setHook(RecordLibraryCall);
    }
    headless::SetOnProcessMessage([&own](int) {
      if (own != nullptr) dlclose(own);
      own = nullptr;
    });
    headless::SetKeyDown(2, KEY_ESCAPE);
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
    if (own != nullptr) dlclose(own);
    return headless::CallNames();
  }

  std::vector<std::string> copies_;
};

TEST_F(MusicLibraryTest, TheTuneStartsAfterStartUpAndStopsBeforeTheSoundsGo) {
  const std::string library = CopyLibraryInto("with");
  const std::vector<std::string> withLibrary = RunProgramIn("with", library);
  const std::string window = PointerText(KitGetMainWindow());

  std::vector<std::string> libraryLines;
  std::copy_if(withLibrary.begin(), withLibrary.end(), std::back_inserter(libraryLines), IsLibraryLine);
  EXPECT_EQ(libraryLines, (std::vector<std::string>{
                              // 0.1 as a single-precision float
                              "pxtone_Ready(" + window + ", 1, 44100, 16, 0.100000001f, 1, null)",
                              "pxtone_Tune_SetLoop(1)",
                              "pxtone_Tune_Load(null, null, \"px\\stage001.ptcop\")",
                              "pxtone_Tune_Start(0, 0)",
                              "pxtone_Tune_Stop()",
                              "pxtone_Tune_Release()",
                              "pxtone_Release()",
                              "unloaded",
                          }));

  // The four start-up calls come after every other start-up step, before the
  // first frame; the three shut-down calls and the unload after the last
  // frame, before the sounds are deleted and the kit ends.
  const int ready = IndexOf(withLibrary, libraryLines[0]);
  ASSERT_GE(ready, 0);
  EXPECT_LT(LastIndexOf(withLibrary, "KitOpenFile"), ready);
  EXPECT_EQ(IndexOf(withLibrary, "KitClearScreen"), ready + 4);
  ASSERT_GE(withLibrary.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(withLibrary.end() - 7, withLibrary.end()),
            (std::vector<std::string>{"KitPresent", "pxtone_Tune_Stop()", "pxtone_Tune_Release()", "pxtone_Release()",
                                      "unloaded", "KitDeleteAllSounds", "KitEnd"}));
  EXPECT_EQ(dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module is unloaded";

  // Without the library no call is made and the game runs the same.
  const std::vector<std::string> withoutLibrary = RunProgramIn("without", "");
  std::vector<std::string> kitOnly;
  std::copy_if(withLibrary.begin(), withLibrary.end(), std::back_inserter(kitOnly),
               [](const std::string& name) { return !IsLibraryLine(name); });
  EXPECT_EQ(withoutLibrary, kitOnly);
}

TEST_F(MusicLibraryTest, EveryEntryIsFilledByItsName) {
  CopyLibraryInto("lib");
  ASSERT_EQ(chdir(At("lib").c_str()), 0);
  ModuleHandle module = LoadMusicLibrary();
  ASSERT_NE(module, nullptr);
  const MusicLibraryTable& e = MusicLibraryEntries;
  const std::pair<const char*, void*> entries[] = {
      {"pxtone_Ready", reinterpret_cast<void*>(e.Ready)},
      {"pxtone_Reset", reinterpret_cast<void*>(e.Reset)},
      {"pxtone_GetDirectSound", reinterpret_cast<void*>(e.GetDirectSound)},
      {"pxtone_GetLastError", reinterpret_cast<void*>(e.GetLastError)},
      {"pxtone_GetQuality", reinterpret_cast<void*>(e.GetQuality)},
      {"pxtone_Release", reinterpret_cast<void*>(e.Release)},
      {"pxtone_Tune_Load", reinterpret_cast<void*>(e.TuneLoad)},
      {"pxtone_Tune_Read", reinterpret_cast<void*>(e.TuneRead)},
      {"pxtone_Tune_Release", reinterpret_cast<void*>(e.TuneRelease)},
      {"pxtone_Tune_Start", reinterpret_cast<void*>(e.TuneStart)},
      {"pxtone_Tune_Fadeout", reinterpret_cast<void*>(e.TuneFadeout)},
      {"pxtone_Tune_SetVolume", reinterpret_cast<void*>(e.TuneSetVolume)},
      {"pxtone_Tune_Stop", reinterpret_cast<void*>(e.TuneStop)},
      {"pxtone_Tune_IsStreaming", reinterpret_cast<void*>(e.TuneIsStreaming)},
      {"pxtone_Tune_SetLoop", reinterpret_cast<void*>(e.TuneSetLoop)},
      {"pxtone_Tune_GetInformation", reinterpret_cast<void*>(e.TuneGetInformation)},
      {"pxtone_Tune_GetRepeatMeas", reinterpret_cast<void*>(e.TuneGetRepeatMeas)},
      {"pxtone_Tune_GetPlayMeas", reinterpret_cast<void*>(e.TuneGetPlayMeas)},
      {"pxtone_Tune_GetName", reinterpret_cast<void*>(e.TuneGetName)},
      {"pxtone_Tune_GetComment", reinterpret_cast<void*>(e.TuneGetComment)},
      {"pxtone_Tune_Vomit", reinterpret_cast<void*>(e.TuneVomit)},
  };
  static_assert(std::size(entries) == MUSIC_LIBRARY_ENTRY_COUNT);
  for (const auto& [name, address] : entries) {
    EXPECT_NE(address, nullptr) << name;
    EXPECT_EQ(address, GetProcAddress(module, name)) << name;
  }
  FreeMusicLibrary(module);
}

TEST_F(MusicLibraryTest, AMissingLibraryLeavesTheEntriesAlone) {
  std::memset(&MusicLibraryEntries, 0x5A, sizeof(MusicLibraryEntries));
  MusicLibraryTable before;
  std::memcpy(&before, &MusicLibraryEntries, sizeof(before));
  EXPECT_EQ(LoadMusicLibrary(), nullptr);
  EXPECT_EQ(std::memcmp(&before, &MusicLibraryEntries, sizeof(before)), 0);
}

}  // namespace
