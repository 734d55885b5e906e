#pragma once
// A position or vector in sketch coordinates, millimetres along the sketch's u and v axes.
#include <cmath>

#include "core/constants.h"

namespace dulko::sketch {

struct Uv {
  double u = 0;
  double v = 0;

  friend bool operator==(const Uv&, const Uv&) = default;
};

inline Uv operator+(Uv a, Uv b) { return {a.u + b.u, a.v + b.v}; }
inline Uv operator-(Uv a, Uv b) { return {a.u - b.u, a.v - b.v}; }
inline Uv operator*(double s, Uv a) { return {s * a.u, s * a.v}; }
inline double dot(Uv a, Uv b) { return a.u * b.u + a.v * b.v; }
inline double cross(Uv a, Uv b) { return a.u * b.v - a.v * b.u; }
inline double norm(Uv a) { return std::hypot(a.u, a.v); }
inline double angleOf(Uv a) { return std::atan2(a.v, a.u); }
inline bool finite(Uv a) { return std::isfinite(a.u) && std::isfinite(a.v); }

inline constexpr double kTwoPi = 2 * kPi;

// Into [0, 2*pi): fmod keeps the sign of the difference, so negatives get one turn added.
inline double reduceAngle(double a) {
  double r = std::fmod(a, kTwoPi);
  if (r < 0) r += kTwoPi;
  return r;
}

}  // namespace dulko::sketch
