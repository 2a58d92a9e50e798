// The SDL kit's drawing on the software renderer: screen, rectangles, blends,
// the clip area and images decoded from JPEG or PNG.
#include <algorithm>
#include <cstring>

#include "kit/kit_common.h"
#include "kit/picture.h"
#include "kit/sdl/sdl_kit_state.h"
#include "kit/sdl/sdl_kit_test_access.h"

namespace {

// The side of the fill square; fills larger than it use SDL's fill.
constexpr int FILL_SQUARE_SIDE = 64;

// The software renderer stretches a rectangle that leaves the screen through a
// temporary picture of the whole rectangle; past this side nothing is drawn.
constexpr int64_t MAX_STRETCH_SIDE = 8192;

int Clamp(int64_t v, int64_t low, int64_t high) { return static_cast<int>(std::clamp(v, low, high)); }

uint8_t Red(ColorValue c) { return static_cast<uint8_t>(c >> 16); }
uint8_t Green(ColorValue c) { return static_cast<uint8_t>(c >> 8); }
uint8_t Blue(ColorValue c) { return static_cast<uint8_t>(c); }
uint8_t Scale(uint8_t v, int parameter) { return static_cast<uint8_t>((v * parameter + 127) / 255); }

bool OnScreen(const SdlKitState& s, int64_t x, int64_t y, int64_t width, int64_t height) {
  return x < s.Width && y < s.Height && x + width > 0 && y + height > 0;
}

KitImage* FindImage(SdlKitState& s, ImageHandle image) {
  if (image < 0 || image >= static_cast<int>(s.Images.size())) return nullptr;
  KitImage* found = &s.Images[static_cast<size_t>(image)];
  return found->Texture != nullptr ? found : nullptr;
}

// The picture's pixels as a surface (no copy); null when SDL cannot wrap them.
SDL_Surface* WrapPixels(void* pixels, int width, int height, int pitch) {
  return SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
}

// A static texture in the given format holding the ARGB pixels.
SDL_Texture* MakeTexture(SdlKitState& s, SDL_Surface* argb, uint32_t format) {
  SDL_Surface* converted = format == argb->format->format ? argb : SDL_ConvertSurfaceFormat(argb, format, 0);
  if (converted == nullptr) return nullptr;
  SDL_Texture* texture = SDL_CreateTexture(s.Renderer, format, SDL_TEXTUREACCESS_STATIC, argb->w, argb->h);
  if (texture != nullptr && SDL_UpdateTexture(texture, nullptr, converted->pixels, converted->pitch) != 0) {
    SDL_DestroyTexture(texture);
    texture = nullptr;
  }
  if (converted != argb) SDL_FreeSurface(converted);
  return texture;
}

// The keyed picture's texture: ARGB, streaming, its pixels written through a
// lock so that a later lock reads them back.
SDL_Texture* MakeKeyedTexture(SdlKitState& s, const KitPicture& picture) {
  SDL_Texture* texture = SDL_CreateTexture(s.Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                           picture.Width, picture.Height);
  void* pixels = nullptr;
  int pitch = 0;
  if (texture == nullptr || SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    return nullptr;
  }
  const size_t rowBytes = static_cast<size_t>(picture.Width) * 4;
  for (int y = 0; y < picture.Height; ++y) {
    std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
                picture.Pixels + static_cast<size_t>(y) * picture.Width, rowBytes);
  }
  SDL_UnlockTexture(texture);
  return texture;
}

// An opaque copy of a keyed picture, for a blended draw without the key: the
// ARGB texture would blend by its own alpha. Made for that one draw (the game
// never asks for one), so no picture holds two textures.
SDL_Texture* MakeOpaqueCopy(SdlKitState& s, const KitImage& image) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(image.Texture, nullptr, &pixels, &pitch) != 0) return nullptr;
  SDL_Texture* copy = nullptr;
  if (SDL_Surface* argb = WrapPixels(pixels, image.Width, image.Height, pitch)) {
    copy = MakeTexture(s, argb, s.ScreenFormat);
    SDL_FreeSurface(argb);
  }
  SDL_UnlockTexture(image.Texture);
  return copy;
}

