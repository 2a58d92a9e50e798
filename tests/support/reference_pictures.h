// Plain decoders of the data set's pictures straight over libpng's simplified
// API and libjpeg's own: the yardstick for the generator's pictures and for the
// kit's decoding of them. Results are 8-bit RGB, rows packed.
#pragma once

// jpeglib.h needs FILE declared before it.
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <vector>

namespace reference {

struct Rgb8 {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
  bool IsKey(int x, int y) const { return At(x, y)[0] == 0 && At(x, y)[1] == 0 && At(x, y)[2] == 0; }
  int CountKey() const {
    int n = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) n += IsKey(x, y) ? 1 : 0;
    }
    return n;
  }
};

inline bool DecodePng(const std::vector<uint8_t>& data, Rgb8* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, data.data(), data.size()) == 0) return false;
  image.format = PNG_FORMAT_RGB;
  out->pixels.resize(PNG_IMAGE_SIZE(image));
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  return png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
}

// libjpeg's default error handler ends the process: for well-formed files only.
inline bool DecodeJpeg(const std::vector<uint8_t>& data, Rgb8* out) {
  if (data.size() < 4) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out->width = static_cast<int>(cinfo.output_width);
  out->height = static_cast<int>(cinfo.output_height);
  out->pixels.assign(static_cast<size_t>(out->width) * out->height * 3, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &out->pixels[static_cast<size_t>(cinfo.output_scanline) * out->width * 3];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace reference
