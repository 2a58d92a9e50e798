// The kit's picture decoding: the size checked is the size the format's own
// library decodes, whatever bytes are hidden around the headers; limits on
// size and progressive scans; the budgets of pixel bytes and decoding work,
// per picture and over a run; PNG chunks the kit does not use; every PNG kind
// given as 8-bit colour with alpha, every JPEG kind as TurboJPEG decodes it;
// and the data set's pictures decoded as a plain libpng / libjpeg reader does.
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/file_layer.h"
#include "kit/picture.h"
#include "support/dataset.h"
#include "support/platform_test_util.h"
#include "support/reference_pictures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A w x h gradient as a JPEG made by TurboJPEG (4:2:0, quality 90).
Bytes MakeJpeg(int w, int h, int flags = 0) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 / 3);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(handle, rgb.data(), w, w * 3, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, flags), 0);
  Bytes jpeg(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return jpeg;
}

// Where the first segment with this marker starts (its FF), walking the
// segments from SOI; 0 when there is none before the first scan's data.
size_t FindSegment(const Bytes& b, uint8_t marker) {
  size_t at = 2;
  while (at + 4 <= b.size() && b[at] == 0xFF) {
    if (b[at + 1] == marker) return at;
    if (b[at + 1] == 0xDA) return 0;
    at += 2 + (size_t{b[at + 2]} << 8 | b[at + 3]);
  }
  return 0;
}

Bytes Inserted(Bytes b, size_t at, const Bytes& extra) {
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
  return b;
}

// The frame header's height and width set to w x h (the scan data stays).
Bytes WithFrameSize(Bytes b, uint16_t w, uint16_t h) {
  const size_t sof = FindSegment(b, 0xC0);
  EXPECT_NE(sof, 0u);
  b[sof + 5] = static_cast<uint8_t>(h >> 8);
  b[sof + 6] = static_cast<uint8_t>(h);
  b[sof + 7] = static_cast<uint8_t>(w >> 8);
  b[sof + 8] = static_cast<uint8_t>(w);
  return b;
}

// A comment segment whose body holds a small frame header (16 x 16), for a
// reader that takes FF 00 for a marker with a length: "FF 00 00 06" skips it
// six bytes on, right into the comment's body.
Bytes HiddenFrameHeader(bool aimedByStuffedZero) {
  Bytes fake = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03,
                0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
  Bytes b = {0xFF, 0xFE, 0x00, static_cast<uint8_t>(2 + fake.size())};
  b.insert(b.end(), fake.begin(), fake.end());
  if (aimedByStuffedZero) b.insert(b.begin(), {0xFF, 0x00, 0x00, 0x06});
  return b;
}

struct Decoded {
  int result;
  KitPicture picture;
  Decoded(const Bytes& b) : result(KitDecodePicture(b.data(), static_cast<int32_t>(b.size()), &picture)) {}
  ~Decoded() { KitFreePicture(&picture); }
  std::vector<uint32_t> Pixels() const {
    return result == 0 ? std::vector<uint32_t>(picture.Pixels, picture.Pixels + picture.Width * picture.Height)
                       : std::vector<uint32_t>();
  }
};

TEST(PictureTest, JpegHeadersAreReadWhereTheDecoderReadsThem) {
  const Bytes plain = MakeJpeg(40, 24);
  const size_t sof = FindSegment(plain, 0xC0);
  const size_t tables = FindSegment(plain, 0xDB);
  ASSERT_NE(sof, 0u);
  ASSERT_NE(tables, 0u);
  ASSERT_LT(tables, sof) << "TurboJPEG writes its tables before the frame header";
  const Decoded reference(plain);
  ASSERT_EQ(reference.result, 0);

  // Each layout of the picture as made, and of the same with a huge true frame.
  const auto layouts = [&](const Bytes& b) {
    return std::vector<std::pair<const char*, Bytes>>{
        {"frame header after its tables", b},
        {"fill bytes before a marker", Inserted(b, sof, {0xFF, 0xFF, 0xFF})},
        {"FF 00 and other bytes between segments", Inserted(b, sof, {0xFF, 0x00, 0x00, 0x06, 0x12})},
        {"a frame header inside a comment", Inserted(b, tables, HiddenFrameHeader(false))},
        {"FF 00 aimed at a frame header inside a comment", Inserted(b, tables, HiddenFrameHeader(true))},
    };
  };
  for (const uint16_t side : {0, 16384}) {  // 0: as made, 40 x 24
    const Bytes made = side == 0 ? plain : WithFrameSize(plain, side, side);
    for (const auto& [name, bytes] : layouts(made)) {
      SCOPED_TRACE(testing::Message() << name << ", side " << side);
      int32_t width = 0;
      int32_t height = 0;
      EXPECT_EQ(KitReadPictureSize(bytes.data(), static_cast<int32_t>(bytes.size()), &width, &height), 0);
      EXPECT_EQ(width, side == 0 ? 40 : side);
      EXPECT_EQ(height, side == 0 ? 24 : side);
      const Decoded decoded(bytes);
      if (side != 0) {
        EXPECT_EQ(decoded.result, -1);
        continue;
      }
      ASSERT_EQ(decoded.result, 0);
      EXPECT_EQ(decoded.picture.Width, 40);
      EXPECT_EQ(decoded.picture.Height, 24);
      EXPECT_EQ(decoded.Pixels(), reference.Pixels());
    }
  }
}

