// A small supersampling software canvas: shapes, gradients and coverage masks.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

constexpr float kPi = 3.14159265f;

struct Rgb {
  float r, g, b;
};

// Colours are written as 0..255 values and kept as 0..1 floats.
Rgb MakeRgb(int r, int g, int b);
Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb c, float f);

// What a shape is filled with: a flat colour or a gradient, at an opacity.
struct Paint {
  enum Kind { SOLID, LINEAR, RADIAL } kind;
  Rgb a, b;
  // LINEAR: colour a at (x0, y0), b at (x1, y1). RADIAL: a at centre (x0, y0), b at radius x1.
  float x0, y0, x1, y1;
  float alpha;
};

Paint Solid(Rgb c, float alpha = 1.0f);
Paint Linear(Rgb a, Rgb b, float x0, float y0, float x1, float y1, float alpha = 1.0f);
Paint Radial(Rgb a, Rgb b, float cx, float cy, float radius, float alpha = 1.0f);

// Samples are `scale` x `scale` per output pixel; shapes take output-pixel coordinates.
struct Canvas {
  int width;   // output pixels
  int height;
  int scale;
  std::vector<float> samples;  // r, g, b per sample, (width * scale) x (height * scale)
};

// A finished picture: 8-bit RGB, row by row.
struct Image {
  int width;
  int height;
  std::vector<uint8_t> rgb;
};

// A float field at sample resolution placed with its top-left sample at (originX, originY) samples.
struct Mask {
  int width;
  int height;
  int originX;
  int originY;
  std::vector<float> values;
};

Canvas MakeCanvas(int width, int height, int scale, Rgb fill);
Image Downsample(const Canvas& canvas);
// Raises every pixel whose brightest channel is below `floor`, so that JPEG never decodes it as the key.
void LiftDarkPixels(Image* image, int floor);
Image CropImage(const Image& image, int x, int y, int width, int height);
// Copies `source` onto `target` at (x, y); with `keyed`, pure black source pixels are skipped.
void BlitImage(Image* target, const Image& source, int x, int y, bool keyed);
void FillImageRect(Image* image, int x0, int y0, int x1, int y1, Rgb colour);

Rgb EvaluatePaint(const Paint& paint, float x, float y);

inline void BlendSample(float* s, Rgb c, float alpha) {
  s[0] += (c.r - s[0]) * alpha;
  s[1] += (c.g - s[1]) * alpha;
  s[2] += (c.b - s[2]) * alpha;
}

// Paints with a per-sample opacity: coverage(x, y) in 0..1 multiplies the paint's alpha.
template <class Coverage>
void ShadeRegion(Canvas* canvas, float left, float top, float right, float bottom, const Paint& paint,
                 Coverage coverage) {
  const int s = canvas->scale;
  const int sw = canvas->width * s;
  const int sh = canvas->height * s;
  int i0 = static_cast<int>(std::floor(left * s));
  int j0 = static_cast<int>(std::floor(top * s));
  int i1 = static_cast<int>(std::ceil(right * s));
  int j1 = static_cast<int>(std::ceil(bottom * s));
  if (i0 < 0) i0 = 0;
  if (j0 < 0) j0 = 0;
  if (i1 > sw) i1 = sw;
  if (j1 > sh) j1 = sh;
  const float inv = 1.0f / static_cast<float>(s);
  for (int j = j0; j < j1; ++j) {
    const float y = (static_cast<float>(j) + 0.5f) * inv;
    float* row = &canvas->samples[(static_cast<size_t>(j) * sw) * 3];
    for (int i = i0; i < i1; ++i) {
      const float x = (static_cast<float>(i) + 0.5f) * inv;
      const float c = coverage(x, y);
      if (c <= 0.0f) continue;
      BlendSample(row + i * 3, EvaluatePaint(paint, x, y), paint.alpha * (c > 1.0f ? 1.0f : c));
    }
  }
}

// Fills every sample of the bounding box for which inside(x, y) holds.
template <class Inside>
void FillRegion(Canvas* canvas, float left, float top, float right, float bottom, const Paint& paint,
                Inside inside) {
  ShadeRegion(canvas, left, top, right, bottom, paint,
              [&inside](float x, float y) { return inside(x, y) ? 1.0f : 0.0f; });
}

struct Point {
  float x, y;
};

void FillRect(Canvas* canvas, float x0, float y0, float x1, float y1, const Paint& paint);
void FillRoundRect(Canvas* canvas, float x0, float y0, float x1, float y1, float radius,
                   const Paint& paint);
// A band of `width` along the inside of the rounded rectangle's edge.
void StrokeRoundRect(Canvas* canvas, float x0, float y0, float x1, float y1, float radius,
                     float width, const Paint& paint);
void FillEllipse(Canvas* canvas, float cx, float cy, float rx, float ry, const Paint& paint);
void FillRotatedEllipse(Canvas* canvas, float cx, float cy, float rx, float ry, float angle,
                        const Paint& paint);
void StrokeEllipse(Canvas* canvas, float cx, float cy, float rx, float ry, float width,
                   const Paint& paint);
// Nonzero winding.
void FillPolygon(Canvas* canvas, const std::vector<Point>& points, const Paint& paint);
// Round caps and joins; overlapping segments are painted once.
void StrokePolyline(Canvas* canvas, const std::vector<Point>& points, float width,
                    const Paint& paint);
void StrokeLine(Canvas* canvas, float x0, float y0, float x1, float y1, float width,
                const Paint& paint);
// Points of a quadratic or cubic Bezier curve.
std::vector<Point> QuadCurve(Point a, Point control, Point b, int steps = 24);
std::vector<Point> CubicCurve(Point a, Point c1, Point c2, Point b, int steps = 32);
// Points of an elliptic arc from angle a0 to a1 (radians, y downward).
std::vector<Point> ArcPoints(float cx, float cy, float rx, float ry, float a0, float a1,
                             int steps = 32);
// A star of `points` tips between the outer and inner radius.
std::vector<Point> StarPoints(float cx, float cy, float outer, float inner, int points,
                              float rotation);

// Mask helpers (sample resolution).
Mask MakeMask(int width, int height, int originX, int originY);
// Distance in samples from each sample to the nearest sample whose value is at least 0.5.
std::vector<float> DistanceField(const Mask& mask);
// A mask made from another by a function of the distance field: f(distance in output pixels).
template <class F>
Mask MaskFromDistance(const Mask& mask, int scale, F f) {
  std::vector<float> d = DistanceField(mask);
  Mask out = mask;
  for (size_t i = 0; i < d.size(); ++i) out.values[i] = f(d[i] / static_cast<float>(scale));
  return out;
}
// Grows a mask by `margin` samples on every side (so halos have room).
Mask PadMask(const Mask& mask, int margin);
// Paints through a mask: opacity = mask value x paint alpha.
void PaintMask(Canvas* canvas, const Mask& mask, const Paint& paint);
