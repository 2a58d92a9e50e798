// libFuzzer target of the picture header reader: any bytes give a size or -1,
// never a read past them, and the limit check agrees with the size read.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kit/picture_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact-size copy, so that a read past the end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  const auto length = static_cast<int32_t>(size);
  int32_t width = -1;
  int32_t height = -1;
  const int read = KitReadPictureSize(bytes.data(), length, &width, &height);
  const int check = KitCheckPictureSize(bytes.data(), length);
  if (read != 0 && check == 0) abort();
  if (check == 0 && (width <= 0 || height <= 0 || width > KIT_MAX_PICTURE_SIDE || height > KIT_MAX_PICTURE_SIDE ||
                     static_cast<int64_t>(width) * height > KIT_MAX_PICTURE_PIXELS)) {
    abort();
  }
  return 0;
}
