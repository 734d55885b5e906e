#pragma once
// The solid value of the geometry layer, seen from outside it: an opaque, immutable shape
// shared by pointer. Nothing here exposes the modelling kernel.
#include <memory>

namespace dulko::geom {

struct Shape;

// An empty pointer means "no shape"; every operation of the layer refuses it.
using ShapePtr = std::shared_ptr<Shape const>;

// A shape keeps what its face queries build on first use: the point-in-solid classifier, and the
// faces' boxes that settle most outward normals without it. A shape that no longer stands for a
// live body lets both go; a later query builds them again.
void releaseClassifier(ShapePtr const& shape);
// Whether the shape holds either of them now.
bool holdsClassifier(ShapePtr const& shape);

// Always true: the modelling kernel is built in.
bool available();

}  // namespace dulko::geom
