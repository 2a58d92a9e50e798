// The cost of refusing costly pictures, side by side in the same rounds with
// what an ordinary picture of the same size costs:
// - a 2048 x 2048 grey progressive JPEG of 500 scans, 498 of them AC
//   refinements (a small file; each scan visits every block), refused at the
//   work cap, against the same picture with the usual scans, decoded; and
//   against TurboJPEG's own decode of it (which takes every scan);
// - a 16 x 16 PNG behind 200 zTXt chunks of 1 MB of text each, against the
//   plain PNG.
//
// Figures are thread CPU time per picture: the median over interleaved
// rounds, and the ratio of the medians.
#include <time.h>

// jpeglib.h needs FILE declared before it.
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/picture.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int ROUNDS = 7;
constexpr int SIDE = 2048;

double ThreadMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A grey picture of squares: few coefficients, so its scans are small.
Bytes GreyJpeg(const std::vector<jpeg_scan_info>& scans) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = SIDE;
  info.image_height = SIDE;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  if (scans.empty()) {
    jpeg_simple_progression(&info);
  } else {
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  Bytes row(SIDE);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < SIDE; ++x) row[x] = static_cast<uint8_t>((x / 64 + info.next_scanline / 64) % 2 * 160);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes jpeg(out, out + size);
  std::free(out);
  return jpeg;
}

jpeg_scan_info Scan(int ss, int se, int ah, int al) {
  jpeg_scan_info scan{};
  scan.comps_in_scan = 1;
  scan.Ss = ss;
  scan.Se = se;
  scan.Ah = ah;
  scan.Al = al;
  return scan;
}

// DC, the first AC scan, then 498 copies of the AC refinement scan.
Bytes ScanHeavyJpeg() {
  const Bytes made = GreyJpeg({Scan(0, 0, 0, 0), Scan(1, 63, 0, 1), Scan(1, 63, 1, 0)});
  size_t last = 0;
  for (size_t i = 2; i + 1 < made.size(); ++i) {
    if (made[i] == 0xFF && made[i + 1] == 0xDA) last = i;
  }
  Bytes jpeg(made.begin(), made.end() - 2);
  for (int i = 0; i < 497; ++i) jpeg.insert(jpeg.end(), made.begin() + static_cast<long>(last), made.end() - 2);
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

void Be32(Bytes* b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b->push_back(static_cast<uint8_t>(v >> shift));
}

void AppendChunk(Bytes* png, const char* type, const Bytes& body) {
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  Be32(png, static_cast<uint32_t>(body.size()));
  png->insert(png->end(), typed.begin(), typed.end());
  Be32(png, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<unsigned>(typed.size()))));
}

// A 16 x 16 grey PNG; with `texts` zTXt chunks of 1 MB of text after IHDR.
Bytes SmallPng(int texts) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  Be32(&header, 16);
  Be32(&header, 16);
  header.insert(header.end(), {8, 0, 0, 0, 0});
  AppendChunk(&png, "IHDR", header);
  Bytes text(1000000, 'a');
  uLongf packedSize = compressBound(static_cast<uLong>(text.size()));
  Bytes packed(packedSize);
  compress2(packed.data(), &packedSize, text.data(), static_cast<uLong>(text.size()), 9);
  Bytes ztxt = {'C', 0, 0};
  ztxt.insert(ztxt.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
  for (int i = 0; i < texts; ++i) AppendChunk(&png, "zTXt", ztxt);
  Bytes raw;
  for (int y = 0; y < 16; ++y) {
    raw.push_back(0);
    for (int x = 0; x < 16; ++x) raw.push_back(static_cast<uint8_t>(x * 16));
  }
  uLongf idatSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes idat(idatSize);
  compress2(idat.data(), &idatSize, raw.data(), static_cast<uLong>(raw.size()), 9);
  idat.resize(idatSize);
  AppendChunk(&png, "IDAT", idat);
  AppendChunk(&png, "IEND", {});
  return png;
}

// One decode through the kit: the result, its CPU time added to *times.
int KitDecode(const Bytes& b, std::vector<double>* times) {
  const double start = ThreadMilliseconds();
  KitPicture picture;
  const int result = KitDecodePicture(b.data(), static_cast<int32_t>(b.size()), &picture);
  KitFreePicture(&picture);
  times->push_back(ThreadMilliseconds() - start);
  return result;
}

// TurboJPEG's decode as the kit made it before (at most 500 scans).
int TurboDecode(const Bytes& b, std::vector<double>* times) {
  const double start = ThreadMilliseconds();
  tjhandle handle = tjInitDecompress();
  std::vector<uint32_t> pixels(static_cast<size_t>(SIDE) * SIDE);
  int result = tjDecompress2(handle, b.data(), b.size(), reinterpret_cast<unsigned char*>(pixels.data()), SIDE,
                             SIDE * 4, SIDE, TJPF_BGRA, TJFLAG_LIMITSCANS);
  if (result != 0 && tjGetErrorCode(handle) == TJERR_WARNING) result = 0;
  tjDestroy(handle);
  times->push_back(ThreadMilliseconds() - start);
  return result;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const Bytes scanHeavy = ScanHeavyJpeg();
  const Bytes ordinary = GreyJpeg({});
  const Bytes chunkHeavy = SmallPng(200);
  const Bytes plainPng = SmallPng(0);
  std::vector<double> refused, decoded, turbo, chunks, plain;
  for (int round = 0; round < ROUNDS; ++round) {
    const int results[] = {KitDecode(scanHeavy, &refused), KitDecode(ordinary, &decoded),
                           TurboDecode(scanHeavy, &turbo), KitDecode(chunkHeavy, &chunks), KitDecode(plainPng, &plain)};
    const int expected[] = {-1, 0, 0, 0, 0};
    if (!std::equal(std::begin(results), std::end(results), std::begin(expected))) {
      std::fprintf(stderr, "a picture did not load or refuse as expected: %d %d %d %d %d\n", results[0], results[1],
                   results[2], results[3], results[4]);
      return 1;
    }
  }
  std::printf("scan-heavy JPEG (%zu bytes, 500 scans), refused: %.1f ms\n", scanHeavy.size(), Median(refused));
  std::printf("ordinary progressive JPEG of the same size, decoded: %.1f ms (ratio %.2f)\n", Median(decoded),
              Median(refused) / Median(decoded));
  std::printf("TurboJPEG's decode of the scan-heavy JPEG: %.1f ms (refusal takes %.3f of it)\n", Median(turbo),
              Median(refused) / Median(turbo));
  std::printf("PNG behind 200 zTXt chunks of 1 MB (%zu bytes): %.2f ms; plain: %.3f ms (ratio %.1f)\n",
              chunkHeavy.size(), Median(chunks), Median(plain), Median(chunks) / Median(plain));
  return 0;
}
