#pragma once
// Comparing frames and points with a tolerance.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "geom/types.h"

namespace dulko::doc::test {

inline constexpr double kFrameTol = 1e-9;

using V = std::array<double, 3>;

// The frame of an origin, a normal, u and v.
inline Frame frameOf(const V& origin, const V& normal, const V& u, const V& v) {
  Frame f;
  for (int i = 0; i < 3; ++i) {
    f.origin[i] = origin[i];
    f.normal[i] = normal[i];
    f.u[i] = u[i];
    f.v[i] = v[i];
  }
  return f;
}

inline ::testing::AssertionResult near3(const char* what, const double* got, const V& want, double tol) {
  for (int i = 0; i < 3; ++i) {
    if (!(std::abs(got[i] - want[i]) <= tol)) {
      return ::testing::AssertionFailure() << what << " is (" << got[0] << ", " << got[1] << ", " << got[2]
                                           << "), expected (" << want[0] << ", " << want[1] << ", " << want[2] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// Origin, normal, u, v: the order the frame's rows are written in the cases.
inline ::testing::AssertionResult frameNear(const Frame& f, const V& origin, const V& normal, const V& u, const V& v,
                                            double tol = kFrameTol) {
  for (auto r : {near3("origin", f.origin, origin, tol), near3("normal", f.normal, normal, tol),
                 near3("u", f.u, u, tol), near3("v", f.v, v, tol)}) {
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult framesNear(const Frame& a, const Frame& b, double tol = kFrameTol) {
  return frameNear(a, {b.origin[0], b.origin[1], b.origin[2]}, {b.normal[0], b.normal[1], b.normal[2]},
                   {b.u[0], b.u[1], b.u[2]}, {b.v[0], b.v[1], b.v[2]}, tol);
}

// Where placement f takes point p.
inline V applyPoint(const Frame& f, const V& p) {
  V r;
  for (int i = 0; i < 3; ++i) r[i] = f.origin[i] + p[0] * f.u[i] + p[1] * f.v[i] + p[2] * f.normal[i];
  return r;
}

}  // namespace dulko::doc::test
