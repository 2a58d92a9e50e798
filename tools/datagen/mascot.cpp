// ヌプリカちゃん: a round-faced girl with two hair buns and a 2 x 2 box hair clip, in every mood.
#include <algorithm>
#include <cmath>

#include "tools/datagen/pictures.h"

namespace {

// Drawing in the face picture's own 209 x 196 coordinates, moved and scaled onto a canvas.
struct Pen {
  // canvas is the target; x and y are where the face's origin lands and s is the scale, both in
  // canvas pixels.
  Canvas* canvas;
  float x, y, s;
};

// Maps face coordinates to the canvas as offset + v × s. Example: a pen at (100, 50) with scale
// 0.5 maps x 104 to 152.
float X(const Pen& p, float v) { return p.x + v * p.s; }
float Y(const Pen& p, float v) { return p.y + v * p.s; }

// Linear paints have both end points mapped. Radial paints have their centre mapped, while x1 is
// only scaled, as it is the radius. Other kinds pass through unchanged.
Paint Move(const Pen& p, Paint paint) {
  if (paint.kind == Paint::LINEAR) {
    paint.x0 = X(p, paint.x0);
    paint.y0 = Y(p, paint.y0);
    paint.x1 = X(p, paint.x1);
    paint.y1 = Y(p, paint.y1);
  } else if (paint.kind == Paint::RADIAL) {
    paint.x0 = X(p, paint.x0);
    paint.y0 = Y(p, paint.y0);
    paint.x1 *= p.s;
  }
  return paint;
}

// Takes the points by value, so the caller's vector is left as it was.
std::vector<Point> Move(const Pen& p, std::vector<Point> points) {
  for (Point& q : points) q = Point{X(p, q.x), Y(p, q.y)};
  return points;
}

void Ellipse(const Pen& p, float cx, float cy, float rx, float ry, const Paint& paint) {
  FillEllipse(p.canvas, X(p, cx), Y(p, cy), rx * p.s, ry * p.s, Move(p, paint));
}

void TiltedEllipse(const Pen& p, float cx, float cy, float rx, float ry, float angle,
                   const Paint& paint) {
  FillRotatedEllipse(p.canvas, X(p, cx), Y(p, cy), rx * p.s, ry * p.s, angle, Move(p, paint));
}

void Polygon(const Pen& p, const std::vector<Point>& points, const Paint& paint) {
  FillPolygon(p.canvas, Move(p, points), Move(p, paint));
}

void Line(const Pen& p, const std::vector<Point>& points, float width, const Paint& paint) {
  StrokePolyline(p.canvas, Move(p, points), width * p.s, Move(p, paint));
}

// The bounds go to canvas space, and each canvas sample is mapped back to face coordinates by the
// inverse of X and Y before inside is asked. That lets every shape test in this file be written in
// face units; it needs s to be non-zero.
template <class Inside>
void Region(const Pen& p, float l, float t, float r, float b, const Paint& paint, Inside inside) {
  FillRegion(p.canvas, X(p, l), Y(p, t), X(p, r), Y(p, b), Move(p, paint),
             [&](float x, float y) { return inside((x - p.x) / p.s, (y - p.y) / p.s); });
}

const Rgb kSkin = MakeRgb(255, 233, 216);
const Rgb kSkinShade = MakeRgb(247, 205, 188);
const Rgb kSkinLine = MakeRgb(190, 118, 104);
const Rgb kHair = MakeRgb(124, 72, 60);
const Rgb kHairLight = MakeRgb(184, 118, 92);
const Rgb kHairDark = MakeRgb(88, 48, 44);
const Rgb kHairLine = MakeRgb(60, 30, 34);
const Rgb kLash = MakeRgb(62, 32, 42);
const Rgb kIrisTop = MakeRgb(72, 50, 140);
const Rgb kIrisBottom = MakeRgb(150, 126, 240);
const Rgb kPupil = MakeRgb(42, 26, 78);
const Rgb kWhite = MakeRgb(255, 255, 255);
const Rgb kMouth = MakeRgb(176, 52, 72);
const Rgb kTongue = MakeRgb(250, 134, 146);
const Rgb kBlush = MakeRgb(255, 132, 150);
const Rgb kRibbon = MakeRgb(228, 52, 74);
const Rgb kCollar = MakeRgb(48, 66, 146);
const Rgb kShirt = MakeRgb(250, 250, 253);

// The eye centres sit 25 and 26 units either side of the face's centre line x = 104. DrawOpenEye
// tells left from right by comparing with 104.
constexpr float kLeftEye = 79.0f;
constexpr float kRightEye = 130.0f;
constexpr float kEyeY = 110.0f;

// How the eyes, brows and mouth are set for a mood.
struct Expression {
  float openness;  // 1 open .. 0 closed
  // Shifts of the iris and pupil from the eye centre, in face units; negative values look left or
  // up.
  float lookX, lookY;
  enum EyeShape { EYES_OPEN, EYES_HAPPY, EYES_SWIRL } eyes;
  float browTilt;   // + raises the inner ends (worried), - lowers them
  float browLift;   // + raises the brows
  enum MouthShape { MOUTH_SMILE, MOUTH_WAVY, MOUTH_OPEN, MOUTH_BIG_OPEN, MOUTH_SMALL_O } mouth;
  float mouthOpen;  // extra opening of open mouths
  bool sweat;
  bool tears;
  int fists;        // 0 none, 1 low, 2 high
  bool shrinkPupils;
};

// Starts from the neutral face (eyes open, smiling mouth, nothing extra) and lets each mood change
// a few fields. A mood not named in the switch keeps the neutral face.
Expression ExpressionOf(FaceMood mood) {
  Expression e{1.0f, 0, 0, Expression::EYES_OPEN, 0, 0, Expression::MOUTH_SMILE, 0,
               false, false, 0, false};
  switch (mood) {
    case MOOD_NORMAL_OPEN: break;
    case MOOD_NORMAL_HALF: e.openness = 0.6f; break;
    case MOOD_NORMAL_NARROW: e.openness = 0.25f; break;
    case MOOD_NORMAL_CLOSED: e.openness = 0.0f; break;
    case MOOD_HURRY_1:
      e.lookX = -3.0f;
      e.browTilt = 5.0f;
      e.mouth = Expression::MOUTH_WAVY;
      e.sweat = true;
      e.shrinkPupils = true;
      break;
    case MOOD_HURRY_2:
      e.lookX = 3.0f;
      e.lookY = 1.0f;
      e.browTilt = 6.0f;
      e.browLift = 1.0f;
      e.mouth = Expression::MOUTH_WAVY;
      e.mouthOpen = 1.0f;
      e.sweat = true;
      e.shrinkPupils = true;
      break;
    case MOOD_CHAIN_1:
      e.browLift = 3.0f;
      e.mouth = Expression::MOUTH_OPEN;
      e.lookY = -1.0f;
      break;
    case MOOD_CHAIN_2:
      e.eyes = Expression::EYES_HAPPY;
      e.browLift = 4.0f;
      e.mouth = Expression::MOUTH_OPEN;
      e.mouthOpen = 2.0f;
      break;
    case MOOD_BIG_CHAIN_1:
      e.eyes = Expression::EYES_HAPPY;
      e.browLift = 5.0f;
      e.mouth = Expression::MOUTH_BIG_OPEN;
      e.fists = 1;
      break;
    case MOOD_BIG_CHAIN_2:
      e.browLift = 6.0f;
      e.lookY = -2.0f;
      e.mouth = Expression::MOUTH_BIG_OPEN;
      e.mouthOpen = 3.0f;
      e.fists = 2;
      break;
    case MOOD_GAME_OVER:
      e.eyes = Expression::EYES_SWIRL;
      e.browTilt = 6.0f;
      e.mouth = Expression::MOUTH_SMALL_O;
      e.tears = true;
      break;
    case MOOD_TITLE:
      e.lookX = -1.5f;
      e.browLift = 1.5f;
      e.mouth = Expression::MOUTH_OPEN;
      e.mouthOpen = -1.0f;
      break;
  }
  return e;
}

// The outline is drawn as an ellipse 1.5 units larger, and the fill goes over it, leaving a thin
// dark ring. The face, body and fists use the same two-step pattern.
void DrawBun(const Pen& p, float cx, float cy) {
  Ellipse(p, cx, cy, 21.5f, 21.0f, Solid(kHairLine));
  Ellipse(p, cx, cy, 20.0f, 19.5f, Radial(kHairLight, kHair, cx - 6, cy - 8, 24));
  // Swirl of the bun.
  Line(p, ArcPoints(cx + 1, cy + 1, 11, 10, -2.6f, 0.9f), 2.2f, Solid(kHairDark, 0.8f));
  Line(p, ArcPoints(cx - 3, cy - 5, 8, 6, 3.6f, 4.8f), 2.0f, Solid(kHairLight, 0.7f));
}

// The scrunchie where a bun meets the head, across the line from the bun to the head's centre.
void DrawScrunchie(const Pen& p, float cx, float cy, float side) {
  // side is +1 for the left bun and -1 for the right, moving the band toward the head. Example:
  // the left bun at (40, 32) puts the band at (52.5, 46.5), tilted by -0.785 rad.
  const float bx = cx + side * 12.5f;
  const float by = cy + 14.5f;
  const float a = -side * 0.785f;
  TiltedEllipse(p, bx, by, 14.0f, 7.0f, a, Solid(MakeRgb(120, 20, 40)));
  TiltedEllipse(p, bx, by, 12.6f, 5.6f, a, Radial(MakeRgb(255, 130, 140), kRibbon, bx - 3, by - 3, 12));
  // Three white dots lie along the band's long axis, 6.5 units apart.
  for (int k = -1; k <= 1; ++k) {
    Ellipse(p, bx + k * 6.5f * std::cos(a), by + k * 6.5f * std::sin(a), 1.4f, 1.4f, Solid(kWhite, 0.9f));
  }
}

// The lower edge of the fringe: pointed locks hanging over the forehead.
float FringeEdge(float x) {
  // The points must run in rising x, because the search below stops at the first segment whose
  // right end is not left of x.
  static const Point kLocks[] = {
      {34, 150}, {44, 112}, {52, 82},  {62, 100}, {72, 74},  {84, 96}, {96, 72},
      {106, 90}, {116, 70}, {128, 94}, {140, 74}, {150, 98}, {158, 84}, {166, 114},
      {176, 150},
  };
  const int n = static_cast<int>(sizeof(kLocks) / sizeof(kLocks[0]));
  // Left of the first point and right of the last, the edge stays at those points' height, 150.
  if (x <= kLocks[0].x) return kLocks[0].y;
  for (int i = 0; i + 1 < n; ++i) {
    const Point a = kLocks[i];
    const Point b = kLocks[i + 1];
    if (x > b.x) continue;
    // Worked values: x = 57 lies between (52, 82) and (62, 100), so t = 0.5; the edge goes down, t
    // becomes 0.25, and y = 86.5. x = 67 between (62, 100) and (72, 74) goes up: t = 0.75 and y =
    // 80.5.
    float t = (x - a.x) / (b.x - a.x);
    // Going down to a tip the edge steepens, so tips come out pointed and notches round.
    if (b.y > a.y) t = t * t;
    else t = 1.0f - (1.0f - t) * (1.0f - t);
    return a.y + (b.y - a.y) * t;
  }
  return kLocks[n - 1].y;
}

// The outline and hair mass are drawn as one large ellipse behind everything else. Each side lock
// is mirrored by side, and only its outer edge, points 1 to 3, gets an outline.
void DrawBackHair(const Pen& p) {
  Ellipse(p, 104, 96, 76, 74, Solid(kHairLine));
  Ellipse(p, 104, 96, 74.5f, 72.5f, Radial(kHair, kHairDark, 104, 70, 90));
  // Side locks falling past the cheeks.
  for (int side = -1; side <= 1; side += 2) {
    const float cx = 104 + side * 60.0f;
    std::vector<Point> lock = {{cx - side * 14.0f, 92}, {cx + side * 16.0f, 104},
                               {cx + side * 12.0f, 150}, {cx + side * 2.0f, 184},
                               {cx - side * 8.0f, 160}, {cx - side * 12.0f, 120}};
    Polygon(p, lock, Linear(kHair, kHairDark, cx, 100, cx, 184));
    Line(p, {lock[1], lock[2], lock[3]}, 1.6f, Solid(kHairLine));
  }
}

void DrawBody(const Pen& p) {
  // Neck, then the sailor collar, the shirt and the ribbon.
  Region(p, 90, 140, 118, 176, Solid(kSkinShade), [](float x, float y) {
    return x > 91 && x < 117 && y > 140 && y < 176;
  });
  // The shoulders' centre is below the picture's 196-unit height, so only their top shows.
  Ellipse(p, 104, 206, 74, 44, Solid(kHairLine));
  Ellipse(p, 104, 206, 72.5f, 42.5f, Linear(kShirt, MakeRgb(214, 220, 240), 0, 170, 0, 200));
  // The collar dips to a V at (104, 190); the white trim follows it a few units inside.
  std::vector<Point> collar = {{34, 196}, {50, 172}, {86, 166}, {104, 190},
                               {122, 166}, {158, 172}, {174, 196}};
  Polygon(p, collar, Linear(MakeRgb(70, 92, 190), kCollar, 0, 166, 0, 196));
  Line(p, {{44, 190}, {56, 176}, {86, 171}, {104, 194}, {122, 171}, {152, 176}, {164, 190}}, 1.4f,
       Solid(kWhite, 0.9f));
  // Ribbon.
  Polygon(p, {{104, 180}, {86, 172}, {84, 190}}, Solid(kRibbon));
  Polygon(p, {{104, 180}, {122, 172}, {124, 190}}, Solid(kRibbon));
  Polygon(p, {{102, 182}, {94, 196}, {100, 196}, {104, 188}, {108, 196}, {114, 196}, {106, 182}},
          Solid(MakeRgb(196, 36, 58)));
  Ellipse(p, 104, 180.5f, 4.5f, 4.0f, Solid(MakeRgb(200, 36, 60)));
}

void DrawFaceShape(const Pen& p) {
  // The outline ellipse again, 1.5 units larger, under the radial skin fill.
  Ellipse(p, 104, 104, 57.5f, 53.5f, Solid(kSkinLine));
  Ellipse(p, 104, 104, 56, 52, Radial(kSkin, kSkinShade, 104, 96, 64));
}

// Hair is filled only where a sample lies both inside the head ellipse (centre 104, 96; radii 70,
// 68) and above the locks' edge, so the points reach down over the forehead.
void DrawFringe(const Pen& p) {
  const Paint hair = Linear(kHairLight, kHair, 0, 40, 0, 100);
  Region(p, 28, 20, 180, 152, hair, [](float x, float y) {
    const float u = (x - 104) / 70.0f;
    const float v = (y - 96) / 68.0f;
    return u * u + v * v <= 1.0f && y < FringeEdge(x);
  });
  std::vector<Point> edge;
  // The edge is sampled once per unit, from x 36 to 172.
  for (float x = 36; x <= 172; x += 1.0f) edge.push_back(Point{x, FringeEdge(x)});
  // Only the part of the edge that lies on the face gets a line.
  std::vector<Point> onFace;
  for (const Point& q : edge) {
    const float u = (q.x - 104) / 70.0f;
    const float v = (q.y - 96) / 68.0f;
    if (u * u + v * v <= 1.0f) onFace.push_back(q);
  }
  Line(p, onFace, 1.6f, Solid(kHairLine));
  // Shine across the top of the head.
  Line(p, ArcPoints(104, 74, 52, 34, 3.55f, 4.35f), 4.5f, Solid(MakeRgb(214, 156, 126), 0.75f));
  Line(p, ArcPoints(104, 74, 52, 34, 4.55f, 5.55f), 4.5f, Solid(MakeRgb(214, 156, 126), 0.75f));
  // An outline arc around the top of the head, on the same ellipse as the back hair's fill.
  Line(p, ArcPoints(104, 96, 74.5f, 72.5f, 3.3f, 6.12f), 1.6f, Solid(kHairLine));
}

// A 2 x 2 grid of the game's boxes, worn as a hair clip.
void DrawHairClip(const Pen& p, float cx, float cy) {
  // Four cell colours, filled in reading order.
  const Rgb colours[4] = {MakeRgb(228, 62, 70), MakeRgb(240, 206, 44), MakeRgb(74, 188, 84),
                          MakeRgb(48, 172, 236)};
  const float half = 11.0f;
  // FillRoundRect is not wrapped by the pen, so corners and radius are mapped by hand; so is the
  // gradient of each cell.
  FillRoundRect(p.canvas, X(p, cx - half - 1.5f), Y(p, cy - half - 1.5f), X(p, cx + half + 1.5f),
                Y(p, cy + half + 1.5f), 4.0f * p.s, Solid(MakeRgb(60, 40, 70)));
  for (int k = 0; k < 4; ++k) {
    // k % 2 picks the column and k / 2 the row; k = 3 gives the cell at (cx, cy), bottom right.
    // Each cell is inset 0.8 units so the dark frame shows between cells.
    const float x0 = cx - half + (k % 2) * half;
    const float y0 = cy - half + (k / 2) * half;
    FillRoundRect(p.canvas, X(p, x0 + 0.8f), Y(p, y0 + 0.8f), X(p, x0 + half - 0.8f),
                  Y(p, y0 + half - 0.8f), 2.2f * p.s,
                  Linear(Mix(colours[k], kWhite, 0.45f), colours[k], 0, Y(p, y0), 0, Y(p, y0 + half)));
  }
}

// Worked neutral left brow: cx 79 and side -1 give inner x 90 and outer x 67, so a = (90, 79), b =
// (67, 81) and the control point is (78.5, 76). A browTilt of 5 lifts a to 74 and lowers b to
// 82.5.
void DrawBrows(const Pen& p, const Expression& e) {
  for (int side = -1; side <= 1; side += 2) {
    const float cx = side < 0 ? kLeftEye : kRightEye;
    const float y = 79.0f - e.browLift;
    // Inner end is the one nearer the middle of the face.
    const float inner = cx - side * 11.0f;
    const float outer = cx + side * 12.0f;
    const Point a{inner, y - e.browTilt};
    const Point b{outer, y + 2.0f + e.browTilt * 0.3f};
    const Point mid{(a.x + b.x) * 0.5f, std::min(a.y, b.y) - 3.0f};
    Line(p, QuadCurve(a, mid, b, 16), 2.0f, Solid(kHairDark, 0.7f));
  }
}

// The lid is a curve cut across the eye ellipse (rx 13, ry 16), and the eye shows only below it.
// Openness 1 puts lidY at 94, the ellipse top, with a negative arch, so all of the eye shows.
// Openness 0 puts it at 126 with a downward arch, so none of it shows. Openness 0.6 gives lidY
// 106.8 and arch -0.8.
void DrawOpenEye(const Pen& p, float cx, const Expression& e) {
  const float cy = kEyeY;
  const float rx = 13.0f, ry = 16.0f;
  const float openness = e.openness;
  const float lidY = cy + ry - 2.0f * ry * openness;
  const float arch = 4.0f * (1.0f - 2.0f * openness);
  auto lid = [=](float x) {
    const float u = std::clamp((x - cx) / (rx + 1.0f), -1.0f, 1.0f);
    return lidY + arch * (1.0f - u * u);
  };
  auto inEye = [=](float x, float y) {
    const float u = (x - cx) / rx;
    const float v = (y - cy) / ry;
    return u * u + v * v <= 1.0f && y > lid(x);
  };
  // The iris moves by the look offsets and sits 1.5 units below the eye centre.
  const float ix = cx + e.lookX;
  const float iy = cy + 1.5f + e.lookY;
  // A smaller iris, 7.5 × 10.5 against 10 × 13, for the startled moods.
  const float irx = e.shrinkPupils ? 7.5f : 10.0f;
  const float iry = e.shrinkPupils ? 10.5f : 13.0f;
  // The white, iris, pupil and both highlights are each clipped by inEye, so a lowered lid hides
  // every layer alike.
  Region(p, cx - rx, cy - ry, cx + rx, cy + ry, Solid(kWhite), inEye);
  Region(p, ix - irx, iy - iry, ix + irx, iy + iry, Linear(kIrisTop, kIrisBottom, 0, iy - iry, 0, iy + iry),
         [=](float x, float y) {
           const float u = (x - ix) / irx;
           const float v = (y - iy) / iry;
           return u * u + v * v <= 1.0f && inEye(x, y);
         });
  const float prx = irx * 0.5f, pry = iry * 0.52f;
  Region(p, ix - prx, iy - pry, ix + prx, iy + pry, Solid(kPupil), [=](float x, float y) {
    const float u = (x - ix) / prx;
    // The pupil ellipse is centred 1 unit above the iris centre.
    const float v = (y - iy + 1.0f) / pry;
    return u * u + v * v <= 1.0f && inEye(x, y);
  });
  // Light from the upper left, a small glint lower right.
  const float hx = ix - irx * 0.38f, hy = iy - iry * 0.42f;
  Region(p, hx - 4, hy - 4, hx + 4, hy + 4, Solid(kWhite), [=](float x, float y) {
    return (x - hx) * (x - hx) + (y - hy) * (y - hy) <= 12.0f && inEye(x, y);
  });
  const float gx = ix + irx * 0.42f, gy = iy + iry * 0.45f;
  Region(p, gx - 3, gy - 3, gx + 3, gy + 3, Solid(kWhite, 0.9f), [=](float x, float y) {
    return (x - gx) * (x - gx) + (y - gy) * (y - gy) <= 3.2f && inEye(x, y);
  });
  // Upper lash along the lid, heavier towards the outer corner, with a flick.
  std::vector<Point> lash;
  // The lash follows the lid but is capped at the eye ellipse's lower outline. A nearly closed lid
  // therefore traces the bottom of the eye, and beyond the eye's sides the cap falls to cy.
  for (float x = cx - rx - 1.5f; x <= cx + rx + 1.5f; x += 0.5f) {
    const float u = (x - cx) / rx;
    float y = lid(x);
    const float edge = cy + ry * std::sqrt(std::max(0.0f, 1.0f - std::min(1.0f, u * u)));
    y = std::min(y, edge);
    lash.push_back(Point{x, y});
  }
  // Thicker lash for eyes more than half open.
  Line(p, lash, openness > 0.5f ? 3.4f : 3.0f, Solid(kLash));
  // The flick points outward: left for the left eye and right for the right eye.
  const bool leftEye = cx < 104;
  const float outerX = leftEye ? cx - rx - 1.0f : cx + rx + 1.0f;
  const float outerY = lid(outerX);
  Line(p, {{outerX, outerY}, {outerX + (leftEye ? -4.0f : 4.0f), outerY - 3.5f}}, 2.4f, Solid(kLash));
  // With the 0.1 threshold, MOOD_NORMAL_CLOSED has no lower lash and MOOD_NORMAL_NARROW keeps one.
  if (openness > 0.1f) {
    // Lower lash: a short soft line.
    Line(p, ArcPoints(cx, cy - 1.0f, rx - 2.0f, ry, 1.2f, 1.95f, 8), 1.3f, Solid(kLash, 0.55f));
  }
}

// One thick arc centred 6 units below the eye line, with 0.25 rad trimmed off each end, in place
// of the whole eye.
void DrawHappyEye(const Pen& p, float cx) {
  Line(p, ArcPoints(cx, kEyeY + 6.0f, 11.0f, 10.0f, kPi + 0.25f, 2.0f * kPi - 0.25f, 20), 3.6f,
       Solid(kLash));
}

// 61 points over 2.1 turns, with the radius growing from 1 to 12 and stretched by 1.1 vertically,
// centred 2 units below the eye line.
void DrawSwirlEye(const Pen& p, float cx) {
  std::vector<Point> spiral;
  for (int i = 0; i <= 60; ++i) {
    const float t = static_cast<float>(i) / 60.0f;
    const float a = t * 4.2f * kPi;
    const float r = 1.0f + 11.0f * t;
    spiral.push_back(Point{cx + r * std::cos(a), kEyeY + 2.0f + r * 1.1f * std::sin(a)});
  }
  Line(p, spiral, 2.4f, Solid(kLash));
}

// Every mouth shape is centred on (104, 136).
void DrawMouth(const Pen& p, const Expression& e) {
  const float cx = 104.0f, cy = 136.0f;
  switch (e.mouth) {
    case Expression::MOUTH_SMILE:
      Line(p, QuadCurve({cx - 7, cy - 1}, {cx, cy + 5}, {cx + 7, cy - 1}, 16), 2.2f, Solid(kMouth));
      break;
    case Expression::MOUTH_WAVY: {
      std::vector<Point> wave;
      for (int i = 0; i <= 24; ++i) {
        const float x = cx - 10 + 20.0f * i / 24.0f;
        // 25 points across 20 units with a 2.2-unit ripple; mouthOpen raises the whole line by
        // half its value, 0.5 for MOOD_HURRY_2.
        wave.push_back(Point{x, cy + 1 + 2.2f * std::sin((x - cx) * 0.62f) - e.mouthOpen * 0.5f});
      }
      Line(p, wave, 2.2f, Solid(kMouth));
      break;
    }
    case Expression::MOUTH_OPEN:
    case Expression::MOUTH_BIG_OPEN: {
      const bool big = e.mouth == Expression::MOUTH_BIG_OPEN;
      // A half-ellipse hanging from a flat top line. mouthOpen widens it by half its value and
      // deepens it by its full value: MOOD_CHAIN_2 gives 10.5 × 11, MOOD_TITLE 9 × 8, and
      // MOOD_BIG_CHAIN_2 15.5 × 18.
      const float w = (big ? 14.0f : 9.5f) + e.mouthOpen * 0.5f;
      const float h = (big ? 15.0f : 9.0f) + e.mouthOpen;
      const float top = cy - 4.0f;
      auto inMouth = [=](float x, float y) {
        if (y < top) return false;
        const float u = (x - cx) / w;
        const float v = (y - top) / h;
        return u * u + v * v <= 1.0f;
      };
      // A dark rim 1.3 units larger than the mouth, started just above the top line.
      Region(p, cx - w - 2, top - 2, cx + w + 2, top + h + 2, Solid(MakeRgb(120, 30, 50)),
             [=](float x, float y) {
               const float u = (x - cx) / (w + 1.3f);
               const float v = (y - top + 1.3f) / (h + 1.3f);
               return y >= top - 1.3f && u * u + v * v <= 1.0f;
             });
      Region(p, cx - w, top, cx + w, top + h, Solid(kMouth), inMouth);
      // The tongue is an ellipse centred low in the mouth and clipped to it.
      const float ty = top + h * 0.78f;
      Region(p, cx - w, top, cx + w, top + h, Solid(kTongue), [=](float x, float y) {
        const float u = (x - cx) / (w * 0.62f);
        const float v = (y - ty) / (h * 0.42f);
        return u * u + v * v <= 1.0f && inMouth(x, y);
      });
      break;
    }
    case Expression::MOUTH_SMALL_O:
      Ellipse(p, cx, cy + 2, 5.5f, 6.5f, Solid(MakeRgb(120, 30, 50)));
      Ellipse(p, cx, cy + 2, 4.2f, 5.2f, Solid(kMouth));
      break;
  }
}

void DrawSweat(const Pen& p, float x, float y, float size) {
  // A drop: round at the bottom, pointed at the top.
  std::vector<Point> drop = {{x, y - size * 1.6f}};
  // Appends an arc that closes the drop's round lower part back to the tip.
  for (const Point& q : ArcPoints(x, y, size, size, -0.35f, kPi + 0.35f, 20)) drop.push_back(q);
  Polygon(p, drop, Linear(MakeRgb(210, 240, 255), MakeRgb(90, 170, 240), x, y - size, x, y + size));
  Line(p, ArcPoints(x, y, size, size, -0.3f, kPi + 0.3f, 20), 1.2f, Solid(MakeRgb(50, 110, 190)));
  Line(p, {{x, y - size * 1.6f}, {x - size * 0.95f, y - size * 0.3f}}, 1.2f, Solid(MakeRgb(50, 110, 190)));
  Line(p, {{x, y - size * 1.6f}, {x + size * 0.95f, y - size * 0.3f}}, 1.2f, Solid(MakeRgb(50, 110, 190)));
  Ellipse(p, x - size * 0.35f, y - size * 0.1f, size * 0.25f, size * 0.35f, Solid(kWhite, 0.9f));
}

// The sleeve runs from the shoulder at x 104 ± 62 through an elbow below and outside the fist,
// ending 12 units under it. It is stroked dark at 19 wide and then filled at 16, leaving an
// outline.
void DrawArm(const Pen& p, float x, float y, float side) {
  const Point shoulder{104 + side * 62.0f, 204};
  const Point elbow{x + side * 10.0f, y + 30.0f};
  Line(p, {shoulder, elbow, {x, y + 12.0f}}, 19.0f, Solid(kHairLine));
  Line(p, {shoulder, elbow, {x, y + 12.0f}}, 16.0f, Linear(MakeRgb(70, 92, 190), kCollar, 0, y, 0, 200));
}

// A skin-coloured ellipse with the usual outline and three short knuckle lines across its top.
void DrawFist(const Pen& p, float x, float y) {
  Ellipse(p, x, y, 15.5f, 14.0f, Solid(kSkinLine));
  Ellipse(p, x, y, 14.0f, 12.5f, Radial(kSkin, kSkinShade, x - 3, y - 4, 16));
  for (int k = -1; k <= 1; ++k) {
    Line(p, {{x + k * 5.5f, y - 11.0f}, {x + k * 5.5f, y - 5.0f}}, 1.2f, Solid(kSkinLine, 0.7f));
  }
}

}  // namespace