// The texture a draw uses, with the blend applied. The key is honoured only
// when asked for and when the picture has transparent pixels at all (an
// opaque picture is copied faster without blending). Without the key, a keyed
// picture is copied as it is when nothing blends (its colours, alpha left
// behind), and through *temporary, which the caller destroys after the draw,
// when something does.
SDL_Texture* PrepareImage(SdlKitState& s, KitImage& image, int transparent, SDL_Texture** temporary) {
  *temporary = nullptr;
  SDL_Texture* texture = image.Texture;
  const bool keyed = transparent != 0 && image.Keyed;
  if (image.Keyed && !keyed && s.BlendMode != BLEND_NONE) {
    *temporary = MakeOpaqueCopy(s, image);
    texture = *temporary;
    if (texture == nullptr) return nullptr;
  }
  SdlApplyTextureBlend(s, texture, 0xFFFFFF, keyed);
  return texture;
}

// Turns the key colour's pixels transparent; true when any pixel is not opaque.
bool ApplyKey(KitPicture& picture, ColorValue key) {
  bool transparent = false;
  const size_t count = static_cast<size_t>(picture.Width) * picture.Height;
  for (size_t i = 0; i < count; ++i) {
    uint32_t& pixel = picture.Pixels[i];
    if ((pixel & 0xFFFFFFu) == key) pixel &= 0xFFFFFFu;
    if (pixel < 0xFF000000u) transparent = true;
  }
  return transparent;
}

// The fill square in the colour asked for, made or refilled as needed; null
// when it cannot be made (SDL's fill then serves).
SDL_Texture* FillSquareOf(SdlKitState& s, ColorValue color) {
  if (s.FillSquare != nullptr && s.FillSquareColor == color) return s.FillSquare;
  if (s.FillSquare == nullptr) {
    s.FillSquare = SDL_CreateTexture(s.Renderer, s.ScreenFormat, SDL_TEXTUREACCESS_STATIC, FILL_SQUARE_SIDE,
                                     FILL_SQUARE_SIDE);
    if (s.FillSquare == nullptr) return nullptr;
    SDL_SetTextureBlendMode(s.FillSquare, SDL_BLENDMODE_NONE);
  }
  SDL_PixelFormat* format = SDL_AllocFormat(s.ScreenFormat);
  if (format == nullptr) return nullptr;
  // The pixel value SDL's fill would write for this colour.
  const uint32_t pixel = SDL_MapRGBA(format, Red(color), Green(color), Blue(color), 255);
  SDL_FreeFormat(format);
  static uint32_t pixels[FILL_SQUARE_SIDE * FILL_SQUARE_SIDE];
  std::fill(std::begin(pixels), std::end(pixels), pixel);
  if (SDL_UpdateTexture(s.FillSquare, nullptr, pixels, FILL_SQUARE_SIDE * 4) != 0) {
    SDL_DestroyTexture(s.FillSquare);
    s.FillSquare = nullptr;
    return nullptr;
  }
  s.FillSquareColor = color;
  return s.FillSquare;
}

void DestroyImage(KitImage& image) {
  if (image.Texture != nullptr) SDL_DestroyTexture(image.Texture);
  image = KitImage{};
}

}  // namespace

void SdlStartDrawing(SdlKitState& s) {
  s.BlendMode = BLEND_NONE;
  s.BlendParameter = 255;
  s.ClipEmpty = false;
  SDL_RenderSetClipRect(s.Renderer, nullptr);
  KitResetPictureBudget();
}

void SdlEndDrawing(SdlKitState& s) {
  if (s.FillSquare != nullptr) SDL_DestroyTexture(s.FillSquare);
  s.FillSquare = nullptr;
  for (KitImage& image : s.Images) DestroyImage(image);
  s.Images.clear();
  s.Images.shrink_to_fit();
  KitResetPictureBudget();
}

void SdlApplyTextureBlend(SdlKitState& s, SDL_Texture* texture, ColorValue color, bool keyed) {
  const int p = s.BlendParameter;
  SDL_BlendMode mode = keyed ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
  uint8_t alpha = 255;
  ColorValue modulation = color;
  if (s.BlendMode == BLEND_ALPHA) {
    mode = SDL_BLENDMODE_BLEND;
    alpha = static_cast<uint8_t>(p);
  } else if (s.BlendMode == BLEND_ADD) {
    // The source is scaled by p / 255 before it is added.
    mode = SDL_BLENDMODE_ADD;
    modulation = static_cast<ColorValue>(Scale(Red(color), p) << 16 | Scale(Green(color), p) << 8 |
                                         Scale(Blue(color), p));
  }
  SDL_SetTextureBlendMode(texture, mode);
  SDL_SetTextureAlphaMod(texture, alpha);
  SDL_SetTextureColorMod(texture, Red(modulation), Green(modulation), Blue(modulation));
}

