// The SDL kit's one record and the pieces its files (window, input, drawing,
// text, sound) hand one another. Everything here is guarded by KitLibraryLock.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"

constexpr int KIT_DEFAULT_WIDTH = 640;
constexpr int KIT_DEFAULT_HEIGHT = 480;

// A loaded picture, one texture a picture: in the screen's format when every
// pixel is opaque, else ARGB with alpha 0 at the key colour (Keyed), streaming
// so that a draw without the key can read its pixels back.
struct KitImage {
  SDL_Texture* Texture;
  bool Keyed;
  int Width;
  int Height;
};

struct KitFont {
  TTF_Font* Font;  // null: slot unused
  int Antialiased;
};

// A rendered text, white on transparent; the colour comes from the texture's
// colour modulation, so one entry serves every colour.
struct KitTextEntry {
  SDL_Texture* Texture;
  int Font;
  std::string Text;  // Shift-JIS bytes as given
  int Width;
  int Height;
  uint64_t LastUse;
};

// A sound effect with its play buffers: buffer i plays on mixer channel
// FirstChannel + i, and Next is the buffer the next play takes.
struct KitSound {
  Mix_Chunk* Chunk;
  int FirstChannel;
  int Buffers;
  int Next;
};

struct SdlKitState {
  // Settings made before KitInit.
  int Width = KIT_DEFAULT_WIDTH;
  int Height = KIT_DEFAULT_HEIGHT;
  int Windowed = 1;
  char Caption[256] = {0};
  int IconId = 0;
  ColorValue TransparentColor = 0;

  bool Running = false;
  SDL_Window* Window = nullptr;
  SDL_Renderer* Renderer = nullptr;
  uint32_t ScreenFormat = SDL_PIXELFORMAT_RGB888;

  // Window state, moved only by events: a window starts active.
  bool Closed = false;
  bool Focused = true;
  bool Minimized = false;

  // Input, kept from key events so that what a frame reads is what the
  // message pump has seen.
  uint8_t KeysDown[SDL_NUM_SCANCODES] = {0};
  std::vector<SDL_GameController*> Pads;  // pad 1 is the first

  // Drawing.
  int BlendMode = BLEND_NONE;
  int BlendParameter = 255;
  bool ClipEmpty = false;
  std::vector<KitImage> Images;
  // Small opaque fills are copied from this square of one colour: SDL's own
  // fill is slow at x positions that are not a multiple of 16.
  SDL_Texture* FillSquare = nullptr;
  ColorValue FillSquareColor = 0;

  // Text: Fonts[0] is the default font, 1..KIT_MAX_FONTS the created ones.
  const char* FacePath = nullptr;
  KitFont Fonts[KIT_MAX_FONTS + 1] = {};
  int FontCount = 0;
  std::vector<KitTextEntry> TextCache;
  uint64_t TextUseCount = 0;
  std::vector<char> Scratch;  // UTF-8 conversions

  // Sound.
  bool AudioOpen = false;
  std::vector<KitSound> Sounds;
  int ChannelsAllocated = 0;
  int ChannelsUsed = 0;
  int LastPlayChannel = -1;
  Mix_Music* Music = nullptr;
  uint8_t* MusicBytes = nullptr;  // the MP3 the music decodes from while it plays
};

SdlKitState& SdlKit();

// Start and end of each part, called by KitInit and KitEnd in order.
void SdlStartDrawing(SdlKitState& s);
void SdlEndDrawing(SdlKitState& s);
void SdlStartText(SdlKitState& s);
void SdlEndText(SdlKitState& s);
void SdlStartSound(SdlKitState& s, bool audioSubsystem);
void SdlEndSound(SdlKitState& s);
void SdlEndInput(SdlKitState& s);

// Key and controller events from the message pump.
void SdlHandleInputEvent(SdlKitState& s, const SDL_Event& event);

// The blend of the current KitSetBlend for a texture drawn in `color`
// (0x00RRGGBB; white for images); `keyed` is whether its alpha is honoured.
void SdlApplyTextureBlend(SdlKitState& s, SDL_Texture* texture, ColorValue color, bool keyed);
// Copies a texture to the screen with its top-left corner at (x, y), at its
// own size; nothing when it lies wholly off the screen.
void SdlCopyTexture(SdlKitState& s, SDL_Texture* texture, int x, int y, int width, int height);