// A picture beyond the size limit is refused also where the bytes left would
// hold its pixels: the run's whole budget is more than one picture's limit.
int DecodedWithinTheRunsBudget(const Bytes& b) {
  KitPictureBudget whole = {KIT_PICTURES_BYTES_TOTAL, KIT_PICTURES_WORK_TOTAL, KIT_PICTURES_READ_TOTAL};
  KitPicture picture;
  const int result = KitDecodePictureWithin(b.data(), static_cast<int32_t>(b.size()), &whole, &picture);
  KitFreePicture(&picture);
  return result;
}

TEST(PictureTest, JpegSizesAtTheLimitsEdge) {
  const Bytes small = MakeJpeg(16, 16);
  struct Case {
    uint16_t w, h;
    int result;
  };
  // The scan data is a 16 x 16 picture's: the rest decodes as libjpeg fills it.
  // At most 8192 a side and 16 Mi pixels: a phone photo and pictures just past
  // 4096 a side or 4 Mi pixels load.
  for (const Case& c : {Case{4032, 3024, 0}, Case{4097, 1, 0}, Case{2049, 2049, 0}, Case{8192, 2048, 0},
                        Case{2048, 8192, 0}, Case{4096, 4096, 0}, Case{8193, 1, -1}, Case{1, 8193, -1},
                        Case{8192, 2049, -1}, Case{4097, 4096, -1}, Case{60000, 60000, -1}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const Bytes jpeg = WithFrameSize(small, c.w, c.h);
    const Decoded decoded(jpeg);
    EXPECT_EQ(decoded.result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(decoded.picture.Width, c.w);
      EXPECT_EQ(decoded.picture.Height, c.h);
    } else {
      EXPECT_EQ(DecodedWithinTheRunsBudget(jpeg), -1);
    }
  }
}

// A CMYK JPEG's four bytes come through as they were before: C, M, Y and K
// as blue, green, red and alpha of each pixel.
TEST(PictureTest, CmykJpegKeepsItsBytes) {
  Bytes cmyk(16 * 8 * 4);
  for (size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = static_cast<uint8_t>(i * 3);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(tjCompress2(handle, cmyk.data(), 16, 16 * 4, 8, TJPF_CMYK, &out, &size, TJSAMP_444, 90, 0), 0);
  const Bytes jpeg(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  handle = tjInitDecompress();
  Bytes expected(cmyk.size());
  ASSERT_EQ(tjDecompress2(handle, jpeg.data(), jpeg.size(), expected.data(), 16, 16 * 4, 8, TJPF_CMYK, 0), 0);
  tjDestroy(handle);
  const Decoded decoded(jpeg);
  ASSERT_EQ(decoded.result, 0);
  for (size_t i = 0; i < 16 * 8; ++i) {
    const uint8_t* p = &expected[i * 4];
    ASSERT_EQ(decoded.picture.Pixels[i], uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]) << i;
  }
}

// Copies of the first scan of a progressive JPEG, put after it: libjpeg warns
// of a bogus progression and decodes on, one pass of the picture a scan.
Bytes WithScans(const Bytes& progressive, int scans) {
  std::vector<size_t> starts;
  for (size_t i = 2; i + 1 < progressive.size(); ++i) {
    if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) starts.push_back(i);
  }
  EXPECT_GE(starts.size(), 2u);
  const auto first = progressive.begin() + static_cast<std::ptrdiff_t>(starts[0]);
  const auto second = progressive.begin() + static_cast<std::ptrdiff_t>(starts[1]);
  Bytes b(progressive.begin(), second);
  for (int i = static_cast<int>(starts.size()); i < scans; ++i) b.insert(b.end(), first, second);
  b.insert(b.end(), second, progressive.end());
  return b;
}

TEST(PictureTest, ProgressiveJpegOfMoreThan500ScansIsRefused) {
  const Bytes progressive = MakeJpeg(32, 32, TJFLAG_PROGRESSIVE);
  const Decoded reference(progressive);
  ASSERT_EQ(reference.result, 0);
  const Decoded limit(WithScans(progressive, 500));
  EXPECT_EQ(limit.result, 0);
  EXPECT_EQ(limit.Pixels(), reference.Pixels());
  EXPECT_EQ(Decoded(WithScans(progressive, 501)).result, -1);
  EXPECT_EQ(Decoded(WithScans(progressive, 20000)).result, -1);
}

// Files that begin as a JPEG or a PNG and go on as another format: the kit's
// decoders never look for another one.
TEST(PictureTest, OtherFormatsBehindAJpegOrPngStartAreRefused) {
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8192' height='8192'>"
                          "<rect width='8192' height='8192' fill='red'/></svg>";
  // A JFIF header, or a frame header of 272 x 272 with no zero byte, which a
  // text search for "<svg" reads through.
  const Bytes jpegStart = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  const Bytes frameStart = {0xFF, 0xD8, 0xFF, 0xC0, 0x01, 0x01, 0x08, 0x01, 0x10, 0x01, 0x10, 0x03, ' '};
  const Bytes pngStart = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x20, 0x00, 0x20, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                     ',', 0, 0, 0, 0, 0x00, 0x20, 0x00, 0x20, 0, 2, 2, 0x44, 0x01, 0, ';'};
  const Bytes bmp = {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0, 0, 0x20, 0, 0, 0, 0x20, 0, 0};
  for (const Bytes& start : {jpegStart, frameStart, pngStart}) {
    for (const Bytes& rest : {Bytes(svg.begin(), svg.end()), gif, bmp}) {
      Bytes b = start;
      b.insert(b.end(), rest.begin(), rest.end());
      b.resize(384, ' ');
      int32_t width = 0;
      int32_t height = 0;
      EXPECT_EQ(KitReadPictureSize(b.data(), static_cast<int32_t>(b.size()), &width, &height), -1);
      EXPECT_EQ(Decoded(b).result, -1);
    }
  }
  // Those formats on their own are refused as well.
  EXPECT_EQ(Decoded(Bytes(svg.begin(), svg.end())).result, -1);
  EXPECT_EQ(Decoded(gif).result, -1);
  EXPECT_EQ(Decoded(bmp).result, -1);
}

