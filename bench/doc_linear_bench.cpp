// Work through the C interface that should not grow faster than the document:
// - parameters added one by one, each defined on the one before (chains of 500, 1,000, and 2,000
//   in two chains of 1,000, the deepest the table allows). "growth" is the larger count's time
//   over the smaller's (2 for linear work at twice the size); "overBare" compares the larger
//   count with restoring the same definitions into a bare symbol table, which compiles each text
//   and links it without evaluating;
// - undo and redo per step with 1,000 and 10,000 commands of history (parameters): "growth" is
//   the cost of a step at 10,000 over that at 1,000 (flat is 1);
// - the pump after undoing a one-feature step in a model of 20 and 200 pads, against the pump of
//   the step itself: "overEdit". The steps: a parameter that one pad's distance uses, one pad's
//   sketch moved onto a datum plane, and a new pad on one sketch.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "capi/dulko.h"
#include "linear_growth.h"
#include "expr/symbol_table.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Definition {
  std::string name;
  std::string text;
};

// `count` parameters in chains of at most `chain`: p<c>_0 = 1 mm, p<c>_i = p<c>_(i-1) + 1 mm.
std::vector<Definition> chains(int count, int chain) {
  std::vector<Definition> out;
  for (int i = 0; i < count; ++i) {
    const std::string prefix = "p" + std::to_string(i / chain) + "_";
    const int k = i % chain;
    std::string name = prefix + std::to_string(k);
    std::string text = k == 0 ? std::string("1 mm") : prefix + std::to_string(k - 1) + " + 1 mm";
    out.push_back({std::move(name), std::move(text)});
  }
  return out;
}

// Seconds to submit every definition to a fresh engine; negative on a refusal.
double submitAll(const std::vector<Definition>& defs) {
  DkEngine* engine = nullptr;
  if (dk_engine_create(&engine) != DK_STATUS_OK) return -1;
  const auto t0 = Clock::now();
  for (const Definition& d : defs) {
    if (dk_engine_submit(engine, dk_cmd_create_parameter(d.name.c_str(), d.text.c_str(), 2), nullptr) !=
        DK_STATUS_OK) {
      dk_engine_destroy(engine);
      return -1;
    }
  }
  const double t = secondsSince(t0);
  dk_engine_destroy(engine);
  return t;
}

double restoreAll(const std::vector<Definition>& defs) {
  dulko::expr::SymbolTable table;
  const auto t0 = Clock::now();
  std::uint64_t id = dulko::kFirstDynamicId;
  for (const Definition& d : defs) {
    if (!table.restoreParameter(id++, d.name, d.text, dulko::expr::Unit::Length).ok()) return -1;
  }
  return secondsSince(t0);
}

void BM_ParameterChains(benchmark::State& state) {
  const int small = static_cast<int>(state.range(0));
  const auto smallDefs = chains(small, 1000);
  const auto largeDefs = chains(small * 2, 1000);
  double smallTime = 0, largeTime = 0, bareTime = 0;
  for (auto _ : state) {
    const double s = submitAll(smallDefs);
    const double l = submitAll(largeDefs);
    const double b = restoreAll(largeDefs);
    if (s < 0 || l < 0 || b < 0) {
      state.SkipWithError("a parameter was refused");
      return;
    }
    smallTime += s;
    largeTime += l;
    bareTime += b;
  }
  if (!dulko::bench::kFreshPages) state.SkipWithError("the allocator's mmap threshold could not be pinned");
  state.counters["growth"] = largeTime / smallTime;
  state.counters["overBare"] = largeTime / bareTime;
  state.counters["largeMs"] = 1e3 * largeTime / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParameterChains)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// An engine holding `count` parameter commands, each one undo step.
DkEngine* engineWithHistory(int count) {
  DkEngine* engine = nullptr;
  if (dk_engine_create(&engine) != DK_STATUS_OK) return nullptr;
  for (const Definition& d : chains(count, 1)) {
    if (dk_engine_submit(engine, dk_cmd_create_parameter(d.name.c_str(), d.text.c_str(), 2), nullptr) !=
        DK_STATUS_OK) {
      dk_engine_destroy(engine);
      return nullptr;
    }
  }
  return engine;
}

void drain(DkEngine* engine) {
  DkEvent* event = nullptr;
  while (dk_engine_poll_event(engine, &event) == DK_STATUS_OK && event != nullptr) dk_event_free(event);
}

// Seconds per step of `steps` undos then as many redos; negative on a refusal.
double undoRedoPerStep(DkEngine* engine, int steps) {
  const auto t0 = Clock::now();
  for (int i = 0; i < steps; ++i) {
    if (dk_engine_undo(engine) != DK_STATUS_OK) return -1;
  }
  for (int i = 0; i < steps; ++i) {
    if (dk_engine_redo(engine) != DK_STATUS_OK) return -1;
  }
  const double t = secondsSince(t0);
  drain(engine);
  return t / (2.0 * steps);
}

