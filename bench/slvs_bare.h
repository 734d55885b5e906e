#pragma once
// The bare side of the sketch benchmarks: a system written as the solver library's own records,
// laid out as our adapter lays it out, and solved by the library's published entry point.
#include <dlfcn.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "sketch/slvs_solve.h"

namespace dulko::bench {

namespace S = dulko::slvs;

struct SlvsRecords {
  std::vector<S::Param> params;
  std::vector<S::Entity> entities;
  std::vector<S::Constraint> constraints;
  std::vector<S::hConstraint> failed;

  S::hParam param(S::hGroup group, double value) {
    params.push_back({static_cast<S::hParam>(params.size() + 1), group, value});
    return params.back().h;
  }
  S::hEntity entity(S::Entity e) {
    e.h = static_cast<S::hEntity>(entities.size() + 1);
    entities.push_back(e);
    return e.h;
  }
  // A constraint of the sketch's group (2) in its workplane (3).
  S::Constraint& constraint(int type) {
    S::Constraint c{};
    c.h = static_cast<S::hConstraint>(constraints.size() + 1);
    c.group = 2;
    c.type = type;
    c.wrkpl = 3;
    constraints.push_back(c);
    return constraints.back();
  }
  // The workplane held in group 1: its origin (entity 1), normal (2) and the plane itself (3).
  void workplane() {
    for (int i = 0; i < 3; i++) param(1, 0);
    param(1, 1);
    for (int i = 0; i < 3; i++) param(1, 0);
    S::Entity e{};
    e.type = S::kPointIn3d, e.group = 1, e.param[0] = 1, e.param[1] = 2, e.param[2] = 3;
    entity(e);
    e = {};
    e.type = S::kNormalIn3d, e.group = 1, e.param[0] = 4, e.param[1] = 5, e.param[2] = 6, e.param[3] = 7;
    entity(e);
    e = {};
    e.type = S::kWorkplane, e.group = 1, e.point[0] = 1, e.normal = 2;
    entity(e);
  }
};

using SolveFn = void (*)(S::System*, S::hGroup);

// The library's own published entry point, looked up in the library itself (the program's
// symbol of that name is ours); null when it cannot be reached.
inline SolveFn publishedSolve() {
  void* lib = dlopen("libslvs.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return nullptr;
  auto fn = reinterpret_cast<SolveFn>(dlsym(lib, "Slvs_Solve"));
  return fn == &Slvs_Solve ? nullptr : fn;
}

struct SlvsOutcome {
  int result;
  int dof;
};

// One solve of the sketch's group in a fresh copy of the records, failed constraints searched.
inline SlvsOutcome solveRecords(const SlvsRecords& base, SolveFn fn) {
  SlvsRecords r = base;
  S::System sys{};
  sys.param = r.params.data();
  sys.params = static_cast<int>(r.params.size());
  sys.entity = r.entities.data();
  sys.entities = static_cast<int>(r.entities.size());
  sys.constraint = r.constraints.data();
  sys.constraints = static_cast<int>(r.constraints.size());
  sys.calculateFaileds = 1;
  sys.failed = r.failed.data();
  sys.faileds = static_cast<int>(r.failed.size());
  fn(&sys, 2);
  benchmark::DoNotOptimize(r.params.data());
  return {sys.result, sys.dof};
}

}  // namespace dulko::bench
