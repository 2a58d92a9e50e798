// Sprites: filling the drawable record and drawing its box, text and image.
#include "game/sprite.h"

#include <cstring>

void SetSpriteCorners(Sprite* sprite, int x0, int y0, int x1, int y1) {
  sprite->Left = x0;
  sprite->Top = y0;
  sprite->Right = x1;
  sprite->Bottom = y1;
  sprite->Width = x1 - x0;
  sprite->Height = y1 - y0;
  // Corners are kept as given, so Width may be negative; C++ division truncates
  // toward zero, as the centre must.
  sprite->CenterX = sprite->Left + sprite->Width / 2;
  sprite->CenterY = sprite->Top + sprite->Height / 2;
}

void SetSpriteRect(Sprite* sprite, int x, int y, int width, int height) {
  SetSpriteCorners(sprite, x, y, x + width, y + height);
}

void SetSpriteBox(Sprite* sprite, ColorValue color, int fill) {
  sprite->Flags |= SPRITE_BOX;
  sprite->BoxColor = color;
  sprite->FillOrTransparent = fill;
}

void SetSpriteText(Sprite* sprite, ColorValue color, int alignment, FontHandle font, const char* text) {
  sprite->Flags |= SPRITE_TEXT;
  sprite->TextColor = color;
  sprite->TextAlign = alignment;
  sprite->Handle = font;
  // The field must always end in a zero byte, or the measuring and drawing
  // would read past it: a longer text is cut to 64 bytes, and a Shift-JIS pair
  // that the cut would split is dropped whole.
  int length = 0;
  while (length < SPRITE_TEXT_SIZE - 1 && text[length] != '\0') {
    if (IsSjisLeadByte(static_cast<uint8_t>(text[length])) && text[length + 1] != '\0') {
      if (length + 2 > SPRITE_TEXT_SIZE - 1) break;
      length += 2;
    } else {
      ++length;
    }
  }
  memcpy(sprite->Text, text, static_cast<size_t>(length));
  memset(sprite->Text + length, 0, static_cast<size_t>(SPRITE_TEXT_SIZE - length));
}

void SetSpriteImage(Sprite* sprite, ImageHandle image, int transparent) {
  sprite->Flags |= SPRITE_IMAGE;
  sprite->Handle = image;
  sprite->FillOrTransparent = transparent;
}

void CopySprite(Sprite* destination, const Sprite* source) { *destination = *source; }

void DrawSpriteBox(const Sprite* sprite, ColorValue color, int fill) {
  KitDrawRect(sprite->Left, sprite->Top, sprite->Right, sprite->Bottom, color, fill);
}

void DrawSpriteText(const Sprite* sprite, ColorValue color, int alignment, FontHandle font,
                    const char* text, int offset) {
  int length = static_cast<int>(strlen(text));
  int width = font != 0 ? KitGetTextWidthWithFont(text, length, font, 0) : KitGetTextWidth(text, length, 0);
  int x = sprite->Left;
  if (alignment == ALIGN_CENTER) {
    x += (sprite->Width - width) / 2;
  } else if (alignment == ALIGN_RIGHT) {
    x += sprite->Width - width;
  }
  int y = sprite->Top + offset;
  if (font != 0) {
    KitDrawTextWithFont(x, y, text, color, font, 0, 0);
  } else {
    KitDrawText(x, y, text, color, 0);
  }
}

void DrawSpriteImage(const Sprite* sprite, ImageHandle image, int transparent) {
  KitDrawImage(sprite->Left, sprite->Top, image, transparent);
}

void DrawSpriteImageStretched(const Sprite* sprite, ImageHandle image, int transparent) {
  KitDrawImageStretched(sprite->Left, sprite->Top, sprite->Right, sprite->Bottom, image, transparent);
}

void DrawSprite(const Sprite* sprite) {
  if ((sprite->Flags & SPRITE_BOX) != 0) DrawSpriteBox(sprite, sprite->BoxColor, sprite->FillOrTransparent);
  if ((sprite->Flags & SPRITE_TEXT) != 0) {
    DrawSpriteText(sprite, sprite->TextColor, sprite->TextAlign, sprite->Handle, sprite->Text,
                   sprite->TextOffsetY);
  }
  if ((sprite->Flags & SPRITE_IMAGE) != 0) DrawSpriteImage(sprite, sprite->Handle, sprite->FillOrTransparent);
}