// A PNG written with libpng: rows in the file's own layout.
struct PngSpec {
  int width, height, depth, colorType;
  bool interlaced;
  std::vector<Bytes> rows;
  std::vector<png_color> palette;
  Bytes transparency;               // tRNS of a palette: alpha per entry
  png_color_16 transparentColour{};  // tRNS of a grey or colour picture
  bool colourKeyed = false;
};

void AppendTo(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

Bytes MakePng(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendTo, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.transparency.empty()) {
    png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
  }
  if (spec.colourKeyed) png_set_tRNS(png, info, nullptr, 0, &spec.transparentColour);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (const Bytes& row : spec.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(PictureTest, EveryPngKindIsGivenAsEightBitColourWithAlpha) {
  const std::vector<png_color> palette = {{0, 0, 0}, {255, 0, 0}, {0, 128, 255}};
  struct Case {
    const char* name;
    PngSpec spec;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"RGB", {3, 1, 8, PNG_COLOR_TYPE_RGB, false, {{1, 2, 3, 40, 50, 60, 255, 0, 128}}},
       {0xFF010203, 0xFF28323C, 0xFFFF0080}},
      {"RGBA", {2, 1, 8, PNG_COLOR_TYPE_RGBA, false, {{1, 2, 3, 0, 9, 8, 7, 200}}}, {0x00010203, 0xC8090807}},
      {"16-bit RGB, cut to the high byte", {2, 1, 16, PNG_COLOR_TYPE_RGB, false, {{0x12, 0xFF, 0x34, 0x80, 0x56, 0x01, 0xFF, 0xFF, 0, 0xFF, 0x80, 0}}},
       {0xFF123456, 0xFFFF0080}},
      {"2-bit grey, widened", {4, 1, 2, PNG_COLOR_TYPE_GRAY, false, {{0x1B}}}, {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
      {"grey with alpha", {1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, {{0x40, 0x7F}}}, {0x7F404040}},
      {"palette with alpha per entry", {3, 1, 8, PNG_COLOR_TYPE_PALETTE, false, {{0, 1, 2}}, palette, {0, 255, 100}},
       {0x00000000, 0xFFFF0000, 0x640080FF}},
      {"RGB with a transparent colour", {2, 1, 8, PNG_COLOR_TYPE_RGB, false, {{9, 9, 9, 1, 2, 3}}, {}, {}, {0, 9, 9, 9, 0}, true},
       {0x00090909, 0xFF010203}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded decoded(MakePng(c.spec));
    ASSERT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.picture.Width, c.spec.width);
    EXPECT_EQ(decoded.Pixels(), c.expected);
  }

  // Interlaced, the same pixels as the plain file's.
  PngSpec spec = {13, 11, 8, PNG_COLOR_TYPE_RGB, false, {}};
  for (int y = 0; y < spec.height; ++y) {
    Bytes row;
    for (int x = 0; x < spec.width * 3; ++x) row.push_back(static_cast<uint8_t>(x * 19 + y * 7));
    spec.rows.push_back(row);
  }
  const Decoded plain(MakePng(spec));
  spec.interlaced = true;
  const Decoded interlaced(MakePng(spec));
  ASSERT_EQ(plain.result, 0);
  ASSERT_EQ(interlaced.result, 0);
  EXPECT_EQ(interlaced.Pixels(), plain.Pixels());
}

Bytes Be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

// An IHDR chunk with a right CRC, from the format's table: length, type,
// width, height, depth 8, colour type 2, methods 0.
Bytes Ihdr(uint32_t w, uint32_t h) {
  Bytes body = {'I', 'H', 'D', 'R'};
  for (const Bytes& part : {Be32(w), Be32(h)}) body.insert(body.end(), part.begin(), part.end());
  body.insert(body.end(), {8, 2, 0, 0, 0});
  Bytes chunk = Be32(13);
  chunk.insert(chunk.end(), body.begin(), body.end());
  const Bytes crc = Be32(static_cast<uint32_t>(crc32(0, body.data(), static_cast<unsigned>(body.size()))));
  chunk.insert(chunk.end(), crc.begin(), crc.end());
  return chunk;
}

TEST(PictureTest, PngSizesAreLibpngsAndLimited) {
  PngSpec spec = {4, 2, 8, PNG_COLOR_TYPE_RGB, false, {Bytes(12, 7), Bytes(12, 9)}};
  const Bytes good = MakePng(spec);
  ASSERT_EQ(Decoded(good).result, 0);
  // A header that claims a huge picture, first or after the real one.
  Bytes huge = good;
  const Bytes hugeHeader = Ihdr(65535, 65535);
  std::copy(hugeHeader.begin(), hugeHeader.end(), huge.begin() + 8);
  const Bytes second = Inserted(good, 8 + hugeHeader.size(), hugeHeader);
  int32_t width = 0;
  int32_t height = 0;
  EXPECT_EQ(KitReadPictureSize(huge.data(), static_cast<int32_t>(huge.size()), &width, &height), 0);
  EXPECT_EQ(width, 65535);
  EXPECT_EQ(Decoded(huge).result, -1);
  EXPECT_EQ(Decoded(second).result, -1);
  // Cut short inside its data.
  EXPECT_EQ(Decoded(Bytes(good.begin(), good.end() - 20)).result, -1);

  struct Case {
    int w, h, result;
  };
  for (const Case& c : {Case{4097, 1, 0}, Case{2049, 2049, 0}, Case{8192, 2048, 0}, Case{1, 8192, 0},
                        Case{8193, 1, -1}, Case{1, 8193, -1}, Case{8192, 2049, -1}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    PngSpec big = {c.w, c.h, 8, PNG_COLOR_TYPE_GRAY, false, std::vector<Bytes>(static_cast<size_t>(c.h), Bytes(static_cast<size_t>(c.w), 0x80))};
    const Bytes png = MakePng(big);
    const Decoded decoded(png);
    EXPECT_EQ(decoded.result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(decoded.picture.Pixels[c.w * c.h - 1], 0xFF808080u);
    } else {
      EXPECT_EQ(DecodedWithinTheRunsBudget(png), -1);
    }
  }
  // The widest rows libpng works with, 16-bit colour with alpha and
  // interlaced, fit its memory cap.
  PngSpec widest = {8192, 8, 16, PNG_COLOR_TYPE_RGB_ALPHA, true, std::vector<Bytes>(8, Bytes(8192 * 8, 0x90))};
  const Decoded wide(MakePng(widest));
  ASSERT_EQ(wide.result, 0);
  EXPECT_EQ(wide.picture.Pixels[8192 * 8 - 1], 0x90909090u);
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every picture of the data set decodes to the pixels that a plain libjpeg or
// libpng reader gives, opaque.
TEST(PictureTest, DataSetPicturesDecodeAsThePlainReadersDo) {
  std::string error;
  const std::string root = test_support::SharedDataSet(&error);
  ASSERT_FALSE(root.empty()) << error;
  int pictures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(root) / "data/images")) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    const Bytes bytes = ReadFile(entry.path());
    reference::Rgb8 expected;
    const bool png = entry.path().extension() == ".png";
    ASSERT_TRUE(png ? reference::DecodePng(bytes, &expected) : reference::DecodeJpeg(bytes, &expected));
    const Decoded decoded(bytes);
    ASSERT_EQ(decoded.result, 0);
    ASSERT_EQ(decoded.picture.Width, expected.width);
    ASSERT_EQ(decoded.picture.Height, expected.height);
    int wrong = 0;
    for (int i = 0; i < expected.width * expected.height; ++i) {
      const uint8_t* rgb = &expected.pixels[static_cast<size_t>(i) * 3];
      const uint32_t want = 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
      wrong += decoded.picture.Pixels[i] != want ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    ++pictures;
  }
  EXPECT_EQ(pictures, 68);  // the catalogue's 70 entries load the letter O's two files twice
}

// --- JPEGs of chosen components, sampling and scans, made by libjpeg. ---

struct JpegSpec {
  int width, height;
  J_COLOR_SPACE input;  // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
  J_COLOR_SPACE stored;  // the colour space written to the file
  std::vector<std::pair<int, int>> sampling;  // h, v of each component; empty: libjpeg's
  std::vector<jpeg_scan_info> scans;           // empty: sequential
  bool simpleProgression = false;
  bool squares = false;  // 64-pixel squares, few coefficients: small scans
};

jpeg_scan_info Scan(std::vector<int> components, int ss, int se, int ah, int al) {
  jpeg_scan_info scan{};
  scan.comps_in_scan = static_cast<int>(components.size());
  for (size_t i = 0; i < components.size(); ++i) scan.component_index[i] = components[i];
  scan.Ss = ss;
  scan.Se = se;
  scan.Ah = ah;
  scan.Al = al;
  return scan;
}

Bytes EncodeJpeg(const JpegSpec& spec) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  const int components = spec.input == JCS_GRAYSCALE ? 1 : spec.input == JCS_CMYK ? 4 : 3;
  info.image_width = static_cast<JDIMENSION>(spec.width);
  info.image_height = static_cast<JDIMENSION>(spec.height);
  info.input_components = components;
  info.in_color_space = spec.input;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, spec.stored);
  jpeg_set_quality(&info, 85, TRUE);
  for (size_t c = 0; c < spec.sampling.size(); ++c) {
    info.comp_info[c].h_samp_factor = spec.sampling[c].first;
    info.comp_info[c].v_samp_factor = spec.sampling[c].second;
  }
  if (spec.simpleProgression) jpeg_simple_progression(&info);
  if (!spec.scans.empty()) {
    info.scan_info = spec.scans.data();
    info.num_scans = static_cast<int>(spec.scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  Bytes row(static_cast<size_t>(spec.width) * components);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < spec.width; ++x) {
      for (int c = 0; c < components; ++c) {
        row[static_cast<size_t>(x) * components + c] =
            spec.squares ? static_cast<uint8_t>((x / 64 + y / 64) % 2 * 160)
                         : static_cast<uint8_t>((x * (c + 1) + y * (3 - c)) ^ (x * y >> 6));
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes jpeg(out, out + size);
  free(out);
  return jpeg;
}

// Where each scan's SOS marker starts.
std::vector<size_t> ScanStarts(const Bytes& b) {
  std::vector<size_t> starts;
  for (size_t i = 2; i + 1 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] == 0xDA) starts.push_back(i);
  }
  return starts;
}

// `copies` more copies of scan `index` put right after it.
Bytes WithScanCopies(const Bytes& jpeg, size_t index, int copies) {
  const std::vector<size_t> starts = ScanStarts(jpeg);
  EXPECT_LT(index, starts.size());
  const size_t begin = starts[index];
  const size_t end = index + 1 < starts.size() ? starts[index + 1] : jpeg.size() - 2;  // before EOI
  Bytes b(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  for (int i = 0; i < copies; ++i) {
    b.insert(b.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(begin), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  }
  b.insert(b.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
  return b;
}

// What TurboJPEG's own decode gives (as the kit decoded before), as 0xAARRGGBB
// pixels, CMYK and YCCK as C, M, Y, K bytes; empty when it refuses.
std::vector<uint32_t> TurboJpegPixels(const Bytes& jpeg) {
  tjhandle handle = tjInitDecompress();
  int w = 0;
  int h = 0;
  int subsampling = 0;
  int colorspace = 0;
  std::vector<uint32_t> pixels;
  if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &w, &h, &subsampling, &colorspace) == 0) {
    pixels.resize(static_cast<size_t>(w) * h);
    const int format = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK ? TJPF_CMYK : TJPF_BGRA;
    if (tjDecompress2(handle, jpeg.data(), jpeg.size(), reinterpret_cast<unsigned char*>(pixels.data()), w, w * 4, h,
                      format, 0) != 0 &&
        tjGetErrorCode(handle) != TJERR_WARNING) {
      pixels.clear();
    }
  }
  tjDestroy(handle);
  return pixels;
}

// Grey, YCbCr of each sampling the data set and cameras use, CMYK with and
// without its colour transform, sequential and progressive, and cut short:
// the kit's decode is TurboJPEG's, byte for byte.
TEST(PictureTest, EveryJpegKindDecodesAsTurboJpegDoes) {
  using Sampling = std::vector<std::pair<int, int>>;
  const Sampling s444 = {{1, 1}, {1, 1}, {1, 1}};
  const Sampling s411 = {{4, 1}, {1, 1}, {1, 1}};
  const Sampling s422 = {{2, 1}, {1, 1}, {1, 1}};
  const Sampling cmyk = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
  const Sampling ycck = {{2, 2}, {1, 1}, {1, 1}, {2, 2}};
  struct Case {
    const char* name;
    JpegSpec spec;
  };
  const Case cases[] = {
      {"grey", {37, 21, JCS_GRAYSCALE, JCS_GRAYSCALE, {}, {}}},
      {"grey, progressive", {37, 21, JCS_GRAYSCALE, JCS_GRAYSCALE, {}, {}, true}},
      {"4:2:0", {45, 29, JCS_RGB, JCS_YCbCr, {}, {}}},
      {"4:2:0, progressive", {45, 29, JCS_RGB, JCS_YCbCr, {}, {}, true}},
      {"4:4:4", {45, 29, JCS_RGB, JCS_YCbCr, s444, {}}},
      {"4:2:2, progressive", {45, 29, JCS_RGB, JCS_YCbCr, s422, {}, true}},
      {"4:1:1", {61, 17, JCS_RGB, JCS_YCbCr, s411, {}}},
      {"4:1:1, progressive", {61, 17, JCS_RGB, JCS_YCbCr, s411, {}, true}},
      {"RGB stored as RGB", {20, 12, JCS_RGB, JCS_RGB, s444, {}}},
      {"CMYK, no transform", {20, 12, JCS_CMYK, JCS_CMYK, cmyk, {}}},
      {"YCCK", {20, 12, JCS_CMYK, JCS_YCCK, ycck, {}}},
      {"YCCK, progressive", {20, 12, JCS_CMYK, JCS_YCCK, ycck, {}, true}},
  };
  for (const Case& c : cases) {
    const Bytes jpeg = EncodeJpeg(c.spec);
    // Half way through the last scan's data (after its header, before EOI).
    const size_t last = ScanStarts(jpeg).back();
    const size_t inLastScan = (last + 2 + (size_t{jpeg[last + 2]} << 8 | jpeg[last + 3]) + jpeg.size() - 2) / 2;
    for (const size_t cut : {size_t{0}, inLastScan}) {
      SCOPED_TRACE(testing::Message() << c.name << (cut != 0 ? ", cut short" : ""));
      const Bytes bytes(jpeg.begin(), cut != 0 ? jpeg.begin() + static_cast<std::ptrdiff_t>(cut) : jpeg.end());
      const std::vector<uint32_t> expected = TurboJpegPixels(bytes);
      ASSERT_FALSE(expected.empty());
      const Decoded decoded(bytes);
      ASSERT_EQ(decoded.result, 0);
      EXPECT_EQ(decoded.picture.Width, c.spec.width);
      EXPECT_EQ(decoded.Pixels(), expected);
    }
  }
}

// A progressive JPEG cut inside the tables of a later scan: libjpeg stops
// with an error before any pixel is made. TurboJPEG reported that error as a
// mere warning (one came first, for the missing bytes), which gave a picture
// of memory never written; the kit refuses it.
TEST(PictureTest, JpegCutInsideALaterTableIsRefused) {
  const JpegSpec spec = {20, 12, JCS_CMYK, JCS_YCCK, {{2, 2}, {1, 1}, {1, 1}, {2, 2}}, {}, true};
  const Bytes jpeg = EncodeJpeg(spec);
  const std::vector<size_t> scans = ScanStarts(jpeg);
  // The last table segment before the last scan, cut after its length.
  size_t table = 0;
  for (size_t i = scans[scans.size() - 2]; i + 1 < scans.back(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) table = i;
  }
  ASSERT_NE(table, 0u);
  const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(table + 6));
  EXPECT_EQ(Decoded(cut).result, -1);
}

// A plain CMYK JPEG (Adobe marker, no colour transform) gives each pixel's
// C, M, Y and K bytes as blue, green, red and alpha, as the YCCK one does.
TEST(PictureTest, PlainCmykJpegKeepsItsBytes) {
  const JpegSpec spec = {16, 8, JCS_CMYK, JCS_CMYK, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, {}};
  const Bytes jpeg = EncodeJpeg(spec);
  tjhandle handle = tjInitDecompress();
  int w = 0;
  int h = 0;
  int subsampling = 0;
  int colorspace = 0;
  ASSERT_EQ(tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &w, &h, &subsampling, &colorspace), 0);
  tjDestroy(handle);
  ASSERT_EQ(colorspace, TJCS_CMYK) << "the fixture is a plain CMYK file";
  // libjpeg's own CMYK output, read plainly.
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  info.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&info);
  Bytes cmyk(16 * 8 * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &cmyk[static_cast<size_t>(info.output_scanline) * 16 * 4];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  const Decoded decoded(jpeg);
  ASSERT_EQ(decoded.result, 0);
  for (size_t i = 0; i < 16 * 8; ++i) {
    const uint8_t* p = &cmyk[i * 4];
    ASSERT_EQ(decoded.picture.Pixels[i], uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]) << i;
  }
}

