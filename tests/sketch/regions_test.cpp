/*
 * These tests draw small sketches and check the closed regions they divide into: how many there
 * are, which entity ids key each one, and what outline and holes it gets. Line and arc faces,
 * circles and text glyphs share one numbering, ordered by key. Most cases draw through the
 * builder, count the regions, then read keys from the sketch alone and outlines with the symbol
 * table, which supplies driven radii, text heights and angles. Areas computed independently here
 * stand as the measure of an outline. Other cases hold the memoised decomposition to the fields it
 * depends on, and a stored key to the region it should find again after an edit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/constants.h"
#include "expr/symbol_table.h"
#include "sketch/regions.h"
#include "sketch/regions_decompose.h"
#include "text/layout.h"
#include "sketch_builder.h"

namespace dulko::sketch {
namespace {

using Ids = std::vector<std::uint64_t>;

// Ids count up from 100.
struct Drawing : testing::SketchBuilder {
  Drawing() : SketchBuilder(100) {}
};

// Signed area of a loop: polygons by the shoelace, circles analytically, arcs exactly.
double loopArea(geom::Loop2d const& loop) {
  // A circle loop carries no direction, so its area is positive even when it serves as a hole;
  // polygon and path loops are negative when they run clockwise.
  if (loop.kind == geom::LoopKind::circle) return kPi * loop.radius * loop.radius;
  // The sum of x dy - y dx round the loop is twice the enclosed area, so each kind of edge adds
  // its own share and the halving waits until the end.
  double twice = 0;
  if (loop.kind == geom::LoopKind::polygon) {
    const std::size_t n = loop.points.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
      // The modulo closes the polygon: the last point pairs with point 0, which is not stored a
      // second time.
      const std::size_t k = (i + 1) % n;
      twice += loop.points[2 * i] * loop.points[2 * k + 1] - loop.points[2 * k] * loop.points[2 * i + 1];
    }
    return twice / 2;
  }
  for (auto const& s : loop.segments) {
    const double sx = s.start[0], sy = s.start[1], ex = s.end[0], ey = s.end[1];
    if (s.kind == geom::PathSegmentKind::arc) {
      const double cx = s.centre[0], cy = s.centre[1];
      // The radius comes from the start point alone; the end point gives just the angle, so both
      // must lie at the same distance from the centre.
      const double r = std::hypot(sx - cx, sy - cy);
      const double a0 = std::atan2(sy - cy, sx - cx);
      double a1 = std::atan2(ey - cy, ex - cx);
      double sweep;
      if (s.ccw) {
        // atan2 gives angles from -pi to pi, so an end at or before the start is moved on by a
        // turn. From angle pi to angle 0 counter-clockwise the end becomes 2 pi and the sweep pi.
        // Equal angles become a full turn, which is what a closed arc needs.
        if (a1 <= a0) a1 += 2 * kPi;
        sweep = a1 - a0;
      } else {
        if (a1 >= a0) a1 -= 2 * kPi;
        sweep = a1 - a0;
      }
      // With x = cx + r cos and y = cy + r sin, x dy - y dx integrates to r * r * sweep plus the
      // centre's part. A half arc of radius 5 about (-5, 0) from (0, 0) to (-10, 0) adds 25 pi;
      // two of them halve to the disc's 25 pi.
      twice += r * r * sweep + cx * (ey - sy) - cy * (ex - sx);
    } else if (s.kind == geom::PathSegmentKind::cubic) {
      double px = sx, py = sy;
      // A cubic is summed over 4096 chords, so this share is an approximation, and a test that
      // includes one needs a wider tolerance than the arcs do.
      for (int k = 1; k <= 4096; ++k) {
        const double t = k / 4096.0, u = 1 - t;
        const double x = u * u * u * sx + 3 * u * u * t * s.control1[0] + 3 * u * t * t * s.control2[0] + t * t * t * ex;
        const double y = u * u * u * sy + 3 * u * u * t * s.control1[1] + 3 * u * t * t * s.control2[1] + t * t * t * ey;
        twice += px * y - x * py;
        px = x;
        py = y;
      }
    } else {
      twice += sx * ey - ex * sy;
    }
  }
  return twice / 2;
}

// Magnitudes are taken because hole loops may run clockwise or be circles, whose area is positive
// here. The result is the region's area as long as the holes lie inside the outer loop and apart
// from one another.
double profileArea(geom::Profile2d const& p) {
  double a = std::fabs(loopArea(p.outer));
  for (auto const& h : p.holes) a -= std::fabs(loopArea(h));
  return a;
}

// The index in the result is the region number, so comparing two of these lists checks the
// numbering as well as the keys.
std::vector<Ids> allKeys(doc::Sketch const& s) {
  std::vector<Ids> keys;
  for (std::uint64_t i = 0; i < regionCount(s); ++i) keys.push_back(regionEntities(s, i));
  return keys;
}

// A refused outline is recorded as a failure and replaced by an empty profile, so the calling test
// goes on to its other checks instead of reading a missing value.
geom::Profile2d outline(doc::Sketch const& s, expr::SymbolTable const& symbols, std::uint64_t i) {
  auto r = regionAt(s, symbols, i);
  EXPECT_TRUE(r.ok()) << (r.error ? r.error->message : "");
  return r.ok() ? *r : geom::Profile2d{};
}

class Regions : public ::testing::Test {
 protected:
  expr::SymbolTable symbols;
  Drawing d;
};

// ---- Graph faces ----------------------------------------------------------------------------

TEST_F(Regions, EmptyAndConstructionOnlyHaveNone) {
  EXPECT_EQ(regionCount(d.s), 0u);
  auto a = d.point(0, 0), b = d.point(5, 0), c = d.point(0, 5);
  d.line(a, b, true);
  d.line(b, c, true);
  d.line(c, a, true);
  // A circle makes a region by itself, without joining anything, so its construction flag needs a
  // check apart from the lines'.
  d.s.circles.push_back({d.next++, a, 0, 3, true});
  EXPECT_EQ(regionCount(d.s), 0u);
  // A number past the end gives an empty key and no text reference; regionAt is the call that
  // answers such a number with an error.
  EXPECT_TRUE(regionEntities(d.s, 0).empty());
  EXPECT_FALSE(regionText(d.s, 0).has_value());
}

TEST_F(Regions, RectangleIsOneCounterClockwiseRegion) {
  Ids lines = d.rect(0, 0, 30, 20);
  ASSERT_EQ(regionCount(d.s), 1u);
  EXPECT_EQ(regionEntities(d.s, 0), lines);
  auto p = outline(d.s, symbols, 0);
  ASSERT_EQ(p.outer.kind, geom::LoopKind::polygon);
  // The area is signed, so a positive 600 also proves that the outer loop runs counter-clockwise.
  EXPECT_NEAR(loopArea(p.outer), 600, 1e-9);
  EXPECT_TRUE(p.holes.empty());
  EXPECT_EQ(p.entities, lines);
  ASSERT_EQ(p.outer.edgeEntities.size(), 4u);
  // Edge i runs from point i to point i + 1 and carries the line drawn there.
  for (std::size_t i = 0; i < 4; ++i) {
    // Four points make eight numbers, so the modulo 8 brings edge 3 back to point 0: (2 * 3 + 2) %
    // 8 is 0.
    const double x0 = p.outer.points[2 * i], y0 = p.outer.points[2 * i + 1];
    const double x1 = p.outer.points[(2 * i + 2) % 8], y1 = p.outer.points[(2 * i + 3) % 8];
    const auto mid = std::make_pair((x0 + x1) / 2, (y0 + y1) / 2);
    const std::uint64_t e = p.outer.edgeEntities[i];
    // A side is recognised by its midpoint, which holds whichever corner the walk starts from. The
    // list follows the order of the ids in `lines`: bottom, right, top, left. Halves of these
    // whole coordinates are exact, so plain equality will do.
    const std::pair<double, double> mids[] = {{15.0, 0.0}, {30.0, 10.0}, {15.0, 20.0}, {0.0, 10.0}};
    const auto which = std::find(lines.begin(), lines.end(), e) - lines.begin();
    // An id that is not in `lines` gives position 4; stopping here keeps the next line from
    // reading past the four midpoints.
    ASSERT_LT(which, 4);
    EXPECT_EQ(mid, mids[which]);
  }
}

TEST_F(Regions, OverlappingRectanglesGiveThreeRegions) {
  Ids a = d.rect(0, 0, 10, 10);
  Ids b = d.rect(5, 5, 15, 15);
  auto held = decomposed(d.s);
  // Eight corners plus the points (10, 5) and (5, 10), where the outlines cross.
  EXPECT_EQ(held->decomposition.vertices.size(), 10u) << "two crossing vertices added";
  ASSERT_EQ(regionCount(d.s), 3u);
  std::vector<double> areas;
  for (std::uint64_t i = 0; i < 3; ++i) areas.push_back(profileArea(outline(d.s, symbols, i)));
  // The areas are sorted so that the check does not rest on which region gets which number: the
  // shared 5 x 5 square is 25, and each rectangle keeps 100 - 25 = 75.
  std::sort(areas.begin(), areas.end());
  EXPECT_NEAR(areas[0], 25, 1e-9);
  EXPECT_NEAR(areas[1], 75, 1e-9);
  EXPECT_NEAR(areas[2], 75, 1e-9);
  // The common square is bounded by two lines of each rectangle.
  EXPECT_NE(std::find(allKeys(d.s).begin(), allKeys(d.s).end(), Ids{a[1], a[2], b[0], b[3]}), allKeys(d.s).end());
}

TEST_F(Regions, RectangleWithCircleInside) {
  Ids lines = d.rect(0, 0, 40, 30);
  const auto circle = d.circle(20, 15, 5);
  ASSERT_EQ(regionCount(d.s), 2u);
  // Keys order the regions: the lines come before the circle's larger id.
  EXPECT_EQ(regionEntities(d.s, 0), lines);
  EXPECT_EQ(regionEntities(d.s, 1), Ids{circle});
  auto square = outline(d.s, symbols, 0);
  ASSERT_EQ(square.holes.size(), 1u);
  EXPECT_EQ(square.holes[0].kind, geom::LoopKind::circle);
  EXPECT_EQ(square.holes[0].entity, circle);
  EXPECT_NEAR(profileArea(square), 1200 - kPi * 25, 1e-9);
  auto disc = outline(d.s, symbols, 1);
  EXPECT_TRUE(disc.holes.empty());
  EXPECT_EQ(disc.outer.kind, geom::LoopKind::circle);
  EXPECT_EQ(disc.outer.radius, 5);
  EXPECT_EQ(disc.outer.centre[0], 20);
  EXPECT_EQ(disc.entities, Ids{circle});
}

// A region takes as holes just the islands directly inside it: the big square is cut by the circle
// and not by the small square, which is the circle's own hole. The branches go by key, so the
// numbering is free to change.
TEST_F(Regions, NestedSquareCircleSquare) {
  Ids outer = d.rect(-50, -50, 50, 50);
  const auto circle = d.circle(0, 0, 30);
  Ids inner = d.rect(-10, -10, 10, 10);
  ASSERT_EQ(regionCount(d.s), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) {
    auto p = outline(d.s, symbols, i);
    if (p.entities == outer) {
      ASSERT_EQ(p.holes.size(), 1u);
      EXPECT_EQ(p.holes[0].entity, circle);
      EXPECT_NEAR(profileArea(p), 10000 - kPi * 900, 1e-9);
    } else if (p.entities == Ids{circle}) {
      ASSERT_EQ(p.holes.size(), 1u);
      EXPECT_EQ(p.holes[0].kind, geom::LoopKind::polygon);
      EXPECT_LT(loopArea(p.holes[0]), 0) << "holes from outer boundaries run clockwise";
      EXPECT_NEAR(profileArea(p), kPi * 900 - 400, 1e-9);
    } else {
      EXPECT_EQ(p.entities, inner);
      EXPECT_TRUE(p.holes.empty());
    }
  }
}

TEST_F(Regions, SquareInSquareThenBridged) {
  Ids outer = d.rect(0, 0, 20, 20);
  Ids inner = d.rect(5, 5, 15, 15);
  ASSERT_EQ(regionCount(d.s), 2u);
  EXPECT_EQ(regionEntities(d.s, 0), outer);
  auto ring = outline(d.s, symbols, 0);
  ASSERT_EQ(ring.holes.size(), 1u);
  EXPECT_NEAR(loopArea(ring.holes[0]), -100, 1e-9);
  EXPECT_NEAR(profileArea(ring), 300, 1e-9);

  // A line from corner to corner joins the components: the ring is bounded by all nine lines.
  const auto bridge = d.line(d.s.lines[0].a, d.s.lines[4].a);
  ASSERT_EQ(regionCount(d.s), 2u);
  Ids all = outer;
  all.insert(all.end(), inner.begin(), inner.end());
  all.push_back(bridge);
  std::sort(all.begin(), all.end());
  // Keys compare id by id. The ring's key now starts with the smallest id of both squares, so the
  // square with the lower first id decides which region is number 0.
  EXPECT_EQ(regionEntities(d.s, 0), outer.front() < inner.front() ? all : inner);
  for (std::uint64_t i = 0; i < 2; ++i) {
    auto p = outline(d.s, symbols, i);
    EXPECT_TRUE(p.holes.empty());
    if (p.entities == all) {
      // The outer loop walks the bridge once each way and the two passes cancel, leaving 400 - 100
      // = 300 with no hole to subtract.
      EXPECT_NEAR(profileArea(p), 300, 1e-9);
    }
  }
}

TEST_F(Regions, FigureEightOfArcs) {
  // Two circles, each drawn as two half arcs, touching at the origin.
  const auto o = d.point(0, 0);
  const auto cl = d.point(-5, 0), far_l = d.point(-10, 0);
  const auto cr = d.point(5, 0), far_r = d.point(10, 0);
  // d.arc takes centre, start and end and runs counter-clockwise. About (-5, 0) the first arc goes
  // from angle 0 to pi, the upper half, and the second returns along the lower half. Four arc ends
  // meet at the origin, and the walk must still part them into two discs.
  const auto l1 = d.arc(cl, o, far_l), l2 = d.arc(cl, far_l, o);
  const auto r1 = d.arc(cr, far_r, o), r2 = d.arc(cr, o, far_r);
  ASSERT_EQ(regionCount(d.s), 2u);
  EXPECT_EQ(regionEntities(d.s, 0), (Ids{l1, l2}));
  EXPECT_EQ(regionEntities(d.s, 1), (Ids{r1, r2}));
  for (std::uint64_t i = 0; i < 2; ++i) {
    auto p = outline(d.s, symbols, i);
    ASSERT_EQ(p.outer.kind, geom::LoopKind::path);
    ASSERT_EQ(p.outer.segments.size(), 2u);
    for (auto const& seg : p.outer.segments) {
      EXPECT_EQ(seg.kind, geom::PathSegmentKind::arc);
      EXPECT_TRUE(seg.ccw);
    }
    EXPECT_NEAR(loopArea(p.outer), kPi * 25, 1e-9);
    EXPECT_TRUE(p.holes.empty());
  }
}

TEST_F(Regions, TangentArcsOrderedByCurvature) {
  // A small circle inside a big one, touching it at the origin, each drawn as two half arcs:
  // at the origin all four arcs leave along the same tangent.
  const auto o = d.point(0, 0);
  const auto cs = d.point(5, 0), s = d.point(10, 0);
  const auto cb = d.point(10, 0), b = d.point(20, 0);
  // With equal tangents at the origin, only the bending tells the arcs apart: 1/5 for the small
  // circle against 1/10 for the big one. Sorted wrongly, the walk would cross from one circle to
  // the other and join the wrong arcs.
  const auto s1 = d.arc(cs, o, s), s2 = d.arc(cs, s, o);
  const auto b1 = d.arc(cb, o, b), b2 = d.arc(cb, b, o);
  ASSERT_EQ(regionCount(d.s), 2u);
  Ids crescent{s1, s2, b1, b2};
  std::sort(crescent.begin(), crescent.end());
  EXPECT_EQ(regionEntities(d.s, 0), (Ids{s1, s2})) << "a key that is a prefix comes first";
  EXPECT_EQ(regionEntities(d.s, 1), crescent);
  auto ring = outline(d.s, symbols, 1);
  EXPECT_TRUE(ring.holes.empty()) << "one component: the small circle is part of the boundary";
  // One loop runs round the big circle and back along the small one, so its signed area is already
  // the difference, 100 pi - 25 pi.
  EXPECT_NEAR(loopArea(ring.outer), kPi * 75, 1e-9);
  EXPECT_NEAR(loopArea(outline(d.s, symbols, 0).outer), kPi * 25, 1e-9);
  (void)cb;
}

TEST_F(Regions, CubicAndLineBoundRegion) {
  const auto a = d.point(10, 0), c1 = d.point(10, 10), c2 = d.point(0, 10), b = d.point(0, 0);
  const auto chord = d.line(b, a);
  // The id is used here and advanced on the next line, where it is kept as `cubic`. The chord was
  // drawn earlier, has the smaller id and so leads the key.
  d.s.cubics.push_back({d.next, a, c1, c2, b, false});
  const auto cubic = d.next++;
  ASSERT_EQ(regionCount(d.s), 1u);
  EXPECT_EQ(regionEntities(d.s, 0), (Ids{chord, cubic}));
  auto p = outline(d.s, symbols, 0);
  ASSERT_EQ(p.outer.kind, geom::LoopKind::path);
  ASSERT_EQ(p.outer.segments.size(), 2u);
  // The area under the curve, from a fine polyline of the drawn poles.
  double twice = 0, px = 10, py = 0;
  for (int k = 1; k <= 20000; ++k) {
    const double t = k / 20000.0, u = 1 - t;
    // The terms with a zero pole are left out. Since u + t = 1, y shortens to 30ut and dx is -60ut
    // dt, so the exact area is 1800 / 30 = 60. The chord lies on the x axis through the origin and
    // adds nothing to the sum.
    const double x = u * u * u * 10 + 3 * u * u * t * 10;
    const double y = 3 * u * u * t * 10 + 3 * u * t * t * 10;
    twice += px * y - x * py;
    px = x;
    py = y;
  }
  EXPECT_NEAR(loopArea(p.outer), twice / 2, 1e-3);
  EXPECT_GT(loopArea(p.outer), 0);

  // Drawn the other way round, the walk runs the cubic backwards with its controls swapped.
  d.s.cubics[0] = {cubic, b, c2, c1, a, false};
  auto q = outline(d.s, symbols, 0);
  EXPECT_NEAR(loopArea(q.outer), twice / 2, 1e-3);
}

TEST_F(Regions, MemoFollowsTheListedFields) {
  Ids lines = d.rect(0, 0, 10, 10);
  auto base = decomposed(d.s);
  // Equality here is identity of the held result: an unchanged sketch gets the same decomposition
  // back. Earlier results stay held in locals while they are compared, so a new one cannot pass
  // for an old one.
  EXPECT_EQ(decomposed(d.s), base);
  std::swap(d.s.lines[0], d.s.lines[1]);  // reordering items
  auto reordered = decomposed(d.s);
  // The order of the items counts for the memo even though the region's key comes out the same.
  EXPECT_NE(reordered, base);
  EXPECT_EQ(regionEntities(d.s, 0), lines);
  d.s.lines[2].construction = true;  // toggling construction
  EXPECT_NE(decomposed(d.s), reordered);
  EXPECT_EQ(regionCount(d.s), 0u);
  d.s.lines[2].construction = false;
  d.s.dof = 3;  // solve outputs and constraints do not count
  d.s.constraints.push_back({999, doc::ConstraintKind::horizontal, lines[0], 0, 0});
  auto again = decomposed(d.s);
  EXPECT_EQ(decomposed(d.s), again);
  d.s.dof = -1;
  EXPECT_EQ(decomposed(d.s), again);
  d.s.points[0].u = std::nextafter(d.s.points[0].u, 1.0);  // a position, to its last bit
  auto moved = decomposed(d.s);
  EXPECT_NE(moved, again);
  d.s.points.back().construction = true;  // the last item of a list
  EXPECT_NE(decomposed(d.s), moved);
}

TEST_F(Regions, ConstructionLineDoesNotSplit) {
  Ids lines = d.rect(0, 0, 10, 10);
  d.line(d.point(-5, 5), d.point(15, 5), true);
  ASSERT_EQ(regionCount(d.s), 1u);
  EXPECT_EQ(regionEntities(d.s, 0), lines);
  // The same line as ink splits the square in two.
  d.s.lines.back().construction = false;
  // The line sticks out 5 on both sides of the square; those ends bound nothing, so the split
  // gives two regions and no more.
  EXPECT_EQ(regionCount(d.s), 2u);
}

TEST_F(Regions, DanglingLinesArePruned) {
  Ids lines = d.rect(0, 0, 10, 10);
  const auto tail = d.line(d.s.lines[1].a, d.point(20, -5));
  d.line(d.point(30, 30), d.point(40, 30));                  // lone line
  // lines.back() is the lone line just drawn, so this one starts at its end (40, 30) and the two
  // form an open chain away from the square.
  d.line(d.s.lines.back().b, d.point(40, 40));               // open chain
  d.line(d.point(5, 5), d.point(6, 6));                      // inside, touching nothing
  ASSERT_EQ(regionCount(d.s), 1u);
  EXPECT_EQ(regionEntities(d.s, 0), lines);
  auto p = outline(d.s, symbols, 0);
  // The short line inside closes no loop, so it must not turn into a hole either.
  EXPECT_TRUE(p.holes.empty());
  EXPECT_NEAR(profileArea(p), 100, 1e-9);
  (void)tail;
}

TEST_F(Regions, TJunctionSplitsOnlyWithinTolerance) {
  d.rect(0, 0, 10, 10);
  const auto touch = d.point(5, 10);
  d.line(d.point(5, 0), touch);  // ends on the top line's middle: two regions
  EXPECT_EQ(regionCount(d.s), 2u);
  d.at(touch).v = 10 - 2e-6;  // stops short: the stem dangles
  EXPECT_EQ(regionCount(d.s), 1u);
  // Half a millionth short still counts as touching while two millionths did not, so the tolerance
  // lies between 0.5e-6 and 2e-6.
  d.at(touch).v = 10 - 0.5e-6;
  EXPECT_EQ(regionCount(d.s), 2u);
}

TEST_F(Regions, CoincidentLinesNamedByTheEarlier) {
  const auto a = d.point(0, 0), b = d.point(10, 0), c = d.point(5, 8);
  const auto first = d.line(a, b);
  const auto l2 = d.line(b, c);
  const auto l3 = d.line(c, a);
  d.line(b, a);  // drawn again over the same points
  // The repeated line must not add a region of no area between itself and the first, nor put its
  // own id in the key.
  ASSERT_EQ(regionCount(d.s), 1u);
  EXPECT_EQ(regionEntities(d.s, 0), (Ids{first, l2, l3}));
}

TEST_F(Regions, LineCrossingArcWithoutVertexDoesNotSplit) {
  // A half disc (arc + diameter) crossed by a line that meets the arc nowhere at a vertex.
  const auto c = d.point(0, 0), e = d.point(10, 0), w = d.point(-10, 0);
  const auto arc = d.arc(c, e, w);
  const auto diameter = d.line(w, e);
  // This line meets the diameter at (0, 0) and the arc at (0, 10). The crossing with the arc makes
  // no vertex, so the line bounds nothing above the diameter and the half disc stays whole.
  d.line(d.point(0, -5), d.point(0, 15));
  ASSERT_EQ(regionCount(d.s), 1u);
  EXPECT_EQ(regionEntities(d.s, 0), (Ids{arc, diameter}));
}

TEST_F(Regions, ClosedArcAloneIsNoRegion) {
  const auto c = d.point(0, 0), p = d.point(3, 0);
  // Start and end are one point, a full turn. Such an arc bounds regions once a chord cuts it, as
  // in EqualKeysKeepCycleOrder, but not by itself.
  d.arc(c, p, p);
  EXPECT_EQ(regionCount(d.s), 0u);
}

TEST_F(Regions, CircleIsAlwaysOneRegion) {
  const auto circle = d.circle(0, 0, 10);
  Ids lines = d.rect(-20, -1, 20, 1);  // crosses the circle
  // Neither outline cuts the other although they cross: the circle stays one region and the
  // rectangle another, where two crossing rectangles would have given more.
  ASSERT_EQ(regionCount(d.s), 2u);
  EXPECT_EQ(regionEntities(d.s, 0), Ids{circle}) << "the circle's smaller id numbers it first";
  EXPECT_EQ(regionEntities(d.s, 1), lines);

  // Radius changes do not decompose again.
  auto before = decomposed(d.s);
  d.s.circles[0].radiusMm = 4;
  EXPECT_EQ(decomposed(d.s), before);
  // The centre is a point of the sketch, and positions belong to what the memo compares; the
  // radius is read when the outline is built.
  d.at(d.s.circles[0].centre).u = 1;
  EXPECT_NE(decomposed(d.s), before);
  EXPECT_EQ(before->ordered.size(), 2u) << "a held decomposition outlives the memo";
}

TEST_F(Regions, CircleRadiusFromDimension) {
  auto dim = symbols.addDimension("12.5 mm", expr::Unit::Length);
  ASSERT_TRUE(dim.ok());
  const auto driven = d.circle(0, 0, 3, *dim);
  const auto free = d.circle(100, 0, 7);
  ASSERT_EQ(regionCount(d.s), 2u);
  auto a = outline(d.s, symbols, 0);
  auto b = outline(d.s, symbols, 1);
  EXPECT_EQ(a.outer.entity, driven);
  EXPECT_DOUBLE_EQ(a.outer.radius, 12.5);
  EXPECT_EQ(b.outer.entity, free);
  EXPECT_DOUBLE_EQ(b.outer.radius, 7);

  // A dimension that does not evaluate gives radius 0, quietly.
  d.s.circles[0].radius = 999999;
  // The drawn radius of 3 is no fallback: a circle that names a dimension takes its radius from
  // there or gets 0.
  auto c = outline(d.s, symbols, 0);
  EXPECT_EQ(c.outer.radius, 0);
  // An id that is no circle still gives a loop that carries that id, with radius 0, and sampling
  // it gives nothing.
  EXPECT_TRUE(circleLoop(d.s, symbols, 424242).radius == 0 && circleLoop(d.s, symbols, 424242).entity == 424242);
  EXPECT_TRUE(sampleCircle(d.s, symbols, 424242).empty());
  EXPECT_EQ(sampleCircle(d.s, symbols, free).size(), 128u);
}

TEST_F(Regions, EqualKeysKeepCycleOrder) {
  // A full-turn arc cut by a chord: both halves are bounded by the same two entities.
  const auto c = d.point(0, 0), a = d.point(10, 0), b = d.point(-10, 0);
  const auto arc = d.arc(c, a, a);
  // The chord starts where the arc closes and ends at (-10, 0), halfway round, which cuts the arc
  // into two halves that both keep its one id.
  const auto chord = d.line(a, b);
  auto held = decomposed(d.s);
  ASSERT_EQ(held->ordered.size(), 2u);
  EXPECT_EQ(regionEntities(d.s, 0), (Ids{arc, chord}));
  EXPECT_EQ(regionEntities(d.s, 1), (Ids{arc, chord}));
  // The keys cannot order these two regions, so the cycle index settles it. Without that rule the
  // numbers of equal regions could swap between runs.
  EXPECT_LT(held->ordered[0].cycle, held->ordered[1].cycle);
  const double upper = loopArea(outline(d.s, symbols, 0).outer);
  const double lower = loopArea(outline(d.s, symbols, 1).outer);
  EXPECT_NEAR(upper + lower, kPi * 100, 1e-9);
  EXPECT_NEAR(upper, kPi * 50, 1e-9);
}

TEST_F(Regions, KeysAndNumbersSurviveAMovedPoint) {
  Ids a = d.rect(0, 0, 10, 10);
  Ids b = d.rect(5, 5, 15, 15);
  const auto keys = allKeys(d.s);
  auto before = decomposed(d.s);
  // The moved corner is (15, 15), away from the crossings, so the same lines still bound the same
  // regions. The decomposition is made anew because a position changed, but keys and numbers hold.
  d.at(d.s.lines[6].a).u = 16;  // a corner of the second square moves outwards
  d.at(d.s.lines[6].a).v = 17;
  EXPECT_NE(decomposed(d.s), before);
  EXPECT_EQ(allKeys(d.s), keys);
  for (std::uint64_t i = 0; i < keys.size(); ++i) {
    auto m = matchRegion(d.s, keys[i], i);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(*m, (RegionMatch{i, true}));
  }
  (void)a;
  (void)b;
}

TEST_F(Regions, MatchRegion) {
  // Two regions sharing a wall: [l0 l1 l2 shared] and [shared r1 r2 r3].
  const auto p0 = d.point(0, 0), p1 = d.point(10, 0), p2 = d.point(10, 10), p3 = d.point(0, 10);
  const auto p4 = d.point(20, 0), p5 = d.point(20, 10);
  const auto l0 = d.line(p0, p1), shared = d.line(p1, p2), l2 = d.line(p2, p3), l3 = d.line(p3, p0);
  const auto r1 = d.line(p1, p4), r2 = d.line(p4, p5), r3 = d.line(p5, p2);
  ASSERT_EQ(regionCount(d.s), 2u);
  const Ids left{l0, shared, l2, l3}, right{shared, r1, r2, r3};
  // The left key comes first because l0 is the lowest id of all; the cases below rely on left
  // being 0 and right being 1.
  ASSERT_EQ(regionEntities(d.s, 0), left);

  // A case either expects a match or, with `expected` empty, the message of the refusal.
  struct Case {
    Ids ids;
    std::uint64_t hint;
    std::optional<RegionMatch> expected;
    std::string error;
  };
  // An empty key leaves just the number to go by: 1 is accepted, 2 is past the end. Otherwise
  // shared ids are counted: {l0, l2, 9999} has two in common with left and none with right, so it
  // gives 0 despite the hint 1, marked inexact; {l0, r1, r2} has one against two and gives 1.
  const Case cases[] = {
      {{}, 1, RegionMatch{1, true}, ""},
      {{}, 2, std::nullopt, "no profile 2 in this sketch \xE2\x80\x94 profiles run 0 to 1"},
      {left, 0, RegionMatch{0, true}, ""},
      {right, 0, RegionMatch{1, true}, ""},  // exact elsewhere beats the stored number
      {right, 7, RegionMatch{1, true}, ""},
      {{l0, l2, 9999}, 1, RegionMatch{0, false}, ""},       // most shared ids, number ignored
      {{l0, r1, r2}, 0, RegionMatch{1, false}, ""},
      {{shared}, 1, RegionMatch{0, false}, ""},              // a tie: the lower number
      {{1, 2, 3}, 0, std::nullopt, "that profile no longer exists"},
  };
  for (auto const& c : cases) {
    auto m = matchRegion(d.s, c.ids, c.hint);
    if (c.expected) {
      ASSERT_TRUE(m.ok()) << m.error->message;
      EXPECT_EQ(*m, *c.expected);
    } else {
      ASSERT_FALSE(m.ok());
      EXPECT_EQ(m.error->code, ErrorCode::LostReference);
      EXPECT_EQ(m.error->message, c.error);
      EXPECT_EQ(m.error->position, -1);
    }
  }
  Drawing empty;
  // With no regions there is no range to quote, so the message has its own ending; a stored key
  // gets the same answer as in a sketch that has regions.
  auto none = matchRegion(empty.s, {}, 0);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error->message, "no profile 0 in this sketch \xE2\x80\x94 it has no closed profiles");
  EXPECT_EQ(matchRegion(empty.s, {5}, 0).error->message, "that profile no longer exists");
}

TEST_F(Regions, RegionAtOutOfRange) {
  d.rect(0, 0, 1, 1);
  d.circle(5, 5, 1);
  auto r = regionAt(d.s, symbols, 5);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::LostReference);
  EXPECT_EQ(r.error->message, "no profile 5 in this sketch \xE2\x80\x94 profiles run 0 to 1");
  EXPECT_EQ(noSuchProfile(3, 0).message, "no profile 3 in this sketch \xE2\x80\x94 it has no closed profiles");
}

TEST_F(Regions, MissingPointsDropCurves) {
  Ids lines = d.rect(0, 0, 10, 10);
  d.line(d.s.lines[0].a, 77777);  // an end that is no point
  d.arc(88888, d.s.lines[0].a, d.s.lines[1].a);  // a centre that is no point
  // Curves with a missing point are passed over without an error, and the square they touch keeps
  // its count and key.
  ASSERT_EQ(regionCount(d.s), 1u);
  EXPECT_EQ(regionEntities(d.s, 0), lines);
}

// ---- Text regions -----------------------------------------------------------------------------

struct TextDrawing {
  Drawing d;
  expr::SymbolTable symbols;
  // These hold the dimension ids of the latest text; a further call to text() overwrites them.
  std::uint64_t height = 0;
  std::uint64_t angle = 0;

  // Adds two dimensions, the anchor point and the text, and returns the text's id. The size and
  // angle strings must evaluate, since their results are used unchecked.
  std::uint64_t text(std::string content, std::string font, bool bold = false, double u = 0, double v = 0,
                     std::string heightText = "5 mm", std::string angleText = "0 deg") {
    height = *symbols.addDimension(heightText, expr::Unit::Length);
    angle = *symbols.addDimension(angleText, expr::Unit::Angle);
    const auto anchor = d.point(u, v);
    doc::SketchText t;
    t.id = d.next++;
    t.anchor = anchor;
    t.text = std::move(content);
    t.font = std::move(font);
    t.bold = bold;
    t.height = height;
    t.angle = angle;
    // One id for each decoded character, not for each byte, and blanks get one too, so a glyph's
    // index in this list is its place in the text.
    for (std::size_t i = 0; i < text::decodeUtf8(t.text).size(); ++i) t.glyphs.push_back(d.next++);
    d.s.texts.push_back(t);
    return t.id;
  }
};

TEST(TextRegions, WordInEveryFamilyAndStyle) {
  for (auto const& font : {"inter", "nunito", "jetbrainsmono", "crimsonpro", "blackopsone"}) {
    for (bool bold : {false, true}) {
      SCOPED_TRACE(std::string(font) + (bold ? " bold" : ""));
      TextDrawing t;
      t.text("Hi i", font, bold, 3, 4);
      auto const& glyphs = t.d.s.texts[0].glyphs;
      text::TextSpec spec;
      spec.text = "Hi i";
      spec.font = font;
      spec.bold = bold;
      auto laid = text::layout(spec);
      ASSERT_TRUE(laid.ok());
      // The number of regions is taken from the layout itself, one for each profile, so the test
      // holds for each font without a count written down by hand.
      std::uint64_t expected = 0;
      for (auto const& g : *laid) expected += g.profiles.size();
      ASSERT_EQ(regionCount(t.d.s), expected);
      // Each i gives [g] and [g, g]; the space gives nothing.
      auto keys = allKeys(t.d.s);
      // A glyph's second profile repeats its id in the key, which keeps the stem and the dot of an
      // i apart. Index 1 and 3 are the two i's; index 2 is the space.
      EXPECT_NE(std::find(keys.begin(), keys.end(), Ids{glyphs[1]}), keys.end());
      EXPECT_NE(std::find(keys.begin(), keys.end(), (Ids{glyphs[1], glyphs[1]})), keys.end());
      EXPECT_NE(std::find(keys.begin(), keys.end(), (Ids{glyphs[3], glyphs[3]})), keys.end());
      for (auto const& k : keys) EXPECT_NE(k.front(), glyphs[2]);
      EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

      // The H: real height and anchor.
      ASSERT_EQ(regionEntities(t.d.s, 0), Ids{glyphs[0]});
      EXPECT_EQ(regionText(t.d.s, 0), (TextGlyphRef{t.d.s.texts[0].id, 0}));
      auto h = outline(t.d.s, t.symbols, 0);
      EXPECT_EQ(h.entities, Ids{glyphs[0]});
      double top = -1e9, bottom = 1e9;
      for (auto const& seg : h.outer.segments) {
        top = std::max(top, seg.start[1]);
        bottom = std::min(bottom, seg.start[1]);
      }
      // The anchor sits at v = 4 on the baseline and the height is 5 mm, so the top of the capital
      // stands at 9.
      EXPECT_NEAR(top, 4 + 5, 1e-9);
      EXPECT_NEAR(bottom, 4, 0.1);
    }
  }
}

TEST(TextRegions, OutlineAtRealSizeAngleAndAlignment) {
  TextDrawing t;
  t.text("O", "inter", false, 10, 20, "8 mm", "90 deg");
  t.d.s.texts[0].align = text::TextAlign::Centre;
  const auto g = t.d.s.texts[0].glyphs[0];
  ASSERT_EQ(regionCount(t.d.s), 1u);
  auto p = outline(t.d.s, t.symbols, 0);
  EXPECT_EQ(p.entities, Ids{g});
  ASSERT_EQ(p.holes.size(), 1u);
  text::TextSpec spec;
  spec.text = "O";
  spec.font = "inter";
  spec.height = 8;
  spec.angle = 90;
  spec.x = 10;
  spec.y = 20;
  spec.align = text::TextAlign::Centre;
  // The same text laid out directly with the evaluated values must match the region's outline
  // exactly, which shows that height, angle, anchor and alignment all reach the layout.
  auto laid = text::layout(spec);
  ASSERT_TRUE(laid.ok());
  ASSERT_EQ((*laid)[0].profiles.size(), 1u);
  auto const& expect = (*laid)[0].profiles[0];
  ASSERT_EQ(p.outer.segments.size(), expect.outer.segments.size());
  for (std::size_t k = 0; k < expect.outer.segments.size(); ++k) {
    EXPECT_EQ(p.outer.segments[k].start[0], expect.outer.segments[k].start[0]);
    EXPECT_EQ(p.outer.segments[k].start[1], expect.outer.segments[k].start[1]);
  }
  // Turned a quarter turn and centred: the O spans the anchor's y.
  double lo = 1e9, hi = -1e9;
  for (auto const& seg : p.outer.segments) {
    lo = std::min(lo, seg.start[1]);
    hi = std::max(hi, seg.start[1]);
  }
  EXPECT_LT(lo, 20);
  EXPECT_GT(hi, 20);
  // After the quarter turn the text runs along y, so centring puts the O's extent evenly about 20
  // and its ends add up to about 40; the slack allows for uneven space beside the letter.
  EXPECT_NEAR(lo + hi, 40, 1.0);
  // An unknown stored alignment reads as left.
  t.d.s.texts[0].align = static_cast<text::TextAlign>(9);
  auto left = outline(t.d.s, t.symbols, 0);
  double minY = 1e9;
  for (auto const& seg : left.outer.segments) minY = std::min(minY, seg.start[1]);
  EXPECT_GT(minY, 20 - 0.5);
}

TEST(TextRegions, InterleaveWithFacesAndCircles) {
  TextDrawing t;
  // The ids are set by hand to place the circle before the square and the text after both, so the
  // expected order of the keys is known.
  t.d.next = 38;
  const auto circle = t.d.circle(100, 100, 5);  // id 39 after its centre point 38
  t.d.next = 40;
  // Square lines take ids 45..48 after their corner points 41..44 ... but ids only need order.
  Ids square = t.d.rect(0, 0, 50, 50);
  t.d.next = 1000;
  t.text("i", "inter", false, 20, 20);  // inside the square
  const auto g = t.d.s.texts[0].glyphs[0];
  ASSERT_EQ(regionCount(t.d.s), 4u);
  EXPECT_EQ(allKeys(t.d.s), (std::vector<Ids>{{circle}, square, {g}, {g, g}}));
  EXPECT_TRUE(outline(t.d.s, t.symbols, 1).holes.empty()) << "a text is no hole of the square around it";
  // The reference names the text and the glyph's index, so both profiles of the i point back to
  // the same glyph 0.
  EXPECT_EQ(regionText(t.d.s, 3), (TextGlyphRef{t.d.s.texts[0].id, 0}));
  EXPECT_FALSE(regionText(t.d.s, 1).has_value());
  auto dot = outline(t.d.s, t.symbols, 3);
  EXPECT_EQ(dot.entities, (Ids{g, g}));
}

TEST(TextRegions, BlanksConstructionUnknownFontsAndShortGlyphLists) {
  TextDrawing t;
  t.text(" \t\n", "inter");
  EXPECT_EQ(regionCount(t.d.s), 0u);
  // A font that is not known gives no regions and no error here; checkTexts is where it is
  // reported. The texts pile up in one sketch, so each count covers the earlier ones too.
  t.text("H", "nosuchfont");
  EXPECT_EQ(regionCount(t.d.s), 0u);
  t.text("H", "inter");
  t.d.s.texts.back().construction = true;
  EXPECT_EQ(regionCount(t.d.s), 0u);
  t.text("HH", "inter");
  t.d.s.texts.back().glyphs.resize(1);  // the second H has no id
  EXPECT_EQ(regionCount(t.d.s), 1u);
}

TEST(TextRegions, Refusals) {
  TextDrawing t;
  t.text("H", "inter");
  ASSERT_EQ(regionCount(t.d.s), 1u);
  // This reference holds as long as no text is added. Each fault below is undone before the next,
  // so each error has a single cause.
  auto& text = t.d.s.texts[0];

  // The anchor point is gone.
  auto saved = t.d.s.points;
  t.d.s.points.clear();
  auto r = regionAt(t.d.s, t.symbols, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::LostReference);
  EXPECT_EQ(r.error->message, "the text has lost its anchor");
  t.d.s.points = saved;

  // The height dimension is gone: the evaluation's own error, unchanged.
  const auto height = text.height;
  text.height = 5555555;
  // The evaluation is asked directly for its error, and the outline must pass on the same one,
  // whatever its wording.
  auto expected = t.symbols.valueOf(5555555);
  ASSERT_FALSE(expected.ok());
  r = regionAt(t.d.s, t.symbols, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(*r.error, *expected.error);
  text.height = height;

  // The angle dimension is gone.
  const auto angle = text.angle;
  text.angle = 6666666;
  r = regionAt(t.d.s, t.symbols, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(*r.error, *t.symbols.valueOf(6666666).error);
  text.angle = angle;

  // A height that is not positive: the layout's error.
  ASSERT_TRUE(t.symbols.setDefinition(height, "0 mm").ok());
  r = regionAt(t.d.s, t.symbols, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::SolverDegenerate);
  EXPECT_EQ(r.error->message, "a text needs a positive height");

  // Below the working range, where every contour would be dropped: refused with the range.
  ASSERT_TRUE(t.symbols.setDefinition(height, "0.0000001 mm").ok());
  r = regionAt(t.d.s, t.symbols, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::InvalidArgument);
  EXPECT_EQ(r.error->message,
            "a text's height of 1e-07 mm is outside the working range of sizes, 0.001 mm to 1000000 mm — give a size "
            "within that range");

  // With a good height back the same region has its outline again: the refusals left nothing
  // behind.
  ASSERT_TRUE(t.symbols.setDefinition(height, "5 mm").ok());
  EXPECT_TRUE(regionAt(t.d.s, t.symbols, 0).ok());
}

TEST(TextRegions, HeightAndAngleDoNotDecomposeAgain) {
  TextDrawing t;
  t.text("Hi", "inter");
  auto before = decomposed(t.d.s);
  // Neither number is a dimension, which shows that decomposing does not evaluate them. The font
  // does count, as it decides the glyph shapes and so the regions.
  t.d.s.texts[0].height = 4242;
  t.d.s.texts[0].angle = 4343;
  EXPECT_EQ(decomposed(t.d.s), before);
  t.d.s.texts[0].font = "nunito";
  EXPECT_NE(decomposed(t.d.s), before);
}

TEST(CheckTexts, FontsMustBeBuiltIn) {
  TextDrawing t;
  t.text("A", "blackopsone", true);  // bold of a family without bold passes
  t.text("B", "inter");
  EXPECT_TRUE(checkTexts(t.d.s).ok());
  // The capital letter makes this a different name, so fonts are matched by exact spelling. It
  // comes before 'comic', and the first bad text is the one reported.
  t.text("C", "Inter");
  t.d.s.texts.back().construction = true;  // construction texts are checked too
  t.text("D", "comic");
  auto r = checkTexts(t.d.s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::NotFound);
  EXPECT_EQ(r.error->message, "the font 'Inter' is not bundled in this version of Dulko");
  EXPECT_EQ(r.error->position, -1);
}

}  // namespace
}  // namespace dulko::sketch
