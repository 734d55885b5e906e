// Constraints and driving dimensions: which entity combinations each kind accepts, how it stores
// them, and the refusals in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/model/document.h"
#include "doc/model/sketch_items.h"
#include "sketch_cmd_fixtures.h"

namespace dulko::doc {
namespace {

using namespace testing;
using K = ConstraintKind;

// One sketch with a bit of everything. Lines l1 p1->p2 and l2 p2->p3; arc ac about p5 from p3
// (l2's end) to p6; cubic cu from p6 (the arc's end) through p7, p8 to p9; circle ci about q;
// p4 free; p9 already fixed; ci2 with a driving radius, ac2 with a driving sweep, and lines
// m1, m2 with a driving angle.
struct Board : SketchDoc {
  // The builder must be the first member: members initialise in declaration order, and each id
  // below is made through it. The SketchDoc base is complete by then, so d and sk can already be
  // used.
  DocBuilder b{d};
  Id p1 = b.point(sk, 0, 0), p2 = b.point(sk, 10, 0), p3 = b.point(sk, 10, 10), p4 = b.point(sk, 5, 5);
  Id p5 = b.point(sk, 20, 10), p6 = b.point(sk, 25, 10), p7 = b.point(sk, 30, 12), p8 = b.point(sk, 35, 12);
  Id p9 = b.point(sk, 40, 10);
  Id l1 = b.line(sk, p1, p2), l2 = b.line(sk, p2, p3);
  Id ac = b.arc(sk, p5, p3, p6);
  Id cu = b.cubic(sk, p6, p7, p8, p9);
  Id ci = b.circle(sk, 50, 0, 3);
  // This reads the newest circle, so it has to stand between ci and ci2. Moved below ci2 it would
  // name the wrong centre.
  Id q = s().circles.back().centre;
  Id ci2 = b.circle(sk, 60, 0, 3);
  Id ac2 = b.arc(sk, p4, p7, p8);
  // Both lines start at p4, which is also the centre of ac2, so they meet without sharing a far
  // end.
  Id m1 = b.line(sk, p4, p7), m2 = b.line(sk, p4, p8);
  Id o = s().origin, xAxis = s().xAxis;