// --- Budgets. ---

struct WithinResult {
  int result;
  KitPictureBudget left;
};

WithinResult DecodeWithin(const Bytes& b, KitPictureBudget budget) {
  KitPicture picture;
  const int result = KitDecodePictureWithin(b.data(), static_cast<int32_t>(b.size()), &budget, &picture);
  KitFreePicture(&picture);
  return {result, budget};
}

// A picture whose pixels would take more bytes than are left is refused
// before anything is decoded: no work is spent on it.
TEST(PictureBudgetTest, PixelsBeyondTheBytesLeftAreRefusedUndecoded) {
  PngSpec spec = {40, 30, 8, PNG_COLOR_TYPE_RGB, false, std::vector<Bytes>(30, Bytes(120, 0x55))};
  const Bytes pictures[] = {MakePng(spec), MakeJpeg(40, 30)};
  for (const Bytes& picture : pictures) {
    SCOPED_TRACE(KitIsPng(picture.data(), static_cast<int32_t>(picture.size())) ? "PNG" : "JPEG");
    const WithinResult fits = DecodeWithin(picture, {40 * 30 * 4, 1000});
    EXPECT_EQ(fits.result, 0);
    EXPECT_EQ(fits.left.Bytes, 0);
    EXPECT_LT(fits.left.Work, 1000);
    const WithinResult over = DecodeWithin(picture, {40 * 30 * 4 - 1, 1000});
    EXPECT_EQ(over.result, -1);
    EXPECT_EQ(over.left.Bytes, 40 * 30 * 4 - 1);
    EXPECT_EQ(over.left.Work, 1000);
  }
}

