#pragma once
// Our build of the solver library's solve entry point. It carries the library's name and C
// linkage, so a program that links this object calls it in place of the library's own. Beyond
// the published behaviour it bounds the search for failing constraints to one second and, when
// asked, reports the parameters that stay free (the three fields appended to the system record).
// Do not include the library's published header next to this one: the names would clash.
#include "sketch/slvs_records.h"

extern "C" void Slvs_Solve(dulko::slvs::System* system, dulko::slvs::hGroup group);

namespace dulko::slvs {

// How long the library may search for the constraints that make a system inconsistent.
inline constexpr int kFindToFixTimeoutMs = 1000;

}  // namespace dulko::slvs
