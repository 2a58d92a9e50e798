// Pictures decoded by their format's own library (libpng, TurboJPEG), which
// reads the size from the same bytes it decodes: the size checked against the
// limit below is the size decoded, and no pixel memory is taken before it is.
#pragma once

#include <cstdint>

// The largest picture the kit loads: each side at most 4096 pixels and at most
// 4 Mi pixels in all (16 MiB as 32-bit pixels). The game's own pictures are at
// most 640 x 480. A progressive JPEG of more than 500 scans is refused too
// (each scan is a pass over the whole picture).
constexpr int32_t KIT_MAX_PICTURE_SIDE = 4096;
constexpr int64_t KIT_MAX_PICTURE_PIXELS = 4 * 1024 * 1024;

// A decoded picture: Width x Height pixels, rows packed, each 0xAARRGGBB
// (SDL's ARGB8888). Pixels comes from TrackedAlloc; KitFreePicture frees it.
struct KitPicture {
  uint32_t* Pixels;
  int32_t Width;
  int32_t Height;
};

// True when the bytes begin with the PNG signature.
bool KitIsPng(const uint8_t* data, int32_t size);
// True when the bytes begin as a JPEG does (SOI and a marker).
bool KitIsJpeg(const uint8_t* data, int32_t size);
// The size the decoder takes from a PNG's or a JPEG's header (told by the
// signature), whatever the limits; 0, or -1 when the bytes are neither or the
// header is unreadable. Nothing is decoded.
int KitReadPictureSize(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
// Decodes a PNG or a JPEG within the limits above: 0 and the picture, or -1
// with *picture emptied (not PNG or JPEG by signature, damaged, beyond a
// limit). Every format is given as 8-bit colour with alpha: grey and palette
// pictures are expanded, 16-bit channels cut to their high byte, a PNG's
// transparent colour given alpha 0, a JPEG's alpha 255 (a CMYK JPEG's bytes
// C, M, Y, K as B, G, R, A, as before); no gamma is applied.
// A JPEG cut short gives what it holds, the rest as libjpeg fills it (as
// before); a PNG cut short is refused.
int KitDecodePicture(const uint8_t* data, int32_t size, KitPicture* picture);
void KitFreePicture(KitPicture* picture);
