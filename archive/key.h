// The archive key and scrambling. Every byte of an archive file, header to the
// last member byte, is stored XORed with key byte (absolute offset mod 12), so
// scrambling and descrambling are one operation. The key is made once per
// archive open from the key string (its first 12 bytes, or whole copies of a
// shorter one laid end to end and the rest filled from its start), then each key
// byte passes a fixed inversion, rotation or mask of its own. Without a key
// string every byte starts as a fixed fill. FallbackArchiveKey is taken as it is,
// without those operations. The constants belong to the format: the packer and
// the reader use these same ones.
#pragma once

#include <cstdint>

#include "os/helpers.h"

constexpr int ARCHIVE_KEY_LENGTH = 12;
constexpr uint8_t ARCHIVE_KEY_FILL_BYTE = 0xAA;
constexpr uint8_t ARCHIVE_FALLBACK_KEY_BYTE = 0xFF;

// The 12 key bytes from a key string; null or an empty string gives the
// fill-byte key (an empty string has nothing to repeat).
void MakeArchiveKey(const char* keyString, uint8_t key[ARCHIVE_KEY_LENGTH]);
// Twelve equal bytes, tried when the made key does not reveal the magic.
void MakeFallbackArchiveKey(uint8_t key[ARCHIVE_KEY_LENGTH]);
// XORs length bytes whose first lies at `offset` (not negative) in the archive
// file. Long buffers go in lanes of 16 or 32 bytes over a 48- or 96-byte run of
// key, whole repeats of it; the bytes are those of the byte-by-byte rule.
void ArchiveKeyXor(void* buffer, uint32_t length, int32_t offset, const uint8_t key[ARCHIVE_KEY_LENGTH]);
// Reads size bytes at the archive file's position, whole or not at all, and
// descrambles them: a long block in pieces, each descrambled right after its
// read while still in cache. 0, or -1 when they were not all there: the buffer
// is then zeroed and the position stays.
int ArchiveReadXor(void* buffer, int32_t size, FileHandle archiveFile, const uint8_t key[ARCHIVE_KEY_LENGTH]);