  // These entries are written straight into the sketch rather than applied as commands. The
  // refusal tests rely on them for the "already fixed" and "already driven" cases.
  Board() {
    s().constraints.push_back({b.mint(), K::fixed, p9, kNoId, kNoId});
    // The last circle is ci2, so ci keeps a free radius and can still take a dimension in the
    // tests below.
    s().circles.back().radius = dimension("2");
    // A sweep is an angle entry with the arc first and no second entity.
    s().angles.push_back({dimension("90", expr::Unit::Angle), ac2, kNoId});
    // The pair is stored as m2, m1, and the refusal test asks for it in both orders to show that
    // order does not matter.
    s().angles.push_back({dimension("30", expr::Unit::Angle), m2, m1});
  }
  // The result is dereferenced unchecked, so the text must be an expression that is known to
  // evaluate.
  Id dimension(const char* text, expr::Unit unit = expr::Unit::Length) { return *d.symbols.addDimension(text, unit); }
};

// The stored form can differ from the order of the arguments. A midpoint given as line, point is
// kept as point, line, and a symmetric keeps its two points in the order given with the line moved
// last, so (l1, p4, p3) becomes (p4, p3, l1). Other kinds keep the given order. Acceptance depends
// on the kinds of entity, not on whether the constraint could hold: a vertical on the x axis is
// stored.
TEST(SketchConstraint, StoresTheEntitiesEachKindAccepts) {
  Board t;
  struct Case {
    K kind;
    Id a, b, c;
    // The id is left 0 in the table because it is known only once the command has run. The loop
    // fills it in before comparing.
    SketchConstraint stored;  // without its id
  } cases[] = {
      {K::horizontal, t.l1, 0, 0, {0, K::horizontal, t.l1, 0, 0}},
      {K::vertical, t.xAxis, 0, 0, {0, K::vertical, t.xAxis, 0, 0}},
      {K::tangent, t.l2, t.ac, 0, {0, K::tangent, t.l2, t.ac, 0}},
      {K::tangent, t.ac, t.l2, 0, {0, K::tangent, t.ac, t.l2, 0}},
      {K::tangent, t.cu, t.ac, 0, {0, K::tangent, t.cu, t.ac, 0}},
      {K::equal, t.l1, t.l1, 0, {0, K::equal, t.l1, t.l1, 0}},
      {K::equal, t.ac, t.ci, 0, {0, K::equal, t.ac, t.ci, 0}},
      {K::coincident, t.p4, t.p1, 0, {0, K::coincident, t.p4, t.p1, 0}},
      {K::coincident, t.p4, t.l1, 0, {0, K::coincident, t.p4, t.l1, 0}},
      {K::coincident, t.p4, t.ci, 0, {0, K::coincident, t.p4, t.ci, 0}},
      {K::coincident, t.p1, t.ac, 0, {0, K::coincident, t.p1, t.ac, 0}},
      {K::parallel, t.l1, t.xAxis, 0, {0, K::parallel, t.l1, t.xAxis, 0}},
      {K::perpendicular, t.l1, t.l2, 0, {0, K::perpendicular, t.l1, t.l2, 0}},
      {K::collinear, t.m1, t.l2, 0, {0, K::collinear, t.m1, t.l2, 0}},
      {K::midpoint, t.p4, t.l1, 0, {0, K::midpoint, t.p4, t.l1, 0}},
      {K::midpoint, t.l1, t.p4, 0, {0, K::midpoint, t.p4, t.l1, 0}},
      {K::symmetric, t.p3, t.p4, t.l1, {0, K::symmetric, t.p3, t.p4, t.l1}},
      {K::symmetric, t.p3, t.l1, t.p4, {0, K::symmetric, t.p3, t.p4, t.l1}},
      {K::symmetric, t.l1, t.p4, t.p3, {0, K::symmetric, t.p4, t.p3, t.l1}},
      {K::fixed, t.p1, 0, 0, {0, K::fixed, t.p1, 0, 0}},
      {K::fixed, t.ci, 0, 0, {0, K::fixed, t.ci, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(constraintKindWord(c.kind));
    // The cases share one Board, so constraints pile up from row to row. A constraint allocates
    // its own id first, and at(0) throws if nothing was allocated.
    const Id id = roundTrip(t.d, addConstraint(t.sk, c.kind, c.a, c.b, c.c)).allocated.at(0);
    SketchConstraint expected = c.stored;
    expected.id = id;
    EXPECT_EQ(t.s().constraints.back(), expected);
    // Undo data names the new constraint and nothing else, so taking it back cannot remove the
    // geometry it refers to.
    EXPECT_EQ(t.d.history.back().unpack().inverse.createdItems, std::vector<Id>{id});
  }
}

// The rows pin which check wins when several could fail. A surplus third entity is reported before
// the first two are looked at, and a cubic in a coincident gets its own message even when the
// other entity is a line. An id that does not exist gets the same message as an entity of the
// wrong kind.
TEST(SketchConstraint, RefusesMisfitEntitiesInOrder) {
  Board t;
  const Id missing = 999999;
  struct Case {
    K kind;
    Id a, b, c;
    const char* message;
  } cases[] = {
      {K::horizontal, t.l1, 0, t.l2, "this constraint takes no third entity"},
      {K::parallel, t.l1, t.l2, t.m1, "parallel takes no third entity"},
      {K::midpoint, t.p4, t.l1, t.p1, "midpoint takes no third entity"},
      {K::horizontal, t.p1, 0, 0, "horizontal/vertical constrain one line"},
      {K::vertical, t.l1, t.l2, 0, "horizontal/vertical constrain one line"},
      {K::tangent, t.l1, t.l2, 0, "tangent joins a line and an arc or cubic, or two arcs or cubics"},
      {K::tangent, t.ci, t.ac, 0, "tangent joins a line and an arc or cubic, or two arcs or cubics"},
      {K::tangent, t.l1, t.ac, 0, "tangent entities must share an endpoint"},
      {K::equal, t.l1, t.ci, 0, "equal joins two lines, or two circles/arcs"},
      {K::coincident, t.l1, t.p4, 0, "coincident ties a point to a point, a line, or a circle/arc"},
      {K::coincident, t.p4, missing, 0, "coincident ties a point to a point, a line, or a circle/arc"},
      {K::coincident, t.p4, t.cu, 0, "coincident cannot hold a point on a cubic's body — share its end point instead"},
      {K::coincident, t.l1, t.cu, 0, "coincident cannot hold a point on a cubic's body — share its end point instead"},
      {K::coincident, t.p1, t.p1, 0, "a point is already coincident with itself"},
      {K::coincident, t.p2, t.l1, 0, "an endpoint already lies on its line"},
      {K::coincident, t.q, t.ci, 0, "a circle's centre is not on its rim"},
      {K::coincident, t.p5, t.ac, 0, "an arc's centre is not on its rim"},
      {K::coincident, t.p6, t.ac, 0, "an endpoint already lies on its arc"},
      {K::parallel, t.l1, t.p1, 0, "parallel joins two lines"},
      {K::perpendicular, t.l1, t.l1, 0, "perpendicular needs two different lines"},
      {K::collinear, t.ac, t.l1, 0, "collinear joins two lines"},
      {K::midpoint, t.p1, t.p2, 0, "midpoint holds a point at the middle of a line"},
      {K::midpoint, t.p4, t.xAxis, 0, "midpoint takes a drawn line — a datum axis has no meaningful length"},
      {K::midpoint, t.l1, t.p1, 0, "a line's own endpoint cannot be its midpoint"},
      {K::symmetric, t.p1, t.p2, t.p3, "symmetric holds two points mirror-image about a line"},
      {K::symmetric, t.p3, t.l1, t.l2, "symmetric holds two points mirror-image about a line"},
      {K::symmetric, t.p3, t.ac, t.l1, "symmetric holds two points mirror-image about a line"},
      {K::symmetric, t.p3, t.l1, 0, "symmetric holds two points mirror-image about a line"},
      {K::symmetric, t.p4, t.p4, t.l1, "symmetric needs two different points"},
      {K::symmetric, t.p4, t.l1, t.p2, "a line's own endpoint cannot be symmetric about it"},
      {K::fixed, t.l1, 0, 0, "fixed pins one point or one circle"},
      {K::fixed, t.p1, t.p2, 0, "fixed pins one point or one circle"},
      {K::fixed, t.o, 0, 0, "datum geometry is already fixed"},
      {K::fixed, t.p9, 0, 0, "that entity is already fixed"},
  };
  for (const Case& c : cases) {
    // Misfit entities share one error code, so the message is what tells the rows apart.
    EXPECT_TRUE(refused(t.d, addConstraint(t.sk, c.kind, c.a, c.b, c.c), ErrorCode::SolverUnsupported, c.message))
        << c.message;
  }
  // The cast makes a value that names no kind. It gets InvalidArgument, unlike the misfits above.
  // A new kind numbered 11 would make this value valid and break the check.
  EXPECT_TRUE(refused(t.d, addConstraint(t.sk, static_cast<K>(11), t.l1), ErrorCode::InvalidArgument,
                      "unknown constraint kind"));
}

TEST(SketchDimension, StoresEachRoleAndUndoTakesItBack) {
  Board t;
  const auto before = symbolStates(t.d.symbols);
  // For a dimension the first allocated id is that of its symbol, which the circle then refers to
  // as its radius.
  const Id radius = roundTrip(t.d, addDimension(t.sk, t.ci, 0, "4")).allocated.at(0);
  EXPECT_EQ(t.s().circles[0].radius, radius);
  EXPECT_EQ(t.s().circles[0].radiusMm, 3);  // until the next solve
  // A dimension on a circle creates a symbol but no sketch item, so the undo data lists the one
  // and leaves the other empty.
  EXPECT_EQ(t.d.history.back().unpack().inverse.createdSymbols, std::vector<Id>{radius});
  EXPECT_TRUE(t.d.history.back().unpack().inverse.createdItems.empty());
  EXPECT_EQ(t.d.history.back().unpack().mintedSymbolNames, std::vector<std::string>{t.d.symbols.nameOf(radius)});

  // A bare number on an arc is read as an angle, as the unit check below shows. 359.9 lies just
  // inside the upper limit of 360.
  const Id sweep = roundTrip(t.d, addDimension(t.sk, t.ac, 0, "359.9")).allocated.at(0);
  EXPECT_EQ(t.s().angles.back(), (SketchAngle{sweep, t.ac, kNoId}));
  EXPECT_EQ(t.d.symbols.find(sweep)->unit, expr::Unit::Angle);
  // 179.9 is just inside the limit for two lines, which excludes 180 itself.
  const Id angle = roundTrip(t.d, addDimension(t.sk, t.l1, t.l2, "179.9 deg")).allocated.at(0);
  EXPECT_EQ(t.s().angles.back(), (SketchAngle{angle, t.l1, t.l2}));
  // The value need not match the drawing: p1 and p3 were placed about 14.14 apart, and 5 is
  // accepted.
  const Id between = roundTrip(t.d, addDimension(t.sk, t.p1, t.p3, "5")).allocated.at(0);
  EXPECT_EQ(t.s().distances.back(), (SketchDistance{between, t.p1, t.p3}));
  // A point and a line share the distance list with point pairs. The second id alone tells the two
  // cases apart.
  const Id offLine = roundTrip(t.d, addDimension(t.sk, t.p4, t.l1, "5 mm")).allocated.at(0);
  EXPECT_EQ(t.s().distances.back(), (SketchDistance{offLine, t.p4, t.l1}));
  EXPECT_EQ(t.d.symbols.find(offLine)->unit, expr::Unit::Length);

  // One undo for each of the five dimensions added above. The count must follow if a dimension is
  // added or dropped.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.d.undo());
  EXPECT_EQ(symbolStates(t.d.symbols), before);
  EXPECT_EQ(t.s().circles[0].radius, kNoId);
}

TEST(SketchDimension, RefusesInOrderAndRemovesADimensionOutOfRange) {
  Board t;
  const auto invalid = ErrorCode::InvalidArgument;
  const auto notFound = ErrorCode::NotFound;
  const auto degenerate = ErrorCode::SolverDegenerate;
  struct Case {
    Id a, b;
    const char* expression;
    ErrorCode code;
    const char* message;
    // True in the rows refused for their value rather than their entities. There the expression
    // has to be evaluated before its range can be checked, so a dimension was made and then
    // removed again.
    bool drawsIds;
  } cases[] = {
      {t.ci, t.p1, "1", invalid, "a circle takes a radius dimension on its own", false},
      {t.ci2, 0, "1", invalid, "this circle already has a driving radius", false},
      {t.ac, t.l1, "1", invalid, "an arc takes a sweep dimension on its own", false},
      {t.ac2, 0, "1", invalid, "this arc already has a driving sweep", false},
      {t.l1, t.p1, "1", notFound, "no such line — an angle is measured between two of them", false},
      {t.l1, t.l1, "1", degenerate, "a line makes no angle with itself", false},
      {t.m1, t.m2, "1", invalid, "these two lines already have a driving angle", false},
      {t.m2, t.m1, "1", invalid, "these two lines already have a driving angle", false},
      {t.cu, t.p1, "1", notFound, "no such point, circle, line or arc — a dimension starts at an existing one", false},
      {0, t.p1, "1", notFound, "no such point, circle, line or arc — a dimension starts at an existing one", false},
      {t.p1, t.ac, "1", notFound, "no such point or line — a dimension ends on an existing one", false},
      {t.p1, 0, "1", notFound, "no such point or line — a dimension ends on an existing one", false},
      {t.p1, t.p1, "1", degenerate, "a dimension needs two distinct points", false},
      {t.p2, t.l1, "1", degenerate, "a point-to-line dimension needs a point off the line", false},
      {t.ci, 0, "0", degenerate, "a radius dimension must be positive", true},
      {t.p1, t.p2, "-1", degenerate, "a distance dimension must be positive", true},
      {t.ac, 0, "360", degenerate, "an arc's sweep runs between 0 and 360 degrees", true},
      {t.ac, 0, "0 deg", degenerate, "an arc's sweep runs between 0 and 360 degrees", true},
      {t.l1, t.l2, "180", degenerate,
       "an angle between two lines runs between 0 and 180 degrees — at either end it is a parallel constraint", true},
  };
  // Rows refused for their entities use the harmless value 1, so the expression cannot be the
  // cause. The range rows use valid entities and sit on or beyond a limit, which shows that 0, 180
  // and 360 are themselves excluded.
  for (const Case& c : cases) {
    EXPECT_TRUE(refused(t.d, addDimension(t.sk, c.a, c.b, c.expression), c.code, c.message, c.drawsIds))
        << c.message;
  }
  // Expression errors come back unchanged and leave no dimension behind.
  const auto symbols = symbolStates(t.d.symbols);
  // The entities are a valid pair, so the unfinished sum is the only thing wrong.
  auto syntax = t.d.apply(addDimension(t.sk, t.p1, t.p2, "3 +"));
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error->code, ErrorCode::ExprSyntax);
  // Two lines ask for an angle, so a length in millimetres is a unit mismatch.
  auto unit = t.d.apply(addDimension(t.sk, t.l1, t.l2, "3 mm"));
  ASSERT_FALSE(unit);
  EXPECT_EQ(unit.error->code, ErrorCode::ExprUnitMismatch);
  EXPECT_EQ(symbolStates(t.d.symbols), symbols);
}

TEST(SketchItems, KindsAndSharedEnds) {
  Board t;
  // This is a reference, so the line added further down is visible through it.
  const Sketch& s = t.s();
  using E = SketchEntityKind;
  EXPECT_EQ(entityKindIn(s, t.p1), E::point);
  EXPECT_EQ(entityKindIn(s, t.xAxis), E::line);
  EXPECT_EQ(entityKindIn(s, t.ac), E::arc);
  EXPECT_EQ(entityKindIn(s, t.ci), E::circle);
  EXPECT_EQ(entityKindIn(s, t.cu), E::cubic);
  // A constraint has an id in the sketch too, but it is not geometry and so has no entity kind.
  EXPECT_EQ(entityKindIn(s, s.constraints[0].id), E::none);
  EXPECT_EQ(entityKindIn(s, 0), E::none);

  // l1 ends and l2 starts at p2. Sharing means the same point id at an end of both.
  EXPECT_TRUE(shareAnEndpoint(s, t.l1, t.l2));
  EXPECT_TRUE(shareAnEndpoint(s, t.ac, t.cu));
  EXPECT_FALSE(shareAnEndpoint(s, t.l1, t.ac));
  // The new line starts at p5, the centre of ac, so the two have a point in common without meeting
  // at an end.
  const Id fromCentre = t.b.line(t.sk, t.p5, t.p1);
  EXPECT_FALSE(shareAnEndpoint(s, t.ac, fromCentre));  // an arc's centre is not one of its ends
  EXPECT_FALSE(shareAnEndpoint(s, t.ci, t.l1));   // a circle has no ends
  // p1 is where l1 starts, yet a bare point has no ends to share.
  EXPECT_FALSE(shareAnEndpoint(s, t.p1, t.l1));
}

}  // namespace
}  // namespace dulko::doc
