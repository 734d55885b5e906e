#pragma once
// The one range of lengths the engine models in, measured with every feature kind: from a
// micrometre the sketches, features and mesher still give valid solids; a tenth of that and
// shells, threads, sweeps and texts fail, and near the kernel's tolerance (1e-7 mm) the mesher
// crashes. At the top a kilometre keeps a margin of ten to a hundred below where threads and
// circles stop working, and far below where the kernel's face repair crashes. Every size and
// position that reaches the kernel is checked against it where its value is evaluated.
#include <string>
#include <string_view>

namespace dulko {

// The smallest size (a radius, distance, thickness, pitch, text height) the engine builds, in mm.
inline constexpr double kMinLength = 1e-3;
// The largest size, and the farthest a position may lie from the origin on any axis, in mm: a
// kilometre.
inline constexpr double kMaxLength = 1e6;

// A size in range: its magnitude from kMinLength to kMaxLength (false for NaN and infinities).
inline bool sizeInRange(double value) {
  const double m = value < 0 ? -value : value;
  return m >= kMinLength && m <= kMaxLength;
}

// A position in range: within kMaxLength of the origin (false for NaN and infinities).
inline bool positionInRange(double value) { return value >= -kMaxLength && value <= kMaxLength; }

// The refusal of a size out of range, naming what was given: "a circle's radius of 1e+200 mm is
// outside the working range of sizes, 0.001 mm to 1000000 mm — ...".
std::string sizeOutOfRange(std::string_view what, double value,
                           std::string_view hint = "give a size within that range");

// The refusal of a position out of range: "a sketch point at 1e+200 mm lies outside ...".
std::string positionOutOfRange(std::string_view what, double value);

// The range as the manual and messages write it: "0.001 mm to 1000000 mm".
std::string lengthRangeText();

}  // namespace dulko