void BM_UndoRedoPerStep(benchmark::State& state) {
  constexpr int kSteps = 500;
  DkEngine* small = engineWithHistory(1000);
  DkEngine* large = engineWithHistory(10000);
  double smallTime = 0, largeTime = 0;
  for (auto _ : state) {
    const double s = undoRedoPerStep(small, kSteps);
    const double l = undoRedoPerStep(large, kSteps);
    if (s < 0 || l < 0) {
      state.SkipWithError("an undo or redo was refused");
      break;
    }
    smallTime += s;
    largeTime += l;
  }
  dk_engine_destroy(small);
  dk_engine_destroy(large);
  state.counters["growth"] = largeTime / smallTime;
  state.counters["stepUs1000"] = 1e6 * smallTime / static_cast<double>(state.iterations());
  state.counters["stepUs10000"] = 1e6 * largeTime / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UndoRedoPerStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// `bodies` pads of 10 x 10 side by side, pad k as deep as parameter h<k>, and a datum plane
// 1 mm above XY. The ids of the sketches and the plane are kept.
struct PadRow {
  DkEngine* engine = nullptr;
  std::vector<std::uint64_t> sketches;
  std::uint64_t plane = 0;
};

PadRow padRow(int bodies) {
  PadRow row;
  if (dk_engine_create(&row.engine) != DK_STATUS_OK) return row;
  DkSubmitResult plane{};
  bool ok = dk_engine_submit(row.engine, dk_cmd_create_plane(1, "0", "0", "1", "0", "0", "0"), &plane) == DK_STATUS_OK;
  row.plane = plane.id;
  for (int k = 0; k < bodies && ok; ++k) {
    const std::string h = "h" + std::to_string(k);
    DkSubmitResult sketch{}, made{};
    ok = dk_engine_submit(row.engine, dk_cmd_create_parameter(h.c_str(), "5 mm", 2), nullptr) == DK_STATUS_OK &&
         dk_engine_submit(row.engine, dk_cmd_create_sketch(1), &sketch) == DK_STATUS_OK &&
         dk_engine_submit(row.engine, dk_cmd_sketch_add_rectangle(sketch.id, "10", "10", 20.0 * k, 0), nullptr) ==
             DK_STATUS_OK;
    if (!ok) break;
    row.sketches.push_back(sketch.id);
    const DkRef profile = dk_ref_sketch_profile(sketch.id, 0);
    DkExtrudeSide side{DK_EXTENT_DISTANCE, h.c_str(), DkRef{}};
    ok = dk_engine_submit(row.engine,
                          dk_cmd_create_extrude(&profile, 1, DK_DIRECTION_ONE_SIDE, &side, nullptr, 0, DK_OP_NEW_BODY,
                                                nullptr, 0),
                          &made) == DK_STATUS_OK;
  }
  if (ok) {
    dk_engine_pump(row.engine);
    drain(row.engine);
    return row;
  }
  dk_engine_destroy(row.engine);
  row.engine = nullptr;
  return row;
}

double timedPump(DkEngine* engine) {
  const auto t0 = Clock::now();
  dk_engine_pump(engine);
  drain(engine);
  return secondsSince(t0);
}

enum StepKind { kParameterEdit = 0, kSketchMoved = 1, kNewPad = 2 };

// The step of one round on the middle pad; each round's differs from the last where it can.
DkCommand* roundStep(const PadRow& row, int kind, int round, std::uint64_t parameter) {
  const std::uint64_t sketch = row.sketches[row.sketches.size() / 2];
  switch (kind) {
    case kParameterEdit: {
      const std::string depth = std::to_string(6 + round % 3) + " mm";
      return dk_cmd_set_parameter_expression(parameter, depth.c_str());
    }
    case kSketchMoved: return dk_cmd_set_sketch_plane(sketch, row.plane);
    default: {
      const DkRef profile = dk_ref_sketch_profile(sketch, 0);
      DkExtrudeSide side{DK_EXTENT_DISTANCE, "3", DkRef{}};
      return dk_cmd_create_extrude(&profile, 1, DK_DIRECTION_ONE_SIDE, &side, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0);
    }
  }
}

void BM_UndoThenPump(benchmark::State& state) {
  const int bodies = static_cast<int>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  PadRow row = padRow(bodies);
  if (row.engine == nullptr) {
    state.SkipWithError("the model was refused");
    return;
  }
  DkEngine* engine = row.engine;
  const std::uint64_t middle = dk_engine_find(engine, ("h" + std::to_string(bodies / 2)).c_str());
  double editTime = 0, undoTime = 0;
  int round = 0;
  for (auto _ : state) {
    if (dk_engine_submit(engine, roundStep(row, kind, round++, middle), nullptr) != DK_STATUS_OK) {
      state.SkipWithError("the step was refused");
      break;
    }
    editTime += timedPump(engine);
    if (dk_engine_undo(engine) != DK_STATUS_OK) {
      state.SkipWithError("the undo was refused");
      break;
    }
    undoTime += timedPump(engine);
  }
  dk_engine_destroy(engine);
  state.counters["overEdit"] = undoTime / editTime;
  state.counters["editMs"] = 1e3 * editTime / static_cast<double>(state.iterations());
  state.counters["undoMs"] = 1e3 * undoTime / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UndoThenPump)
    ->ArgNames({"bodies", "step"})
    ->ArgsProduct({{20, 200}, {kParameterEdit, kSketchMoved, kNewPad}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
