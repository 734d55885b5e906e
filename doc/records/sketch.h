#pragma once
// The content of a sketch: its host, its items, and the outputs of its last solve. The sketch
// engine solves this record in place and reads it for regions, trims and offsets; item order is
// significant (it orders the decomposition and is stored by undo records as indices).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ids.h"
#include "doc/records/ref.h"
#include "geom/types.h"
#include "text/align.h"

namespace dulko::doc {

// Words are those of the document file and the scripts.
enum class ConstraintKind : std::uint8_t {
  horizontal = 0,     // a line
  vertical = 1,       // a line
  tangent = 2,        // two curves
  equal = 3,          // two lines, or two circles or arcs
  coincident = 4,     // a point and a point, line, circle or arc
  parallel = 5,       // two different lines
  perpendicular = 6,  // two different lines
  collinear = 7,      // two different lines
  midpoint = 8,       // a point and a drawn line
  symmetric = 9,      // two different points and a line
  fixed = 10,         // a point or a circle
};

inline constexpr int kConstraintKindCount = 11;

inline constexpr std::string_view constraintKindWord(ConstraintKind k) {
  switch (k) {
    case ConstraintKind::horizontal: return "horizontal";
    case ConstraintKind::vertical: return "vertical";
    case ConstraintKind::tangent: return "tangent";
    case ConstraintKind::equal: return "equal";
    case ConstraintKind::coincident: return "coincident";
    case ConstraintKind::parallel: return "parallel";
    case ConstraintKind::perpendicular: return "perpendicular";
    case ConstraintKind::collinear: return "collinear";
    case ConstraintKind::midpoint: return "midpoint";
    case ConstraintKind::symmetric: return "symmetric";
    case ConstraintKind::fixed: return "fixed";
  }
  return "";
}

inline std::optional<ConstraintKind> constraintKindFromWord(std::string_view w) {
  for (int i = 0; i < kConstraintKindCount; ++i) {
    auto k = static_cast<ConstraintKind>(i);
    if (constraintKindWord(k) == w) return k;
  }
  return std::nullopt;
}

// Datum points (origin and the two axis ends) are construction as well and always held fixed.
struct SketchPoint {
  Id id = kNoId;
  double u = 0;
  double v = 0;
  bool construction = false;
  bool datum = false;

  friend bool operator==(const SketchPoint&, const SketchPoint&) = default;
};

// Runs from a to b. Construction lines are no ink for regions but still cut in a trim.
struct SketchLine {
  Id id = kNoId;
  Id a = kNoId;
  Id b = kNoId;
  bool construction = false;
  bool datum = false;

  friend bool operator==(const SketchLine&, const SketchLine&) = default;
};

// Counter-clockwise about the sketch normal from start to end; radius is |start - centre|.
struct SketchArc {
  Id id = kNoId;
  Id centre = kNoId;
  Id start = kNoId;
  Id end = kNoId;
  bool construction = false;

  friend bool operator==(const SketchArc&, const SketchArc&) = default;
};

struct SketchCircle {
  Id id = kNoId;
  Id centre = kNoId;
  Id radius = kNoId;    // driving radius dimension; 0 when the radius is free
  double radiusMm = 0;  // what the last solve or drag settled
  bool construction = false;

  friend bool operator==(const SketchCircle&, const SketchCircle&) = default;
};

// A cubic Bezier curve: start, two control points, end.
struct SketchCubic {
  Id id = kNoId;
  Id p0 = kNoId;
  Id c0 = kNoId;
  Id c1 = kNoId;
  Id p1 = kNoId;
  bool construction = false;

  friend bool operator==(const SketchCubic&, const SketchCubic&) = default;
};

struct SketchText {
  Id id = kNoId;
  Id anchor = kNoId;
  std::string text;  // UTF-8
  std::string font;  // key of a built-in font family
  bool bold = false;
  Id height = kNoId;  // length dimension: height of the capital H
  Id angle = kNoId;   // angle dimension: rotation about the anchor
  text::TextAlign align = text::TextAlign::Left;
  // One id per code point of `text`, naming its character's regions. Never shortened, so a
  // character that comes back keeps its id.
  std::vector<Id> glyphs;
  bool construction = false;

  friend bool operator==(const SketchText&, const SketchText&) = default;
};

struct SketchConstraint {
  Id id = kNoId;
  ConstraintKind kind = ConstraintKind::horizontal;
  Id entity = kNoId;
  Id entity2 = kNoId;  // 0 where the kind takes fewer entities
  Id entity3 = kNoId;

  friend bool operator==(const SketchConstraint&, const SketchConstraint&) = default;
};

// A driving distance between two points, or from point a to line b.
struct SketchDistance {
  Id dimension = kNoId;
  Id a = kNoId;
  Id b = kNoId;

  friend bool operator==(const SketchDistance&, const SketchDistance&) = default;
};

// A driving angle between lines a and b, or with b 0 the sweep of arc a.
struct SketchAngle {
  Id dimension = kNoId;
  Id a = kNoId;
  Id b = kNoId;

  friend bool operator==(const SketchAngle&, const SketchAngle&) = default;
};

struct Sketch {
  // Host: exactly one of plane and face is set.
  Id plane = kNoId;
  Ref face;
  // Datum items every sketch holds from its creation.
  Id origin = kNoId;
  Id xAxis = kNoId;
  Id yAxis = kNoId;

  std::vector<SketchPoint> points;
  std::vector<SketchLine> lines;
  std::vector<SketchArc> arcs;
  std::vector<SketchCircle> circles;
  std::vector<SketchCubic> cubics;
  std::vector<SketchText> texts;
  std::vector<SketchConstraint> constraints;
  std::vector<SketchDistance> distances;
  std::vector<SketchAngle> angles;

  // Outputs of the last solve, written only by the sketch engine and never stored in the file.
  std::int32_t dof = -1;           // -1: never solved, or the last solve failed
  std::vector<Id> conflicts;       // constraint and dimension ids, no repeats
  std::string solveMessage;        // notice of the last successful solve
  std::vector<Id> freeEntities;    // free points, then circles with a free radius
  std::uint64_t freedomSignature = 0;  // 0: freeEntities not computed since the last solve

  friend bool operator==(const Sketch&, const Sketch&) = default;
};

}  // namespace dulko::doc
