#pragma once
// 60-degree screw threads on cylindrical faces, and the description of a cylindrical face.
#include <cstddef>
#include <cstdint>

#include "core/result.h"
#include "geom/shape.h"
#include "geom/types.h"

namespace dulko::geom {

// One cylindrical face of a body, read from the face itself.
struct CylinderFace {
  double origin[3] = {0, 0, 0};  // the axis point at the face's lower axial bound
  double axis[3] = {0, 0, 1};    // unit axis direction of the cylinder surface
  double radius = 0;
  double length = 0;             // extent along the axis
  bool inner = false;            // the outward normal points at the axis: the wall of a hole

  friend bool operator==(const CylinderFace&, const CylinderFace&) = default;
};

// Describes face `face` (face numbering of the body); refuses a face that is not a cylinder.
Result<CylinderFace> faceCylinder(ShapePtr const& body, std::uint32_t face);

// Threads each listed cylindrical face with ISO metric proportions: a boss gets a helical
// groove cut in, a hole a helical ridge added. `clearance` widens a boss's groove and narrows a
// hole's ridge; `reversed` measures the thread length from the face's far end. A thread rides
// its face: a boss's groove is cut whole where a cut opened the wall (cuts commute), and leaves
// out what lies behind where something joined covers it; a hole's ridge is left out behind every
// opening of its wall. The body's names are carried; the thread's own faces stay unnamed.
Result<ShapePtr> thread(ShapePtr const& body, std::uint32_t const* faces, std::size_t count, double pitch,
                        double length, double clearance, bool leftHanded, bool reversed);

}  // namespace dulko::geom
