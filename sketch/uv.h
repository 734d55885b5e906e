#pragma once
// A position or vector in sketch coordinates, millimetres along the sketch's u and v axes.

namespace dulko::sketch {

struct Uv {
  double u = 0;
  double v = 0;

  friend bool operator==(const Uv&, const Uv&) = default;
};

}  // namespace dulko::sketch
