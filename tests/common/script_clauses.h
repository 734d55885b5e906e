#pragma once
// Clauses of script statements as the reader fills them, for tests that build statements by hand.
#include <cstdint>
#include <utility>

#include "serial/script/script.h"

namespace dulko::test_support {

inline serial::ProfileClause clause(serial::SymbolRef symbol, std::uint32_t ordinal) {
  serial::ProfileClause c;
  c.symbol = std::move(symbol);
  c.ordinal = ordinal;
  return c;
}

inline serial::ProfileClause facing(serial::SymbolRef symbol, double x, double y, double z) {
  serial::ProfileClause c;
  c.symbol = std::move(symbol);
  c.byFacing = true;
  c.facing = {x, y, z};
  return c;
}

inline serial::PlaneSideClause planeSide(serial::SymbolRef plane) {
  serial::PlaneSideClause s;
  s.plane = std::move(plane);
  return s;
}

inline serial::PlaneSideClause faceSide(serial::ProfileClause face) {
  serial::PlaneSideClause s;
  s.isFace = true;
  s.face = std::move(face);
  return s;
}

}  // namespace dulko::test_support
