#pragma once
// Internal steps shared by sweep and thread: one closed wire swept into a solid, volumes,
// and the thread's cross-section. Only the layer's sources include this.
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>

#include "core/result.h"
#include "geom/occt_shape.h"

namespace dulko::geom::detail {

// Sweeps one closed wire with a prepared pipe shell (section added where it lies, no contact,
// no correction) and closes it into a solid.
Result<TopoDS_Shape> sweepWire(BRepOffsetAPI_MakePipeShell& shell, TopoDS_Wire const& wire);

// Volume of a shape from its exact geometry (not only closed shells, shared faces counted).
double volumeOf(TopoDS_Shape const& shape);

// Cross-section of a thread at a face of radius R, for pitch p and clearance c.
struct ThreadSizes {
  double depth;  // from R toward the axis
  double half;   // half-width at R
  double outer;  // half-width at R + 0.1 p
  double inner;  // half-width at R - depth
};
ThreadSizes threadSizes(bool hole, double pitch, double clearance);

}  // namespace dulko::geom::detail
