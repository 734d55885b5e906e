#pragma once
// STEP and BREP exchange, entirely in memory. STEP bytes are split into one unnamed shape per
// solid; a BREP text is the kernel's native form of one stored body, and reading it back with
// a maker names its faces {maker, imported, [ordinal from 1]} in face order.
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "geom/shape.h"

namespace dulko::geom {

// One shape per solid of the file, in the order of the kernel's solid map. The bytes are
// untrusted: they are read in a separate process, so a hostile file costs an error only.
Result<std::vector<ShapePtr>> importStep(std::string const& bytes);

// The STEP text of all the bodies, in list order.
Result<std::string> exportStep(std::vector<ShapePtr> const& bodies);

// The body stored in a BREP text (untrusted, read in a separate process); with maker not 0
// face k is named {maker, imported, [k + 1]}.
Result<ShapePtr> readBrep(std::string const& text, unsigned long maker);

// The BREP text of a body's kernel shape, without meshes, in the format's oldest version.
Result<std::string> writeBrep(ShapePtr const& body);

}  // namespace dulko::geom
