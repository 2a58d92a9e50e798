// The supersampling canvas: paints, shapes, masks and the step down to 8-bit pictures.
#include "tools/datagen/canvas.h"

#include <algorithm>
#include <limits>

Rgb MakeRgb(int r, int g, int b) {
  return Rgb{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
             static_cast<float>(b) / 255.0f};
}

// Linear interpolation: t 0 gives a, t 1 gives b, and t 0.25 gives a quarter of the way from a to
// b. Values of t are not clamped here.
Rgb Mix(Rgb a, Rgb b, float t) {
  return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(Rgb c, float f) { return Rgb{c.r * f, c.g * f, c.b * f}; }

Paint Solid(Rgb c, float alpha) { return Paint{Paint::SOLID, c, c, 0, 0, 0, 0, alpha}; }

Paint Linear(Rgb a, Rgb b, float x0, float y0, float x1, float y1, float alpha) {
  return Paint{Paint::LINEAR, a, b, x0, y0, x1, y1, alpha};
}

Paint Radial(Rgb a, Rgb b, float cx, float cy, float radius, float alpha) {
  return Paint{Paint::RADIAL, a, b, cx, cy, radius, 0, alpha};
}

// Coordinates are in output pixels, in the same space as the gradient end points.
Rgb EvaluatePaint(const Paint& paint, float x, float y) {
  switch (paint.kind) {
    case Paint::SOLID:
      return paint.a;
    case Paint::LINEAR: {
      const float dx = paint.x1 - paint.x0;
      const float dy = paint.y1 - paint.y0;
      const float len2 = dx * dx + dy * dy;
      // Projects the point onto the axis from (x0, y0) to (x1, y1). For example, with an axis from
      // (0, 0) to (10, 0), the point (5, 7) gives t 0.5. A zero-length axis falls back to colour
      // a.
      float t = len2 > 0 ? ((x - paint.x0) * dx + (y - paint.y0) * dy) / len2 : 0.0f;
      t = std::clamp(t, 0.0f, 1.0f);
      return Mix(paint.a, paint.b, t);
    }
    case Paint::RADIAL: {
      const float dx = x - paint.x0;
      const float dy = y - paint.y0;
      // For radial paints, x1 holds the radius, and distances past it clamp to colour b. A radius
      // of zero or less yields colour a everywhere.
      float t = paint.x1 > 0 ? std::sqrt(dx * dx + dy * dy) / paint.x1 : 0.0f;
      t = std::clamp(t, 0.0f, 1.0f);
      return Mix(paint.a, paint.b, t);
    }
  }
  return paint.a;
}

Canvas MakeCanvas(int width, int height, int scale, Rgb fill) {
  Canvas c{width, height, scale, {}};
  // Counts samples, not pixels. For example, a 4x3 canvas at scale 2 has 8x6 = 48 samples, and
  // therefore 144 floats.
  const size_t n = static_cast<size_t>(width) * scale * height * scale;
  c.samples.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    c.samples[i * 3] = fill.r;
    c.samples[i * 3 + 1] = fill.g;
    c.samples[i * 3 + 2] = fill.b;
  }
  return c;
}

static uint8_t ToByte(float v) {
  // Adding 0.5 before truncation rounds to nearest, so 0.5 maps to 128. Out-of-range values clamp
  // to 0 or 255.
  const float b = v * 255.0f + 0.5f;
  if (b <= 0.0f) return 0;
  if (b >= 255.0f) return 255;
  return static_cast<uint8_t>(b);
}

