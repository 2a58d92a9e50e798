// Picture sizes from PNG and JPEG headers.
#include "kit/picture_size.h"

#include <cstring>

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint32_t BigEndian16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

// The decoder reads IHDR as the first chunk, so that is the size it would use.
int PngSize(const uint8_t* data, int32_t size, int32_t* width, int32_t* height) {
  if (size < 24 || !KitIsPng(data, size)) return -1;
  if (BigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return -1;
  const uint32_t w = BigEndian32(data + 16);
  const uint32_t h = BigEndian32(data + 20);
  if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return -1;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return 0;
}

bool IsFrameHeader(uint8_t marker) {
  // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the markers up to the first frame header, which is the one the decoder
// takes; a scan before any frame header, or the end of the bytes, is no size.
int JpegSize(const uint8_t* data, int32_t size, int32_t* width, int32_t* height) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return -1;
  int64_t at = 2;
  for (;;) {
    while (at < size && data[at] != 0xFF) ++at;  // bytes between segments are skipped, as decoders do
    while (at < size && data[at] == 0xFF) ++at;  // fill bytes
    if (at >= size) return -1;
    const uint8_t marker = data[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return -1;                        // end, or a scan first
    if (at + 2 > size) return -1;
    const uint32_t length = BigEndian16(data + at);
    if (length < 2) return -1;
    if (IsFrameHeader(marker)) {
      if (length < 7 || at + 7 > size) return -1;
      *height = static_cast<int32_t>(BigEndian16(data + at + 3));
      *width = static_cast<int32_t>(BigEndian16(data + at + 5));
      return 0;
    }
    at += length;
  }
}

}  // namespace

bool KitIsPng(const uint8_t* data, int32_t size) {
  static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return size >= 8 && std::memcmp(data, SIGNATURE, 8) == 0;
}

int KitReadPictureSize(const uint8_t* data, int32_t size, int32_t* width, int32_t* height) {
  if (data == nullptr || size <= 0 || width == nullptr || height == nullptr) return -1;
  if (PngSize(data, size, width, height) == 0) return 0;
  return JpegSize(data, size, width, height);
}

int KitCheckPictureSize(const uint8_t* data, int32_t size) {
  int32_t width = 0;
  int32_t height = 0;
  if (KitReadPictureSize(data, size, &width, &height) != 0) return -1;
  // A height of 0 in a JPEG frame header leaves it to a later marker, which is
  // not looked for: such a picture is refused with the rest.
  if (width <= 0 || height <= 0 || width > KIT_MAX_PICTURE_SIDE || height > KIT_MAX_PICTURE_SIDE) return -1;
  return static_cast<int64_t>(width) * height <= KIT_MAX_PICTURE_PIXELS ? 0 : -1;
}
