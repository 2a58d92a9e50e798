// Shared pieces of the SDL kit's tests: a fixture that starts and ends the kit
// around each test, a scratch folder, and writers for fixture files.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/sdl/sdl_kit_test_access.h"
#include "support/temp_folder.h"

namespace sdltest {

// A scratch folder for the process, removed at exit (/tmp itself should
// none be made).
inline const std::string& ScratchDir() {
  static test_support::TempFolder folder;
  static const std::string path = folder.Make("sdl") ? folder.Path() : "/tmp";
  return path;
}

inline std::string HostPath(const std::string& name) { return ScratchDir() + "/" + name; }

// The kit's form of a host path: "/" is the drive C:.
inline std::string KitPath(const std::string& name) {
  std::string path = "C:" + HostPath(name);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

inline void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(HostPath(name).c_str(), "wb");
  ASSERT_NE(file, nullptr);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

inline std::vector<uint8_t> ReadBytes(const std::string& name) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(HostPath(name).c_str(), "rb");
  if (file == nullptr) return bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

// A picture of rows of 0x00RRGGBB values (every pixel opaque).
inline SDL_Surface* MakeSurface(const std::vector<std::vector<uint32_t>>& rows) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows[0].size());
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | rows[y][x];
  }
  return surface;
}

inline void WritePng(const std::string& name, const std::vector<std::vector<uint32_t>>& rows) {
  SDL_Surface* surface = MakeSurface(rows);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(surface->w);
  image.height = static_cast<png_uint_32>(surface->h);
  image.format = PNG_FORMAT_BGRA;  // ARGB8888 in memory
  EXPECT_NE(png_image_write_to_file(&image, HostPath(name).c_str(), 0, surface->pixels, surface->pitch, nullptr), 0)
      << image.message;
  SDL_FreeSurface(surface);
}

inline void WriteJpeg(const std::string& name, const std::vector<std::vector<uint32_t>>& rows) {
  SDL_Surface* surface = MakeSurface(rows);
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(tjCompress2(handle, static_cast<unsigned char*>(surface->pixels), surface->w, surface->pitch, surface->h,
                        TJPF_BGRA, &jpeg, &size, TJSAMP_420, 95, 0), 0);
  WriteBytes(name, std::vector<uint8_t>(jpeg, jpeg + size));
  tjFree(jpeg);
  tjDestroy(handle);
  SDL_FreeSurface(surface);
}

inline std::vector<std::vector<uint32_t>> Solid(int w, int h, uint32_t rgb) {
  return std::vector<std::vector<uint32_t>>(static_cast<size_t>(h), std::vector<uint32_t>(static_cast<size_t>(w), rgb));
}

// 16-bit mono PCM at 44100 Hz: `samples` of a square wave.
inline void WriteWav(const std::string& name, int samples) {
  std::vector<uint8_t> b;
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&b](uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  const uint32_t dataBytes = static_cast<uint32_t>(samples) * 2;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  u32(36 + dataBytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(44100);
  u32(44100 * 2);
  u16(2);
  u16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(dataBytes);
  for (int i = 0; i < samples; ++i) u16((i / 50) % 2 == 0 ? 8000 : static_cast<uint16_t>(-8000));
  WriteBytes(name, b);
}

// ctest sets both; run by hand the tests still need no screen or sound card.
inline void UseDummyDrivers() {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// Starts the kit (dummy drivers under ctest) for each test and ends it after,
// so every test begins from a fresh kit and KitEnd's release is exercised.
class KitTest : public testing::Test {
 protected:
  void SetUp() override {
    UseDummyDrivers();
    ASSERT_EQ(KitInit(), 0);
    KitSetDrawTarget(TARGET_BACK_BUFFER);
    KitClearScreen();
  }
  void TearDown() override { KitEnd(); }

  static uint32_t Pixel(int x, int y) {
    uint32_t rgb = 0xDEADBEEF;
    EXPECT_EQ(KitReadPixel(x, y, &rgb), 0);
    return rgb;
  }

  static std::vector<uint32_t> Frame() {
    std::vector<uint32_t> pixels(static_cast<size_t>(KitScreenWidth() * KitScreenHeight()));
    EXPECT_EQ(KitReadFrame(pixels.data()), 0);
    return pixels;
  }
};

}  // namespace sdltest