void SdlCopyTexture(SdlKitState& s, SDL_Texture* texture, int x, int y, int width, int height) {
  if (s.ClipEmpty || !OnScreen(s, x, y, width, height)) return;
  SDL_Rect target = {x, y, width, height};
  SDL_RenderCopy(s.Renderer, texture, nullptr, &target);
}

int KitClearScreen() {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running) return -1;
  // Clearing covers the whole screen whatever the clip area.
  SDL_SetRenderDrawColor(s.Renderer, 0, 0, 0, 255);
  return SDL_RenderClear(s.Renderer) == 0 ? 0 : -1;
}

int KitPresent() {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running) return -1;
  SDL_RenderPresent(s.Renderer);
  return 0;
}

ColorValue KitMakeColor(int r, int g, int b) {
  KitLockGuard lock(KitLibraryLock());
  auto channel = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return channel(r) << 16 | channel(g) << 8 | channel(b);
}

int KitDrawRect(int x1, int y1, int x2, int y2, ColorValue color, int fill) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running) return -1;
  // Corners in order; just outside the screen is as good as far outside, and
  // keeps the sums below in range.
  const int left = Clamp(std::min(x1, x2), -1, s.Width + 1);
  const int right = Clamp(std::max(x1, x2), -1, s.Width + 1);
  const int top = Clamp(std::min(y1, y2), -1, s.Height + 1);
  const int bottom = Clamp(std::max(y1, y2), -1, s.Height + 1);
  const int width = right - left;
  const int height = bottom - top;
  if (s.ClipEmpty || width <= 0 || height <= 0) return 0;

  if (fill != 0 && s.BlendMode == BLEND_NONE && width <= FILL_SQUARE_SIDE && height <= FILL_SQUARE_SIDE) {
    // The same pixels as SDL's fill, copied without blending or scaling.
    if (SDL_Texture* square = FillSquareOf(s, color)) {
      SDL_Rect source = {0, 0, width, height};
      SDL_Rect target = {left, top, width, height};
      return SDL_RenderCopy(s.Renderer, square, &source, &target) == 0 ? 0 : -1;
    }
  }

  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  uint8_t alpha = 255;
  if (s.BlendMode == BLEND_ALPHA || s.BlendMode == BLEND_ADD) {
    mode = s.BlendMode == BLEND_ALPHA ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_ADD;
    alpha = static_cast<uint8_t>(s.BlendParameter);
  }
  SDL_SetRenderDrawBlendMode(s.Renderer, mode);
  SDL_SetRenderDrawColor(s.Renderer, Red(color), Green(color), Blue(color), alpha);

  SDL_Rect parts[4];
  int count = 0;
  if (fill != 0) {
    parts[count++] = {left, top, width, height};
  } else {
    // The border as four pieces that never overlap, so a blend touches each
    // pixel once.
    parts[count++] = {left, top, width, 1};
    if (height > 1) parts[count++] = {left, bottom - 1, width, 1};
    if (height > 2) {
      parts[count++] = {left, top + 1, 1, height - 2};
      if (width > 1) parts[count++] = {right - 1, top + 1, 1, height - 2};
    }
  }
  return SDL_RenderFillRects(s.Renderer, parts, count) == 0 ? 0 : -1;
}

int KitDrawImage(int x, int y, ImageHandle image, int transparent) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  KitImage* found = s.Running ? FindImage(s, image) : nullptr;
  if (found == nullptr) return -1;
  SDL_Texture* temporary = nullptr;
  if (SDL_Texture* texture = PrepareImage(s, *found, transparent, &temporary)) {
    SdlCopyTexture(s, texture, x, y, found->Width, found->Height);
  }
  if (temporary != nullptr) SDL_DestroyTexture(temporary);
  return 0;
}

