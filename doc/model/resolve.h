#pragma once
// What a stored reference names in the current document.
#include <cstdint>

#include "core/ids.h"

namespace dulko::doc {

enum class ResolvedKind : std::uint8_t { none = 0, plane = 1, feature = 2, sketchCurve = 3 };

struct ResolvedRef {
  ResolvedKind kind = ResolvedKind::none;
  Id id = kNoId;  // the reference's anchor
  // A profile: the region matched now. Any other feature reference: its stored ordinal.
  // Planes and sketch curves: 0.
  std::uint32_t index = 0;
  // A profile whose entities matched no region exactly, so the region sharing most was taken.
  bool fallback = false;

  friend bool operator==(const ResolvedRef&, const ResolvedRef&) = default;
};

}  // namespace dulko::doc
