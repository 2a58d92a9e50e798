// A picture's size read from its header, before anything is decoded, so that
// a file claiming a huge picture is refused without the memory it would take.
#pragma once

#include <cstdint>

// The largest picture the kit loads: each side at most 4096 pixels and at most
// 4 Mi pixels in all (16 MiB as 32-bit pixels). The game's own pictures are at
// most 640 x 480.
constexpr int32_t KIT_MAX_PICTURE_SIDE = 4096;
constexpr int64_t KIT_MAX_PICTURE_PIXELS = 4 * 1024 * 1024;

// True when the bytes begin with the PNG signature.
bool KitIsPng(const uint8_t* data, int32_t size);
// Width and height from a PNG's IHDR chunk or a JPEG's first frame header
// (SOF0..SOF15); 0, or -1 when the bytes hold neither.
int KitReadPictureSize(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
// 0 when the picture's header gives a size within the limits above, else -1.
int KitCheckPictureSize(const uint8_t* data, int32_t size);
