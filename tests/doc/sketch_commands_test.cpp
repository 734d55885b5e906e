// Sketch creation on planes and faces, the commands that add points and curves, the driven
// circle and the rectangle, which solve during the command.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "doc/model/document.h"
#include "frame_doc_fixtures.h"
#include "sketch_cmd_fixtures.h"

namespace dulko::doc {
namespace {

using namespace testing;

TEST(SketchCreate, MintsSixIdsAndANameAndComesBackTheSameOnRedo) {
  Document d;
  const Applied first = roundTrip(d, sketchOn(kOriginPlaneXY));
  EXPECT_EQ(first.allocated, (std::vector<Id>{1024, 1025, 1026, 1027, 1028, 1029}));
  const Feature& f = *d.feature(1024);
  EXPECT_EQ(f.name, "Sketch1");
  EXPECT_EQ(f.kind, FeatureKind::sketch);
  EXPECT_EQ(f.part, kDefaultPartId);
  EXPECT_EQ(d.counters.sketch, 2u);  // the redo took the recorded name

  // Fields not set here keep their defaults, so the comparison also demands that a new sketch
  // holds nothing beyond its origin and axes.
  Sketch expected;
  expected.plane = kOriginPlaneXY;
  expected.origin = 1025;
  expected.xAxis = 1028;
  expected.yAxis = 1029;
  expected.points = {{1025, 0, 0, true, true}, {1026, 1, 0, true, true}, {1027, 0, 1, true, true}};
  expected.lines = {{1028, 1025, 1026, true, true}, {1029, 1025, 1027, true, true}};
  EXPECT_EQ(*f.sketch(), expected);

  // The undo and redo above drew no further ids, so the second sketch starts at 1030 and its six
  // ids end at 1035.
  const Applied second = mustApply(d, sketchOn(kOriginPlaneXZ));
  EXPECT_EQ(second.allocated.front(), 1030u);
  EXPECT_EQ(second.allocated.back(), 1035u);
  EXPECT_EQ(d.features.back().name, "Sketch2");
  EXPECT_EQ(d.history.back().unpack().inverse.kind, InverseKind::RemoveFeature);
}

TEST(SketchCreate, AttachesOnlyToDatumPlanesOfTheActivePart) {
  SketchDoc t;
  DocBuilder b{t.d};
  const Id extrude = b.extrude({DocBuilder::profile(t.sk, 0)});
  // These ids are either empty or name a feature that is no plane, and they get the short message.
  // An id that names nothing at all gets the longer one below, which quotes it.
  for (Id plane : {kNoId, extrude, t.sk}) {
    EXPECT_TRUE(refused(t.d, sketchOn(plane), ErrorCode::InvalidPlane, "a sketch attaches to a datum plane"))
        << plane;
  }
  EXPECT_TRUE(refused(t.d, sketchOn(999999), ErrorCode::InvalidPlane,
                      "there is no datum plane 999999 — a sketch attaches to a part's origin plane (XY, XZ or YZ) or "
                      "to a plane feature"));
  PlanePayload p;
  p.parent = kOriginPlaneXY;
  const Id plane = b.feature(FeatureKind::plane, p);
  EXPECT_TRUE(t.d.apply(sketchOn(plane)));

  // Another part's origin plane meets the active-part check, not the datum-plane check.
  const Id other = b.part("Bracket");
  const Id otherXY = t.d.part(other)->planeXY;
  EXPECT_TRUE(refused(t.d, sketchOn(otherXY), ErrorCode::InvalidArgument,
                      "that plane belongs to part 'Bracket' — activate that part first"));
  // The same plane is accepted once its part is active, and the new sketch is filed under that
  // part.
  t.d.activePart = other;
  const Applied made = mustApply(t.d, sketchOn(otherXY));
  EXPECT_EQ(t.d.feature(made.id)->part, other);
}

TEST(SketchCreate, RunningOutOfIdsLeavesTheTimelineAndTheCounterAlone) {
  Document d;
  // From max - 4 up to max there are five ids, one fewer than the six a sketch needs. The command
  // has to notice this before it adds the feature or takes a name.
  d.nextId = std::numeric_limits<Id>::max() - 4;
  auto refusedCreate = d.apply(sketchOn(kOriginPlaneXY));
  ASSERT_FALSE(refusedCreate);
  EXPECT_EQ(refusedCreate.error->code, ErrorCode::NameInUse);
  EXPECT_TRUE(d.features.empty());
  EXPECT_EQ(d.counters.sketch, 1u);
  EXPECT_TRUE(d.history.empty());
}

// A 10 mm pad on a square whose built faces the oracle double answers: 0 the flat top, 1 a
// curved face, 2 a flat face without a name.
struct PadOnSquare : test::FrameDoc {
  // The document keeps a bare pointer to this member, so a copied PadOnSquare would still ask the
  // oracle of the one it was copied from.
  FakeFaceOracle oracle;
  // Declared before box, whose initialiser reads sq.sketch.
  Square sq = square();
  Id box = pad(sq.sketch, "10");