// Everything is drawn in face units through one Pen, in painter's order. Buns and back hair come
// first, then body and face; the fringe then covers the face's top, and the scrunchies and clip go
// over the hair. Features, sweat and tears follow, and arms and fists come last so they sit in
// front of the face.
void DrawMascot(Canvas* canvas, FaceMood mood, float x, float y, float scale) {
  const Pen p{canvas, x, y, scale};
  const Expression e = ExpressionOf(mood);
  DrawBun(p, 40, 32);
  DrawBun(p, 168, 32);
  DrawBackHair(p);
  DrawBody(p);
  DrawFaceShape(p);
  // Cheeks.
  Ellipse(p, 66, 128, 11, 6, Solid(kBlush, e.fists > 0 ? 0.6f : 0.42f));
  Ellipse(p, 142, 128, 11, 6, Solid(kBlush, e.fists > 0 ? 0.6f : 0.42f));
  DrawFringe(p);
  DrawScrunchie(p, 40, 32, 1);
  DrawScrunchie(p, 168, 32, -1);
  DrawHairClip(p, 150, 64);
  DrawBrows(p, e);
  for (int side = 0; side < 2; ++side) {
    const float cx = side == 0 ? kLeftEye : kRightEye;
    if (e.eyes == Expression::EYES_HAPPY) DrawHappyEye(p, cx);
    else if (e.eyes == Expression::EYES_SWIRL) DrawSwirlEye(p, cx);
    else DrawOpenEye(p, cx, e);
  }
  // Nose.
  Line(p, {{103, 123}, {105, 125}}, 1.6f, Solid(kSkinLine, 0.6f));
  DrawMouth(p, e);
  if (e.sweat) {
    // MOOD_HURRY_2 moves both drops, so the two hurry pictures differ.
    const bool second = mood == MOOD_HURRY_2;
    DrawSweat(p, second ? 158.0f : 150.0f, second ? 102.0f : 92.0f, 5.5f);
    DrawSweat(p, second ? 46.0f : 52.0f, second ? 88.0f : 100.0f, 4.0f);
  }
  if (e.tears) {
    Line(p, {{kLeftEye - 3, kEyeY + 16}, {kLeftEye - 5, kEyeY + 30}}, 3.0f,
         Solid(MakeRgb(120, 190, 250), 0.9f));
    Line(p, {{kRightEye + 3, kEyeY + 16}, {kRightEye + 5, kEyeY + 30}}, 3.0f,
         Solid(MakeRgb(120, 190, 250), 0.9f));
  }
  if (e.fists > 0) {
    // Low fists sit at y 160, 70 units out; high fists sit at y 142, 74 out, so the left high fist
    // is at (30, 142).
    const float fy = e.fists == 1 ? 160.0f : 142.0f;
    const float spread = e.fists == 1 ? 70.0f : 74.0f;
    DrawArm(p, 104 - spread, fy, -1);
    DrawArm(p, 104 + spread, fy, 1);
    DrawFist(p, 104 - spread, fy);
    DrawFist(p, 104 + spread, fy);
  }
}

