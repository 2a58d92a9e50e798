// A contact sheet: every picture, and mock-ups of the screens put together as the game draws them.
#pragma once

#include <vector>

#include "tools/datagen/canvas.h"
#include "tools/datagen/catalogue.h"
#include "tools/datagen/text.h"

struct SheetPicture {
  PictureEntry entry;
  Image image;
};

struct SheetPictures {
  std::vector<SheetPicture> pictures;
};

void AddSheetPicture(SheetPictures* sheet, const PictureEntry& entry, const Image& image);
Image ComposeContactSheet(TextRenderer* text, const SheetPictures& sheet);