// Box filter: each output pixel is the mean of its scale x scale block of samples. At scale 2,
// four samples are summed and multiplied by inv = 0.25.
Image Downsample(const Canvas& canvas) {
  const int s = canvas.scale;
  const int sw = canvas.width * s;
  Image img{canvas.width, canvas.height, {}};
  img.rgb.resize(static_cast<size_t>(canvas.width) * canvas.height * 3);
  const float inv = 1.0f / static_cast<float>(s * s);
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      float acc[3] = {0, 0, 0};
      for (int j = 0; j < s; ++j) {
        const float* p = &canvas.samples[((static_cast<size_t>(y) * s + j) * sw + x * s) * 3];
        for (int i = 0; i < s; ++i) {
          acc[0] += p[i * 3];
          acc[1] += p[i * 3 + 1];
          acc[2] += p[i * 3 + 2];
        }
      }
      uint8_t* out = &img.rgb[(static_cast<size_t>(y) * canvas.width + x) * 3];
      for (int k = 0; k < 3; ++k) out[k] = ToByte(acc[k] * inv);
    }
  }
  return img;
}

void LiftDarkPixels(Image* image, int floor) {
  for (size_t i = 0; i + 2 < image->rgb.size(); i += 3) {
    uint8_t* p = &image->rgb[i];
    // Adds the same amount to all three channels, which keeps the hue. No channel can exceed
    // `floor`, because each is at most `top`. For example, with floor 8, (2, 5, 0) becomes (5, 8,
    // 3).
    const int top = std::max({p[0], p[1], p[2]});
    if (top >= floor) continue;
    const int add = floor - top;
    for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] + add);
  }
}

Image CropImage(const Image& image, int x, int y, int width, int height) {
  // Pixels that fall outside the source stay 0, 0, 0, so a keyed BlitImage later skips them as key
  // colour.
  Image out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, 0)};
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const int sx = x + i;
      const int sy = y + j;
      if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) continue;
      for (int k = 0; k < 3; ++k) {
        out.rgb[(static_cast<size_t>(j) * width + i) * 3 + k] =
            image.rgb[(static_cast<size_t>(sy) * image.width + sx) * 3 + k];
      }
    }
  }
  return out;
}

// Target pixels outside the image are skipped, so the source may overhang any edge, including
// negative offsets.
void BlitImage(Image* target, const Image& source, int x, int y, bool keyed) {
  for (int j = 0; j < source.height; ++j) {
    const int ty = y + j;
    if (ty < 0 || ty >= target->height) continue;
    for (int i = 0; i < source.width; ++i) {
      const int tx = x + i;
      if (tx < 0 || tx >= target->width) continue;
      const uint8_t* s = &source.rgb[(static_cast<size_t>(j) * source.width + i) * 3];
      if (keyed && s[0] == 0 && s[1] == 0 && s[2] == 0) continue;
      uint8_t* t = &target->rgb[(static_cast<size_t>(ty) * target->width + tx) * 3];
      t[0] = s[0];
      t[1] = s[1];
      t[2] = s[2];
    }
  }
}

// Covers the half-open range [x0, x1) x [y0, y1), clipped to the image. The colour is converted
// with the same rounding as Downsample.
void FillImageRect(Image* image, int x0, int y0, int x1, int y1, Rgb colour) {
  const uint8_t c[3] = {ToByte(colour.r), ToByte(colour.g), ToByte(colour.b)};
  for (int y = std::max(0, y0); y < std::min(image->height, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(image->width, x1); ++x) {
      uint8_t* t = &image->rgb[(static_cast<size_t>(y) * image->width + x) * 3];
      t[0] = c[0];
      t[1] = c[1];
      t[2] = c[2];
    }
  }
}