// Work beyond what is left refuses a picture in either format: a PNG's (one
// block per 64 pixels) before it is decoded, a JPEG's as its visits reach it.
// With exactly what it takes, each loads.
TEST(PictureBudgetTest, WorkBeyondWhatIsLeftIsRefusedInEitherFormat) {
  PngSpec spec = {40, 30, 8, PNG_COLOR_TYPE_RGB, false, std::vector<Bytes>(30, Bytes(120, 0x55))};
  const Bytes pictures[] = {MakePng(spec), MakeJpeg(40, 30)};
  const int64_t bytes = 40 * 30 * 4;
  for (const Bytes& picture : pictures) {
    SCOPED_TRACE(KitIsPng(picture.data(), static_cast<int32_t>(picture.size())) ? "PNG" : "JPEG");
    const WithinResult measured = DecodeWithin(picture, {bytes, 1000});
    ASSERT_EQ(measured.result, 0);
    const int64_t takes = 1000 - measured.left.Work;
    ASSERT_GE(takes, 19);  // 1200 pixels make 19 blocks at least
    for (const int64_t work : {takes, takes - 1, int64_t{0}}) {
      SCOPED_TRACE(testing::Message() << "work left " << work);
      const WithinResult within = DecodeWithin(picture, {bytes, work});
      EXPECT_EQ(within.result, work == takes ? 0 : -1);
      EXPECT_EQ(within.left.Bytes, work == takes ? 0 : bytes);
      EXPECT_GE(within.left.Work, 0);
    }
  }
}

