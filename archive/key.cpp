// The archive key and the scrambling of archive bytes by absolute offset.
#include "archive/key.h"

#include <cstring>

#include "os/plain_file.h"

namespace {

uint8_t RotateLeft(uint8_t b, int count) {
  return static_cast<uint8_t>((b << count) | (b >> (8 - count)));
}

uint8_t Invert(uint8_t b) { return static_cast<uint8_t>(~b); }

// Fixed for the format: changing one makes every shipped archive unreadable.
constexpr uint8_t MASK_2 = 0x8A;
constexpr uint8_t MASK_5 = 0xD3;
constexpr uint8_t MASK_9 = 0x6B;
constexpr uint8_t MASK_10 = 0x35;
constexpr uint8_t MASK_11 = 0xE4;
constexpr int ROTATE_1 = 3;
constexpr int ROTATE_3 = 5;
constexpr int ROTATE_7 = 1;
constexpr int ROTATE_8 = 6;
constexpr int ROTATE_10 = 2;

}  // namespace

void MakeArchiveKey(const char* keyString, uint8_t key[ARCHIVE_KEY_LENGTH]) {
  size_t length = keyString != nullptr ? strlen(keyString) : 0;
  if (length == 0) {
    memset(key, ARCHIVE_KEY_FILL_BYTE, ARCHIVE_KEY_LENGTH);
  } else if (length >= ARCHIVE_KEY_LENGTH) {
    memcpy(key, keyString, ARCHIVE_KEY_LENGTH);
  } else {
    size_t at = 0;
    while (at + length <= ARCHIVE_KEY_LENGTH) {
      memcpy(key + at, keyString, length);
      at += length;
    }
    memcpy(key + at, keyString, ARCHIVE_KEY_LENGTH - at);
  }
  key[0] = Invert(key[0]);
  key[1] = RotateLeft(key[1], ROTATE_1);
  key[2] ^= MASK_2;
  key[3] = Invert(RotateLeft(key[3], ROTATE_3));
  key[4] = Invert(key[4]);
  key[5] ^= MASK_5;
  key[6] = Invert(key[6]);
  key[7] = Invert(RotateLeft(key[7], ROTATE_7));
  key[8] = RotateLeft(key[8], ROTATE_8);
  key[9] ^= MASK_9;
  key[10] = static_cast<uint8_t>(RotateLeft(key[10], ROTATE_10) ^ MASK_10);
  key[11] ^= MASK_11;
}

void MakeFallbackArchiveKey(uint8_t key[ARCHIVE_KEY_LENGTH]) {
  memset(key, ARCHIVE_FALLBACK_KEY_BYTE, ARCHIVE_KEY_LENGTH);
}

void ArchiveKeyXor(void* buffer, uint32_t length, int32_t offset, const uint8_t key[ARCHIVE_KEY_LENGTH]) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint32_t index = static_cast<uint32_t>(offset) % ARCHIVE_KEY_LENGTH;
  uint32_t i = 0;
  if (length >= ARCHIVE_KEY_LENGTH) {
    // Single bytes up to key index 0, then whole groups as three words.
    while (index != 0) {
      bytes[i++] ^= key[index];
      index = (index + 1) % ARCHIVE_KEY_LENGTH;
    }
    uint32_t words[3];
    memcpy(words, key, sizeof(words));
    while (length - i >= ARCHIVE_KEY_LENGTH) {
      uint32_t group[3];
      memcpy(group, bytes + i, sizeof(group));
      group[0] ^= words[0];
      group[1] ^= words[1];
      group[2] ^= words[2];
      memcpy(bytes + i, group, sizeof(group));
      i += ARCHIVE_KEY_LENGTH;
    }
  }
  for (; i < length; ++i) {
    bytes[i] ^= key[index];
    index = (index + 1) % ARCHIVE_KEY_LENGTH;
  }
}

int ArchiveReadXor(void* buffer, int32_t size, FileHandle archiveFile, const uint8_t key[ARCHIVE_KEY_LENGTH]) {
  if (size <= 0) return 0;
  int32_t offset = PlainFileTell(archiveFile);
  if (offset < 0 || PlainFileRead(buffer, size, 1, archiveFile) != 1) {
    // A damaged archive may promise more than the file holds: hand back zeros,
    // never what the buffer held before.
    memset(buffer, 0, static_cast<size_t>(size));
    return -1;
  }
  ArchiveKeyXor(buffer, static_cast<uint32_t>(size), offset, key);
  return 0;
}
