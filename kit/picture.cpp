// PNG through libpng, JPEG through libjpeg-turbo: each library reads the
// header, the size is checked against the limits and the budget, and only then
// is pixel memory taken and decoded into.
#include "kit/picture.h"

// jpeglib.h needs FILE declared before it.
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <cstring>

#include "kit/kit.h"

namespace {

bool WithinLimits(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= KIT_MAX_PICTURE_SIDE && height <= KIT_MAX_PICTURE_SIDE &&
         width * height <= KIT_MAX_PICTURE_PIXELS;
}

// The limits of one picture and what is left of a budget: the pixel bytes are
// checked before any pixel memory is taken.
bool WithinBytes(int64_t width, int64_t height, const KitPictureBudget& limits) {
  return WithinLimits(width, height) && width * height * 4 <= limits.Bytes;
}

// One block of work per 64 pixels, rounded up.
int64_t PixelWork(int64_t width, int64_t height) { return (width * height + 63) / 64; }

// No chunk the kit does not use is kept, nor inflated; should one still be
// read, its size is capped well below a picture's.
constexpr png_alloc_size_t MAX_PNG_CHUNK_BYTES = 1024 * 1024;
// libpng's own memory during one read, in all: a few rows of the widest
// picture and the inflater need under 0.2 MiB. A file that makes libpng want
// more (chunks it should have skipped) is refused, whatever chunks it holds.
constexpr size_t MAX_PNG_DECODER_BYTES = 4 << 20;

// libpng's allocations, counted: each block carries its size in front (16
// bytes, which keeps the block aligned as malloc's are). libpng takes a
// refused block as a warning, so the refusal is kept to be checked.
struct PngMemory {
  size_t Live;
  bool Refused;
};
constexpr size_t PNG_BLOCK_HEAD = 16;

png_voidp PngAlloc(png_structp png, png_alloc_size_t size) {
  auto* memory = static_cast<PngMemory*>(png_get_mem_ptr(png));
  if (size > MAX_PNG_DECODER_BYTES - memory->Live) {
    memory->Refused = true;
    return nullptr;
  }
  auto* block = static_cast<uint8_t*>(TrackedAlloc(size + PNG_BLOCK_HEAD, "PngAlloc", __LINE__));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof(size));
  memory->Live += size;
  return block + PNG_BLOCK_HEAD;
}

void PngFree(png_structp png, png_voidp pointer) {
  if (pointer == nullptr) return;
  auto* memory = static_cast<PngMemory*>(png_get_mem_ptr(png));
  uint8_t* block = static_cast<uint8_t*>(pointer) - PNG_BLOCK_HEAD;
  png_alloc_size_t size = 0;
  std::memcpy(&size, block, sizeof(size));
  memory->Live -= size;
  TrackedFree(block);
}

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
int DecodePng(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, const KitPictureBudget& limits,
              int64_t* work, KitPicture* picture) {
  PngSource source = {data, static_cast<size_t>(size), 0};
  PngMemory memory = {0, false};
  PngRead read = {};
  read.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning, &memory, PngAlloc,
                                      PngFree);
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
  // Every chunk but the header, palette, transparency and data (which libpng
  // always handles) is skipped: text, profiles and unknown chunks are not
  // inflated nor kept until the read ends. No pixel needs them: no gamma or
  // colour management is applied.
  png_set_keep_unknown_chunks(read.Png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(read.Png, read.Info);
  const png_uint_32 w = png_get_image_width(read.Png, read.Info);
  const png_uint_32 h = png_get_image_height(read.Png, read.Info);
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  if (picture == nullptr) {
    EndPngRead(&read);
    return 0;
  }
  if (!WithinBytes(w, h, limits) || PixelWork(w, h) > limits.Work) png_error(read.Png, "beyond the kit's limit");
  *work = PixelWork(w, h);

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
  if (memory.Refused) png_error(read.Png, "beyond the decoder's memory");
  *picture = {read.Pixels, *width, *height};
  EndPngRead(&read);
  return 0;
}

// A warning (a JPEG cut short, stray bytes between markers) still leaves a
// picture, as libjpeg always gave one; only errors refuse it.
bool TurboJpegFailed(tjhandle handle, int result) { return result != 0 && tjGetErrorCode(handle) != TJERR_WARNING; }

constexpr int MAX_JPEG_SCANS = 500;

// libjpeg reports an error by a jump back into DecodeJpegPixels, as it does
// when the progress monitor finds the work beyond its cap; nothing is printed.
struct JpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

