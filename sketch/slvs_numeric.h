#pragma once
// A numeric twin of our solve entry point for the small planar systems the adapter writes. The
// entry point builds symbolic expressions, differentiates them and allocates for every call,
// which dominates solving a sketch part by part; this takes the same steps (substitution of
// equal parameters, equations soluble alone, the least-squares Newton iteration, the rank test)
// on hand-written equations of the same mathematical form, so it lands on the same values up to
// rounding. It keeps no state and takes no lock.
#include "sketch/slvs_records.h"

namespace dulko::slvs {

// Solves `system` for `group` as Slvs_Solve would, when every entity and constraint has a form
// here and the outcome is clear-cut: the system converges and its Jacobian has full row rank
// well away from the rank test's threshold. Then fills the parameters, dof, result (okay) and
// the failed count (0), and returns true. Otherwise (a conflict, no convergence, the
// free-parameter report asked for, anything borderline) returns false with the system untouched,
// and the library must solve it.
bool solveNumerically(System* system, hGroup group);

}  // namespace dulko::slvs
