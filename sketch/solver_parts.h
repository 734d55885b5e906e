#pragma once
// Solving a system description by its connected parts. Items that share no unknown cannot
// affect one another, and the solver's rank tests grow much faster than the system, so each
// part goes to the solver on its own and the reports are merged into the report of the whole.
#include <cstdint>

#include "core/error.h"
#include "core/result.h"
#include "sketch/solver_slvs.h"

namespace dulko::solver {

// As `solve`, part by part. Points, curves, constraints and dimensions join through the
// unknowns they share: a point joins the curves, constraints and dimensions that name it, a
// curve the constraints and dimensions that name it; pinned points, and curves whose points
// are all pinned (a circle also needs a held radius), join nothing and are lent to every part
// that names them. A part with no constraint, dimension or free arc is reported without a
// solver call; the others go to `solve` with `numericFirst`. The merged report:
// - status: too many unknowns if a part had too many, else inconsistent if a part was, else
//   did not converge if a part did not, else solved;
// - dof: the sum over the parts;
// - points, circles and the free lists: in input order, each from its own part;
// - failed: the failing parts' lists, parts in the order of their first constraint or
//   dimension in the input; unnamedConflict: the points and curves of each inconsistent part
//   whose list is empty.
// With `retryInconsistent`, an inconsistent part is solved once more with diagnostics on and
// that outcome replaces its first. Refusals are those of `solve` for the whole description.
// A solved part is kept, by its whole description, for the calling thread's next few solves
// by parts: a part met again unchanged takes its report from there, bit for bit what solving it
// again would give.
Result<SolveReport, Error> solveByParts(const SystemSpec& spec, bool retryInconsistent = false);

namespace detail {

// Drops the calling thread's kept parts, so that the next solve solves every part (for the
// tests and benchmarks that measure or check the solver itself).
void forgetSolvedParts();

// How many parts the calling thread's solves by parts have handed to the solver so far.
std::uint64_t partsSolved();

}  // namespace detail

}  // namespace dulko::solver
