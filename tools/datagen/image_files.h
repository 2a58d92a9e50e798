// PNG and JPEG encoding of finished pictures (and JPEG decoding, to see what the game will see).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/datagen/canvas.h"

using Bytes = std::vector<uint8_t>;

// 0 on success, -1 on failure.
int EncodePng(const Image& image, Bytes* out);
// Baseline JPEG, 4:4:4, at a fixed quality.
int EncodeJpeg(const Image& image, int quality, Bytes* out);
int DecodeJpeg(const Bytes& data, Image* out);
// Writes the bytes to the path, creating missing folders; 0 on success, -1 on failure.
int WriteFileBytes(const std::string& path, const Bytes& data);
