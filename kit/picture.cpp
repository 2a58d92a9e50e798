// PNG through libpng, JPEG through TurboJPEG: each library reads the header,
// the size is checked, and only then is pixel memory taken and decoded into.
#include "kit/picture.h"

#include <png.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <cstring>

#include "os/helpers.h"

namespace {

bool WithinLimits(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= KIT_MAX_PICTURE_SIDE && height <= KIT_MAX_PICTURE_SIDE &&
         width * height <= KIT_MAX_PICTURE_PIXELS;
}

// Text chunks and colour profiles are dropped, but libpng still inflates them:
// their size is capped well below a picture's.
constexpr png_alloc_size_t MAX_PNG_CHUNK_BYTES = 1024 * 1024;

struct PngSource {
  const uint8_t* Data;
  size_t Size;
  size_t At;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->Size - source->At) png_error(png, "cut short");
  std::memcpy(out, source->Data + source->At, count);
  source->At += count;
}

// libpng reports an error only by a jump back into DecodePng; nothing is printed.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// What DecodePng's jump target frees. The blocks are taken after setjmp, so
// they are volatile: the jump back must see their values.
struct PngRead {
  png_structp Png;
  png_infop Info;
  uint32_t* volatile Pixels;
  png_bytep* volatile Rows;
};

void EndPngRead(PngRead* read) {
  png_destroy_read_struct(&read->Png, &read->Info, nullptr);
  TrackedFree(read->Rows);
  read->Rows = nullptr;
}

// Reads the header; when picture is given, checks the size and decodes the
// pixels as B, G, R, A bytes, which is ARGB8888 in memory. libpng then refuses
// a side beyond the limit itself, and it takes no IHDR but the first chunk.
int DecodePng(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, KitPicture* picture) {
  PngSource source = {data, static_cast<size_t>(size), 0};
  PngRead read = {};
  read.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (read.Png == nullptr) return -1;
  read.Info = png_create_info_struct(read.Png);
  if (read.Info == nullptr || setjmp(png_jmpbuf(read.Png)) != 0) {
    TrackedFree(read.Pixels);
    EndPngRead(&read);
    return -1;
  }
  png_set_read_fn(read.Png, &source, ReadPngBytes);
  if (picture != nullptr) png_set_user_limits(read.Png, KIT_MAX_PICTURE_SIDE, KIT_MAX_PICTURE_SIDE);
  png_set_chunk_malloc_max(read.Png, MAX_PNG_CHUNK_BYTES);
  png_read_info(read.Png, read.Info);
  const png_uint_32 w = png_get_image_width(read.Png, read.Info);
  const png_uint_32 h = png_get_image_height(read.Png, read.Info);
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  if (picture == nullptr) {
    EndPngRead(&read);
    return 0;
  }
  if (!WithinLimits(w, h)) png_error(read.Png, "beyond the kit's limit");

  // The transformations SDL_image applied before, so that pictures keep
  // their pixels: 16-bit cut to 8, everything expanded to RGB with alpha.
  const int colorType = png_get_color_type(read.Png, read.Info);
  png_set_strip_16(read.Png);
  png_set_packing(read.Png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(read.Png);
  if (colorType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(read.Png);
  if (png_get_valid(read.Png, read.Info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(read.Png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(read.Png);
  png_set_filler(read.Png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(read.Png);
  png_set_interlace_handling(read.Png);
  png_read_update_info(read.Png, read.Info);
  if (png_get_rowbytes(read.Png, read.Info) != static_cast<size_t>(w) * 4) png_error(read.Png, "unexpected layout");

  read.Pixels = static_cast<uint32_t*>(TrackedAlloc(static_cast<size_t>(w) * h * 4, "DecodePng", __LINE__));
  read.Rows = static_cast<png_bytep*>(TrackedAlloc(sizeof(png_bytep) * h, "DecodePng", __LINE__));
  if (read.Pixels == nullptr || read.Rows == nullptr) png_error(read.Png, "out of memory");
  for (png_uint_32 y = 0; y < h; ++y) read.Rows[y] = reinterpret_cast<png_bytep>(read.Pixels + static_cast<size_t>(y) * w);
  png_read_image(read.Png, read.Rows);
  *picture = {read.Pixels, *width, *height};
  EndPngRead(&read);
  return 0;
}

// A warning (a JPEG cut short, stray bytes between markers) still leaves a
// picture, as libjpeg always gave one; only errors refuse it.
bool TurboJpegFailed(tjhandle handle, int result) { return result != 0 && tjGetErrorCode(handle) != TJERR_WARNING; }

int DecodeJpeg(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, KitPicture* picture) {
  tjhandle handle = tjInitDecompress();
  if (handle == nullptr) return -1;
  int w = 0;
  int h = 0;
  int subsampling = 0;
  int colorspace = 0;
  int result = -1;
  uint32_t* pixels = nullptr;
  if (!TurboJpegFailed(handle, tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &w, &h,
                                                  &subsampling, &colorspace)) &&
      w > 0 && h > 0) {  // tables alone, with no picture, give no size
    *width = w;
    *height = h;
    result = 0;
    if (picture != nullptr && !WithinLimits(w, h)) {
      result = -1;
    } else if (picture != nullptr) {
      pixels = static_cast<uint32_t*>(TrackedAlloc(static_cast<size_t>(w) * h * 4, "DecodeJpeg", __LINE__));
      // A CMYK picture keeps its four bytes as SDL_image gave them: C, M, Y, K
      // as blue, green, red and alpha.
      const int format = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK ? TJPF_CMYK : TJPF_BGRA;
      // At most 500 progressive scans, each a pass over the whole picture.
      if (pixels == nullptr ||
          TurboJpegFailed(handle, tjDecompress2(handle, data, static_cast<unsigned long>(size),
                                                reinterpret_cast<unsigned char*>(pixels), w, w * 4, h, format,
                                                TJFLAG_LIMITSCANS))) {
        TrackedFree(pixels);
        result = -1;
      } else {
        *picture = {pixels, w, h};
      }
    }
  }
  tjDestroy(handle);
  return result;
}

int Decode(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, KitPicture* picture) {
  if (data == nullptr || size <= 0 || width == nullptr || height == nullptr) return -1;
  if (KitIsPng(data, size)) return DecodePng(data, size, width, height, picture);
  if (KitIsJpeg(data, size)) return DecodeJpeg(data, size, width, height, picture);
  return -1;
}

}  // namespace

bool KitIsPng(const uint8_t* data, int32_t size) {
  static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return data != nullptr && size >= 8 && std::memcmp(data, SIGNATURE, 8) == 0;
}

bool KitIsJpeg(const uint8_t* data, int32_t size) {
  return data != nullptr && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

int KitReadPictureSize(const uint8_t* data, int32_t size, int32_t* width, int32_t* height) {
  return Decode(data, size, width, height, nullptr);
}

int KitDecodePicture(const uint8_t* data, int32_t size, KitPicture* picture) {
  if (picture == nullptr) return -1;
  *picture = {};
  int32_t width = 0;
  int32_t height = 0;
  return Decode(data, size, &width, &height, picture);
}

void KitFreePicture(KitPicture* picture) {
  if (picture == nullptr) return;
  TrackedFree(picture->Pixels);
  *picture = {};
}