namespace {

// Eight points alternate a full radius and 0.28 of it, starting straight up, which gives a slim
// four-pointed star.
void SparkleStar(Canvas* c, float x, float y, float size, Rgb colour, float alpha) {
  std::vector<Point> star;
  for (int i = 0; i < 8; ++i) {
    const float r = i % 2 == 0 ? size : size * 0.28f;
    const float a = -kPi / 2 + kPi * i / 4.0f;
    star.push_back(Point{x + r * std::cos(a), y + r * std::sin(a)});
  }
  FillPolygon(c, star, Solid(colour, alpha));
}

// Fills the whole 209 × 196 picture for each group of moods. The two pictures of a group differ by
// a small shift, swap or turn, and any mood not named gets the soft blue default.
void FaceBackground(Canvas* c, FaceMood mood) {
  const float w = 209, h = 196;
  switch (mood) {
    case MOOD_HURRY_1:
    case MOOD_HURRY_2: {
      FillRect(c, 0, 0, w, h, Radial(MakeRgb(200, 232, 248), MakeRgb(96, 150, 206), 104, 100, 150));
      // Hurried lines rushing past.
      const float shift = mood == MOOD_HURRY_2 ? 14.0f : 0.0f;
      for (int k = 0; k < 9; ++k) {
        const float y = 12.0f + k * 22.0f + (k % 2) * 6.0f;
        // fmod keeps each line's start in -40..160. Example: k = 3 with the 14-unit shift gives
        // 173, then 133.
        const float x0 = std::fmod(k * 53.0f + shift, 200.0f) - 40.0f;
        StrokeLine(c, x0, y, x0 + 60.0f, y, 3.0f, Solid(MakeRgb(236, 248, 255), 0.55f));
      }
      break;
    }
    case MOOD_CHAIN_1:
    case MOOD_CHAIN_2: {
      FillRect(c, 0, 0, w, h, Radial(MakeRgb(255, 246, 196), MakeRgb(255, 186, 92), 104, 96, 150));
      const bool second = mood == MOOD_CHAIN_2;
      const float pos[6][2] = {{22, 30}, {186, 40}, {30, 120}, {182, 128}, {96, 14}, {14, 176}};
      for (int k = 0; k < 6; ++k) {
        // The big and small star sizes swap between the two chain pictures.
        const float size = ((k + (second ? 1 : 0)) % 2 == 0) ? 11.0f : 6.0f;
        SparkleStar(c, pos[k][0], pos[k][1], size, MakeRgb(255, 255, 240), 0.95f);
      }
      break;
    }
    case MOOD_BIG_CHAIN_1:
    case MOOD_BIG_CHAIN_2: {
      FillRect(c, 0, 0, w, h, Solid(MakeRgb(255, 120, 140)));
      // Sunburst rays turning between the two pictures.
      const float turn = mood == MOOD_BIG_CHAIN_2 ? kPi / 16.0f : 0.0f;
      for (int k = 0; k < 16; ++k) {
        const float a0 = turn + k * kPi / 8.0f;
        const float a1 = a0 + kPi / 16.0f;
        FillPolygon(c, {{104, 100}, {104 + 300 * std::cos(a0), 100 + 300 * std::sin(a0)},
                        {104 + 300 * std::cos(a1), 100 + 300 * std::sin(a1)}},
                    Solid(MakeRgb(255, 214, 110), 0.9f));
      }
      // A translucent warm glow over the rays, at 0.35 opacity.
      FillRect(c, 0, 0, w, h, Radial(MakeRgb(255, 250, 220), MakeRgb(255, 250, 220), 104, 100, 90, 0.35f));
      const float pos[5][2] = {{20, 24}, {190, 30}, {16, 110}, {192, 116}, {104, 10}};
      for (int k = 0; k < 5; ++k) {
        const float size = ((k + (mood == MOOD_BIG_CHAIN_2 ? 1 : 0)) % 2 == 0) ? 13.0f : 8.0f;
        FillPolygon(c, StarPoints(pos[k][0], pos[k][1], size, size * 0.45f, 5, 0.2f * k),
                    Solid(MakeRgb(255, 255, 230)));
      }
      break;
    }
    case MOOD_GAME_OVER: {
      FillRect(c, 0, 0, w, h, Linear(MakeRgb(118, 112, 150), MakeRgb(70, 68, 104), 0, 0, 0, h));
      for (int k = 0; k < 12; ++k) {
        const float x = 8.0f + k * 17.5f;
        // Streak lengths step by k × 37 modulo 50: k = 1 reaches y 77 and k = 2 reaches y 64.
        StrokeLine(c, x, 0, x, 40.0f + (k * 37 % 50), 2.0f, Solid(MakeRgb(150, 146, 186), 0.55f));
      }
      break;
    }
    default: {
      FillRect(c, 0, 0, w, h, Radial(MakeRgb(236, 246, 255), MakeRgb(164, 196, 240), 104, 90, 150));
      // A few soft dots.
      for (int k = 0; k < 14; ++k) {
        // Multiplying k by 71 and 43 modulo the picture size scatters the 14 dots without a random
        // source, so every run gives the same picture.
        const float x = 10.0f + (k * 71 % 190);
        const float y = 8.0f + (k * 43 % 180);
        FillEllipse(c, x, y, 5.0f, 5.0f, Solid(kWhite, 0.45f));
      }
      break;
    }
  }
}

}  // namespace

// Draws the background and the mascot with the pen at the origin and scale 1, so face units are
// canvas units. The frame goes on top, then the canvas is downsampled to an Image and
// LiftDarkPixels is applied. No TextRenderer is used, which is what lets the faces be drawn on a
// thread of their own.
Image DrawFacePicture(FaceMood mood) {
  Canvas c = MakeCanvas(209, 196, 4, MakeRgb(200, 210, 230));
  FaceBackground(&c, mood);
  DrawMascot(&c, mood, 0, 0, 1.0f);
  // A thin inner frame ties the picture to the panel it sits in.
  StrokeRoundRect(&c, 0, 0, 209, 196, 3.0f, 2.0f, Solid(MakeRgb(255, 255, 255), 0.5f));
  Image img = Downsample(c);
  LiftDarkPixels(&img, 40);
  return img;
}
