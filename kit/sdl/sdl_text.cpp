// The SDL kit's text: one Japanese face, the default font and the created
// ones, Shift-JIS texts converted at the edge, and a cache of rendered texts.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "kit/kit_common.h"
#include "kit/sdl/sdl_kit_state.h"
#include "kit/sdl/sdl_kit_test_access.h"
#include "os/os.h"

namespace {

constexpr int DEFAULT_FONT_SIZE = 16;
// Texts of a frame stay rendered between frames; a changing number costs one
// render per change.
constexpr size_t TEXT_CACHE_SIZE = 64;

// Debian's Japanese faces, the monospaced one first.
constexpr const char* FACE_PATHS[] = {
    "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
    "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
};

TTF_Font* OpenFace(SdlKitState& s, int size) {
  return s.FacePath != nullptr ? TTF_OpenFont(s.FacePath, size) : nullptr;
}

void ReportMissingFace(const char* why) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fprintf(stderr, "texts are not drawn: %s (install fonts-vlgothic)\n", why);
}

const KitFont* FindFont(const SdlKitState& s, FontHandle font) {
  if (font < 0 || font > s.FontCount) return nullptr;
  const KitFont* found = &s.Fonts[font];
  return found->Font != nullptr ? found : nullptr;
}

// The byte count of the first `length` bytes of a text, without a pair cut
// in two and without anything past its end.
size_t WholeCharacters(const char* text, int length) {
  size_t n = 0;
  const size_t limit = length > 0 ? static_cast<size_t>(length) : 0;
  while (n < limit && text[n] != '\0') {
    if (IsSjisLeadByte(static_cast<uint8_t>(text[n]))) {
      if (n + 2 > limit || text[n + 1] == '\0') break;
      n += 2;
    } else {
      n += 1;
    }
  }
  return n;
}

// The first n bytes as UTF-8 in the kit's scratch buffer; null when they do
// not convert.
const char* ToUtf8(SdlKitState& s, const char* text, size_t n) {
  s.Scratch.resize(n * 4 + 2);
  char* sjis = s.Scratch.data() + n * 3 + 1;
  std::memcpy(sjis, text, n);
  sjis[n] = '\0';
  return OsSjisToUtf8(sjis, s.Scratch.data(), n * 3 + 1) == 0 ? s.Scratch.data() : nullptr;
}

int MeasureText(SdlKitState& s, const char* text, int length, FontHandle font) {
  const KitFont* found = s.Running && text != nullptr ? FindFont(s, font) : nullptr;
  if (found == nullptr) return 0;
  const size_t n = WholeCharacters(text, length);
  if (n == 0) return 0;
  const char* utf8 = ToUtf8(s, text, n);
  int width = 0;
  int height = 0;
  if (utf8 == nullptr || TTF_SizeUTF8(found->Font, utf8, &width, &height) != 0) return 0;
  return width;
}

void DestroyEntry(KitTextEntry& entry) {
  if (entry.Texture != nullptr) SDL_DestroyTexture(entry.Texture);
  entry.Texture = nullptr;
}

const KitTextEntry* RenderedText(SdlKitState& s, const char* text, size_t n, FontHandle font, const KitFont& face) {
  for (KitTextEntry& entry : s.TextCache) {
    if (entry.Font == font && entry.Text.size() == n && std::memcmp(entry.Text.data(), text, n) == 0) {
      entry.LastUse = ++s.TextUseCount;
      return &entry;
    }
  }
  const char* utf8 = ToUtf8(s, text, n);
  if (utf8 == nullptr) return nullptr;
  // Rendered in white: the draw's colour is a colour modulation.
  const SDL_Color white = {255, 255, 255, 255};
  SDL_Surface* surface = face.Antialiased != 0 ? TTF_RenderUTF8_Blended(face.Font, utf8, white)
                                               : TTF_RenderUTF8_Solid(face.Font, utf8, white);
  if (surface == nullptr) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(s.Renderer, surface);
  KitTextEntry made = {texture, font, std::string(text, n), surface->w, surface->h, ++s.TextUseCount};
  SDL_FreeSurface(surface);
  if (texture == nullptr) return nullptr;

  if (s.TextCache.size() < TEXT_CACHE_SIZE) {
    s.TextCache.push_back(std::move(made));
    return &s.TextCache.back();
  }
  KitTextEntry* oldest = &s.TextCache.front();
  for (KitTextEntry& entry : s.TextCache) {
    if (entry.LastUse < oldest->LastUse) oldest = &entry;
  }
  DestroyEntry(*oldest);
  *oldest = std::move(made);
  return oldest;
}

