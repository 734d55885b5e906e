/*
 * Does arithmetic on triples of doubles and carries them in and out of a Frame, whose origin and
 * axes are plain arrays. vec and store convert at that border, the operators return new values,
 * and planePoint and makeFrame build on both.
 */
#pragma once
// Small vector arithmetic for the frame code of the document model.
#include <cmath>

#include "geom/types.h"

namespace dulko::doc {

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

inline Vec3 vec(const double a[3]) { return {a[0], a[1], a[2]}; }
inline void store(const Vec3& a, double out[3]) {
  out[0] = a.x;
  out[1] = a.y;
  out[2] = a.z;
}

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(double s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

// The plane point (s, t) of f.
inline Vec3 planePoint(const Frame& f, double s, double t) {
  // With origin (1, 0, 0), u (0, 1, 0) and v (0, 0, 1), s = 2 and t = 3 give (1, 2, 3).
  return vec(f.origin) + s * vec(f.u) + t * vec(f.v);
}

// The axes are stored as given, neither scaled to unit length nor made perpendicular, so the
// caller must pass them ready.
inline Frame makeFrame(const Vec3& origin, const Vec3& normal, const Vec3& u, const Vec3& v) {
  Frame f;
  store(origin, f.origin);
  store(normal, f.normal);
  store(u, f.u);
  store(v, f.v);
  return f;
}

}  // namespace dulko::doc