// Half-open like FillImageRect. A sample is inside when its centre lies in [x0, x1) x [y0, y1).
void FillRect(Canvas* canvas, float x0, float y0, float x1, float y1, const Paint& paint) {
  FillRegion(canvas, x0, y0, x1, y1, paint,
             [&](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
}

// Signed distance to a rounded rectangle (negative inside).
static float RoundRectDistance(float x, float y, float x0, float y0, float x1, float y1, float r) {
  // hx and hy are the half-extents of the inner rectangle whose corners are the arc centres. For
  // example, for 0..10 with r 2, cx 5 and hx 3: the point (5, 0) gives qx -3 and qy 2, so its
  // distance is 2 + 0 - 2 = 0, on the edge.
  const float cx = (x0 + x1) * 0.5f;
  const float cy = (y0 + y1) * 0.5f;
  const float hx = (x1 - x0) * 0.5f - r;
  const float hy = (y1 - y0) * 0.5f - r;
  const float qx = std::fabs(x - cx) - hx;
  const float qy = std::fabs(y - cy) - hy;
  const float ox = std::max(qx, 0.0f);
  const float oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

void FillRoundRect(Canvas* canvas, float x0, float y0, float x1, float y1, float radius,
                   const Paint& paint) {
  FillRegion(canvas, x0, y0, x1, y1, paint, [&](float x, float y) {
    return RoundRectDistance(x, y, x0, y0, x1, y1, radius) <= 0.0f;
  });
}

void StrokeRoundRect(Canvas* canvas, float x0, float y0, float x1, float y1, float radius,
                     float width, const Paint& paint) {
  FillRegion(canvas, x0, y0, x1, y1, paint, [&](float x, float y) {
    const float d = RoundRectDistance(x, y, x0, y0, x1, y1, radius);
    // d runs from 0 at the outline to -width at the inner edge, so the band lies wholly inside the
    // shape.
    return d <= 0.0f && d > -width;
  });
}

void FillEllipse(Canvas* canvas, float cx, float cy, float rx, float ry, const Paint& paint) {
  FillRegion(canvas, cx - rx, cy - ry, cx + rx, cy + ry, paint, [&](float x, float y) {
    const float u = (x - cx) / rx;
    const float v = (y - cy) / ry;
    return u * u + v * v <= 1.0f;
  });
}

void FillRotatedEllipse(Canvas* canvas, float cx, float cy, float rx, float ry, float angle,
                        const Paint& paint) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float r = std::max(rx, ry);
  // The box uses the larger radius on both axes, which holds the ellipse at any angle.
  FillRegion(canvas, cx - r, cy - r, cx + r, cy + r, paint, [&](float x, float y) {
    const float dx = x - cx;
    const float dy = y - cy;
    // Rotates the offset by -angle into the ellipse's own axes before the unit-circle test.
    const float u = (dx * c + dy * s) / rx;
    const float v = (-dx * s + dy * c) / ry;
    return u * u + v * v <= 1.0f;
  });
}

void StrokeEllipse(Canvas* canvas, float cx, float cy, float rx, float ry, float width,
                   const Paint& paint) {
  const float h = width * 0.5f;
  // The ring is centred on the outline: from radius r - h to r + h, where h is half the width.
  FillRegion(canvas, cx - rx - h, cy - ry - h, cx + rx + h, cy + ry + h, paint,
             [&](float x, float y) {
               const float uo = (x - cx) / (rx + h);
               const float vo = (y - cy) / (ry + h);
               if (uo * uo + vo * vo > 1.0f) return false;
               // When the width reaches past the centre on either axis, there is no hole, and the
               // whole outer ellipse is painted.
               if (rx - h <= 0 || ry - h <= 0) return true;
               const float ui = (x - cx) / (rx - h);
               const float vi = (y - cy) / (ry - h);
               return ui * ui + vi * vi > 1.0f;
             });
}

void FillPolygon(Canvas* canvas, const std::vector<Point>& points, const Paint& paint) {
  if (points.size() < 3) return;
  float l = points[0].x, r = points[0].x, t = points[0].y, b = points[0].y;
  for (const Point& p : points) {
    l = std::min(l, p.x);
    r = std::max(r, p.x);
    t = std::min(t, p.y);
    b = std::max(b, p.y);
  }
  const size_t n = points.size();
  FillRegion(canvas, l, t, r, b, paint, [&](float x, float y) {
    int winding = 0;
    for (size_t i = 0; i < n; ++i) {
      const Point& a = points[i];
      const Point& c = points[(i + 1) % n];
      // side is positive when the point lies left of edge a->c. Upward crossings with the point on
      // the left add one, and downward crossings with the point on the right subtract one.
      const float side = (c.x - a.x) * (y - a.y) - (x - a.x) * (c.y - a.y);
      if (a.y <= y) {
        if (c.y > y && side > 0) ++winding;
      } else if (c.y <= y && side < 0) {
        --winding;
      }
    }
    return winding != 0;
  });
}

static float SegmentDistance2(float x, float y, const Point& a, const Point& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // Projects onto the segment and clamps to its ends, so the distance past an end is taken to that
  // end point. This gives the round caps. A zero-length segment measures to its single point.
  float t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float ex = a.x + dx * t - x;
  const float ey = a.y + dy * t - y;
  return ex * ex + ey * ey;
}

void StrokePolyline(Canvas* canvas, const std::vector<Point>& points, float width,
                    const Paint& paint) {
  if (points.empty()) return;
  const float h = width * 0.5f;
  float l = points[0].x, r = points[0].x, t = points[0].y, b = points[0].y;
  for (const Point& p : points) {
    l = std::min(l, p.x);
    r = std::max(r, p.x);
    t = std::min(t, p.y);
    b = std::max(b, p.y);
  }
  const float h2 = h * h;
  FillRegion(canvas, l - h, t - h, r + h, b + h, paint, [&](float x, float y) {
    // A lone point draws a disc of radius h.
    if (points.size() == 1) return SegmentDistance2(x, y, points[0], points[0]) <= h2;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      if (SegmentDistance2(x, y, points[i], points[i + 1]) <= h2) return true;
    }
    return false;
  });
}

void StrokeLine(Canvas* canvas, float x0, float y0, float x1, float y1, float width,
                const Paint& paint) {
  StrokePolyline(canvas, {Point{x0, y0}, Point{x1, y1}}, width, paint);
}

std::vector<Point> QuadCurve(Point a, Point control, Point b, int steps) {
  std::vector<Point> out;
  // Returns steps + 1 points, including both ends. The same holds for CubicCurve and ArcPoints.
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    const float u = 1.0f - t;
    out.push_back(Point{u * u * a.x + 2 * u * t * control.x + t * t * b.x,
                        u * u * a.y + 2 * u * t * control.y + t * t * b.y});
  }
  return out;
}

