// MakeFullPath: the one normalising step every open by name goes through.
#include "archive/full_path.h"

#include <cstdint>
#include <cstring>

#include "os/helpers.h"
#include "os/os.h"

namespace {

constexpr uint32_t CURRENT_DIR_SIZE = 260;


uint8_t Upper(uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 0x20) : b; }

// The offset of the last separator of text that is not the second byte of a
// pair, or -1.
int LastSeparator(const char* text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  int last = -1;
  for (int i = 0; bytes[i] != '\0'; ++i) {
    if (IsSjisLeadByte(bytes[i]) && bytes[i + 1] != '\0') {
      ++i;
      continue;
    }
    if (IsPathSeparator(bytes[i])) last = i;
  }
  return last;
}

// Appends "\" and the component; -1 when the result would not fit.
int AppendComponent(char* out, const char* component) {
  size_t have = strlen(out);
  size_t add = strlen(component);
  if (have + 1 + add >= FULL_PATH_SIZE) return -1;
  out[have] = '\\';
  memcpy(out + have + 1, component, add + 1);
  return 0;
}

int HandleComponent(char* out, const char* component) {
  if (component[0] == '\0') return -1;
  if (strcmp(component, ".") == 0) return 0;
  if (strcmp(component, "..") == 0) {
    // The drive is out's first two bytes; a colon after it belongs to a name
    // (legal on the host) and must not stop the removal.
    int at = LastSeparator(out);
    if (at >= 2) out[at] = '\0';
    return 0;
  }
  return AppendComponent(out, component);
}

}  // namespace

int MakeFullPath(const char* path, char* out) {
  out[0] = '\0';
  char current[CURRENT_DIR_SIZE];
  uint32_t length = GetCurrentDirectoryA(CURRENT_DIR_SIZE, current);
  if (length == 0 || length >= CURRENT_DIR_SIZE) return -1;
  KitUpperCaseSjis(current);
  if (!(current[0] >= 'A' && current[0] <= 'Z' && current[1] == ':' && current[2] == '\\')) return -1;

  if (path == nullptr) {
    if (length >= FULL_PATH_SIZE) return -1;
    memcpy(out, current, length + 1);
    return 0;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(path);
  size_t at = 0;
  if (bytes[0] == '\\') {
    memcpy(out, current, 2);
    out[2] = '\0';
    at = 1;
  } else if (bytes[0] != '\0' && bytes[1] == ':') {
    out[0] = static_cast<char>(Upper(bytes[0]));
    out[1] = ':';
    out[2] = '\0';
    at = bytes[2] == '\\' ? 3 : 2;
  } else {
    if (length >= FULL_PATH_SIZE) return -1;
    memcpy(out, current, length + 1);
    // A root such as C:\ loses its backslash; pair-aware, so a folder ending
    // in a pair with 0x5C keeps its last byte.
    int last = LastSeparator(out);
    if (last >= 0 && static_cast<uint32_t>(last) == length - 1) out[last] = '\0';
  }

  char component[FULL_PATH_SIZE];
  size_t used = 0;
  for (;;) {
    uint8_t b = bytes[at];
    if (b == '\0' || IsPathSeparator(b)) {
      component[used] = '\0';
      if (b == '\0') return used == 0 ? 0 : AppendComponent(out, component);
      if (HandleComponent(out, component) != 0) return -1;
      used = 0;
      ++at;
      continue;
    }
    size_t take = IsSjisLeadByte(b) && bytes[at + 1] != '\0' ? 2 : 1;
    if (used + take >= FULL_PATH_SIZE) return -1;
    component[used] = static_cast<char>(take == 2 ? b : Upper(b));
    if (take == 2) component[used + 1] = static_cast<char>(bytes[at + 1]);
    used += take;
    at += take;
  }
}