// A one-component scan visits the blocks of its own component only, and in a
// 4:2:0 picture the luma has four times the blocks of each chroma component:
// 1024 x 1000 pixels make 128 x 125 luma blocks and 64 x 63 of each chroma.
// Each copy of a scan counts its component's blocks, give or take the rows of
// blocks where the scans meet.
TEST(PictureBudgetTest, OneComponentScansCountTheirComponentsBlocks) {
  const JpegSpec spec = {1024, 1000, JCS_RGB, JCS_YCbCr, {{2, 2}, {1, 1}, {1, 1}},
                         {Scan({0, 1, 2}, 0, 0, 0, 0), Scan({0}, 1, 63, 0, 0), Scan({1}, 1, 63, 0, 0),
                          Scan({2}, 1, 63, 0, 0)}, false, true};
  const Bytes jpeg = EncodeJpeg(spec);
  const KitPictureBudget plenty = {KIT_PICTURES_BYTES_TOTAL, KIT_PICTURES_WORK_TOTAL, KIT_PICTURES_READ_TOTAL};
  const WithinResult plain = DecodeWithin(jpeg, plenty);
  ASSERT_EQ(plain.result, 0);
  struct Case {
    const char* name;
    size_t scan;
    int64_t blocks;
    int64_t rowOfBlocks;  // what libjpeg takes in at a time: 2 rows of luma, 1 of chroma
  };
  const Case cases[] = {{"luma", 1, 128 * 125, 2 * 128}, {"blue chroma", 2, 64 * 63, 64}, {"red chroma", 3, 64 * 63, 64}};
  constexpr int COPIES = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WithinResult copied = DecodeWithin(WithScanCopies(jpeg, c.scan, COPIES), plenty);
    ASSERT_EQ(copied.result, 0);
    const int64_t more = plain.left.Work - copied.left.Work;
    EXPECT_GE(more, COPIES * c.blocks);
    EXPECT_LE(more, COPIES * (c.blocks + 2 * c.rowOfBlocks));
  }
}

