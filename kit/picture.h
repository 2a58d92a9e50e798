// Pictures decoded by their format's own library (libpng; libjpeg-turbo, whose
// TurboJPEG reads the header and whose libjpeg API decodes), which reads the
// size from the same bytes it decodes: the size checked against the limits
// below is the size decoded, and no pixel memory is taken before it is.
#pragma once

#include <cstdint>

// The largest picture the kit loads: each side at most 8192 pixels and at most
// 16 Mi pixels in all (64 MiB as 32-bit pixels), so a phone photo (4032 x 3024)
// or a 4K screenshot loads; the run's budgets below bound what all of them
// take together. The game's own pictures are at most 640 x 480. A progressive
// JPEG of more than 500 scans is refused too.
constexpr int32_t KIT_MAX_PICTURE_SIDE = 8192;
constexpr int64_t KIT_MAX_PICTURE_PIXELS = 16 * 1024 * 1024;

// Decoding work, counted in 8 x 8 blocks visited: a JPEG's output pass visits
// each block of the picture once, and each progressive scan visits every block
// of its components however few bytes it holds, so a small file of many scans
// costs far more than its size. A visit costs from about 50 ns (a scan of few
// bytes) to 400 ns (a correction bit for every coefficient, which takes file
// bytes in proportion). A PNG counts one block per 64 pixels.
// A JPEG may make 16 passes' worth of visits over its own blocks, the output
// pass included (the usual progressive scripts make 3 to 8), or 64 Ki visits
// (a few ms) if that is more, so a small picture may still have its 500
// scans: 1 Mi visits for a 2048 x 2048 grey picture, refused in tens of ms
// when its scans are small; 16 Mi at most (the run's total), for the largest
// picture of four full components.
constexpr int64_t KIT_MAX_PICTURE_PASSES = 16;
constexpr int64_t KIT_MIN_PICTURE_WORK = 64 << 10;
// All the pictures of a run may make 16 Mi visits, however the work is spread
// over them: about 1 s of small scans, under 7 s of the costliest. The game's
// 70 pictures make under 0.1 Mi. A picture that would go beyond what is left
// is refused when it reaches it.
constexpr int64_t KIT_PICTURES_WORK_TOTAL = 16 << 20;
// The pixels all the pictures of a run keep (each 4 bytes a pixel, one copy a
// picture): 128 MiB, 16 times what the game's own take (under 8 MiB), and 2
// pictures of the largest size; with the one picture being decoded and its
// decoder's tables (a progressive JPEG's coefficients: up to 128 MiB at the
// largest size) the loading then stays under 512 MB. A picture that would go
// beyond it is refused before it is decoded.
constexpr int64_t KIT_PICTURES_BYTES_TOTAL = 128 << 20;
// The file bytes all the pictures of a run may read (or, for compressed archive
// members, decode): 128 MiB, two pictures at the 64 MiB limit of a whole-file
// read and 200 times the game's own (0.6 MiB). Reading and decoding a file
// takes time in proportion to its bytes (a dense 64 MiB JPEG about 1 s), so
// without it 70 files at that limit would take over a minute however small
// their pictures. A file larger than what is left is refused before it is
// read or decoded.
constexpr int64_t KIT_PICTURES_READ_TOTAL = 128 << 20;

// A decoded picture: Width x Height pixels, rows packed, each 0xAARRGGBB
// (SDL's ARGB8888). Pixels comes from TrackedAlloc; KitFreePicture frees it.
struct KitPicture {
  uint32_t* Pixels;
  int32_t Width;
  int32_t Height;
};

// What pictures may still take: pixel bytes, decoding work and file bytes
// read (the last counted by KitLoadPicture only).
struct KitPictureBudget {
  int64_t Bytes;
  int64_t Work;
  int64_t Read;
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
// transparent colour given alpha 0, a JPEG's alpha 255 (a CMYK or YCCK JPEG's
// bytes C, M, Y, K as B, G, R, A, as before); no gamma is applied. A PNG's
// chunks other than its header, palette, transparency and data are skipped
// unread. A JPEG cut short gives what it holds, the rest as libjpeg fills it
// (as before); a PNG cut short is refused.
int KitDecodePicture(const uint8_t* data, int32_t size, KitPicture* picture);
// The same within *left as well: a picture whose pixels would take more bytes
// than left is refused before it is decoded, and one that would make more
// visits than left is refused when it reaches them. The bytes of a picture
// given and the work done (also by one refused) are taken off *left.
int KitDecodePictureWithin(const uint8_t* data, int32_t size, KitPictureBudget* left, KitPicture* picture);
void KitFreePicture(KitPicture* picture);

// A kit's loading: reads the file through the file layer within what is left
// of the run's file bytes, and decodes it within what is left of the rest of
// the run's budget (the totals above), as KitDecodePictureWithin. The caller
// keeps the pixels (or one texture made from them) for the rest of the run.
int KitLoadPicture(const char* path, KitPicture* picture);
// The run's budget back to the totals: when the kit starts, and when it ends
// and frees its pictures.
void KitResetPictureBudget();
// What is left of the run's budget.
KitPictureBudget KitPictureBudgetLeft();
