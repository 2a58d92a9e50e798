// The kit: every platform operation the game calls.
// Two implementations link against this header: the SDL kit (kit/sdl) and the
// headless kit (kit/headless) used by the tests. The file operations are shared
// by both (kit/*.cpp); memory, log and string helpers come from os/helpers.h.
//
// Limits on what a file may make the kit hold; beyond them it is refused (-1,
// as a bad or missing file is), before the memory is taken:
// - a picture: more than 8192 pixels a side or 16 Mi pixels in all, as read by
//   the PNG or JPEG decoder itself, or a progressive JPEG of more than 500
//   scans (kit/picture.h); the game's pictures are at most 640 x 480; and
//   the run's pictures together: 128 MiB of pixels kept, 128 MiB of file
//   bytes read, and a cap on the decoders' work, per picture and in all
//   (kit/picture.h);
// - a sound effect: more than 4 MiB decoded, or converted to the mixer's
//   format (44.1 kHz, 16-bit stereo: about 23 s), counted from the sample
//   bytes the WAV holds (kit/sound.h); the game's longest is under a second;
// - any file read whole (a picture, a sound, a tune): more than 64 MiB, loose
//   or in an archive (KitReadWholeFile), before it is read.
//
// Texts are Shift-JIS bytes; the kit converts at its edge. Every operation takes
// the kit's library lock for its duration (see KitLock below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/helpers.h"

using ImageHandle = int32_t;  // -1 = failure; drawing an unknown handle draws nothing
using SoundHandle = int32_t;  // -1 = failure
using FontHandle = int32_t;   // -1 = failure; 0 in a sprite means the default font
using ColorValue = uint32_t;  // 0x00RRGGBB
using KitWindow = void*;

constexpr int TARGET_BACK_BUFFER = -2;

// Pad selector and PadInput bits.
constexpr uint32_t INPUT_PAD_1 = 0x1;
constexpr uint32_t INPUT_KEYBOARD = 0x1000;
constexpr uint32_t PAD_DOWN = 0x1;
constexpr uint32_t PAD_LEFT = 0x2;
constexpr uint32_t PAD_RIGHT = 0x4;
constexpr uint32_t PAD_UP = 0x8;
constexpr uint32_t PAD_BUTTON_1 = 0x10;  // Z, pad button 1
constexpr uint32_t PAD_BUTTON_2 = 0x20;  // X
constexpr uint32_t PAD_BUTTON_3 = 0x40;  // C
constexpr uint32_t PAD_BUTTON_4 = 0x80;  // A
constexpr uint32_t PAD_BUTTON_5 = 0x100;  // S
constexpr uint32_t PAD_BUTTON_6 = 0x200;  // D
constexpr uint32_t PAD_BUTTON_7 = 0x400;  // Q
constexpr uint32_t PAD_BUTTON_8 = 0x800;  // W
constexpr uint32_t PAD_BUTTON_9 = 0x1000;  // Escape is a quit key, so button 9 is Enter
constexpr uint32_t PAD_BUTTON_10 = 0x2000;  // Space
// Pad buttons 11..24 set 0x4000 << (n - 11).

// DirectInput scan codes the game reads from the key-state array.
constexpr int KEY_ESCAPE = 0x01;
constexpr int KEY_F12 = 0x58;
constexpr int KEY_STATE_COUNT = 256;

constexpr int BLEND_NONE = 0;
constexpr int BLEND_ALPHA = 1;
constexpr int BLEND_ADD = 2;

constexpr int PLAY_BACKGROUND = 1;
constexpr int PLAY_LOOP = 3;

constexpr int FONT_ANTIALIASED = 2;
constexpr int KIT_MAX_FONTS = 40;

// --- Settings made before KitInit; results are 0 and never looked at. ---
int KitSetGraphicsMode(int width, int height, int colorBits, int refreshRate);
int ChangeWindowMode(int windowed);
int KitSetWindowTitle(const char* caption);  // Shift-JIS; copied
int KitSetWindowIcon(int resourceId);
int KitSetLogOutput(int on);

// Creates the window, starts graphics, input and sound, starts the file layer
// (ArchiveReaderInit, InstallFileFunctions(null), FileGetDir into the start
// directory) and seeds KitRandom from the clock. 0 on success, -1 on failure.
int KitInit();
// Releases everything the kit holds, sets the start directory again with
// FileSetDir, then ArchiveReaderEnd. 0.
int KitEnd();
KitWindow KitGetMainWindow();
int KitSetDrawTarget(int target);

// Archive settings, forwarded to the file layer (archive/file_layer.h).
int KitSetUseArchive(int on);
int KitSetArchiveExtension(const char* extension);
int KitSetArchiveKey(const char* key);

// 0 to go on; non-zero once the window has been closed, and at every call after.
// Does not return while the window is inactive (focus lost or minimised).
int ProcessMessage();
int KitIsWindowActive();