int KitDrawImageStretched(int x1, int y1, int x2, int y2, ImageHandle image, int transparent) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  KitImage* found = s.Running ? FindImage(s, image) : nullptr;
  if (found == nullptr) return -1;
  // Corners given right to left or bottom to top mirror the picture.
  const int64_t width = static_cast<int64_t>(x2) - x1;
  const int64_t height = static_cast<int64_t>(y2) - y1;
  const int64_t left = std::min(x1, x2);
  const int64_t top = std::min(y1, y2);
  const int64_t absWidth = width < 0 ? -width : width;
  const int64_t absHeight = height < 0 ? -height : height;
  if (s.ClipEmpty || absWidth == 0 || absHeight == 0 || absWidth > MAX_STRETCH_SIDE || absHeight > MAX_STRETCH_SIDE ||
      !OnScreen(s, left, top, absWidth, absHeight)) {
    return 0;
  }
  SDL_Texture* temporary = nullptr;
  SDL_Texture* texture = PrepareImage(s, *found, transparent, &temporary);
  if (texture == nullptr) return 0;
  SDL_Rect target = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(absWidth),
                     static_cast<int>(absHeight)};
  int flip = (width < 0 ? SDL_FLIP_HORIZONTAL : 0) | (height < 0 ? SDL_FLIP_VERTICAL : 0);
  if (flip == 0) {
    SDL_RenderCopy(s.Renderer, texture, nullptr, &target);
  } else {
    SDL_RenderCopyEx(s.Renderer, texture, nullptr, &target, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
  }
  if (temporary != nullptr) SDL_DestroyTexture(temporary);
  return 0;
}

int KitSetBlend(int mode, int parameter) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (mode != BLEND_NONE && mode != BLEND_ALPHA && mode != BLEND_ADD) return -1;
  s.BlendMode = mode;
  s.BlendParameter = std::clamp(parameter, 0, 255);
  return 0;
}

int KitSetClipArea(int x1, int y1, int x2, int y2) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running) return -1;
  const int left = Clamp(std::min(x1, x2), 0, s.Width);
  const int right = Clamp(std::max(x1, x2), 0, s.Width);
  const int top = Clamp(std::min(y1, y2), 0, s.Height);
  const int bottom = Clamp(std::max(y1, y2), 0, s.Height);
  // SDL reads an empty clip rectangle as no clipping at all, so an empty area
  // is kept as a flag that every draw looks at.
  s.ClipEmpty = right == left || bottom == top;
  if (s.ClipEmpty) return 0;
  SDL_Rect area = {left, top, right - left, bottom - top};
  return SDL_RenderSetClipRect(s.Renderer, &area) == 0 ? 0 : -1;
}

int KitSetTransparentColor(int r, int g, int b) {
  KitLockGuard lock(KitLibraryLock());
  SdlKit().TransparentColor = KitMakeColor(r, g, b);
  return 0;
}

ImageHandle KitLoadImage(const char* path, int) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running) return -1;
  KitPicture picture = {};
  if (KitLoadPicture(path, &picture) != 0) return -1;
  // The key is applied to the decoded pixels, which are freed once the one
  // texture holds them.
  KitImage image = {nullptr, ApplyKey(picture, s.TransparentColor), picture.Width, picture.Height};
  if (image.Keyed) {
    image.Texture = MakeKeyedTexture(s, picture);
  } else if (SDL_Surface* argb = WrapPixels(picture.Pixels, picture.Width, picture.Height, picture.Width * 4)) {
    image.Texture = MakeTexture(s, argb, s.ScreenFormat);
    SDL_FreeSurface(argb);
  }
  KitFreePicture(&picture);
  if (image.Texture == nullptr) return -1;
  s.Images.push_back(image);
  return static_cast<ImageHandle>(s.Images.size() - 1);
}

int64_t KitImageTextureBytes() {
  KitLockGuard lock(KitLibraryLock());
  int64_t bytes = 0;
  for (const KitImage& image : SdlKit().Images) {
    int width = 0;
    int height = 0;
    uint32_t format = 0;
    if (image.Texture != nullptr && SDL_QueryTexture(image.Texture, &format, nullptr, &width, &height) == 0) {
      bytes += int64_t{width} * height * SDL_BYTESPERPIXEL(format);
    }
  }
  return bytes;
}

int KitReadPixel(int x, int y, uint32_t* rgb) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running || rgb == nullptr || x < 0 || y < 0 || x >= s.Width || y >= s.Height) return -1;
  SDL_Rect one = {x, y, 1, 1};
  uint32_t pixel = 0;
  if (SDL_RenderReadPixels(s.Renderer, &one, SDL_PIXELFORMAT_RGB888, &pixel, 4) != 0) return -1;
  *rgb = pixel & 0xFFFFFFu;
  return 0;
}

int KitReadFrame(uint32_t* pixels) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running || pixels == nullptr) return -1;
  if (SDL_RenderReadPixels(s.Renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels, s.Width * 4) != 0) return -1;
  for (int i = 0; i < s.Width * s.Height; ++i) pixels[i] &= 0xFFFFFFu;
  return 0;
}

int KitScreenWidth() { return SdlKit().Width; }
int KitScreenHeight() { return SdlKit().Height; }
