// Glyph masks rendered with SDL_ttf: the same font file always gives the same coverage.
#include "tools/datagen/text.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>

// Probes each candidate by opening it at size 16 and closing it again, then keeps the first path
// that opens and empties the size cache. A null or empty preferred path is skipped, so the two
// fixed paths are the fallback.
int OpenTextRenderer(TextRenderer* text, const char* preferredPath) {
  // Initialises SDL_ttf only when it is not running yet; a failed init gives -1 before any path is
  // tried.
  if (TTF_WasInit() == 0 && TTF_Init() != 0) return -1;
  const char* candidates[] = {
      preferredPath,
      "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf",
      "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
  };
  for (const char* path : candidates) {
    if (path == nullptr || path[0] == '\0') continue;
    TTF_Font* probe = TTF_OpenFont(path, 16);
    if (probe == nullptr) continue;
    TTF_CloseFont(probe);
    text->path = path;
    text->fonts.clear();
    return 0;
  }
  return -1;
}

void CloseTextRenderer(TextRenderer* text) {
  for (TextFont& f : text->fonts) TTF_CloseFont(f.font);
  text->fonts.clear();
  if (TTF_WasInit() != 0) TTF_Quit();
}

// Looks up the size cache by exact pixel size and opens and caches a new size on a miss. A size
// that fails to open is not cached, so it is retried on every call.
static TTF_Font* FontOfSize(TextRenderer* text, int pixelSize) {
  for (const TextFont& f : text->fonts) {
    if (f.pixelSize == pixelSize) return f.font;
  }
  TTF_Font* font = TTF_OpenFont(text->path.c_str(), pixelSize);
  if (font == nullptr) return nullptr;
  // Hinting off: glyph shapes scale smoothly with the supersampling factor.
  TTF_SetFontHinting(font, TTF_HINTING_NONE);
  text->fonts.push_back(TextFont{pixelSize, font});
  return font;
}

// Size and position are multiplied by `scale` and rounded: with pixelSize 12.4 and scale 4 the
// font opens at 50, and x 10.3 gives originX 41. The empty mask keeps that origin.
Mask TextMask(TextRenderer* text, const char* utf8, float pixelSize, int scale, float x, float y) {
  const int originX = static_cast<int>(std::lround(x * scale));
  const int originY = static_cast<int>(std::lround(y * scale));
  Mask empty = MakeMask(0, 0, originX, originY);
  TTF_Font* font = FontOfSize(text, static_cast<int>(std::lround(pixelSize * scale)));
  if (font == nullptr) return empty;
  const SDL_Color white{255, 255, 255, 255};
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, utf8, white);
  if (rendered == nullptr) return empty;
  // After conversion to ARGB8888, alpha sits in the top 8 bits, so `>> 24` reads coverage whatever
  // format the renderer returned.
  SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(rendered);
  if (surface == nullptr) return empty;
  Mask mask = MakeMask(surface->w, surface->h, originX, originY);
  SDL_LockSurface(surface);
  for (int j = 0; j < surface->h; ++j) {
    // Rows are stepped by pitch, which can be wider than 4 * w.
    const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                        static_cast<size_t>(j) * surface->pitch);
    for (int i = 0; i < surface->w; ++i) {
      mask.values[static_cast<size_t>(j) * mask.width + i] =
          static_cast<float>(row[i] >> 24) / 255.0f;
    }
  }
  SDL_UnlockSurface(surface);
  SDL_FreeSurface(surface);
  return mask;
}

