// Host names against the archive's Shift-JIS names.
#include "tools/packer/host_names.h"

#include <vector>

#include "os/os.h"

namespace {

// The buffer has room for twice the UTF-8 length plus a terminator, since each character takes at
// least one byte in UTF-8 and at most two in Shift-JIS; the result is copied up to its first zero
// byte.
int ToSjis(const std::string& utf8, std::string* sjis) {
  std::vector<char> buffer(utf8.size() * 2 + 4);
  if (OsUtf8ToSjis(utf8.c_str(), buffer.data(), buffer.size()) != 0) return -1;
  *sjis = buffer.data();
  return 0;
}

int ToUtf8(const std::string& sjis, std::string* utf8) {
  // Three bytes per Shift-JIS byte bound the UTF-8 form, since a one-byte half-width katakana
  // takes three in UTF-8.
  std::vector<char> buffer(sjis.size() * 3 + 4);
  if (OsSjisToUtf8(sjis.c_str(), buffer.data(), buffer.size()) != 0) return -1;
  *utf8 = buffer.data();
  return 0;
}

bool HasControlCharacter(const std::string& name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

}  // namespace

int PackableName(const std::string& utf8, std::string* sjis, std::string* why, std::string* lookAlike) {
  if (lookAlike != nullptr) lookAlike->clear();
  if (utf8.find('\\') != std::string::npos) {
    *why = "a name the archive cannot hold (a backslash is a folder separator there)";
    return -1;
  }
  std::string back;
  // Packable only when both conversions succeed and the round trip gives back exactly the same
  // bytes.
  if (ToSjis(utf8, sjis) == 0 && ToUtf8(*sjis, &back) == 0 && back == utf8) return 0;
  *why = "a name with no Shift-JIS form that converts back to it";
  // The name the form converts back to packs as itself, unless it turned into
  // something refused (U+00A5 becomes a backslash).
  std::string again, ignored;
  // The inner call applies the same checks to the look-alike, so one holding a backslash (from
  // U+00A5) is not offered, and its own reason is dropped.
  if (!back.empty() && !HasControlCharacter(back) && PackableName(back, &again, &ignored) == 0) {
    if (lookAlike != nullptr) *lookAlike = back;
    *why += "; \"" + back + "\" would pack";
  }
  return -1;
}

std::string HostText(const std::string& sjis) {
  std::string utf8;
  // Text with no UTF-8 form is printed as its raw bytes.
  return ToUtf8(sjis, &utf8) == 0 ? utf8 : sjis;
}
