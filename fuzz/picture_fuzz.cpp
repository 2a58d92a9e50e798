// libFuzzer target of the kit's picture loading: any bytes go through the
// size check and the decode of the format's own library. Run under an
// allocation cap (scripts/fuzz), so an input that takes memory beyond the
// kit's limit is a finding; a picture given must be within the limit and of
// the size its header reads.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kit/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact-size copy, so that a read past the end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  const auto length = static_cast<int32_t>(size);
  KitPicture picture;
  if (KitDecodePicture(bytes.data(), length, &picture) != 0) {
    FuzzCheck(picture.Pixels == nullptr, "a refused picture holds no pixels");
    return 0;
  }
  const int64_t w = picture.Width;
  const int64_t h = picture.Height;
  FuzzCheck(picture.Pixels != nullptr && w > 0 && h > 0 && w <= KIT_MAX_PICTURE_SIDE && h <= KIT_MAX_PICTURE_SIDE &&
                w * h <= KIT_MAX_PICTURE_PIXELS,
            "a decoded picture within the limit");
  int32_t width = 0;
  int32_t height = 0;
  FuzzCheck(KitReadPictureSize(bytes.data(), length, &width, &height) == 0 && width == w && height == h,
            "the header's size is the size decoded");
  KitFreePicture(&picture);
  return 0;
}
