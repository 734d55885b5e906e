#pragma once
// Solving a sketch in place: its dimensions are evaluated through the symbol table, the sketch
// becomes a solver system description, the solved positions and radii are written back, and the
// outputs of the solve (freedom left, conflicts, a notice, free entities) go into the record.
// Dragging re-solves around one moved point; the freedom analysis fills the free-entity list on
// demand.
#include <cstdint>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "core/result.h"
#include "doc/records/sketch.h"
#include "expr/symbol_table.h"
#include "sketch/solver_slvs.h"

namespace dulko::sketch {

// Re-solves the sketch in place. On every error the geometry is unchanged and the outputs are
// reset (dof -1), except that an inconsistent system lists its conflicting ids.
Result<Done, Error> solve(doc::Sketch& sketch, const expr::SymbolTable& symbols);

// Resets the outputs of the last solve to those of a sketch never solved (dof -1, nothing free,
// no conflicts, no notice). Positions are not touched.
void forgetSolve(doc::Sketch& sketch);

// Moves point `point` toward (u, v) and re-solves the rest around it. Leaves the solve outputs
// alone; a failed drag leaves every position as it was.
Result<Done, Error> dragSolve(doc::Sketch& sketch, const expr::SymbolTable& symbols, Id point, double u, double v);

// Makes `freeEntities` valid for the sketch's current structure (a solve leaves it empty when
// the structure changed). Positions and dof are not touched.
Result<Done, Error> solveFreedom(doc::Sketch& sketch, const expr::SymbolTable& symbols);

// The pieces the operations above share; exposed for their tests.
namespace detail {

// Fills an empty system description from the sketch: everything but pinned, dragged and diagnostics.
Result<Done, Error> buildSpec(const doc::Sketch& sketch, const expr::SymbolTable& symbols, solver::SystemSpec& spec);

// Points a solve holds fixed: datum points, then the targets of fixed constraints (a circle's
// centre for a fixed circle), each once.
std::vector<Id> anchorPins(const doc::Sketch& sketch);

// A hash of the structure of a system description (ids, kinds, links and pins; no values). Never 0.
std::uint64_t freedomSignature(const solver::SystemSpec& spec);

// Whether an entity moves with the pins: 0 all its points free, 1 all pinned, 2 mixed or unknown.
int rideOf(const solver::SystemSpec& spec, const std::vector<Id>& pins, Id id);

// The sketch has no own geometry: only datum items, no arcs, circles, cubics or texts.
bool nothingToSolve(const doc::Sketch& sketch);

// No held radius, constraints, distances, angles or arcs: every point and circle is free.
bool unconstrained(const solver::SystemSpec& spec);

}  // namespace detail

}  // namespace dulko::sketch
