/*
 * Answers questions about the closed regions of a sketch: how many there are, which entities bound
 * them, which one a stored id list means, and their outlines with holes. Each query fetches the
 * shared decomposition, and a region's index is its position in that decomposition's ordered list.
 * A region is a cycle of curves, a whole circle or one profile of a text glyph. Holes of cycles
 * and circles come from a per-thread table built for all regions at once, while glyph outlines are
 * laid out anew on each request.
 */
#include "sketch/regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "core/constants.h"
#include "sketch/regions_decompose.h"
#include "text/fonts.h"
#include "text/layout.h"

namespace dulko::sketch {
namespace {

// Corners of the polygon that stands in for a circle when containment is tested. The loops handed
// out by circleLoop keep the centre and radius instead.
constexpr int kCircleSamples = 64;


doc::SketchPoint const* findPoint(doc::Sketch const& sketch, std::uint64_t id) {
  for (auto const& p : sketch.points)
    if (p.id == id) return &p;
  return nullptr;
}

doc::SketchCircle const* findCircle(doc::Sketch const& sketch, std::uint64_t id) {
  for (auto const& c : sketch.circles)
    if (c.id == id) return &c;
  return nullptr;
}

// A driven radius comes from its dimension (0 when that does not evaluate), else the stored one.
double circleRadius(doc::SketchCircle const& circle, expr::SymbolTable const& symbols) {
  // The radius member is the id of the driving dimension, not a length; radiusMm holds the stored
  // length.
  if (circle.radius == kNoId) return circle.radiusMm;
  auto value = symbols.valueOf(circle.radius);
  return value.ok() ? value->value : 0.0;
}

// Even-odd rule; a point exactly on an edge may fall either way.
bool inside(std::vector<double> const& polygon, double x, double y) {
  // Polygons are flat lists of x, y pairs without a repeated first point. Starting a at the last
  // vertex supplies the closing edge.
  const std::size_t n = polygon.size() / 2;
  if (n == 0) return false;
  bool in = false;
  std::size_t a = n - 1;
  for (std::size_t b = 0; b < n; a = b++) {
    const double ax = polygon[2 * a], ay = polygon[2 * a + 1];
    const double bx = polygon[2 * b], by = polygon[2 * b + 1];
    // Counts the edges crossed to the right of the point. Testing y < by against y < ay counts a
    // vertex at the point's height only once, and it skips level edges, for which the division
    // would be by zero. In the square (0, 0) to (4, 4), the point (1, 1) crosses only the edge at
    // x = 4 and is inside.
    if ((y < by) != (y < ay) && x < (ax - bx) * (y - by) / (ay - by) + bx) in = !in;
  }
  return in;
}

// An empty point list counts as held by any polygon, which is why makeHoleTable lets no island
// without points into its table.
bool holdsAll(std::vector<double> const& polygon, std::vector<double> const& points) {
  for (std::size_t i = 0; i + 1 < points.size(); i += 2)
    if (!inside(polygon, points[i], points[i + 1])) return false;
  return true;
}

// Starts inverted, so the first point sets both corners without a special case.
struct Box {
  double lo[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  double hi[2] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
};

Box boxOf(std::vector<double> const& points) {
  Box b;
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    for (int k = 0; k < 2; ++k) {
      b.lo[k] = std::min(b.lo[k], points[i + k]);
      b.hi[k] = std::max(b.hi[k], points[i + k]);
    }
  }
  return b;
}

// False only when some of `inner` lies so far outside `outer` that no even-odd test against a
// polygon within `outer` can find it inside, whatever the rounding of the crossing abscissa.
bool mayHold(Box const& outer, Box const& inner) {
  // The margin grows with the largest coordinate and never falls below 1e-9; coordinates up to 200
  // give 2e-7. Too wide a margin only costs a full polygon test, while too narrow a one could lose
  // a hole.
  double scale = 1;
  for (int k = 0; k < 2; ++k)
    scale = std::max({scale, std::fabs(outer.lo[k]), std::fabs(outer.hi[k]), std::fabs(inner.lo[k]),
                      std::fabs(inner.hi[k])});
  const double margin = 1e-9 * scale;
  for (int k = 0; k < 2; ++k)
    if (!(inner.lo[k] >= outer.lo[k] - margin && inner.hi[k] <= outer.hi[k] + margin)) return false;
  return true;
}

// An outer boundary of a component, or a whole circle, that may lie inside a region as a hole.
struct Island {
  // Index into the decomposition's cycles, or -1 for a whole circle; circle holds an id only in
  // the latter case.
  std::int64_t cycle = -1;
  std::uint64_t circle = 0;
  std::vector<double> points;
  Box box;
};

// The holes of every region of one decomposition: each island goes to the smallest region that
// holds all of its points (on equal sizes the first in region order), as one lookup for all
// regions instead of a search per outline.
struct HoleTable {
  // Owning the decomposition keeps its address from being reused, so comparing pointers in
  // holeTable cannot mistake a new decomposition for the old one.
  std::shared_ptr<Decomposed const> held;
  std::vector<double> radii;  // the circles' radii the table was made with
  std::vector<Island> islands;
  // The entries are positions in islands. Text regions have a row too, so region numbers index
  // directly, but it stays empty.
  std::vector<std::vector<std::size_t>> holes;  // per region number: its islands, in island order
};

// The radius of every circle of the sketch as the outlines read it. The decomposition's memo key
// holds the circles' centres but neither their radii nor the values of the dimensions driving them.
std::vector<double> circleRadii(doc::Sketch const& sketch, expr::SymbolTable const& symbols) {
  std::vector<double> out;
  out.reserve(sketch.circles.size());
  for (auto const& c : sketch.circles) out.push_back(circleRadius(c, symbols));
  return out;
}

// Comparing bytes lets a NaN radius equal itself, so it does not force a rebuild on each call. The
// empty test keeps possibly null data pointers away from memcmp.
bool sameBits(std::vector<double> const& a, std::vector<double> const& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Gathers the islands, then the regions that can hold them, then gives each island to at most one
// region. held and radii stay unset here; holeTable fills them in.
HoleTable makeHoleTable(Decomposed const& held, doc::Sketch const& sketch, expr::SymbolTable const& symbols) {
  Decomposition const& d = held.decomposition;
  auto const& ordered = held.ordered;
  HoleTable table;
  for (std::uint64_t c = 0; c < d.componentCount; ++c) {
    const std::int64_t outer = d.outerOf[c];
    // A component without an outer cycle, or with an empty polygon for it, has nothing to place as
    // a hole.
    if (outer < 0 || d.cycles[static_cast<std::size_t>(outer)].polygon.empty()) continue;
    table.islands.push_back(Island{outer, 0, d.cycles[static_cast<std::size_t>(outer)].polygon, {}});
  }
  for (std::uint64_t circle : d.circles) {
    std::vector<double> samples = sampleCircle(sketch, symbols, circle);
    if (!samples.empty()) table.islands.push_back(Island{-1, circle, std::move(samples), {}});
  }
  for (Island& island : table.islands) island.box = boxOf(island.points);

  // Every region that can hold an island, with its polygon, box and size.
  struct Candidate {
    std::size_t region = 0;
    std::vector<double> const* polygon = nullptr;
    Box box;
    double size = 0;
  };
  // Sized once up front, because the candidates keep pointers to its elements and growing it would
  // leave them dangling.
  std::vector<std::vector<double>> circleSamples(ordered.size());
  std::vector<Candidate> candidates;
  for (std::size_t j = 0; j < ordered.size(); ++j) {
    OrderedRegion const& candidate = ordered[j];
    // A glyph's profile comes from the text layout, so text regions take no islands.
    if (candidate.isText) continue;
    Candidate c;
    c.region = j;
    if (candidate.isCircle) {
      circleSamples[j] = sampleCircle(sketch, symbols, candidate.circle);
      c.polygon = &circleSamples[j];
      if (doc::SketchCircle const* found = findCircle(sketch, candidate.circle)) {
        const double r = circleRadius(*found, symbols);
        // The size comes from the radius and not from the 64-corner polygon, whose area is
        // slightly smaller. This is the value compared with the areas of cycles.
        c.size = kPi * r * r;
      }
    } else {
      Cycle const& cycle = d.cycles[candidate.cycle];
      c.polygon = &cycle.polygon;
      c.size = cycle.area;
    }
    c.box = boxOf(*c.polygon);
    candidates.push_back(std::move(c));
  }

  table.holes.resize(ordered.size());
  for (std::size_t i = 0; i < table.islands.size(); ++i) {
    Island const& island = table.islands[i];
    // Choosing the smallest holder makes nesting come out one level at a time. With a circle of
    // radius 1 inside one of radius 3 inside a square of side 10, the sizes 28.3 and 100 make the
    // small circle a hole of the larger one only, and the larger one a hole of the square.
    std::int64_t container = -1;
    double containerSize = std::numeric_limits<double>::infinity();
    for (Candidate const& c : candidates) {
      OrderedRegion const& candidate = ordered[c.region];
      // A point on an edge may fall either way in the even-odd test, so a circle is not tried
      // against itself, nor an outer boundary against the regions of its own component.
      if (candidate.isCircle) {
        if (island.cycle < 0 && island.circle == candidate.circle) continue;
      } else if (island.cycle >= 0 &&
                 d.cycles[static_cast<std::size_t>(island.cycle)].component == d.cycles[candidate.cycle].component) {
        continue;
      }
      // Only a smaller region can take the island from the one found so far.
      if (container >= 0 && !(c.size < containerSize)) continue;
      // The box test comes first because it is cheap; holdsAll runs through the whole polygon for
      // each point of the island.
      if (!mayHold(c.box, island.box) || !holdsAll(*c.polygon, island.points)) continue;
      container = static_cast<std::int64_t>(c.region);
      containerSize = c.size;
    }
    // An island that no region holds is not a hole of anything and is dropped here.
    if (container >= 0) table.holes[static_cast<std::size_t>(container)].push_back(i);
  }
  return table;
}

// The calling thread's table for the decomposition it holds and the circles as they stand now.
HoleTable const& holeTable(std::shared_ptr<Decomposed const> const& held, doc::Sketch const& sketch,
                           expr::SymbolTable const& symbols) {
  // One table per thread needs no lock, but it is also the only one: the returned reference shows
  // other contents once this thread asks for another decomposition or other radii. Callers must
  // finish with it before the next call.
  thread_local HoleTable memo;
  std::vector<double> radii = circleRadii(sketch, symbols);
  if (memo.held != held || !sameBits(memo.radii, radii)) {
    // The assignment replaces the whole memo, including its keys, so held and radii have to be set
    // after it.
    memo = makeHoleTable(*held, sketch, symbols);
    memo.held = held;
    memo.radii = std::move(radii);
  }
  return memo;
}

// A stored byte other than 1 or 2 falls back to Left, so an out-of-range value never reaches the
// layout.
text::TextAlign alignOf(text::TextAlign stored) {
  const auto byte = static_cast<std::uint8_t>(stored);
  return byte == 1 ? text::TextAlign::Centre : byte == 2 ? text::TextAlign::Right : text::TextAlign::Left;
}

// Lays out the whole text and picks one profile of one glyph from it. A missing text or anchor, a
// dimension that does not evaluate and a layout failure each return their own error.
Result<geom::Profile2d, Error> textOutline(doc::Sketch const& sketch, expr::SymbolTable const& symbols,
                                           TextRegion const& region) {
  doc::SketchText const* text = nullptr;
  for (auto const& t : sketch.texts)
    if (t.id == region.text) text = &t;  // the last one with that id
  if (text == nullptr) return makeError(ErrorCode::LostReference, "the text is gone");
  doc::SketchPoint const* anchor = findPoint(sketch, text->anchor);
  if (anchor == nullptr) return makeError(ErrorCode::LostReference, "the text has lost its anchor");
  auto height = symbols.valueOf(text->height);
  if (!height.ok()) return *height.error;
  auto angle = symbols.valueOf(text->angle);
  if (!angle.ok()) return *angle.error;

  text::TextSpec spec;
  spec.text = text->text;
  spec.font = text->font;
  spec.bold = text->bold;
  spec.height = height->value;
  spec.angle = angle->value;
  spec.x = anchor->u;
  spec.y = anchor->v;
  spec.align = alignOf(text->align);
  auto laid = text::layout(spec);
  if (!laid.ok()) return *laid.error;
  for (auto const& glyph : *laid) {
    if (glyph.index != region.glyph) continue;
    // The glyph is still there but now has fewer profiles than the region expects; leaving the
    // loop leads to the error below.
    if (glyph.profiles.size() <= region.profile) break;
    geom::Profile2d profile = glyph.profiles[region.profile];
    // The profile carries the region's ids, so it is identified in the same way as the other
    // regions.
    profile.entities = region.ids;
    return profile;
  }
  return makeError(ErrorCode::LostReference, "the letter's outline is not what it was");
}

}  // namespace

// Index 5 with count 3 reads "no profile 5 in this sketch — profiles run 0 to 2". The count of
// zero has its own wording because count - 1 would wrap round. The escaped bytes are the UTF-8
// dash.
Error noSuchProfile(std::uint64_t index, std::uint64_t count) {
  std::string message = "no profile " + std::to_string(index) + " in this sketch";
  if (count > 0) {
    message += " \xE2\x80\x94 profiles run 0 to " + std::to_string(count - 1);
  } else {
    message += " \xE2\x80\x94 it has no closed profiles";
  }
  return makeError(ErrorCode::LostReference, std::move(message));
}

// Points run counter-clockwise from angle 0, and the first is not repeated at the end. Centre (10,
// 0) with radius 2 gives (12, 0) at i = 0 and (10, 2) at i = 16. A missing circle or centre gives
// an empty list, which makeHoleTable takes as no island.
std::vector<double> sampleCircle(doc::Sketch const& sketch, expr::SymbolTable const& symbols, std::uint64_t circle) {
  doc::SketchCircle const* c = findCircle(sketch, circle);
  if (c == nullptr) return {};
  doc::SketchPoint const* centre = findPoint(sketch, c->centre);
  if (centre == nullptr) return {};
  const double r = circleRadius(*c, symbols);
  std::vector<double> out;
  out.reserve(2 * kCircleSamples);
  for (int i = 0; i < kCircleSamples; ++i) {
    const double theta = 2 * kPi * i / kCircleSamples;
    out.push_back(centre->u + r * std::cos(theta));
    out.push_back(centre->v + r * std::sin(theta));
  }
  return out;
}

// Never fails: without the circle only kind and entity are set, and without its centre point the
// radius is still filled in.
geom::Loop2d circleLoop(doc::Sketch const& sketch, expr::SymbolTable const& symbols, std::uint64_t circle) {
  geom::Loop2d loop;
  loop.kind = geom::LoopKind::circle;
  loop.entity = circle;
  if (doc::SketchCircle const* c = findCircle(sketch, circle)) {
    if (doc::SketchPoint const* centre = findPoint(sketch, c->centre)) {
      loop.centre[0] = centre->u;
      loop.centre[1] = centre->v;
    }
    loop.radius = circleRadius(*c, symbols);
  }
  return loop;
}

std::uint64_t regionCount(doc::Sketch const& sketch) { return decomposed(sketch)->ordered.size(); }

// Gives nothing both for an index out of range and for a region that is not text, so callers
// cannot tell the two apart.
std::optional<TextGlyphRef> regionText(doc::Sketch const& sketch, std::uint64_t index) {
  auto held = decomposed(sketch);
  if (index >= held->ordered.size() || !held->ordered[index].isText) return std::nullopt;
  TextRegion const& t = held->decomposition.textRegions[held->ordered[index].textRegion];
  return TextGlyphRef{t.text, t.glyph};
}

std::vector<std::uint64_t> regionEntities(doc::Sketch const& sketch, std::uint64_t index) {
  auto held = decomposed(sketch);
  if (index >= held->ordered.size()) return {};
  return entitiesOf(held->decomposition, held->ordered[index]);
}

// Tries the hinted region, then any region with exactly these ids, then the one sharing the most
// ids. The flag in the result is true except for that last, approximate choice. With no ids at
// all, the hint alone decides.
Result<RegionMatch, Error> matchRegion(doc::Sketch const& sketch, std::vector<std::uint64_t> const& ids,
                                       std::uint64_t hint) {
  auto held = decomposed(sketch);
  Decomposition const& d = held->decomposition;
  const std::uint64_t n = held->ordered.size();
  if (ids.empty()) {
    if (hint < n) return RegionMatch{hint, true};
    return noSuchProfile(hint, n);
  }
  // Testing the hint first matters when several regions have the same ids: the hinted one wins
  // over the first in order.
  if (hint < n && entitiesOf(d, held->ordered[hint]) == ids) return RegionMatch{hint, true};

  std::uint64_t best = 0;
  std::uint64_t bestCount = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::vector<std::uint64_t> key = entitiesOf(d, held->ordered[i]);
    if (key == ids) return RegionMatch{i, true};
    std::uint64_t shared = 0;
    // Counts common ids in one merged pass, which needs both lists in ascending order. For key 1,
    // 4, 7 and ids 4, 7, 9 it skips 1, matches 4 and 7 and stops with shared = 2.
    for (std::size_t a = 0, b = 0; a < key.size() && b < ids.size();) {
      if (key[a] == ids[b]) {
        ++shared;
        ++a;
        ++b;
      } else if (key[a] < ids[b]) {
        ++a;
      } else {
        ++b;
      }
    }
    // The strict comparison leaves a tie with the earlier region, and a region that shares nothing
    // never becomes best.
    if (shared > bestCount) {
      bestCount = shared;
      best = i;
    }
  }
  if (bestCount == 0) return makeError(ErrorCode::LostReference, "that profile no longer exists");
  return RegionMatch{best, false};
}

Result<geom::Profile2d, Error> regionAt(doc::Sketch const& sketch, expr::SymbolTable const& symbols,
                                        std::uint64_t index) {
  auto held = decomposed(sketch);
  Decomposition const& d = held->decomposition;
  auto const& ordered = held->ordered;
  if (index >= ordered.size()) return noSuchProfile(index, ordered.size());
  OrderedRegion const& region = ordered[index];
  // The glyph's profile already comes complete from the layout, so the hole table is not
  // consulted.
  if (region.isText) return textOutline(sketch, symbols, d.textRegions[region.textRegion]);

  geom::Profile2d profile;
  profile.outer = region.isCircle ? circleLoop(sketch, symbols, region.circle) : cycleLoop(d, d.cycles[region.cycle]);
  profile.entities = entitiesOf(d, region);
  HoleTable const& table = holeTable(held, sketch, symbols);
  // The holes follow the table's order. regionLoop reads the same row, so its loop k is holes[k -
  // 1] of this profile.
  for (std::size_t island : table.holes[index]) {
    Island const& hole = table.islands[island];
    profile.holes.push_back(hole.cycle >= 0 ? cycleLoop(d, d.cycles[static_cast<std::size_t>(hole.cycle)])
                                            : circleLoop(sketch, symbols, hole.circle));
  }
  return profile;
}

// Loop 0 is the outer boundary and loops from 1 on are the holes. Building just the requested loop
// spares the rest of the profile, but the numbering has to stay in step with regionAt.
Result<geom::Loop2d, Error> regionLoop(doc::Sketch const& sketch, expr::SymbolTable const& symbols,
                                       std::uint64_t index, std::uint64_t loop) {
  auto held = decomposed(sketch);
  Decomposition const& d = held->decomposition;
  auto const& ordered = held->ordered;
  // An index out of range goes through regionAt as well, which supplies the error for it.
  if (index >= ordered.size() || ordered[index].isText) {
    auto whole = regionAt(sketch, symbols, index);
    if (!whole) return *whole.error;
    if (loop > whole->holes.size()) return makeError(ErrorCode::NotFound, "no such loop");
    return loop == 0 ? whole->outer : whole->holes[loop - 1];
  }
  OrderedRegion const& region = ordered[index];
  if (loop == 0) return region.isCircle ? circleLoop(sketch, symbols, region.circle) : cycleLoop(d, d.cycles[region.cycle]);
  HoleTable const& table = holeTable(held, sketch, symbols);
  std::vector<std::size_t> const& holes = table.holes[index];
  // Equality is allowed because the holes count from 1: with two holes, loops 0, 1 and 2 exist and
  // 3 is refused.
  if (loop > holes.size()) return makeError(ErrorCode::NotFound, "no such loop");
  Island const& hole = table.islands[holes[loop - 1]];
  return hole.cycle >= 0 ? cycleLoop(d, d.cycles[static_cast<std::size_t>(hole.cycle)])
                         : circleLoop(sketch, symbols, hole.circle);
}

// The count includes the outer boundary, so the valid loop numbers for regionLoop run from 0 to
// count - 1.
Result<std::uint64_t, Error> regionLoopCount(doc::Sketch const& sketch, expr::SymbolTable const& symbols,
                                             std::uint64_t index) {
  auto held = decomposed(sketch);
  auto const& ordered = held->ordered;
  if (index >= ordered.size() || ordered[index].isText) {
    auto whole = regionAt(sketch, symbols, index);
    if (!whole) return *whole.error;
    return 1 + whole->holes.size();
  }
  return 1 + holeTable(held, sketch, symbols).holes[index].size();
}

// Stops at the first text whose font cannot be opened and names that font; a sketch without texts
// passes.
Result<Done, Error> checkTexts(doc::Sketch const& sketch) {
  for (auto const& t : sketch.texts) {
    if (text::openBundled(t.font, false) == nullptr) {
      return makeError(ErrorCode::NotFound, "the font '" + t.font + "' is not bundled in this version of Dulko");
    }
  }
  return Done{};
}

}  // namespace dulko::sketch