int DrawText(int x, int y, const char* text, ColorValue color, FontHandle font) {
  SdlKitState& s = SdlKit();
  const KitFont* found = s.Running && text != nullptr ? FindFont(s, font) : nullptr;
  if (found == nullptr) return -1;
  const size_t n = std::strlen(text);
  if (n == 0 || s.ClipEmpty) return 0;
  const KitTextEntry* entry = RenderedText(s, text, n, font, *found);
  if (entry == nullptr) return -1;
  SdlApplyTextureBlend(s, entry->Texture, color & 0xFFFFFFu, true);
  SdlCopyTexture(s, entry->Texture, x, y, entry->Width, entry->Height);
  return 0;
}

}  // namespace

void SdlStartText(SdlKitState& s) {
  s.FacePath = nullptr;
  s.FontCount = 0;
  if (TTF_Init() != 0) {
    ReportMissingFace(TTF_GetError());
    return;
  }
  for (const char* path : FACE_PATHS) {
    if (access(path, R_OK) != 0) continue;
    s.FacePath = path;
    s.Fonts[0] = {OpenFace(s, DEFAULT_FONT_SIZE), 0};
    if (s.Fonts[0].Font != nullptr) return;
  }
  s.FacePath = nullptr;
  ReportMissingFace("no Japanese font face was found");
}

void SdlEndText(SdlKitState& s) {
  for (KitTextEntry& entry : s.TextCache) DestroyEntry(entry);
  s.TextCache.clear();
  for (KitFont& font : s.Fonts) {
    if (font.Font != nullptr) TTF_CloseFont(font.Font);
    font = KitFont{};
  }
  s.FontCount = 0;
  s.FacePath = nullptr;
  if (TTF_WasInit() != 0) TTF_Quit();
}

// Edge colours are not drawn (the kit's fonts have no edge) and vertical text
// is laid out horizontally; the game asks for neither.
int KitDrawText(int x, int y, const char* text, ColorValue color, ColorValue) {
  KitLockGuard lock(KitLibraryLock());
  return DrawText(x, y, text, color, 0);
}

// Font handle 0 is the default font, as in a sprite.
int KitDrawTextWithFont(int x, int y, const char* text, ColorValue color, FontHandle font, ColorValue, int) {
  KitLockGuard lock(KitLibraryLock());
  return DrawText(x, y, text, color, font);
}

int KitGetTextWidth(const char* text, int length, int) {
  KitLockGuard lock(KitLibraryLock());
  return MeasureText(SdlKit(), text, length, 0);
}

int KitGetTextWidthWithFont(const char* text, int length, FontHandle font, int) {
  KitLockGuard lock(KitLibraryLock());
  return MeasureText(SdlKit(), text, length, font);
}

// Every font is of the one face the kit found, whatever the name asked for;
// thickness, character set, edge and the handle and slot wishes are the kit's.
FontHandle CreateFontToHandle(const char*, int size, int, int fontType, int, int, int italic, int, int) {
  KitLockGuard lock(KitLibraryLock());
  SdlKitState& s = SdlKit();
  if (!s.Running || s.FacePath == nullptr || s.FontCount >= KIT_MAX_FONTS) return -1;
  TTF_Font* font = OpenFace(s, size > 0 ? size : DEFAULT_FONT_SIZE);
  if (font == nullptr) return -1;
  if (italic != 0) TTF_SetFontStyle(font, TTF_STYLE_ITALIC);
  const int antialiased = fontType >= 0 && (fontType & FONT_ANTIALIASED) != 0 ? 1 : 0;
  s.Fonts[++s.FontCount] = {font, antialiased};
  return s.FontCount;
}

int KitTextCacheCount() {
  KitLockGuard lock(KitLibraryLock());
  return static_cast<int>(SdlKit().TextCache.size());
}
