#pragma once
// Our build of the solver library's solve entry point. It carries the library's name and C
// linkage, so a program that links this object calls it in place of the library's own. Beyond
// the published behaviour it bounds the search for failing constraints to one second and, when
// asked, reports the parameters that stay free (the three fields appended to the system record).
// Do not include the library's published header next to this one: the names would clash.
//
// Hidden: the record is longer than the published one. A program that defines a name which one
// of its shared libraries also defines exports it, and then every caller in the process binds to
// it, the library itself and any other component passing the published record included; so no
// binary or shared library of ours may export this definition.
#include "sketch/slvs_records.h"

extern "C" __attribute__((visibility("hidden"))) void Slvs_Solve(dulko::slvs::System* system,
                                                                 dulko::slvs::hGroup group);

namespace dulko::slvs {

// How long the library may search for the constraints that make a system inconsistent.
inline constexpr int kFindToFixTimeoutMs = 1000;

}  // namespace dulko::slvs
