#pragma once
// Public operations on a sketch's closed regions: count, keys, matching stored references,
// and outlines at real size.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/error.h"
#include "core/result.h"
#include "doc/records/sketch.h"
#include "expr/symbol_table.h"
#include "geom/types.h"

namespace dulko::sketch {

struct RegionMatch {
  std::uint64_t index = 0;
  bool exact = false;  // the region's key equals the stored list (or the list was empty)

  friend bool operator==(const RegionMatch&, const RegionMatch&) = default;
};

struct TextGlyphRef {
  std::uint64_t text = 0;   // the sketch text's id
  std::uint64_t glyph = 0;  // code-point index of the character

  friend bool operator==(const TextGlyphRef&, const TextGlyphRef&) = default;
};

std::uint64_t regionCount(doc::Sketch const& sketch);
// The text and character of a text region; empty for faces, circles and indices out of range.
std::optional<TextGlyphRef> regionText(doc::Sketch const& sketch, std::uint64_t index);
// The region's key; empty for an index out of range.
std::vector<std::uint64_t> regionEntities(doc::Sketch const& sketch, std::uint64_t index);
// The region a stored profile reference (its entity list and region number) names now.
Result<RegionMatch, Error> matchRegion(doc::Sketch const& sketch, std::vector<std::uint64_t> const& ids,
                                       std::uint64_t hint);
// The outline of a region in sketch coordinates, with real radii, text sizes and holes.
Result<geom::Profile2d, Error> regionAt(doc::Sketch const& sketch, expr::SymbolTable const& symbols,
                                        std::uint64_t index);
// One loop of a region's outline: 0 the outer loop, then its holes in order; the count of its
// loops. What `regionAt` gives, without making the loops not asked for.
Result<geom::Loop2d, Error> regionLoop(doc::Sketch const& sketch, expr::SymbolTable const& symbols,
                                       std::uint64_t index, std::uint64_t loop);
Result<std::uint64_t, Error> regionLoopCount(doc::Sketch const& sketch, expr::SymbolTable const& symbols,
                                             std::uint64_t index);
// Every text of the sketch names a built-in font family.
Result<Done, Error> checkTexts(doc::Sketch const& sketch);

// Internal helpers, exposed for the sketch engine's own use.
Error noSuchProfile(std::uint64_t index, std::uint64_t count);
std::vector<double> sampleCircle(doc::Sketch const& sketch, expr::SymbolTable const& symbols, std::uint64_t circle);
geom::Loop2d circleLoop(doc::Sketch const& sketch, expr::SymbolTable const& symbols, std::uint64_t circle);

}  // namespace dulko::sketch
