// The numeric solve step against the solver library on small systems of every constraint form it
// takes: where it vouches for an outcome, the library reaches the same one (status, freedom,
// positions within 1e-9 mm), drawn from many starting positions, with and without a dragged point.
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sketch/solve.h"
#include "sketch/solver_parts.h"
#include "sketch/solver_slvs.h"
#include "solve_fixture.h"

namespace {

using namespace dulko;
using doc::ConstraintKind;
using solver::SolveStatus;

// Adds whole outlines to the fixture's sketch. The helpers hand back line ids in drawing order,
// and `ends` turns a line id back into its point ids, so a case can dimension a side without
// keeping track of the corners.
struct NumericSketch : sketch::testing::SolveFixture {
  std::vector<Id> quad(double u, double v) {
    // The corners are off square on purpose: sides run (31, 1), (-2, 21), (-30, -3) and (1, -19),
    // so none is horizontal or vertical as drawn and a solve has to move points.
    std::vector<Id> p = {point(u, v), point(u + 31, v + 1), point(u + 29, v + 22), point(u - 1, v + 19)};
    std::vector<Id> l;
    for (int i = 0; i < 4; i++) l.push_back(line(p[i], p[(i + 1) % 4]));
    return l;
  }
  // A quadrilateral with its sides held horizontal and vertical; the sides.
  std::vector<Id> box(double u, double v) {
    const auto l = quad(u, v);
    // Sides 0 and 2 become horizontal, 1 and 3 vertical, matching the order in which `quad`
    // returns them.
    for (int i = 0; i < 4; i++) constrain(i % 2 ? ConstraintKind::vertical : ConstraintKind::horizontal, l[i]);
    return l;
  }
  // The ends of line `id`.
  std::pair<Id, Id> ends(Id id) const {
    // Searches lines only; an id that is no line of the sketch, an arc's for example, gives a pair
    // of kNoId.
    for (const auto& l : s.lines)
      if (l.id == id) return {l.a, l.b};
    return {kNoId, kNoId};
  }
};

// `build` is run on an empty sketch for every round, so it must create everything it refers to;
// `name` labels failures in the trace.
struct NumericCase {
  const char* name;
  std::function<void(NumericSketch&)> build;
};

// Built on the first call and shared by the tests. Entry 0 is also picked by index in the second
// test, which needs it to be a system the numeric step vouches for.
const std::vector<NumericCase>& numericCases() {
  static const std::vector<NumericCase> cases = {
      {"a rectangle on a fixed corner",
       [](NumericSketch& k) {
         const auto l = k.box(3, 4);
         k.constrain(ConstraintKind::fixed, k.ends(l[3]).first);
         k.distance(k.ends(l[0]).first, k.ends(l[0]).second, "30");
         k.distance(k.ends(l[1]).first, k.ends(l[1]).second, "20");
       }},
      {"lines held only horizontal and vertical, which leaves no equation to iterate on",
       [](NumericSketch& k) { k.box(3, 4); }},
      {"a closed outline of horizontal lines, redundant but never iterated on",
       [](NumericSketch& k) {
         // Three of the four horizontals already put all corners at one height; the fourth follows
         // from them.
         for (Id l : k.quad(3, 4)) k.constrain(ConstraintKind::horizontal, l);
       }},
      {"a free rectangle with equal sides",
       [](NumericSketch& k) {
         const auto l = k.quad(3, 4);
         k.constrain(ConstraintKind::horizontal, l[0]);
         k.constrain(ConstraintKind::vertical, l[1]);
         k.constrain(ConstraintKind::parallel, l[2], l[0]);
         k.constrain(ConstraintKind::perpendicular, l[3], l[2]);
         // Five constraints on 8 coordinates leave 3 freedoms: the position of the figure and its
         // one side length.
         k.constrain(ConstraintKind::equal, l[0], l[1]);
       }},
      {"angles, a narrow one among them, and a point-to-line distance",
       [](NumericSketch& k) {
         const auto l = k.quad(0, 0);
         k.angle(l[0], l[1], "94 deg");
         k.angle(l[1], l[2], "91 deg");
         const Id p = k.point(10, -8);
         // Pushed straight into the sketch, with a point and a line as its two ends. The point is
         // drawn about 8.3 from the line and has to come in to 6.
         k.s.distances.push_back({k.dim("6"), p, l[0]});
         const Id a = k.line(k.point(50, 0), k.point(70, 0.5)), b = k.line(k.point(50, 3), k.point(70, 5));
         k.angle(a, b, "4 deg");
       }},
      {"a hexagon on a circle, equal sides, a midpoint",
       [](NumericSketch& k) {
         const Id centre = k.point(1, 2);
         const Id round = k.circle(centre, 5.2);
         std::vector<Id> p, l;
         // 1.047 is about a sixth of a turn. The extra 0.05 sits in the cosine alone, so the
         // hexagon starts uneven, and its corners lie near radius 5 while the circle is drawn at
         // 5.2.
         for (int i = 0; i < 6; i++) p.push_back(k.point(1 + 5 * std::cos(i * 1.047 + 0.05), 2 + 5 * std::sin(i * 1.047)));
         for (int i = 0; i < 6; i++) l.push_back(k.line(p[i], p[(i + 1) % 6]));
         for (int i = 0; i < 6; i++) k.constrain(ConstraintKind::coincident, p[i], round);
         // Five pairs chain six sides; the pair closing the ring would only repeat what they say.
         for (int i = 1; i < 6; i++) k.constrain(ConstraintKind::equal, l[i - 1], l[i]);
         k.constrain(ConstraintKind::midpoint, k.point(5, 3), l[0]);
       }},
      {"points on a line and collinear lines",
       [](NumericSketch& k) {
         const Id a = k.point(0, 0), b = k.point(20, 3), c = k.point(7, 5), d = k.point(30, 6), e = k.point(45, 4);
         const Id ab = k.line(a, b);
         k.constrain(ConstraintKind::coincident, c, ab);
         const Id de = k.line(d, e);
         k.constrain(ConstraintKind::collinear, ab, de);
         k.distance(a, b, "18");
       }},
      {"mirror images about a line and about both axes",
       [](NumericSketch& k) {
         const Id a = k.point(-4, 7), b = k.point(5, 8), m0 = k.point(0, -10), m1 = k.point(1, 10);
         k.constrain(ConstraintKind::symmetric, a, b, k.line(m0, m1));
         const Id c = k.point(3, 4), d = k.point(3.5, -4.2);
         k.constrain(ConstraintKind::symmetric, c, d, 4);
         const Id e = k.point(-6, 2), f = k.point(6.3, 2.1);
         k.constrain(ConstraintKind::symmetric, e, f, 5);
         // With c and d mirrored across the axis, 9 puts each of them 4.5 from it; they are drawn
         // 4 and 4.2 away.
         k.distance(c, d, "9");
       }},
      {"circles of equal radius, one dimensioned, a point on each",
       [](NumericSketch& k) {
         const Id c1 = k.point(0, 0), c2 = k.point(20, 1);
         const Id r1 = k.circle(c1, 4, "5");
         const Id r2 = k.circle(c2, 3);
         const Id r3 = k.circle(k.point(40, 0), 2);
         // Drawn with radii 3 and 2, so at least one has to change; no dimension sets their common
         // radius.
         k.constrain(ConstraintKind::equal, r2, r3);
         k.constrain(ConstraintKind::coincident, k.point(4, 1), r1);
         k.constrain(ConstraintKind::coincident, k.point(21, 3.5), r2);
         k.constrain(ConstraintKind::horizontal, k.line(c1, c2));
       }},
      {"a slot of two arcs and tangent sides, a point on an arc, a circle as large, a sweep",
       [](NumericSketch& k) {
         const Id r = k.point(20, 0.3), a = k.point(20.2, -5), b = k.point(19.8, 5.1);
         const Id l = k.point(0, 0), d = k.point(0.2, 5), e = k.point(0, -5.2);
         // Both arcs run counterclockwise, a to b and d to e. With the sides b to d and e to a the
         // outline closes through shared points.
         const Id right = k.arc(r, a, b), left = k.arc(l, d, e);
         const Id top = k.line(b, d), bottom = k.line(e, a);
         for (Id arc : {right, left})
           for (Id side : {top, bottom}) k.constrain(ConstraintKind::tangent, arc, side);
         k.constrain(ConstraintKind::equal, right, left);
         k.constrain(ConstraintKind::coincident, k.point(-4.9, 1), left);
         k.constrain(ConstraintKind::equal, k.circle(k.point(40, 0), 4), right);
         k.constrain(ConstraintKind::fixed, l);
         const Id c = k.point(60, 0), s = k.point(65, 0.2);
         // An arc with kNoId in place of a second line dimensions the arc's own sweep, drawn at
         // about 84 degrees.
         k.angle(k.arc(c, s, k.point(60.3, 5)), kNoId, "80 deg");
         k.distance(c, s, "5");
       }},
  };
  return cases;
}

void expectSame(const solver::SolveReport& library, const solver::SolveReport& numeric) {
  // An ASSERT in a helper ends only the helper, so the calling test goes on with its round. The
  // size checks come before the loops because those index both reports with one counter.
  ASSERT_EQ(library.status, SolveStatus::Solved);
  EXPECT_EQ(library.dof, numeric.dof);
  ASSERT_EQ(library.points.size(), numeric.points.size());
  for (std::size_t i = 0; i < library.points.size(); i++) {
    EXPECT_EQ(library.points[i].id, numeric.points[i].id);
    EXPECT_NEAR(library.points[i].u, numeric.points[i].u, 1e-9) << "point " << library.points[i].id;
    EXPECT_NEAR(library.points[i].v, numeric.points[i].v, 1e-9) << "point " << library.points[i].id;
  }
  ASSERT_EQ(library.circles.size(), numeric.circles.size());
  for (std::size_t i = 0; i < library.circles.size(); i++)
    EXPECT_NEAR(library.circles[i].radius, numeric.circles[i].radius, 1e-9) << "circle " << library.circles[i].id;
}

TEST(SketchNumeric, WhereItVouchesTheLibraryAgrees) {
  // One fixed seed feeds all cases in turn, so adding or reordering a case changes the starting
  // positions of those after it. The distribution's output may also differ between standard
  // libraries.
  std::mt19937 random(20261217);
  for (const NumericCase& c : numericCases()) {
    SCOPED_TRACE(c.name);
    int vouched = 0, dragsVouched = 0, settledAgain = 0;
    for (int round = 0; round < 40; round++) {
      NumericSketch k;
      c.build(k);
      solver::SystemSpec spec;
      ASSERT_TRUE(sketch::detail::buildSpec(k.s, k.symbols, spec).ok());
      spec.pinned = sketch::detail::anchorPins(k.s);
      // Round 0 starts as drawn; the others a few millimetres off, some far enough not to converge.
      std::uniform_real_distribution<double> off(-0.2 * round, 0.2 * round);
      // The reach grows by 0.2 mm a round: up to 2 mm each way in round 10 and 7.8 mm in round 39.
      for (solver::PointSpec& p : spec.points) {
        if (p.id <= 3) continue;
        p.u += off(random);
        p.v += off(random);
      }
      // Rounds 2, 5, ... 38 drag, 13 of the 40. The first point that is neither pinned nor among
      // ids 1 to 3 is taken; if there is none, the round runs without a drag.
      if (round % 3 == 2) {
        for (const solver::PointSpec& p : spec.points)
          if (p.id > 3 && std::find(spec.pinned.begin(), spec.pinned.end(), p.id) == spec.pinned.end()) {
            // The target is measured from the already shifted position. Braces evaluate left to
            // right, which keeps the order of the two draws fixed.
            spec.dragged = {{p.id, p.u + off(random), p.v + off(random)}};
            break;
          }
      }
      const auto numeric = solver::detail::solveNumerically(spec);
      // An empty result means the step declined, which is allowed here; the counts after the loop
      // keep the test from passing by declining nearly everything.
      if (!numeric) continue;
      vouched++;
      if (!spec.dragged.empty()) dragsVouched++;
      const auto library = solver::solve(spec);
      ASSERT_TRUE(library.ok());
      SCOPED_TRACE("round " + std::to_string(round));
      expectSame(*library, *numeric);
      // Solved again from its own result: where the library keeps every bit (all constraints
      // hold), so does the numeric step; elsewhere the two agree as before.
      solver::SystemSpec again = spec;
      // A drag target left in place could pull the point off the result that is meant to be at
      // rest.
      again.dragged.clear();
      for (std::size_t i = 0; i < again.points.size(); i++) {
        // Written back by index, so this relies on the report listing points in the order of the
        // spec.
        again.points[i].u = numeric->points[i].u;
        again.points[i].v = numeric->points[i].v;
      }
      for (std::size_t i = 0; i < again.circles.size(); i++) again.circles[i].radius = numeric->circles[i].radius;
      const auto settled = solver::detail::solveNumerically(again);
      if (!settled) continue;  // the result lies too near a singular position to vouch for
      const auto libraryAgain = solver::solve(again);
      ASSERT_TRUE(libraryAgain.ok());
      expectSame(*libraryAgain, *settled);
      bool kept = true;
      for (std::size_t i = 0; i < again.points.size(); i++)
        kept = kept && libraryAgain->points[i].u == again.points[i].u && libraryAgain->points[i].v == again.points[i].v;
      // The bitwise check applies only if the library left every point exactly where it was; one
      // changed last bit skips it.
      if (!kept) continue;
      settledAgain++;
      for (std::size_t i = 0; i < again.points.size(); i++) {
        EXPECT_EQ(settled->points[i].u, again.points[i].u);
        EXPECT_EQ(settled->points[i].v, again.points[i].v);
      }
    }
    EXPECT_GE(vouched, 8);
    EXPECT_GE(dragsVouched, 2);
    // Integer division: with 9 vouched rounds, 4 must reach the bitwise check.
    EXPECT_GE(settledAgain, vouched / 2);
  }
}

// What it does not vouch for goes to the library: conflicts, cubics, the free-entity analysis.
TEST(SketchNumeric, LeavesToTheLibraryWhatItCannotVouchFor) {
  const std::vector<NumericCase> cases = {
      {"a conflict",
       [](NumericSketch& k) {
         const auto l = k.box(0, 0);
         const auto [a, b] = k.ends(l[0]);
         const Id c = k.ends(l[1]).second;
         k.constrain(ConstraintKind::fixed, a);
         k.distance(a, b, "30");
         k.distance(b, c, "20");
         // Sides 30 and 20 at a right angle give a diagonal of about 36.06; 50 would need all
         // three points on one line, which the horizontal and vertical sides rule out.
         k.distance(a, c, "50");  // the diagonal of 30 x 20 is not 50
       }},
      {"a redundancy", [](NumericSketch& k) {
         const auto l = k.quad(0, 0);
         k.constrain(ConstraintKind::parallel, l[0], l[2]);
         // The same pair in swapped order, so the second constraint adds nothing to the first.
         k.constrain(ConstraintKind::parallel, l[2], l[0]);
       }},
      {"a cubic's tangent",
       [](NumericSketch& k) {
         const Id end = k.point(20, 1);
         // The cubic takes its id from k.next and advances it. Its last point is the one the line
         // starts from, so the tangency is at a shared end.
         k.s.cubics.push_back({k.next++, k.point(0, 0), k.point(5, 10), k.point(15, 10), end, false});
         k.constrain(ConstraintKind::tangent, k.s.cubics.back().id, k.line(end, k.point(30, 1)));
       }},
  };
  for (const NumericCase& c : cases) {
    SCOPED_TRACE(c.name);
    NumericSketch k;
    c.build(k);
    solver::SystemSpec spec;
    ASSERT_TRUE(sketch::detail::buildSpec(k.s, k.symbols, spec).ok());
    spec.pinned = sketch::detail::anchorPins(k.s);
    EXPECT_FALSE(solver::detail::solveNumerically(spec).has_value());
    // The part-by-part solve still reports what the library does.
    const auto library = solver::solve(spec);
    const auto parts = solver::solveByParts(spec);
    // A conflict has to arrive as a status inside a successful result, not as an error, or the
    // reports could not be compared.
    ASSERT_TRUE(library.ok() && parts.ok());
    EXPECT_EQ(library->status, parts->status);
    EXPECT_EQ(library->dof, parts->dof);
    EXPECT_EQ(library->failed, parts->failed);
  }
  NumericSketch k;
  numericCases()[0].build(k);
  solver::SystemSpec spec;
  ASSERT_TRUE(sketch::detail::buildSpec(k.s, k.symbols, spec).ok());
  spec.pinned = sketch::detail::anchorPins(k.s);
  // The control: this spec is vouched for, and only the diagnostics flag changes before the next
  // call, so the refusal there comes from the flag.
  EXPECT_TRUE(solver::detail::solveNumerically(spec).has_value());
  spec.diagnostics = true;
  EXPECT_FALSE(solver::detail::solveNumerically(spec).has_value());
}

// Parts solved numerically and parts left to the library, from several threads at once: every
// thread gets the positions a lone solve gets, to the bit.
TEST(SketchNumeric, SolvesFromSeveralThreadsAtOnce) {
  NumericSketch k;
  // Each box spans 32 and they start 40 apart, with no shared point or constraint between them, so
  // they can be solved as separate parts.
  for (int i = 0; i < 6; i++) {
    const auto l = k.box(40.0 * i, 0);
    k.distance(k.ends(l[0]).first, k.ends(l[0]).second, "30");
    k.distance(k.ends(l[1]).first, k.ends(l[1]).second, "20");
  }
  const Id c = k.point(0, 60), a = k.point(10, 60.5);
  k.arc(c, a, k.point(0.5, 70));
  k.distance(c, a, "10");
  // Only copies are solved. k.s stays as drawn, so every solve starts from identical input,
  // without which equality to the bit could not be expected.
  doc::Sketch reference = k.s;
  ASSERT_TRUE(sketch::solve(reference, k.symbols).ok());

  auto work = [&](int* mismatches) {
    const expr::SymbolTable symbols = k.symbols;  // the solver's state is what is shared here
    for (int round = 0; round < 40; round++) {
      doc::Sketch copy = k.s;
      // A failed solve or a different freedom counts once and skips the points, whose positions
      // would then mean nothing.
      if (!sketch::solve(copy, symbols).ok() || copy.dof != reference.dof) {
        ++*mismatches;
        continue;
      }
      for (std::size_t i = 0; i < copy.points.size(); i++)
        if (copy.points[i].u != reference.points[i].u || copy.points[i].v != reference.points[i].v) ++*mismatches;
    }
  };
  // One counter per thread, so counting needs no lock; the totals are read only after every join.
  int mismatches[3] = {0, 0, 0};
  std::vector<std::thread> threads;
  for (int& m : mismatches) threads.emplace_back(work, &m);
  for (std::thread& t : threads) t.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