// Input: the PadInput word of the keyboard and pad 1, and 256 key-state bytes
// indexed by DirectInput scan code (non-zero while down).
uint32_t KitGetPadInput(uint32_t selector);
int KitGetKeyStates(uint8_t* states);

// Millisecond clock, 32 bits, wraps. The argument is unused.
uint32_t KitGetTimeMs(int unused);
// An integer from 0 to n inclusive (0 for n <= 0).
int KitRandom(int n);

// --- Drawing. Coordinates are screen pixels; right and bottom edges excluded. ---
int KitClearScreen();
int KitPresent();
ColorValue KitMakeColor(int r, int g, int b);
int KitDrawRect(int x1, int y1, int x2, int y2, ColorValue color, int fill);
int KitDrawImage(int x, int y, ImageHandle image, int transparent);
int KitDrawImageStretched(int x1, int y1, int x2, int y2, ImageHandle image, int transparent);
// Parameter clamped to 0..255. NONE, ALPHA at p/255, ADD scaled by p/255, saturating.
int KitSetBlend(int mode, int parameter);
// Corners ordered and clamped to the screen; an empty area draws nothing.
int KitSetClipArea(int x1, int y1, int x2, int y2);
// Colour key of the images loaded afterwards.
int KitSetTransparentColor(int r, int g, int b);

// --- Text (Shift-JIS). The default font is 16 px, not antialiased. ---
int KitDrawText(int x, int y, const char* text, ColorValue color, ColorValue edgeColor);
int KitDrawTextWithFont(int x, int y, const char* text, ColorValue color, FontHandle font,
                        ColorValue edgeColor, int vertical);
// Width in pixels that the matching draw gives the first `length` bytes.
int KitGetTextWidth(const char* text, int length, int vertical);
int KitGetTextWidthWithFont(const char* text, int length, FontHandle font, int vertical);
// An antialiased font of the default face; -1 on failure or past KIT_MAX_FONTS.
FontHandle CreateFontToHandle(const char* faceName, int size, int thickness, int fontType,
                              int charSet, int edgeSize, int italic, int handle, int slot);

// --- Images and sound, read through the file layer. ---
// JPEG or PNG, told by content; -1 when missing, undecodable or beyond the
// size limit above.
ImageHandle KitLoadImage(const char* path, int unused);
// WAV decoded into memory with `buffers` play buffers; -1 when missing, not a
// WAV, undecodable or beyond the limit above.
SoundHandle KitLoadSound(const char* path, int buffers, int unused);
// Plays once on the sound's next buffer, restarting that buffer if it sounds.
int KitPlaySound(SoundHandle sound, int playType, int fromStart);
// Ends the music that plays and starts the MP3 file, looping without end.
int KitStartMusic(const char* path, int playType);
// Stops and releases the music; nothing when none plays.
int KitEndMusic();
int KitDeleteAllSounds(int unused);

// --- Files by name, over the file layer's entry points (shared code). ---
// FileOpen(path, 0, 1); 0 when it cannot be opened.
FileHandle KitOpenFile(const char* path);
int KitSeekFile(FileHandle file, int32_t offset, int origin);
// 1 when the position equals the size, else 0; reads nothing, keeps the position.
int KitIsFileAtEnd(FileHandle file);
// One line into buffer (at most size - 1 bytes and a NUL): ends at NUL, CR LF,
// or a Shift-JIS lead byte cut at the end of the bytes read. Length, or -1 at
// the end of the file (buffer untouched).
int KitReadLine(char* buffer, int size, FileHandle file);
// The line rule of KitReadLine over `count` bytes already read: the line's
// length, and in *consumed how many bytes it and its end take up (so where the
// next line starts). Takes no lock.
int32_t KitSplitLine(const uint8_t* bytes, int32_t count, int32_t* consumed);
// Up to `size` bytes from the position on: the count read (0 at the end), or
// -1 on failure.
int32_t KitReadFile(void* buffer, int32_t size, FileHandle file);
int KitCloseFile(FileHandle file);
// Reads a whole file through the file layer into a block from TrackedAlloc.
// 0 and the block and size, or -1. The caller frees with TrackedFree. One copy
// is held: a compressed archive member's decoded bytes are handed over as the
// block, and other files are read straight into it. A file of more than
// KIT_MAX_WHOLE_FILE_BYTES is refused before anything is read, loose ones as
// archive members are (archive/member.h).
constexpr int32_t KIT_MAX_WHOLE_FILE_BYTES = 64 << 20;
int KitReadWholeFile(const char* path, uint8_t** data, int32_t* size);
// The same with a lower limit of the caller's (a budget): a larger file, loose
// or a member, compressed or not, is refused before it is read or decoded.
int KitReadWholeFileUpTo(const char* path, int32_t most, uint8_t** data, int32_t* size);
