#pragma once
// The solid value of the geometry layer, seen from outside it: an opaque, immutable shape
// shared by pointer. Nothing here exposes the modelling kernel.
#include <memory>

namespace dulko::geom {

struct Shape;

// An empty pointer means "no shape"; every operation of the layer refuses it.
using ShapePtr = std::shared_ptr<Shape const>;

// Always true: the modelling kernel is built in.
bool available();

}  // namespace dulko::geom
