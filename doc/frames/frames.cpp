/*
 * Builds, composes and inverts frames by plain vector arithmetic, and checks the counts of a
 * pattern. The functions keep no state and take rotation axes and frame axes as given, so callers
 * must pass unit, perpendicular ones where a rigid placement is meant. Degenerate input is
 * answered by a false return, an identity or the unchanged frame, while bad counts come back as
 * errors.
 */
#include "doc/frames/frames.h"

#include <cmath>

#include "doc/model/vec3.h"

namespace dulko::doc {

// Splits w into its parts along and across the axis, so k must have length 1. With k along z and a
// quarter turn, (1, 0, 0) becomes (0, 1, 0).
void rotate3(const double k[3], double radians, double w[3]) {
  const Vec3 axis = vec(k);
  const Vec3 x = vec(w);
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  store(c * x + s * cross(axis, x) + (dot(axis, x) * (1 - c)) * axis, w);
}

bool normalize3(double w[3]) {
  const double len = length(vec(w));
  if (!(len > 0)) return false;
  for (int i = 0; i < 3; ++i) w[i] /= len;
  return true;
}

namespace {

// Direction d written in f's axes, mapped to world.
Vec3 mapDirection(const Frame& f, const double d[3]) {
  return d[0] * vec(f.u) + d[1] * vec(f.v) + d[2] * vec(f.normal);
}

}  // namespace

// The origin maps as a point and picks up outer's origin; the axes are directions and must not.
Frame placedFrame(const Frame& outer, const Frame& inner) {
  Frame r;
  store(vec(outer.origin) + mapDirection(outer, inner.origin), r.origin);
  store(mapDirection(outer, inner.u), r.u);
  store(mapDirection(outer, inner.v), r.v);
  store(mapDirection(outer, inner.normal), r.normal);
  return r;
}

// The offset follows the base's axes as they were before the turn. With angles (0, 0, 90) and
// offset (5, 0, 0), the origin moves 5 along base.u while the new u points along base.v.
Frame composedFrame(const Frame& base, const double offset[3], const double angles[3]) {
  const double a = angles[0] * kDegree;
  const double b = angles[1] * kDegree;
  const double c = angles[2] * kDegree;
  const double sa = std::sin(a), ca = std::cos(a);
  const double sb = std::sin(b), cb = std::cos(b);
  const double sc = std::sin(c), cc = std::cos(c);
  // Columns of Rz(c) Ry(b) Rx(a) in the base's axes.
  const double u[3] = {cb * cc, cb * sc, -sb};
  const double v[3] = {sb * cc * sa - ca * sc, sc * sb * sa + ca * cc, sa * cb};
  const double n[3] = {sb * cc * ca + sa * sc, sc * sb * ca - cc * sa, ca * cb};
  Frame r;
  store(vec(base.origin) + mapDirection(base, offset), r.origin);
  store(mapDirection(base, u), r.u);
  store(mapDirection(base, v), r.v);
  store(mapDirection(base, n), r.normal);
  return r;
}

Frame axisPlacement(const double point[3], const double direction[3], double degrees) {
  const double d = length(vec(direction));
  if (!(d > 0)) return Frame{};
  const double kx = direction[0] / d, ky = direction[1] / d, kz = direction[2] / d;
  const double theta = degrees * kDegree;
  const double c = std::cos(theta), s = std::sin(theta), t = 1 - c;
  Frame r;
  store({kx * kx * t + c, kx * ky * t + kz * s, kx * kz * t - ky * s}, r.u);
  store({kx * ky * t - kz * s, ky * ky * t + c, ky * kz * t + kx * s}, r.v);
  store({kx * kz * t + ky * s, ky * kz * t - kx * s, kz * kz * t + c}, r.normal);
  const Vec3 p = vec(point);
  // Chosen so that the given point maps to itself. Half a turn about z through (1, 0, 0) sends
  // that point to (-1, 0, 0), so the origin becomes (2, 0, 0).
  store(p - mapDirection(r, point), r.origin);
  return r;
}

bool betweenFrame(const Frame& a, const Frame& b, Frame& out) {
  const Vec3 na = vec(a.normal);
  Vec3 nb = vec(b.normal);
  // Planes facing opposite ways would otherwise cancel in the sum and leave no normal.
  if (dot(na, nb) < 0) nb = -nb;
  const Vec3 s = na + nb;
  const double h = length(s);
  if (!(h > 0)) return false;
  const Vec3 ao = vec(a.origin);
  const Vec3 bo = vec(b.origin);
  // One plane means parallel normals and a gap below 1e-6 along the normal. Parallel planes
  // further apart go on.
  if (length(cross(vec(a.normal), vec(b.normal))) < 1e-9 && std::fabs(dot(bo - ao, na)) < 1e-6) return false;
  const Vec3 n = (1 / h) * s;
  // Points midway have signed distances to the two planes that sum to zero, which fixes their
  // height along n. For z = 0 and z = 10 with normals up, h is 2 and level is 10 / 2 = 5.
  const double level = (dot(na, ao) + dot(nb, bo)) / h;
  const Vec3 m = 0.5 * (ao + bo);
  const Vec3 origin = m - (dot(n, m) - level) * n;
  auto inPlane = [&](const double axis[3], Vec3& out) {
    const Vec3 w = vec(axis) - dot(vec(axis), n) * n;
    const double len = length(w);
    if (!(len > 1e-9)) return false;
    out = (1 / len) * w;
    return true;
  };
  Vec3 u;
  // An axis nearly parallel to n has no usable projection, so b's u stands in when a's fails.
  if (!inPlane(a.u, u) && !inPlane(b.u, u)) return false;
  out = makeFrame(origin, n, u, cross(n, u));
  return true;
}

// Transposes the axes, which inverts them only when they are perpendicular and of unit length. A
// pure shift by (3, 0, 0) gives an origin of (-3, 0, 0).
Frame inverseFrame(const Frame& f) {
  Frame r;
  store({f.u[0], f.v[0], f.normal[0]}, r.u);
  store({f.u[1], f.v[1], f.normal[1]}, r.v);
  store({f.u[2], f.v[2], f.normal[2]}, r.normal);
  const Vec3 o = vec(f.origin);
  store({-dot(o, vec(f.u)), -dot(o, vec(f.v)), -dot(o, vec(f.normal))}, r.origin);
  return r;
}

Frame edgeWitnessPlane(const Frame& raw) {
  double v[3];
  store(cross(vec(raw.normal), vec(raw.u)), v);
  if (!normalize3(v)) return raw;
  Frame out = raw;
  const double side = dot(vec(v), vec(raw.v)) < 0 ? -1.0 : 1.0;
  for (int i = 0; i < 3; ++i) out.v[i] = side * v[i];
  return out;
}

Result<std::uint32_t> patternSideCountFrom(double x, const char* side) {
  // Negated so that NaN is refused here as well, before the conversion to an integer.
  if (!(x >= 1)) {
    return makeError(ErrorCode::InvalidArgument, std::string("a pattern needs at least one ") + side);
  }
  if (x > 256) return makeError(ErrorCode::InvalidArgument, "a pattern stops at 256 instances");
  const double r = std::floor(x + 0.5);
  // Absorbs rounding in evaluated expressions: 3.0000000001 counts as 3, while 2.5 is refused.
  if (std::fabs(x - r) > 1e-9) {
    return makeError(ErrorCode::InvalidArgument, "a pattern's count must be a whole number");
  }
  return static_cast<std::uint32_t>(r);
}

Result<PatternCounts> patternCountsFrom(double columns, double rows) {
  auto c = patternSideCountFrom(columns, "column");
  if (!c) return *c.error;
  auto r = patternSideCountFrom(rows, "row");
  if (!r) return *r.error;
  // Each side may pass alone and the product still fail: 16 by 16 is exactly 256 and accepted, 16
  // by 17 is 272 and refused.
  const std::uint64_t total = std::uint64_t{*c} * *r;
  if (total < 2) return makeError(ErrorCode::InvalidArgument, "a pattern needs at least two instances");
  if (total > 256) return makeError(ErrorCode::InvalidArgument, "a pattern stops at 256 instances");
  return PatternCounts{*c, *r};
}

}  // namespace dulko::doc
