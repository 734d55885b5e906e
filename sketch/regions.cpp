#include "sketch/regions.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/constants.h"
#include "sketch/regions_decompose.h"
#include "text/fonts.h"
#include "text/layout.h"

namespace dulko::sketch {
namespace {

constexpr int kCircleSamples = 64;

struct Island {
  std::int64_t cycle = -1;
  std::uint64_t circle = 0;
  std::vector<double> points;
};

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
  if (circle.radius == kNoId) return circle.radiusMm;
  auto value = symbols.valueOf(circle.radius);
  return value.ok() ? value->value : 0.0;
}

// Even-odd rule; a point exactly on an edge may fall either way.
bool inside(std::vector<double> const& polygon, double x, double y) {
  const std::size_t n = polygon.size() / 2;
  if (n == 0) return false;
  bool in = false;
  std::size_t a = n - 1;
  for (std::size_t b = 0; b < n; a = b++) {
    const double ax = polygon[2 * a], ay = polygon[2 * a + 1];
    const double bx = polygon[2 * b], by = polygon[2 * b + 1];
    if ((y < by) != (y < ay) && x < (ax - bx) * (y - by) / (ay - by) + bx) in = !in;
  }
  return in;
}

bool holdsAll(std::vector<double> const& polygon, std::vector<double> const& points) {
  for (std::size_t i = 0; i + 1 < points.size(); i += 2)
    if (!inside(polygon, points[i], points[i + 1])) return false;
  return true;
}

text::TextAlign alignOf(text::TextAlign stored) {
  const auto byte = static_cast<std::uint8_t>(stored);
  return byte == 1 ? text::TextAlign::Centre : byte == 2 ? text::TextAlign::Right : text::TextAlign::Left;
}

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
    if (glyph.profiles.size() <= region.profile) break;
    geom::Profile2d profile = glyph.profiles[region.profile];
    profile.entities = region.ids;
    return profile;
  }
  return makeError(ErrorCode::LostReference, "the letter's outline is not what it was");
}

}  // namespace

Error noSuchProfile(std::uint64_t index, std::uint64_t count) {
  std::string message = "no profile " + std::to_string(index) + " in this sketch";
  if (count > 0) {
    message += " \xE2\x80\x94 profiles run 0 to " + std::to_string(count - 1);
  } else {
    message += " \xE2\x80\x94 it has no closed profiles";
  }
  return makeError(ErrorCode::LostReference, std::move(message));
}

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

Result<RegionMatch, Error> matchRegion(doc::Sketch const& sketch, std::vector<std::uint64_t> const& ids,
                                       std::uint64_t hint) {
  auto held = decomposed(sketch);
  Decomposition const& d = held->decomposition;
  const std::uint64_t n = held->ordered.size();
  if (ids.empty()) {
    if (hint < n) return RegionMatch{hint, true};
    return noSuchProfile(hint, n);
  }
  if (hint < n && entitiesOf(d, held->ordered[hint]) == ids) return RegionMatch{hint, true};

  std::uint64_t best = 0;
  std::uint64_t bestCount = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::vector<std::uint64_t> key = entitiesOf(d, held->ordered[i]);
    if (key == ids) return RegionMatch{i, true};
    std::uint64_t shared = 0;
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
  if (region.isText) return textOutline(sketch, symbols, d.textRegions[region.textRegion]);

  // Outer boundaries of components and whole circles may sit inside this region as holes.
  std::vector<Island> islands;
  for (std::uint64_t c = 0; c < d.componentCount; ++c) {
    const std::int64_t outer = d.outerOf[c];
    if (outer < 0 || d.cycles[static_cast<std::size_t>(outer)].polygon.empty()) continue;
    islands.push_back(Island{outer, 0, d.cycles[static_cast<std::size_t>(outer)].polygon});
  }
  for (std::uint64_t circle : d.circles) {
    std::vector<double> samples = sampleCircle(sketch, symbols, circle);
    if (!samples.empty()) islands.push_back(Island{-1, circle, std::move(samples)});
  }

  geom::Profile2d profile;
  profile.outer = region.isCircle ? circleLoop(sketch, symbols, region.circle) : cycleLoop(d, d.cycles[region.cycle]);
  profile.entities = entitiesOf(d, region);

  // Circle samples and sizes per region, computed once for all islands.
  std::vector<std::vector<double>> circleSamples(ordered.size());
  std::vector<double> circleSize(ordered.size(), 0);
  for (std::size_t j = 0; j < ordered.size(); ++j) {
    if (!ordered[j].isCircle) continue;
    circleSamples[j] = sampleCircle(sketch, symbols, ordered[j].circle);
    if (doc::SketchCircle const* c = findCircle(sketch, ordered[j].circle)) {
      const double r = circleRadius(*c, symbols);
      circleSize[j] = kPi * r * r;
    }
  }

  for (Island const& island : islands) {
    std::int64_t container = -1;
    double containerSize = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      OrderedRegion const& candidate = ordered[j];
      if (candidate.isText) continue;
      double size = 0;
      if (candidate.isCircle) {
        if (island.cycle < 0 && island.circle == candidate.circle) continue;
        if (!holdsAll(circleSamples[j], island.points)) continue;
        size = circleSize[j];
      } else {
        Cycle const& cycle = d.cycles[candidate.cycle];
        if (island.cycle >= 0 && d.cycles[static_cast<std::size_t>(island.cycle)].component == cycle.component) continue;
        if (!holdsAll(cycle.polygon, island.points)) continue;
        size = cycle.area;
      }
      if (container < 0 || size < containerSize) {
        container = static_cast<std::int64_t>(j);
        containerSize = size;
      }
    }
    if (container != static_cast<std::int64_t>(index)) continue;
    profile.holes.push_back(island.cycle >= 0 ? cycleLoop(d, d.cycles[static_cast<std::size_t>(island.cycle)])
                                              : circleLoop(sketch, symbols, island.circle));
  }
  return profile;
}

Result<Done, Error> checkTexts(doc::Sketch const& sketch) {
  for (auto const& t : sketch.texts) {
    if (text::openBundled(t.font, false) == nullptr) {
      return makeError(ErrorCode::NotFound, "the font '" + t.font + "' is not bundled in this version of Dulko");
    }
  }
  return Done{};
}

}  // namespace dulko::sketch
