#pragma once
// The solid value of the geometry layer, seen from outside it: an opaque, immutable shape
// shared by pointer. Nothing here exposes the modelling kernel.
#include <memory>

namespace dulko::geom {

struct Shape;

// An empty pointer means "no shape"; every operation of the layer refuses it.
using ShapePtr = std::shared_ptr<Shape const>;

// A shape keeps the point-in-solid classifier that its face queries build on first use. A shape
// that no longer stands for a live body lets it go; a later query builds it again.
void releaseClassifier(ShapePtr const& shape);
// Whether the shape holds a built classifier now.
bool holdsClassifier(ShapePtr const& shape);

// Always true: the modelling kernel is built in.
bool available();

}  // namespace dulko::geom
