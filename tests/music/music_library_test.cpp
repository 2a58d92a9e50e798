// The optional music library, played by start-up and shut-down on the headless
// kit. The library is looked for beside the program only, so this test program
// lives in a folder of its own and links the stand-in that reports every call
// beside itself while a test runs; a lock keeps parallel runs of these tests
// from meeting there.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../game/game_fixture.h"
#include "game/music_library.h"
#include "game/startup.h"
#include "support/dataset.h"
#include "support/call_order.h"

namespace {

using test_support::IndexOf;
using test_support::LastIndexOf;
using test_support::ProgramFolder;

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

std::string RealPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  return ec ? path : real.string();
}

class MusicLibraryTest : public KitFolderTest {
 protected:
  MusicLibraryTest() : lock_(ProgramFolder() + "/libpxtone.lock") {}

  void SetUp() override {
    ASSERT_TRUE(lock_.Held());
    KitFolderTest::SetUp();
    ASSERT_TRUE(PlaceLibrary());
  }

  void TearDown() override {
    // A library left loaded by a failed test must not report into a log that
    // is gone by the time it unloads at exit.
    for (const std::string& path : {RealPath(PXTONE_RECORDER_PATH), At("libpxtone.so")}) {
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
      if (handle == nullptr) continue;
      auto setHook = reinterpret_cast<SetRecorderHook>(dlsym(handle, "pxtone_recorder_set_hook"));
      if (setHook != nullptr) setHook(nullptr);
      dlclose(handle);
    }
    RemoveLibrary();
    std::memset(&MusicLibraryEntries, 0, sizeof(MusicLibraryEntries));
    KitFolderTest::TearDown();
  }

  static std::string BesideProgram() { return ProgramFolder() + "/libpxtone.so"; }

  // The stand-in, linked in beside this program.
  static bool PlaceLibrary() {
    RemoveLibrary();
    return symlink(PXTONE_RECORDER_PATH, BesideProgram().c_str()) == 0;
  }
  static void RemoveLibrary() { unlink(BesideProgram().c_str()); }

  // Runs the program in the folder until Esc in frame 2; the kit's and the
  // library's calls in one list.
  std::vector<std::string> RunProgramIn(const std::string& folder, bool withLibrary) {
    std::filesystem::create_directories(At(folder));
    EXPECT_EQ(chdir(At(folder).c_str()), 0);
    ResetKitWithSafetyStop();
    // Hold the library open only until the game has loaded it, to set the hook
    // before start-up calls it.
    void* own = nullptr;
    if (withLibrary) {
      own = dlopen(BesideProgram().c_str(), RTLD_NOW | RTLD_LOCAL);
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

 private:
  test_support::dataset_detail::FileLock lock_;
};

TEST_F(MusicLibraryTest, TheTuneStartsAfterStartUpAndStopsBeforeTheSoundsGo) {
  const std::vector<std::string> withLibrary = RunProgramIn("with", true);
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
  EXPECT_EQ(dlopen(BesideProgram().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module is unloaded";

  // Without the library no call is made and the game runs the same.
  RemoveLibrary();
  const std::vector<std::string> withoutLibrary = RunProgramIn("without", false);
  std::vector<std::string> kitOnly;
  std::copy_if(withLibrary.begin(), withLibrary.end(), std::back_inserter(kitOnly),
               [](const std::string& name) { return !IsLibraryLine(name); });
  EXPECT_EQ(withoutLibrary, kitOnly);
}

TEST_F(MusicLibraryTest, EveryEntryIsFilledByItsNameFromTheLibraryBesideTheProgram) {
  // A library of the same name in the current folder is not the one loaded.
  const std::string inCurrentFolder = At("libpxtone.so");
  std::filesystem::copy_file(PXTONE_RECORDER_PATH, inCurrentFolder);
  ModuleHandle module = LoadMusicLibrary();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(dlopen(inCurrentFolder.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the current folder's copy";
  Dl_info info;
  ASSERT_NE(dladdr(GetProcAddress(module, "pxtone_Ready"), &info), 0);
  EXPECT_EQ(RealPath(info.dli_fname), RealPath(PXTONE_RECORDER_PATH));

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

}  // namespace
