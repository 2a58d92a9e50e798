// CP932 conversion over iconv, one descriptor per direction and thread.
#include "os/sjis_conversion.h"

#include <iconv.h>

#include <cstring>

#include "os/os.h"

namespace {

// Opened on first use: opening one costs far more than a conversion, and
// descriptors are not shared between threads.
struct Converter {
  const char* To;
  const char* From;
  // -1 cast to iconv_t is what iconv_open returns on failure, so it marks a descriptor not yet
  // opened; a failed open leaves it there and is tried again on the next call.
  iconv_t Descriptor = reinterpret_cast<iconv_t>(-1);
  Converter(const char* to, const char* from) : To(to), From(from) {}
  ~Converter() {
    if (Descriptor != reinterpret_cast<iconv_t>(-1)) iconv_close(Descriptor);
  }
};

// Gives the output room for three bytes per input byte plus 4 (2 input bytes give 10). If that
// runs short, or a sequence is invalid or cut off, iconv returns -1 and so does this.
int Convert(Converter& converter, const char* text, size_t length, std::string& out) {
  if (converter.Descriptor == reinterpret_cast<iconv_t>(-1)) {
    converter.Descriptor = iconv_open(converter.To, converter.From);
    if (converter.Descriptor == reinterpret_cast<iconv_t>(-1)) return -1;
  }
  iconv(converter.Descriptor, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  out.assign(length * 3 + 4, '\0');
  char* input = const_cast<char*>(text);
  size_t inputLeft = length;
  char* output = out.data();
  size_t outputLeft = out.size();
  size_t done = iconv(converter.Descriptor, &input, &inputLeft, &output, &outputLeft);
  // The call with null input writes out any closing shift sequence, so the output is complete.
  if (done != static_cast<size_t>(-1)) done = iconv(converter.Descriptor, nullptr, nullptr, &output, &outputLeft);
  if (done == static_cast<size_t>(-1) || inputLeft != 0) return -1;
  // outputLeft is the unused tail; dropping it leaves only the converted bytes.
  out.resize(out.size() - outputLeft);
  return 0;
}

// Needs room for the terminator too: 5 converted bytes need outSize of at least 6.
int CopyOut(const std::string& text, char* out, size_t outSize) {
  if (out == nullptr || text.size() + 1 > outSize) return -1;
  memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

}  // namespace

int SjisToUtf8(const char* text, size_t length, std::string& out) {
  // thread_local gives each thread its own descriptor, closed by ~Converter when the thread ends.
  thread_local Converter converter("UTF-8", "CP932");
  return Convert(converter, text, length, out);
}

int Utf8ToSjis(const char* text, size_t length, std::string& out) {
  thread_local Converter converter("CP932", "UTF-8");
  return Convert(converter, text, length, out);
}

int OsSjisToUtf8(const char* sjis, char* out, size_t outSize) {
  if (sjis == nullptr) return -1;
  std::string text;
  if (SjisToUtf8(sjis, strlen(sjis), text) != 0) return -1;
  return CopyOut(text, out, outSize);
}

int OsUtf8ToSjis(const char* utf8, char* out, size_t outSize) {
  if (utf8 == nullptr) return -1;
  std::string text;
  if (Utf8ToSjis(utf8, strlen(utf8), text) != 0) return -1;
  return CopyOut(text, out, outSize);
}
