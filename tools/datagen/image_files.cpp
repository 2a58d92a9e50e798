// libpng and libjpeg to and from memory; no time stamps or other varying chunks are written.
#include "tools/datagen/image_files.h"

// jpeglib.h needs FILE declared before it.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

#include <filesystem>
#include <fstream>

// libpng's write callback: the io pointer is the Bytes given to png_set_write_fn, and each chunk
// of output is appended to it.
static void PngAppend(png_structp png, png_bytep data, png_size_t length) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Nothing is buffered outside the vector, so flushing has nothing to do.
static void PngFlush(png_structp) {}

// Writes 8-bit RGB, not interlaced, at the strongest zlib level, taking each row straight from
// image.rgb at a stride of width × 3. out is cleared first, so after a failure it may hold a
// partial stream; the return value is what tells.
int EncodePng(const Image& image, Bytes* out) {
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return -1;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return -1;
  }
  // libpng reports errors by longjmp; nothing here holds resources beyond the two structs.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return -1;
  }
  png_set_write_fn(png, out, PngAppend, PngFlush);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(&image.rgb[static_cast<size_t>(y) * image.width * 3]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return 0;
}

// The libjpeg standard error manager is used, whose fatal-error handler exits the process, so this
// returns 0 once compression has run. The output buffer is allocated by jpeg_mem_dest; it is
// copied into out and then freed.
int EncodeJpeg(const Image& image, int quality, Bytes* out) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space and resets quality and sampling, so it must come after
  // the colour space and before the changes below.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Full-resolution colour keeps saturated edges clean.
  for (int c = 0; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  // Computes optimal Huffman tables: a smaller file with the same decoded pixels.
  cinfo.optimize_coding = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&image.rgb[static_cast<size_t>(cinfo.next_scanline) *
                                                    image.width * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  out->assign(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  return 0;
}

// Returns -1 only when the header cannot be read, before out is touched. Output is forced to RGB,
// so a greyscale file still yields three channels per pixel; each decoded row is written straight
// into out->rgb.
int DecodeJpeg(const Bytes& data, Image* out) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out->width = static_cast<int>(cinfo.output_width);
  out->height = static_cast<int>(cinfo.output_height);
  out->rgb.assign(static_cast<size_t>(out->width) * out->height * 3, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &out->rgb[static_cast<size_t>(cinfo.output_scanline) * out->width * 3];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

// Errors from creating folders are ignored here; a folder that is still missing shows up when the
// file fails to open. An existing file is truncated. Returns -1 when the open or the write fails.
int WriteFileBytes(const std::string& path, const Bytes& data) {
  const std::filesystem::path p = std::filesystem::path(path);
  std::error_code error;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), error);
  std::ofstream file(p, std::ios::binary | std::ios::trunc);
  if (!file) return -1;
  file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return file ? 0 : -1;
}
