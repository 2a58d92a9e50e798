// Views into the SDL kit for its tests and benchmark: the picture drawn so far,
// the mixer channel of the last play, a sound's size in the mixer, and the
// kit's pure conversions.
#pragma once

#include <cstdint>

// The back buffer as drawn since the last KitPresent (read it before
// presenting): one pixel as 0x00RRGGBB, or the whole screen row by row into
// `pixels` (width * height values). 0, or -1 outside the screen or before KitInit.
int KitReadPixel(int x, int y, uint32_t* rgb);
int KitReadFrame(uint32_t* pixels);
// The screen size KitInit made.
int KitScreenWidth();
int KitScreenHeight();

// The bytes the loaded pictures' textures hold, all together.
int64_t KitImageTextureBytes();

// The mixer channel the last successful KitPlaySound used; -1 when none.
int KitLastPlayChannel();
// The bytes a loaded sound takes in the mixer's format; -1 for no such sound.
int64_t KitSoundBytes(int sound);
// Whether the music that KitStartMusic began is still sounding (1 or 0).
int KitIsMusicPlaying();
// How many rendered texts are held for reuse.
int KitTextCacheCount();

// KitGetTimeMs's conversion: a 64-bit millisecond count cut to 32 bits.
uint32_t KitClockFromTicks(uint64_t ticks);
// The DirectInput scan code of an SDL scancode; 0 for keys without one.
int KitScanCodeOf(int sdlScancode);
// The PadInput bit of an SDL game-controller button; 0 for none.
uint32_t KitPadBitOfButton(int sdlButton);