std::vector<Point> CubicCurve(Point a, Point c1, Point c2, Point b, int steps) {
  std::vector<Point> out;
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    const float u = 1.0f - t;
    const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    out.push_back(Point{w0 * a.x + w1 * c1.x + w2 * c2.x + w3 * b.x,
                        w0 * a.y + w1 * c1.y + w2 * c2.y + w3 * b.y});
  }
  return out;
}

std::vector<Point> ArcPoints(float cx, float cy, float rx, float ry, float a0, float a1,
                             int steps) {
  std::vector<Point> out;
  for (int i = 0; i <= steps; ++i) {
    const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(steps);
    out.push_back(Point{cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return out;
}

std::vector<Point> StarPoints(float cx, float cy, float outer, float inner, int points,
                              float rotation) {
  std::vector<Point> out;
  const float pi = 3.14159265f;
  // Emits 2 * points vertices, alternating between the outer and inner radius, pi / points apart.
  // The -pi/2 puts the first tip straight up (y runs downward). For example, a 5-point star has 10
  // vertices 36 degrees apart.
  for (int i = 0; i < points * 2; ++i) {
    const float r = (i % 2 == 0) ? outer : inner;
    const float a = rotation - pi / 2 + pi * static_cast<float>(i) / static_cast<float>(points);
    out.push_back(Point{cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return out;
}

Mask MakeMask(int width, int height, int originX, int originY) {
  return Mask{width, height, originX, originY,
              std::vector<float>(static_cast<size_t>(width) * height, 0.0f)};
}

// One-dimensional squared distance transform (lower envelope of parabolas).
static void DistanceTransform1D(const double* f, double* d, int n, std::vector<int>& v,
                                std::vector<double>& z) {
  // v holds the positions whose parabolas form the lower envelope. z[k] to z[k + 1] is the range
  // where parabola v[k] is lowest.
  v.assign(n, 0);
  z.assign(n + 1, 0.0);
  const double inf = std::numeric_limits<double>::infinity();
  int k = 0;
  z[0] = -inf;
  z[1] = inf;
  for (int q = 1; q < n; ++q) {
    // s is where the parabola rooted at q crosses the one at v[k]. If that lies at or before z[k],
    // the parabola at v[k] is never lowest, and it is dropped.
    double s = ((f[q] + 1.0 * q * q) - (f[v[k]] + 1.0 * v[k] * v[k])) / (2.0 * (q - v[k]));
    while (s <= z[k]) {
      --k;
      s = ((f[q] + 1.0 * q * q) - (f[v[k]] + 1.0 * v[k] * v[k])) / (2.0 * (q - v[k]));
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = inf;
  }
  k = 0;
  // Second pass: walks the envelope ranges left to right and reads each position's minimum off the
  // parabola that owns it.
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    const double dq = q - v[k];
    d[q] = dq * dq + f[v[k]];
  }
}

std::vector<float> DistanceField(const Mask& mask) {
  const int w = mask.width;
  const int h = mask.height;
  // Larger than any squared distance inside a mask, yet exact in a double.
  const double far = 1e9;
  std::vector<double> grid(static_cast<size_t>(w) * h);
  // Samples at or above 0.5 are sources at distance 0. If there are no sources at all, every
  // result is about sqrt(1e9), roughly 31623.
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = mask.values[i] >= 0.5f ? 0.0 : far;
  std::vector<double> line(std::max(w, h)), out(std::max(w, h));
  std::vector<int> v;
  std::vector<double> z;
  // Separable: columns first, then rows over the column results, which gives exact squared
  // Euclidean distances before the final square root.
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) line[y] = grid[static_cast<size_t>(y) * w + x];
    DistanceTransform1D(line.data(), out.data(), h, v, z);
    for (int y = 0; y < h; ++y) grid[static_cast<size_t>(y) * w + x] = out[y];
  }
  std::vector<float> result(grid.size());
  for (int y = 0; y < h; ++y) {
    DistanceTransform1D(&grid[static_cast<size_t>(y) * w], out.data(), w, v, z);
    for (int x = 0; x < w; ++x) {
      result[static_cast<size_t>(y) * w + x] = static_cast<float>(std::sqrt(out[x]));
    }
  }
  return result;
}

Mask PadMask(const Mask& mask, int margin) {
  // The origin moves back by `margin`, so the original values keep their place on the canvas. For
  // example, margin 4 turns origin (10, 10) into (6, 6) and adds 8 to each dimension.
  Mask out = MakeMask(mask.width + 2 * margin, mask.height + 2 * margin, mask.originX - margin,
                      mask.originY - margin);
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      out.values[static_cast<size_t>(y + margin) * out.width + x + margin] =
          mask.values[static_cast<size_t>(y) * mask.width + x];
    }
  }
  return out;
}

// The mask's origin and size are in samples. The paint is still evaluated at each sample centre in
// output-pixel coordinates.
void PaintMask(Canvas* canvas, const Mask& mask, const Paint& paint) {
  const int s = canvas->scale;
  const int sw = canvas->width * s;
  const int sh = canvas->height * s;
  const float inv = 1.0f / static_cast<float>(s);
  for (int y = 0; y < mask.height; ++y) {
    const int j = mask.originY + y;
    if (j < 0 || j >= sh) continue;
    for (int x = 0; x < mask.width; ++x) {
      const int i = mask.originX + x;
      if (i < 0 || i >= sw) continue;
      float c = mask.values[static_cast<size_t>(y) * mask.width + x];
      // Values of zero or less are skipped, and values above 1 are capped, so out-of-range
      // distance functions cannot over-blend.
      if (c <= 0.0f) continue;
      if (c > 1.0f) c = 1.0f;
      const float px = (static_cast<float>(i) + 0.5f) * inv;
      const float py = (static_cast<float>(j) + 0.5f) * inv;
      BlendSample(&canvas->samples[(static_cast<size_t>(j) * sw + i) * 3],
                  EvaluatePaint(paint, px, py), c * paint.alpha);
    }
  }
}