// The work the decoder does, counted as it does it: while the input is taken
// in, libjpeg calls the monitor before each row of blocks of a scan (and each
// marker between scans), so each call is counted as one row of the scan.
struct JpegProgress {
  jpeg_progress_mgr Manager;
  JpegErrors* Errors;
  bool TakingInput;
  int64_t Work;
  int64_t Cap;
};

[[noreturn]] void JpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->Jump, 1); }
void JpegMessage(j_common_ptr) {}

int64_t ScanRowBlocks(const jpeg_decompress_struct* info) {
  if (info->comps_in_scan == 1) {
    const jpeg_component_info* component = info->cur_comp_info[0];
    return static_cast<int64_t>(component->width_in_blocks) * component->v_samp_factor;
  }
  return static_cast<int64_t>(info->MCUs_per_row) * info->blocks_in_MCU;
}

void JpegMonitor(j_common_ptr common) {
  auto* info = reinterpret_cast<jpeg_decompress_struct*>(common);
  auto* progress = reinterpret_cast<JpegProgress*>(common->progress);
  if (progress->TakingInput) progress->Work += ScanRowBlocks(info);
  if (info->input_scan_number > MAX_JPEG_SCANS || progress->Work > progress->Cap) {
    std::longjmp(progress->Errors->Jump, 1);
  }
}

// Every block of every component: what the output pass visits.
int64_t PictureBlocks(const jpeg_decompress_struct* info) {
  int64_t blocks = 0;
  for (int c = 0; c < info->num_components; ++c) {
    blocks += static_cast<int64_t>(info->comp_info[c].width_in_blocks) * info->comp_info[c].height_in_blocks;
  }
  return blocks;
}

// What DecodeJpegPixels's jump target frees. The blocks are taken after
// setjmp, so they are volatile: the jump back must see their values.
struct JpegRead {
  jpeg_decompress_struct Info;
  JpegErrors Errors;
  JpegProgress Progress;
  uint32_t* volatile Pixels;
  JSAMPROW* volatile Rows;
};

// Decodes as TurboJPEG's tjDecompress2 did, with the same settings of the same
// library, so the pixels are the same; the monitor adds the cap on the work.
// Only trivially destructible locals here, as setjmp needs.
int DecodeJpegPixels(JpegRead* read, const uint8_t* data, int32_t size, J_COLOR_SPACE output, int32_t w,
                     int32_t h) {
  jpeg_decompress_struct* info = &read->Info;
  info->err = jpeg_std_error(&read->Errors.Manager);
  read->Errors.Manager.error_exit = JpegError;
  read->Errors.Manager.output_message = JpegMessage;
  if (setjmp(read->Errors.Jump) != 0) {
    jpeg_destroy_decompress(info);
    TrackedFree(read->Rows);
    TrackedFree(read->Pixels);
    read->Rows = nullptr;
    read->Pixels = nullptr;
    return -1;
  }
  jpeg_create_decompress(info);
  read->Progress.Manager.progress_monitor = JpegMonitor;
  read->Progress.Errors = &read->Errors;
  info->progress = &read->Progress.Manager;
  jpeg_mem_src(info, data, static_cast<unsigned long>(size));
  jpeg_read_header(info, TRUE);
  info->out_color_space = output;
  // The cap: what is left, and no more than the picture's own passes allow.
  // The output pass visits every block once, whatever the scans did.
  const int64_t blocks = PictureBlocks(info);
  const int64_t passes = blocks * KIT_MAX_PICTURE_PASSES;
  const int64_t own = passes > KIT_MIN_PICTURE_WORK ? passes : KIT_MIN_PICTURE_WORK;
  if (read->Progress.Cap > own) read->Progress.Cap = own;
  read->Progress.Work += blocks;
  if (read->Progress.Work > read->Progress.Cap) JpegError(reinterpret_cast<j_common_ptr>(info));
  read->Progress.TakingInput = true;
  jpeg_start_decompress(info);
  read->Progress.TakingInput = false;
  // The rows below are of the size TurboJPEG read.
  if (static_cast<int32_t>(info->output_width) != w || static_cast<int32_t>(info->output_height) != h ||
      info->output_components != 4) {
    JpegError(reinterpret_cast<j_common_ptr>(info));
  }
  read->Pixels = static_cast<uint32_t*>(TrackedAlloc(static_cast<size_t>(w) * h * 4, "DecodeJpeg", __LINE__));
  read->Rows = static_cast<JSAMPROW*>(TrackedAlloc(sizeof(JSAMPROW) * static_cast<size_t>(h), "DecodeJpeg", __LINE__));
  if (read->Pixels == nullptr || read->Rows == nullptr) JpegError(reinterpret_cast<j_common_ptr>(info));
  for (int32_t y = 0; y < h; ++y) read->Rows[y] = reinterpret_cast<JSAMPROW>(read->Pixels + static_cast<size_t>(y) * w);
  while (info->output_scanline < info->output_height) {
    jpeg_read_scanlines(info, read->Rows + info->output_scanline, info->output_height - info->output_scanline);
  }
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);
  TrackedFree(read->Rows);
  read->Rows = nullptr;
  return 0;
}

