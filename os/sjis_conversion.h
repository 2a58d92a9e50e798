// Shift-JIS (CP932) to UTF-8 and back, for the OS layer's own use: names go
// through it on their way between the program and the disk.
#pragma once

#include <cstddef>
#include <string>

// 0 with the converted bytes in out, or -1 when the text does not convert.
int SjisToUtf8(const char* text, size_t length, std::string& out);
int Utf8ToSjis(const char* text, size_t length, std::string& out);