// Scan-heavy progressive JPEGs, each within the 500 scans: every scan visits
// all the blocks of its components however few bytes it holds. Each is refused
// once it has made 16 passes' worth of visits over its blocks, and no more:
// the cost of refusing it is bounded by its size, not by its scans. A plain
// progressive picture of the same size makes a few passes.
TEST(PictureBudgetTest, ScanHeavyJpegsStopAtTheWorkCap) {
  const JpegSpec grey = {1024, 1024, JCS_GRAYSCALE, JCS_GRAYSCALE, {}, {}, true};
  const JpegSpec acRefined = {1024, 1024, JCS_GRAYSCALE, JCS_GRAYSCALE, {},
                              {Scan({0}, 0, 0, 0, 0), Scan({0}, 1, 63, 0, 1), Scan({0}, 1, 63, 1, 0)}, false, true};
  const JpegSpec dcRefined = {1024, 1024, JCS_RGB, JCS_YCbCr, {},
                              {Scan({0, 1, 2}, 0, 0, 0, 1), Scan({0, 1, 2}, 0, 0, 1, 0), Scan({0}, 1, 63, 0, 0),
                               Scan({1}, 1, 63, 0, 0), Scan({2}, 1, 63, 0, 0)}, false, true};
  const JpegSpec oneComponent = {1024, 1024, JCS_RGB, JCS_YCbCr, {{1, 1}, {1, 1}, {1, 1}},
                                 {Scan({0, 1, 2}, 0, 0, 0, 0), Scan({0}, 1, 63, 0, 0), Scan({1}, 1, 63, 0, 1),
                                  Scan({2}, 1, 63, 0, 0), Scan({1}, 1, 63, 1, 0)}, false, true};
  const KitPictureBudget plenty = {KIT_PICTURES_BYTES_TOTAL, KIT_PICTURES_WORK_TOTAL, KIT_PICTURES_READ_TOTAL};

  const WithinResult plain = DecodeWithin(EncodeJpeg(grey), plenty);
  EXPECT_EQ(plain.result, 0);
  EXPECT_LE(plenty.Work - plain.left.Work, 8 * 16384);  // 8 passes of its 16 Ki blocks

  struct Case {
    const char* name;
    Bytes jpeg;
    int64_t blocks;  // of all its components
  };
  const Case cases[] = {
      {"AC refinement of a grey picture", WithScanCopies(EncodeJpeg(acRefined), 2, 497), 16384},
      {"interleaved DC refinement, 4:2:0", WithScanCopies(EncodeJpeg(dcRefined), 1, 495), 16384 + 2 * 4096},
      {"AC refinement of one component of three", WithScanCopies(EncodeJpeg(oneComponent), 4, 495), 3 * 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(ScanStarts(c.jpeg).size(), 500u);
    const WithinResult refused = DecodeWithin(c.jpeg, plenty);
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(refused.left.Bytes, plenty.Bytes);
    EXPECT_EQ(plenty.Work - refused.left.Work, 16 * c.blocks);
    // With less work left than the picture's cap, it stops at what is left.
    const WithinResult scarce = DecodeWithin(c.jpeg, {plenty.Bytes, 100000});
    EXPECT_EQ(scarce.result, -1);
    EXPECT_EQ(scarce.left.Work, 0);
  }
  // Once no work is left, even the plain picture is refused, at no cost.
  const WithinResult spent = DecodeWithin(EncodeJpeg(grey), {plenty.Bytes, 0});
  EXPECT_EQ(spent.result, -1);
  EXPECT_EQ(spent.left.Work, 0);
}

// A chunk of the kind, whose body makes `bytes` of text when read.
Bytes ChunkOf(const char* type, size_t bytes) {
  Bytes body;
  const std::string key = "Comment";
  body.insert(body.end(), key.begin(), key.end());
  body.push_back(0);
  Bytes text(bytes, 'a');
  if (std::string(type) == "tEXt") {
    body.insert(body.end(), text.begin(), text.end());
  } else {
    if (std::string(type) == "iTXt") body.insert(body.end(), {1, 0, 0, 0});  // compressed, no language or key
    if (std::string(type) == "zTXt") body.push_back(0);
    uLongf size = compressBound(static_cast<uLong>(bytes));
    Bytes packed(size);
    compress2(packed.data(), &size, text.data(), static_cast<uLong>(bytes), 9);
    body.insert(body.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
  }
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  Bytes chunk = Be32(static_cast<uint32_t>(body.size()));
  chunk.insert(chunk.end(), typed.begin(), typed.end());
  const Bytes crc = Be32(static_cast<uint32_t>(crc32(0, typed.data(), static_cast<unsigned>(typed.size()))));
  chunk.insert(chunk.end(), crc.begin(), crc.end());
  return chunk;
}

// Text chunks, packed or not, before and after the picture's data: none is
// read into memory (libpng would keep every one until the read ends, and a
// read that makes it hold more than a few MiB is refused), and the picture is
// the plain file's.
TEST(PictureBudgetTest, TextChunksAreSkippedUnread) {
  PngSpec spec = {16, 16, 8, PNG_COLOR_TYPE_PALETTE, false, std::vector<Bytes>(16, Bytes(16, 1)),
                  {{0, 0, 0}, {200, 40, 40}}, {0, 255}};
  for (int y = 0; y < 16; ++y) spec.rows[y][y] = 0;
  const Bytes plain = MakePng(spec);
  const Decoded expected(plain);
  ASSERT_EQ(expected.result, 0);
  const size_t afterHeader = 8 + 25;
  for (const char* type : {"zTXt", "iTXt", "tEXt"}) {
    SCOPED_TRACE(type);
    // 12 chunks of 1 MiB of text each, less than one chunk's limit.
    const Bytes chunk = ChunkOf(type, std::string(type) == "tEXt" ? 900000 : 1000000);
    Bytes chunks;
    for (int i = 0; i < 12; ++i) chunks.insert(chunks.end(), chunk.begin(), chunk.end());
    const Bytes before = Inserted(plain, afterHeader, chunks);
    const Bytes after = Inserted(plain, plain.size() - 12, chunks);  // before IEND
    for (const Bytes* png : {&before, &after}) {
      const Decoded decoded(*png);
      ASSERT_EQ(decoded.result, 0);
      EXPECT_EQ(decoded.Pixels(), expected.Pixels());
    }
  }
}

// The run's budget, through the file layer: pictures load until the bytes
// they keep reach the total, and the next is refused like a missing file,
// however small; the budget is whole again once reset.
class PictureRunBudgetTest : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    InstallFileFunctions(nullptr);
    KitResetPictureBudget();
  }
  void TearDown() override {
    KitResetPictureBudget();
    TempDirTest::TearDown();
  }
  static int Load(const char* path) {
    KitPicture picture;
    const int result = KitLoadPicture(path, &picture);
    KitFreePicture(&picture);
    return result;
  }
};

