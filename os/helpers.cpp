// Helpers shared by every layer above the OS: lock, log, memory, strings.
#include "os/helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/os.h"
#include "os/system_calls.h"

namespace {

// Log settings for the whole process: Folder is the Windows-form folder of Log.txt (empty for the
// current directory) and Enabled starts at 1, so logging is on until switched off.
struct LogState {
  char Folder[OS_MAX_PATH];
  int Enabled;
};

// The state is a function-local static built on first use; every reader and writer in this file
// holds KitLibraryLock while touching it.
LogState& Log() {
  static LogState state = {{0}, 1};
  return state;
}

}  // namespace

std::recursive_mutex& KitLibraryLock() {
  static std::recursive_mutex lock;
  return lock;
}

void KitSetLogEnabled(int on) {
  KitLockGuard guard(KitLibraryLock());
  Log().Enabled = on != 0 ? 1 : 0;
}

// Clearing first means a null folder leaves it empty; a folder longer than the buffer is cut short
// by snprintf.
void LogSetFolder(const char* folder) {
  KitLockGuard guard(KitLibraryLock());
  Log().Folder[0] = '\0';
  if (folder != nullptr) snprintf(Log().Folder, sizeof(Log().Folder), "%s", folder);
}

int LogWrite(const char* text) {
  KitLockGuard guard(KitLibraryLock());
  if (Log().Enabled == 0 || text == nullptr) return 0;
  // The log lives in its folder whatever the current directory is now.
  char windowsPath[OS_MAX_PATH + 16];
  const char* start = Log().Folder;
  if (start[0] != '\0') {
    size_t length = strlen(start);
    // A backslash is added only when the folder lacks a trailing one, so "C:\game" and "C:\game\"
    // both give "C:\game\Log.txt".
    const char* separator = (length > 0 && start[length - 1] == '\\') ? "" : "\\";
    snprintf(windowsPath, sizeof(windowsPath), "%s%sLog.txt", start, separator);
  } else {
    snprintf(windowsPath, sizeof(windowsPath), "Log.txt");
  }
  // Opened through the OS layer: paths of any length, and never a stall on a
  // FIFO in the log's place.
  int folder = -1;
  char leaf[NAME_MAX + 1];
  if (OsOpenParentFolder(windowsPath, &folder, leaf, sizeof(leaf)) != 0) return -1;
  int log = OsOpenPlainAt(folder, leaf, O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY, 0666);
  close(folder);
  if (log < 0) return -1;
  size_t length = strlen(text);
  size_t done = 0;
  // write may put fewer bytes than asked, so it loops; EINTR retries, while 0 or another error
  // stops with done short, which returns -1.
  while (done < length) {
    ssize_t put = write(log, text + done, length - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  // A failing close also counts as failure, even when every byte was written.
  if (close(log) != 0) done = 0;
  return done == length ? 0 : -1;
}

void* TrackedAlloc(size_t size, const char* tag, int line) {
  (void)tag;
  (void)line;
  // malloc(0) may give null; every caller treats null as failure, so ask for
  // one byte instead.
  return malloc(size == 0 ? 1 : size);
}

void TrackedFree(void* block) { free(block); }

int KitCopyString(char* destination, const char* source) {
  if (destination == nullptr || source == nullptr) return -1;
  // memmove lets source and destination overlap; the destination must hold strlen(source) + 1
  // bytes.
  memmove(destination, source, strlen(source) + 1);
  return 0;
}

int KitCompareString(const char* a, const char* b) {
  // Two nulls count as equal; a single null differs from any string.
  if (a == nullptr || b == nullptr) return a == b ? 0 : 1;
  return strcmp(a, b) == 0 ? 0 : 1;
}

int KitCompareBytes(const void* a, const void* b, size_t n) {
  // Zero bytes compare equal even when a pointer is null.
  if (n == 0) return 0;
  if (a == nullptr || b == nullptr) return 1;
  return memcmp(a, b, n) == 0 ? 0 : 1;
}

char* KitUpperCaseSjis(char* text) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p != '\0'; ++p) {
    uint8_t b = static_cast<uint8_t>(*p);
    // The trail byte is stepped over because it can fall in 'a'..'z' (0x61..0x7A) and must not be
    // changed as a letter.
    if (IsSjisLeadByte(b)) {
      if (p[1] == '\0') break;  // a lone lead byte at the end
      ++p;
    } else if (b >= 'a' && b <= 'z') {
      *p = static_cast<char>(b - 'a' + 'A');
    }
  }
  return text;
}

const char* KitFindCharSjis(const char* text, int byte) {
  if (text == nullptr) return nullptr;
  for (const char* p = text; *p != '\0'; ++p) {
    uint8_t b = static_cast<uint8_t>(*p);
    // Checked before the lead test, so a lead-byte value is found, while trail bytes are never
    // compared.
    if (b == static_cast<uint8_t>(byte)) return p;
    if (IsSjisLeadByte(b)) {
      if (p[1] == '\0') break;
      ++p;
    }
  }
  return nullptr;
}

void KitFillBytes(void* destination, int value, size_t n) {
  if (destination == nullptr || n == 0) return;
  memset(destination, value, n);
}

void KitMoveBytes(void* destination, const void* source, size_t n) {
  if (destination == nullptr || source == nullptr || n == 0) return;
  memmove(destination, source, n);
}
