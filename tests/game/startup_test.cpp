// Start-up, the title loop and shut-down on the headless kit: the kit calls in
// order, a failed kit start, and a music library that is not beside the
// program.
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
#include "support/call_order.h"

namespace {

using test_support::IndexOf;
using test_support::LastIndexOf;

using StartUpTest = KitFolderTest;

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

TEST_F(StartUpTest, AFailedKitStartEndsTheProgramAtOnceWithAFailure) {
  headless::SetInitResult(-1);
  auto context = std::make_unique<GameContext>();
  EXPECT_EQ(StartUp(context.get()), -1);
  headless::Reset();
  headless::SetInitResult(-1);
  // The program's exit code tells the failure; a normal quit gives 0.
  EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 1);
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

// The library is looked for beside the program only (the music library's own
// tests run beside a stand-in); this test program has none beside it.
struct MissingLibraryCase {
  const char* Name;
  bool CopyInCurrentFolder;
};

class MissingMusicLibraryTest : public StartUpTest, public ::testing::WithParamInterface<MissingLibraryCase> {
 protected:
  void TearDown() override {
    std::memset(&MusicLibraryEntries, 0, sizeof(MusicLibraryEntries));
    StartUpTest::TearDown();
  }
};

TEST_P(MissingMusicLibraryTest, LeavesTheEntriesAloneAndMakesNoLibraryCall) {
  // A library the player's current folder happens to hold is never run.
  const std::string copy = At("libpxtone.so");
  if (GetParam().CopyInCurrentFolder) std::filesystem::copy_file(PXTONE_RECORDER_PATH, copy);
  std::memset(&MusicLibraryEntries, 0x5A, sizeof(MusicLibraryEntries));
  MusicLibraryTable before;
  std::memcpy(&before, &MusicLibraryEntries, sizeof(before));
  EXPECT_EQ(LoadMusicLibrary(), nullptr);
  EXPECT_EQ(std::memcmp(&before, &MusicLibraryEntries, sizeof(before)), 0);
  EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);

  // The game runs and shuts down without it.
  ResetKitWithSafetyStop();
  headless::SetKeyDown(2, KEY_ESCAPE);
  EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
  const std::vector<std::string> names = headless::CallNames();
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
            (std::vector<std::string>{"KitPresent", "KitDeleteAllSounds", "KitEnd"}));
  EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

INSTANTIATE_TEST_SUITE_P(StartUp, MissingMusicLibraryTest,
                         ::testing::Values(MissingLibraryCase{"Nowhere", false},
                                           MissingLibraryCase{"OnlyInTheCurrentFolder", true}),
                         [](const ::testing::TestParamInfo<MissingLibraryCase>& param) {
                           return std::string(param.param.Name);
                         });

}  // namespace