TEST_F(PictureRunBudgetTest, PicturesBeyondTheRunsTotalAreRefused) {
  const JpegSpec big = {2048, 2048, JCS_GRAYSCALE, JCS_GRAYSCALE, {}, {}};  // 16 MiB of pixels
  const Bytes large = EncodeJpeg(big);
  const Bytes small = MakeJpeg(16, 16);
  platform_test::WriteHostFile(At("large.jpg"), std::string(large.begin(), large.end()));
  platform_test::WriteHostFile(At("small.jpg"), std::string(small.begin(), small.end()));
  const int fit = static_cast<int>(KIT_PICTURES_BYTES_TOTAL / (2048 * 2048 * 4));
  ASSERT_EQ(fit, 8) << "the figure the README gives";
  for (int i = 0; i < fit; ++i) ASSERT_EQ(Load("large.jpg"), 0) << i;
  EXPECT_EQ(KitPictureBudgetLeft().Bytes, 0);
  EXPECT_EQ(Load("large.jpg"), -1);
  EXPECT_EQ(Load("small.jpg"), -1);
  KitResetPictureBudget();
  EXPECT_EQ(Load("small.jpg"), 0);
  EXPECT_EQ(KitPictureBudgetLeft().Bytes, KIT_PICTURES_BYTES_TOTAL - 16 * 16 * 4);
}

// The file bytes read count too, however small the pictures: a JPEG with 40 MiB
// after its end loads while its bytes fit what is left of the run's total,
// then is refused before it is read, while a small file still loads.
TEST_F(PictureRunBudgetTest, FilesBeyondTheRunsReadTotalAreRefusedUnread) {
  const Bytes small = MakeJpeg(16, 16);
  std::string padded(small.begin(), small.end());
  padded.resize(padded.size() + (40 << 20), '\0');
  platform_test::WriteHostFile(At("padded.jpg"), padded);
  platform_test::WriteHostFile(At("small.jpg"), std::string(small.begin(), small.end()));
  const int64_t fit = KIT_PICTURES_READ_TOTAL / static_cast<int64_t>(padded.size());
  ASSERT_EQ(fit, 3);
  for (int64_t i = 0; i < fit; ++i) ASSERT_EQ(Load("padded.jpg"), 0) << i;
  const KitPictureBudget before = KitPictureBudgetLeft();
  EXPECT_EQ(before.Read, KIT_PICTURES_READ_TOTAL - fit * static_cast<int64_t>(padded.size()));
  EXPECT_EQ(Load("padded.jpg"), -1);
  const KitPictureBudget after = KitPictureBudgetLeft();
  EXPECT_EQ(after.Read, before.Read);
  EXPECT_EQ(after.Work, before.Work);
  EXPECT_EQ(Load("small.jpg"), 0);
  EXPECT_EQ(KitPictureBudgetLeft().Read, before.Read - static_cast<int64_t>(small.size()));
}

}  // namespace
