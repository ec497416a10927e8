/*
 * Supplies inline arithmetic on plain values, with no shared state, so calls may come in any
 * order. The scalar helpers at the top carry the clamping rules that the Lerp functions of the
 * vector types reuse. Affine2 builds on Vec2 and Vec3: TRS makes a local-to-parent transform,
 * operator* chains transforms from the outside in, and Inverse leads back to local space.
 */
#pragma once
// Small value types shared by every facility. Units: world units for
// positions unless a name says otherwise; rotation in degrees about the
// screen axis (counter-clockwise positive); colours as four floats in 0..1.
#include <algorithm>
#include <cmath>

namespace eng {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

inline float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Interpolations clamp their parameter to 0..1.
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// An empty range gives 0 instead of dividing by zero. The range may run downwards: InverseLerp(10,
// 0, 4) is -6 / -10 = 0.6.
inline float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
inline float SmoothStep01(float t) {
  t = Clamp01(t);
  // The slope is zero at both ends, so motion starts and stops gently: 0.25 gives 0.0625 * 2.5 =
  // 0.15625, while 0.5 stays 0.5.
  return t * t * (3.0f - 2.0f * t);
}
// Moves current towards target by at most maxDelta.
inline float MoveTowards(float current, float target, float maxDelta) {
  // Returning target itself prevents overshoot and lands on the exact value: from 9 towards 10
  // with maxDelta 3 gives 10, not 12.
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

struct Vec2 {
  float x = 0.0f, y = 0.0f;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  Vec2 operator-() const { return {-x, -y}; }
  Vec2 operator*(float s) const { return {x * s, y * s}; }
  Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  // Compares the floats exactly, so results that differ only by rounding are unequal.
  bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
  float SqrLength() const { return x * x + y * y; }
  Vec2 Normalized() const {
    float l = Length();
    // A vector of almost no length gives (0, 0) instead of a division by nearly zero, so callers
    // must allow for a result without direction.
    return l > 1e-12f ? Vec2{x / l, y / l} : Vec2{};
  }
  static float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vec2 a, Vec2 b) { return (a - b).Length(); }
  // The eng:: prefix is needed because a plain Lerp here would name this member and hide the
  // scalar function.
  static Vec2 Lerp(Vec2 a, Vec2 b, float t) { return {eng::Lerp(a.x, b.x, t), eng::Lerp(a.y, b.y, t)}; }
};
inline Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
  // Not explicit, so a Vec2 can be passed where a Vec3 is expected and gets z = 0.
  constexpr Vec3(Vec2 v, float z_ = 0.0f) : x(v.x), y(v.y), z(z_) {}
  Vec2 xy() const { return {x, y}; }
  Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  bool operator==(const Vec3&) const = default;
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  static float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }
  static Vec3 Lerp(Vec3 a, Vec3 b, float t) {
    return {eng::Lerp(a.x, b.x, t), eng::Lerp(a.y, b.y, t), eng::Lerp(a.z, b.z, t)};
  }
  // A t outside 0..1 extrapolates: between x = 0 and x = 10, t = 1.5 gives 15.
  static Vec3 LerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
  static Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
};
inline Vec3 operator*(float s, Vec3 v) { return v * s; }

struct Color {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const Color&) const = default;
  Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  // Sums are not clamped, so a channel can leave 0..1: 0.8 + 0.5 gives 1.3.
  Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  static Color Lerp(const Color& x, const Color& y, float t) {
    t = Clamp01(t);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

// Axis-aligned rectangle: x, y is the lower-left corner.
struct Rect {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // All four edges count as inside, so two rectangles sharing an edge both contain the points on
  // it.
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  // The common part (zero width or height when they do not meet).
  Rect Intersect(const Rect& o) const {
    const float x0 = x > o.x ? x : o.x, y0 = y > o.y ? y : o.y;
    const float x1 = xMax() < o.xMax() ? xMax() : o.xMax(), y1 = yMax() < o.yMax() ? yMax() : o.yMax();
    // The tests keep sizes from going negative: x ranges 0..4 and 6..9 give x0 = 6 and x1 = 4,
    // hence width 0 rather than -2.
    return {x0, y0, x1 > x0 ? x1 - x0 : 0.0f, y1 > y0 ? y1 - y0 : 0.0f};
  }
  bool operator==(const Rect&) const = default;
};

// 2D affine transform (column-major 2x2 plus translation) with a z offset:
// world = M * local. Used for transforms; rotation about the screen axis only.
struct Affine2 {
  // The defaults form the identity, so a fresh Affine2 leaves points where they are.
  float a = 1, b = 0, c = 0, d = 1;  // | a c |
  float tx = 0, ty = 0, tz = 0;      // | b d |
  static Affine2 TRS(Vec3 t, float degrees, Vec3 s) {
    float r = degrees * kDeg2Rad, cs = std::cos(r), sn = std::sin(r);
    Affine2 m;
    // Scale acts first, then rotation, then translation. With 90 degrees and scale (2, 3) the
    // columns are about (0, 2) and (-3, 0), so local (1, 0) lands 2 units above t.
    m.a = cs * s.x; m.b = sn * s.x;
    m.c = -sn * s.y; m.d = cs * s.y;
    m.tx = t.x; m.ty = t.y; m.tz = t.z;
    return m;
  }
  // The right-hand transform applies first: (m * o).Apply(p) matches m.Apply(o.Apply(p)) up to
  // rounding, so a parent goes on the left of its child.
  Affine2 operator*(const Affine2& o) const {
    Affine2 m;
    m.a = a * o.a + c * o.b; m.b = b * o.a + d * o.b;
    m.c = a * o.c + c * o.d; m.d = b * o.c + d * o.d;
    m.tx = a * o.tx + c * o.ty + tx;
    m.ty = b * o.tx + d * o.ty + ty;
    m.tz = tz + o.tz;
    return m;
  }
  Vec3 Apply(Vec3 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, p.z + tz}; }
  // Leaves out the translation, as suits directions and offsets rather than positions.
  Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  Affine2 Inverse() const {
    float det = a * d - b * c;
    Affine2 m;
    // A zero scale on either axis makes det 0 and the 2x2 part impossible to invert. Only the
    // translation is undone then, which keeps the result finite.
    if (std::fabs(det) < 1e-20f) { m.tx = -tx; m.ty = -ty; m.tz = -tz; return m; }
    float inv = 1.0f / det;
    m.a = d * inv; m.b = -b * inv; m.c = -c * inv; m.d = a * inv;
    // Reads the inverted 2x2 part already stored in m, so it must follow the line above. With
    // scale 2 and tx = 6, m.a is 0.5 and m.tx becomes -3.
    m.tx = -(m.a * tx + m.c * ty);
    m.ty = -(m.b * tx + m.d * ty);
    m.tz = -tz;
    return m;
  }
};

}  // namespace eng
