#pragma once
// Helpers shared by the document, feature-kind and sketch queries: the NULL-engine and
// exception guards, optional out-pointers and frames.
#include <cstdint>
#include <cstring>
#include <string>

#include "capi/engine.h"
#include "doc/model/feature.h"
#include "geom/types.h"

namespace dulko::capi {

// Writes `value` when the caller asked for it.
template <class T, class V>
void put(T* out, V value) {
  if (out != nullptr) *out = static_cast<T>(value);
}

inline void put3(double* out, const double (&v)[3]) {
  if (out != nullptr) std::memcpy(out, v, sizeof v);
}

inline void putFrame(const Frame& frame, double* origin, double* u, double* v, double* normal) {
  put3(origin, frame.origin);
  put3(u, frame.u);
  put3(v, frame.v);
  put3(normal, frame.normal);
}

// A status query: 1 for a NULL engine, 26 for anything thrown. A refusal that stored no message
// of its own gets one naming `call` (the C function, filled in where it is called).
template <class Query>
int guardedQuery(DkEngine* engine, Query&& query, const char* call = __builtin_FUNCTION()) noexcept {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  int status = DK_STATUS_INTERNAL;
  try {
    status = query(*engine);
  } catch (...) {
    status = DK_STATUS_INTERNAL;
  }
  return told(*engine, writes, status, call);
}

// A query returning a count, an id or a record: `zero` for a NULL engine or anything thrown.
template <class T, class Query>
T guardedValue(DkEngine* engine, T zero, Query&& query) noexcept {
  if (engine == nullptr) return zero;
  try {
    return query(*engine);
  } catch (...) {
    return zero;
  }
}

}  // namespace dulko::capi
