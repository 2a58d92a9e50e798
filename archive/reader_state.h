// The archive reader's one state record: settings now, its tables as the
// reader grows. ArchiveReaderInit clears every byte of it.
#pragma once

#include <cstdint>

constexpr int ARCHIVE_EXTENSION_SIZE = 64;  // at most 63 characters and a NUL
constexpr int ARCHIVE_KEY_STRING_SIZE = 13;  // at most 12 bytes and a NUL

struct ArchiveReaderState {
  char Extension[ARCHIVE_EXTENSION_SIZE];  // without the dot; empty means "DXA"
  int32_t ExtensionLength;
  int32_t HasKeyString;
  char KeyString[ARCHIVE_KEY_STRING_SIZE];
};

// The record itself, for the reader's parts and for tests.
ArchiveReaderState& GetArchiveReaderState();