InkBounds MaskInk(const Mask& mask) {
  // Starts inverted, left = width and right = 0, so the first inked sample sets every edge. With
  // no sample at 0.5 or more, left stays >= right and all zeros are returned.
  InkBounds b{mask.width, mask.height, 0, 0};
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      if (mask.values[static_cast<size_t>(y) * mask.width + x] < 0.5f) continue;
      b.left = std::min(b.left, x);
      b.top = std::min(b.top, y);
      b.right = std::max(b.right, x + 1);
      b.bottom = std::max(b.bottom, y + 1);
    }
  }
  if (b.left >= b.right) return InkBounds{0, 0, 0, 0};
  b.left += mask.originX;
  b.right += mask.originX;
  b.top += mask.originY;
  b.bottom += mask.originY;
  return b;
}

void CentreMaskInk(Mask* mask, int scale, float cx, float cy) {
  const InkBounds b = MaskInk(*mask);
  if (b.left >= b.right) return;
  // Ink 40..60 gives a centre of 50. With cx 20 and scale 4 the target is 80, so the origin moves
  // by 30. Empty ink leaves the mask where it is.
  const float inkX = static_cast<float>(b.left + b.right) * 0.5f;
  const float inkY = static_cast<float>(b.top + b.bottom) * 0.5f;
  mask->originX += static_cast<int>(std::lround(cx * scale - inkX));
  mask->originY += static_cast<int>(std::lround(cy * scale - inkY));
}

Mask StretchMask(const Mask& mask, float sx, float sy) {
  const InkBounds b = MaskInk(mask);
  if (b.left >= b.right) return mask;
  const float cx = static_cast<float>(b.left + b.right) * 0.5f - mask.originX;
  const float cy = static_cast<float>(b.top + b.bottom) * 0.5f - mask.originY;
  // The mask only grows when stretched up, plus a 2-sample margin. For example, width 10 with sx 2
  // gives w 22 and shiftX 6. The origin moves back by the shift, so the grid stays on the canvas.
  const int w = static_cast<int>(std::ceil(mask.width * std::max(1.0f, sx))) + 2;
  const int h = static_cast<int>(std::ceil(mask.height * std::max(1.0f, sy))) + 2;
  const int shiftX = (w - mask.width) / 2;
  const int shiftY = (h - mask.height) / 2;
  Mask out = MakeMask(w, h, mask.originX - shiftX, mask.originY - shiftY);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Maps the centre of each output sample back through 1/sx about the ink centre and floors it
      // to the nearest source sample. Samples that fall outside the source keep MakeMask's values.
      const float srcX = (static_cast<float>(x - shiftX) + 0.5f - cx) / sx + cx;
      const float srcY = (static_cast<float>(y - shiftY) + 0.5f - cy) / sy + cy;
      const int ix = static_cast<int>(std::floor(srcX));
      const int iy = static_cast<int>(std::floor(srcY));
      if (ix < 0 || iy < 0 || ix >= mask.width || iy >= mask.height) continue;
      out.values[static_cast<size_t>(y) * w + x] =
          mask.values[static_cast<size_t>(iy) * mask.width + ix];
    }
  }
  return out;
}

Mask SlantMask(const Mask& mask, float shear) {
  const InkBounds b = MaskInk(mask);
  // `base` is the ink's bottom row within the mask, or the mask height when there is no ink. Rows
  // above it shift right and rows below shift left.
  const int base = b.left < b.right ? b.bottom - mask.originY : mask.height;
  // The margin is added on both sides: shear 0.25 over 40 rows gives extra = 11.
  const int extra = static_cast<int>(std::ceil(std::fabs(shear) * mask.height)) + 1;
  Mask out = MakeMask(mask.width + 2 * extra, mask.height, mask.originX - extra, mask.originY);
  for (int y = 0; y < mask.height; ++y) {
    const float offset = shear * static_cast<float>(base - y);
    for (int x = 0; x < out.width; ++x) {
      const int ix = static_cast<int>(std::floor(static_cast<float>(x - extra) - offset + 0.5f));
      if (ix < 0 || ix >= mask.width) continue;
      out.values[static_cast<size_t>(y) * out.width + x] =
          mask.values[static_cast<size_t>(y) * mask.width + ix];
    }
  }
  return out;
}
