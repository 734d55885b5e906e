#pragma once
// Bodies made straight from kernel primitives, for tests of queries that need no naming.
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include "core/constants.h"
#include "geom/occt_shape.h"

namespace dulko::geom::kernel_testing {

using ::dulko::kPi;

// A Shape holding only the kernel shape: no names, no tagged edges.
inline ShapePtr wrap(TopoDS_Shape const& s) {
  Shape value;
  value.shape = s;
  return detail::makeShapePtr(std::move(value));
}

inline ShapePtr boxAt(double x, double y, double z, double dx, double dy, double dz) {
  return wrap(BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), dx, dy, dz).Shape());
}

}  // namespace dulko::geom::kernel_testing