int DecodeJpeg(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, const KitPictureBudget& limits,
               int64_t* work, KitPicture* picture) {
  tjhandle handle = tjInitDecompress();
  if (handle == nullptr) return -1;
  int w = 0;
  int h = 0;
  int subsampling = 0;
  int colorspace = 0;
  // TurboJPEG's header reading decides which JPEGs are taken, as it did when
  // it decoded them too.
  const bool header = !TurboJpegFailed(handle, tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &w,
                                                                   &h, &subsampling, &colorspace));
  tjDestroy(handle);
  if (!header || w <= 0 || h <= 0) return -1;  // tables alone, with no picture, give no size
  *width = w;
  *height = h;
  if (picture == nullptr) return 0;
  if (!WithinBytes(w, h, limits)) return -1;
  JpegRead read = {};
  read.Progress.Cap = limits.Work;
  // A CMYK picture keeps its four bytes as SDL_image gave them: C, M, Y, K
  // as blue, green, red and alpha.
  const J_COLOR_SPACE output = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK ? JCS_CMYK : JCS_EXT_BGRA;
  const int result = DecodeJpegPixels(&read, data, size, output, w, h);
  *work = read.Progress.Work < read.Progress.Cap ? read.Progress.Work : read.Progress.Cap;
  if (result != 0) return -1;
  *picture = {read.Pixels, w, h};
  return 0;
}

int Decode(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, const KitPictureBudget& limits,
           int64_t* work, KitPicture* picture) {
  if (data == nullptr || size <= 0 || width == nullptr || height == nullptr) return -1;
  if (KitIsPng(data, size)) return DecodePng(data, size, width, height, limits, work, picture);
  if (KitIsJpeg(data, size)) return DecodeJpeg(data, size, width, height, limits, work, picture);
  return -1;
}

// The run's budget: what its pictures may still take.
KitPictureBudget& RunBudget() {
  static KitPictureBudget left = {KIT_PICTURES_BYTES_TOTAL, KIT_PICTURES_WORK_TOTAL, KIT_PICTURES_READ_TOTAL};
  return left;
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
  int64_t work = 0;
  return Decode(data, size, width, height, {0, 0, 0}, &work, nullptr);
}

int KitDecodePicture(const uint8_t* data, int32_t size, KitPicture* picture) {
  KitPictureBudget onePicture = {KIT_MAX_PICTURE_PIXELS * 4, KIT_PICTURES_WORK_TOTAL, KIT_MAX_WHOLE_FILE_BYTES};
  return KitDecodePictureWithin(data, size, &onePicture, picture);
}

int KitDecodePictureWithin(const uint8_t* data, int32_t size, KitPictureBudget* left, KitPicture* picture) {
  if (picture == nullptr) return -1;
  *picture = {};
  if (left == nullptr) return -1;
  int32_t width = 0;
  int32_t height = 0;
  int64_t work = 0;
  const int result = Decode(data, size, &width, &height, *left, &work, picture);
  left->Work -= work;
  if (result == 0) left->Bytes -= int64_t{width} * height * 4;
  return result;
}

void KitFreePicture(KitPicture* picture) {
  if (picture == nullptr) return;
  TrackedFree(picture->Pixels);
  *picture = {};
}

int KitLoadPicture(const char* path, KitPicture* picture) {
  KitLockGuard guard(KitLibraryLock());
  if (picture == nullptr) return -1;
  *picture = {};
  uint8_t* data = nullptr;
  int32_t size = 0;
  KitPictureBudget& left = RunBudget();
  const int32_t most = static_cast<int32_t>(left.Read < KIT_MAX_WHOLE_FILE_BYTES ? left.Read : KIT_MAX_WHOLE_FILE_BYTES);
  if (KitReadWholeFileUpTo(path, most, &data, &size) != 0) return -1;
  left.Read -= size;
  const int result = KitDecodePictureWithin(data, size, &left, picture);
  TrackedFree(data);
  return result;
}

void KitResetPictureBudget() {
  KitLockGuard guard(KitLibraryLock());
  RunBudget() = {KIT_PICTURES_BYTES_TOTAL, KIT_PICTURES_WORK_TOTAL, KIT_PICTURES_READ_TOTAL};
}

KitPictureBudget KitPictureBudgetLeft() {
  KitLockGuard guard(KitLibraryLock());
  return RunBudget();
}