  PadOnSquare() {
    FakeFaceOracle::Body body;
    body.madeAt = doc.featureIndexOf(box);
    OracleFace top;
    // The point (5, 4, 10) lies on top of the 10 mm pad, and its first two coordinates are what a
    // sketch on this face should record.
    top.planar = true;
    top.identity = face(box, FaceRole::endCap);
    top.normal[2] = 1;
    top.point[0] = 5;
    top.point[1] = 4;
    top.point[2] = 10;
    // The other two faces are copies of the top with one property changed, so a refusal can be
    // traced to that property.
    OracleFace curved = top;
    curved.planar = false;
    OracleFace unnamed = top;
    unnamed.identity = {};
    // The position in this list is the ordinal that sketchOnFace passes.
    body.faces = {top, curved, unnamed};
    oracle.bodies[box] = body;
    doc.faceOracle = &oracle;
  }
};

TEST(SketchCreate, OnAFaceStampsTheFaceAsBuiltByTheWholeTimeline) {
  PadOnSquare t;
  const Applied made = roundTrip(t.doc, sketchOnFace(t.box, 0));
  const Sketch& s = *t.doc.feature(made.id)->sketch();
  // A sketch on a face leaves its plane empty and keeps a face reference instead.
  EXPECT_EQ(s.plane, kNoId);
  EXPECT_EQ(s.face.anchor, t.box);
  EXPECT_EQ(s.face.selector, Selector::faceIndex);
  // The command carried only ordinal 0; the identity was filled in from the oracle's answer, and
  // so was the witness point (5, 4) below.
  EXPECT_EQ(s.face.face, test::FrameDoc::face(t.box, FaceRole::endCap));
  EXPECT_TRUE(s.face.hasFaceWitness);
  EXPECT_DOUBLE_EQ(s.face.faceU, 5);
  EXPECT_DOUBLE_EQ(s.face.faceV, 4);
  EXPECT_EQ(t.doc.features.back().id, made.id);
  // The fixture's square already took the name Sketch1.
  EXPECT_EQ(t.doc.features.back().name, "Sketch2");
}

TEST(SketchCreate, OnAFaceRefusesInOrder) {
  PadOnSquare t;
  Command two = sketchOnFace(t.box, 0);
  two.refs.push_back(two.refs[0]);
  // Wrong in two ways, an unknown body and a profile selector. The expected message is about the
  // face, so the selector is checked before the body is looked up.
  Command profile = sketchOnFace(999999, 0);
  profile.refs[0].selector = Selector::profileIndex;
  // The refusal still says 'Sketch1', which shows that messages use the name and not the label.
  t.doc.findFeature(t.sq.sketch)->label = "Base";
  // The rows follow the checks: one reference with a face selector, then a body that exists, then
  // its kind, then the face itself. Ordinal 7 is past the three faces of the oracle.
  struct Case {
    Command command;
    ErrorCode code;
    const char* message;
  } cases[] = {
      {Command(CommandKind::CreateSketchOnFace), ErrorCode::InvalidArgument, "a sketch sits on one face"},
      {two, ErrorCode::InvalidArgument, "a sketch sits on one face"},
      {profile, ErrorCode::InvalidArgument, "a sketch sits on one face"},
      {sketchOnFace(999999, 0), ErrorCode::NotFound, "no such body"},
      {sketchOnFace(t.sq.sketch, 0), ErrorCode::WrongFeatureKind, "'Sketch1' is not a body"},
      {sketchOnFace(t.box, 1), ErrorCode::InvalidArgument, "a sketch needs a planar face — that one is curved"},
      {sketchOnFace(t.box, 2), ErrorCode::InvalidArgument, "that face has no stable identity to sketch on"},
      {sketchOnFace(t.box, 7), ErrorCode::NotFound, "no such face"},
  };
  for (const Case& c : cases) EXPECT_TRUE(refused(t.doc, c.command, c.code, c.message)) << c.message;

  t.doc.faceOracle = nullptr;
  EXPECT_TRUE(refused(t.doc, sketchOnFace(t.box, 0), ErrorCode::InvalidArgument,
                      "no geometry is available to pick a face from"));
  const Id other = DocBuilder{t.doc}.part("Other");
  // The oracle is still null at this point, yet the message is about the part, so the active-part
  // check comes before the need for geometry.
  t.doc.activePart = other;
  EXPECT_TRUE(refused(t.doc, sketchOnFace(t.box, 0), ErrorCode::InvalidArgument,
                      "'Extrude1' belongs to part 'Part 1' — activate that part first"));
}

TEST(SketchEntities, StoreExactlyWhatTheCommandSaysAndUndoRemovesIt) {
  SketchDoc t;
  // A coordinate as large as 1e9 is stored as given. The id is 1030 because the sketch itself used
  // 1024 to 1029.
  const Id p = roundTrip(t.d, addPoint(t.sk, 1e9, -3.25)).allocated.at(0);
  EXPECT_EQ(p, 1030u);
  EXPECT_EQ(t.s().points.back(), (SketchPoint{p, 1e9, -3.25, false, false}));
  const Id q = t.point(1, 1), r = t.point(2, 0), w = t.point(3, 3);

  // The sketch's own origin may serve as an end point like any drawn point.
  const Id line = roundTrip(t.d, addLine(t.sk, p, t.originPoint())).allocated.at(0);
  EXPECT_EQ(t.s().lines.back(), (SketchLine{line, p, t.originPoint(), false, false}));
  // The start lies about 1.41 from the centre and the end about 2.83. The command stores the arc
  // all the same and moves neither point.
  const Id arc = roundTrip(t.d, addArc(t.sk, q, r, w)).allocated.at(0);
  EXPECT_EQ(t.s().arcs.back(), (SketchArc{arc, q, r, w, false}));
  const Id cubic = roundTrip(t.d, addCubic(t.sk, p, q, r, w)).allocated.at(0);
  EXPECT_EQ(t.s().cubics.back(), (SketchCubic{cubic, p, q, r, w, false}));
  // The inverse lists the cubic alone; the four points it joins existed before and must survive
  // the undo.
  EXPECT_EQ(t.d.history.back().unpack().inverse.createdItems, std::vector<Id>{cubic});
  EXPECT_EQ(t.d.history.back().unpack().inverse.subject, t.sk);

  // The centre is drawn first and the circle second, which fixes the order of the allocated ids.
  // Without a dimension the circle's third id stays kNoId and the radius is the plain number.
  const Applied free = roundTrip(t.d, addCircleFree(t.sk, 4, 5, 2.5));
  ASSERT_EQ(free.allocated.size(), 2u);
  EXPECT_EQ(t.s().points.back(), (SketchPoint{free.allocated[0], 4, 5, false, false}));
  EXPECT_EQ(t.s().circles.back(), (SketchCircle{free.allocated[1], free.allocated[0], kNoId, 2.5, false}));
  EXPECT_EQ(t.s().dof, -1);  // left to the regeneration

  // A second line between the same points is accepted.
  EXPECT_TRUE(t.d.apply(addLine(t.sk, p, t.originPoint())));
}

TEST(SketchEntities, RefuseBeforeDrawingAnyId) {
  SketchDoc t;
  const Id p = t.point(0, 0), q = t.point(1, 0), r = t.point(0, 1);
  const Id otherSketch = mustApply(t.d, sketchOn(kOriginPlaneXZ)).id;
  // A real point, but of another sketch. Point lookups stay inside the sketch being edited, so it
  // counts as missing.
  const Id foreign = mustApply(t.d, addPoint(otherSketch, 5, 5)).allocated.at(0);
  const Id feature = DocBuilder{t.d}.extrude({});
  const auto notFound = ErrorCode::NotFound;
  const auto degenerate = ErrorCode::SolverDegenerate;
  // Several rows are wrong in two ways to pin the order of the checks. A missing feature is
  // reported before a NaN coordinate, an infinite radius before a NaN centre, and a bad coordinate
  // before the broken expression "1 +". A NaN radius is refused as not positive.
  struct Case {
    Command command;
    ErrorCode code;
    const char* message;
  } cases[] = {
      {addPoint(999999, 0, 0), notFound, "no such feature"},
      {addPoint(feature, 0, 0), ErrorCode::WrongFeatureKind, "not a sketch"},
      {addLine(t.sk, p, p), degenerate, "a line needs two distinct points"},
      {addLine(t.sk, p, t.s().xAxis), notFound, "no such point — a line joins existing points"},
      {addLine(t.sk, 4242, p), notFound, "no such point — a line joins existing points"},
      {addLine(t.sk, p, foreign), notFound, "no such point — a line joins existing points"},
      {addArc(t.sk, p, q, p), degenerate, "an arc needs three distinct points"},
      {addArc(t.sk, p, q, q), degenerate, "an arc needs three distinct points"},
      {addArc(t.sk, p, p, q), degenerate, "an arc needs three distinct points"},
      // Every existence check runs before the distinctness check.
      {addArc(t.sk, p, foreign, p), notFound, "no such point — an arc joins existing points"},
      {addCubic(t.sk, p, q, q, r), degenerate, "a cubic needs four distinct points"},
      {addCubic(t.sk, p, q, r, p), degenerate, "a cubic needs four distinct points"},
      {addCubic(t.sk, p, q, r, 0), notFound, "no such point — a cubic joins existing points"},
      {addCircleFree(t.sk, 0, 0, 0), degenerate, "a circle needs a positive radius"},
      {addCircleFree(t.sk, 0, 0, -1), degenerate, "a circle needs a positive radius"},
      {addCircleFree(t.sk, 0, 0, kNaN), degenerate, "a circle needs a positive radius"},
      {addCircleFree(t.sk, 0, 0, -kInf), degenerate, "a circle needs a positive radius"},
      {addCircleFree(t.sk, kNaN, 0, kInf), degenerate, "a circle needs a finite radius"},
      {addCircleFree(t.sk, kNaN, 0, 1), ErrorCode::InvalidArgument, "a circle needs finite coordinates"},
      {addCircleFree(t.sk, 0, -kInf, 1), ErrorCode::InvalidArgument, "a circle needs finite coordinates"},
      {addPoint(t.sk, kNaN, 0), ErrorCode::InvalidArgument, "a point needs finite coordinates"},
      {addPoint(t.sk, 0, kInf), ErrorCode::InvalidArgument, "a point needs finite coordinates"},
      {addPoint(999999, kNaN, 0), notFound, "no such feature"},
      {addCircle(t.sk, kInf, 0, "1 +"), ErrorCode::InvalidArgument, "a circle needs finite coordinates"},
      {addRectangle(t.sk, 0, kNaN, "1 +", "1"), ErrorCode::InvalidArgument, "a rectangle needs finite coordinates"},
  };
  // drawsIds keeps its default of false, so each row also checks that the id counter has not
  // moved.
  for (const Case& c : cases) EXPECT_TRUE(refused(t.d, c.command, c.code, c.message)) << c.message;
}

TEST(SketchEntities, GuardedByTheActivePart) {
  SketchDoc t;
  const Id other = DocBuilder{t.d}.part("Other");
  t.d.activePart = other;
  // The point itself is valid, so the inactive part is the one reason left to refuse it.
  EXPECT_TRUE(refused(t.d, addPoint(t.sk, 0, 0), ErrorCode::InvalidArgument,
                      "'Sketch1' belongs to part 'Part 1' — activate that part first"));
}

TEST(DrivenCircle, SolvesAtOnceAndRedoTakesBackItsIdsAndName) {
  SketchDoc t;
  // The last argument leaves the solve outputs out of the comparison. The expression "2.5 * 2"
  // gives the radius 5 expected below.
  const Applied made = roundTrip(t.d, addCircle(t.sk, 3, 4, "2.5 * 2"), true);
  EXPECT_EQ(made.allocated, (std::vector<Id>{1030, 1031, 1032}));
  EXPECT_EQ(t.d.symbols.nameOf(1032), "d1");
  EXPECT_EQ(t.d.history.back().unpack().mintedSymbolNames, std::vector<std::string>{"d1"});
  EXPECT_EQ(t.s().circles.back(), (SketchCircle{1031, 1030, 1032, 5, false}));
  EXPECT_EQ(t.s().points.back(), (SketchPoint{1030, 3, 4, false, false}));
  // A dof of -1 stands for a sketch that has not been solved, as in the free circle's test, so
  // zero or more shows that the command solved it.
  EXPECT_GE(t.s().dof, 0);  // the solve's outputs stay
  const Inverse& undo = t.d.history.back().unpack().inverse;
  // The centre and the circle are sketch items, while the dimension 1032 lives in the symbol
  // table, so the undo keeps them in separate lists.
  EXPECT_EQ(undo.createdItems, (std::vector<Id>{1030, 1031}));
  EXPECT_EQ(undo.createdSymbols, std::vector<Id>{1032});
}

TEST(DrivenCircle, AFailedRadiusRemovesItsDimensionAndKeepsTheIdsDrawn) {
  SketchDoc t;
  const auto symbols = symbolStates(t.d.symbols);
  // "0" is a valid expression, so the dimension is created and the failure comes only afterwards.
  // The symbol table then has to be put back, while 1030 to 1032 stay used.
  auto failed = t.d.apply(addCircle(t.sk, 0, 0, "0"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error->code, ErrorCode::SolverDegenerate);
  EXPECT_EQ(symbolStates(t.d.symbols), symbols);
  EXPECT_EQ(t.s().circles.size(), 0u);
  EXPECT_EQ(t.d.nextId, 1033u);  // centre, circle and dimension stay drawn

  // An expression error comes back unchanged, with its position in the text.
  auto syntax = t.d.apply(addCircle(t.sk, 0, 0, "2 *"));
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error->code, ErrorCode::ExprSyntax);
  // An expression error points into the text, unlike the other refusals, which carry position -1.
  EXPECT_GE(syntax.error->position, 0);
  auto unit = t.d.apply(addCircle(t.sk, 0, 0, "5 deg"));
  ASSERT_FALSE(unit);
  EXPECT_EQ(unit.error->code, ErrorCode::ExprUnitMismatch);
  EXPECT_EQ(symbolStates(t.d.symbols), symbols);

  // A radius that cannot be evaluated any more is removed again too.
  const Id k = *t.d.symbols.addParameter("k", "1", expr::Unit::Number);
  const auto withK = symbolStates(t.d.symbols);
  // Changing k to 0 makes "1 mm / k" fail when it is evaluated, although its syntax is fine. It
  // also alters the stored state of k, so below just the number of symbols is compared with the
  // earlier snapshot.
  ASSERT_TRUE(t.d.symbols.setDefinition(k, "0"));
  auto divided = t.d.apply(addCircle(t.sk, 0, 0, "1 mm / k"));
  ASSERT_FALSE(divided);
  EXPECT_EQ(divided.error->code, ErrorCode::ExprDivideByZero);
  EXPECT_EQ(symbolStates(t.d.symbols).size(), withK.size());

  const Id next = t.d.nextId;
  EXPECT_EQ(t.point(0, 0), next);  // nothing drawn before is handed out again
}

TEST(Rectangle, DrawsTwelveItemsTwoDimensionsAndSolves) {
  SketchDoc t;
  const Applied made = roundTrip(t.d, addRectangle(t.sk, 2, 3, "10", "5"), true);
  std::vector<Id> expected;
  for (Id id = 1030; id < 1044; ++id) expected.push_back(id);
  EXPECT_EQ(made.allocated, expected);
  EXPECT_EQ(t.d.history.back().unpack().mintedSymbolNames, (std::vector<std::string>{"d1", "d2"}));
  const Sketch& s = t.s();
  ASSERT_EQ(s.points.size(), 7u);
  // From the corner (2, 3), width 10 leads to u = 12 and height 5 to v = 8.
  const double corners[4][2] = {{2, 3}, {12, 3}, {12, 8}, {2, 8}};
  for (int k = 0; k < 4; ++k) {
    // The offset 3 skips the origin and the two axis end points; the lines below skip the two axes
    // in the same way.
    const SketchPoint& p = s.points[3 + k];
    EXPECT_EQ(p.id, 1030u + k);
    EXPECT_NEAR(p.u, corners[k][0], 1e-9);
    EXPECT_NEAR(p.v, corners[k][1], 1e-9);
    EXPECT_EQ(s.lines[2 + k], (SketchLine{1034u + k, 1030u + k, 1030u + (k + 1) % 4, false, false}));
    // Sides alternate, so the lines with even k are horizontal and those with odd k vertical.
    const auto kind = k % 2 == 0 ? ConstraintKind::horizontal : ConstraintKind::vertical;
    EXPECT_EQ(s.constraints[k], (SketchConstraint{1038u + k, kind, 1034u + k, kNoId, kNoId}));
  }
  // The width is measured along the first side and the height along the second, which is enough
  // because the constraints keep opposite sides parallel to the axes.
  EXPECT_EQ(s.distances, (std::vector<SketchDistance>{{1042, 1030, 1031}, {1043, 1031, 1032}}));
  EXPECT_GE(s.dof, 0);
  // The dimensions are listed in reverse order of creation, the height before the width.
  EXPECT_EQ(t.d.history.back().unpack().inverse.createdSymbols, (std::vector<Id>{1043, 1042}));
  EXPECT_EQ(t.d.history.back().unpack().inverse.createdItems.size(), 12u);
}

TEST(Rectangle, AFailedSolveRemovesBothDimensionsAndKeepsTheIdsDrawn) {
  SketchDoc t;
  // Uses up 1030, so the rectangle's ids begin at 1031 and the counter ends at 1031 + 14 = 1045
  // even though the command fails.
  t.point(0, 0);
  const auto symbols = symbolStates(t.d.symbols);
  const Sketch before = t.s();
  auto failed = t.d.apply(addRectangle(t.sk, 0, 0, "0", "5"));
  ASSERT_FALSE(failed);
  // Accepts any code from SolverUnsupported upwards, so the test does not fix which solver error a
  // zero width gives.
  EXPECT_GE(static_cast<int>(failed.error->code), static_cast<int>(ErrorCode::SolverUnsupported));
  EXPECT_EQ(symbolStates(t.d.symbols), symbols);
  EXPECT_EQ(t.s(), before);
  EXPECT_EQ(t.d.nextId, 1031u + 14);

  // The height's error removes the width again.
  auto height = t.d.apply(addRectangle(t.sk, 0, 0, "4", "2 +"));
  ASSERT_FALSE(height);
  EXPECT_EQ(height.error->code, ErrorCode::ExprSyntax);
  EXPECT_EQ(symbolStates(t.d.symbols), symbols);
  EXPECT_EQ(t.s(), before);
}

}  // namespace
}  // namespace dulko::doc
