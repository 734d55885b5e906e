// Relation commands: create a mate with its refusals in order, its seats and its twist; delete,
// suppress and offset a relation; each undone and redone exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "part_cmd_fixtures.h"

namespace dulko::doc {
namespace {

using testing::frameOf;
using testing::mateCommand;
using testing::mustApply;
using testing::onRelation;
using testing::PartsDoc;
using testing::invalid;
using testing::refused;
using testing::roundTrip;


TEST(CreateMate, RefusalsInOrder) {
  PartsDoc t(2);
  const Id sketch = t.b.sketch();
  t.d.findFeature(sketch)->label = "Outline";
  const Ref sketchFace = testing::facePick(sketch, 0);
  const Ref missing = testing::facePick(999999, 0);
  const struct {
    std::vector<Ref> faces;
    Error error;
  } cases[] = {
      {{t.face(1)}, invalid("a mate takes exactly two faces")},
      {{t.face(1), t.face(0), t.face(0)}, invalid("a mate takes exactly two faces")},
      {{missing, sketchFace}, Document::notFound("body")},
      {{sketchFace, missing}, Document::notFound("body")},
      {{sketchFace, t.face(0)}, makeError(ErrorCode::WrongFeatureKind, "'Sketch1' is not a body")},
      {{t.face(1), sketchFace}, makeError(ErrorCode::WrongFeatureKind, "'Sketch1' is not a body")},
      {{t.face(0), sketchFace}, makeError(ErrorCode::WrongFeatureKind, "'Sketch1' is not a body")},
      {{t.face(0), t.face(0)}, invalid("a mate stands between two parts, and both of those faces are in the same one")},
      {{t.face(1, 1), t.face(0)}, invalid("a sketch needs a planar face — that one is curved")},
      {{t.face(1), t.face(0, 1)}, invalid("a sketch needs a planar face — that one is curved")},
      {{t.face(1, 7), t.face(0)}, makeError(ErrorCode::NotFound, "no such face")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.message);
    EXPECT_TRUE(refused(t.d, mateCommand(c.faces), c.error));
  }

  // Without a face oracle the stamp refuses before any question is asked.
  t.d.faceOracle = nullptr;
  EXPECT_TRUE(refused(t.d, t.mate(1, 0), invalid("no geometry is available to pick a face from")));
}

TEST(CreateMate, OnePartIsPlacedByOneMateAndNoLoopsForm) {
  PartsDoc t(4);
  mustApply(t.d, t.mate(1, 0));
  EXPECT_TRUE(
      refused(t.d, t.mate(1, 2), invalid("'Part 2' is already placed by a mate — one relation fully places one part")));
  EXPECT_TRUE(refused(t.d, t.mate(0, 1), invalid("that mate would make two parts place each other")));
  mustApply(t.d, t.mate(2, 1));
  EXPECT_TRUE(refused(t.d, t.mate(0, 2), invalid("that mate would make two parts place each other")));
  // A mate onto a part of the chain from outside it is fine.
  roundTrip(t.d, t.mate(3, 2));
}

// Mates read from a file may already place each other; the walk from the fixed part ends when it
// comes round, and the new mate goes in.
TEST(CreateMate, TheWalkEndsOnALoopItDidNotStartIn) {
  PartsDoc t(3);
  mustApply(t.d, t.mate(1, 0));
  Relation back = t.d.relations[0];
  back.id = t.d.nextId++;
  std::swap(back.moved, back.fixed);
  t.d.relations.push_back(back);  // part 0 on part 1, as a loaded document may hold
  const CommandRecord record = roundTrip(t.d, t.mate(2, 0));
  EXPECT_EQ(t.d.relations.size(), 3u);
  EXPECT_EQ(record.inverse.kind, InverseKind::RemoveRelation);
}

TEST(CreateMate, StoresStampedFacesAndTheOraclePointsAsSeats) {
  PartsDoc t(2);
  t.setFaceFrame(1, frameOf({1, 1, 5}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
  t.oracle.bodies[t.bodies[1]].faces[0].point[2] = 5;
  // Stamped as the parts stand before the mate places one of them.
  const Ref moved = *t.d.stampFace(t.bodies[1], t.d.features.size(), 0, true);
  const Ref fixed = *t.d.stampFace(t.bodies[0], t.d.features.size(), 0, true);
  const CommandRecord record = roundTrip(t.d, t.mate(1, 0));
  ASSERT_EQ(record.mintedIds.size(), 1u);
  const Relation& r = *t.d.relation(record.mintedIds[0]);
  EXPECT_EQ(r.moved, moved);
  EXPECT_EQ(r.fixed, fixed);
  EXPECT_DOUBLE_EQ(r.movedU, 2);
  EXPECT_DOUBLE_EQ(r.movedV, 3);
  EXPECT_DOUBLE_EQ(r.fixedU, 3);
  EXPECT_DOUBLE_EQ(r.fixedV, 4);
  EXPECT_FALSE(r.flipped);
  EXPECT_EQ(r.offset, kNoId);
  EXPECT_EQ(record.inverse.subject, r.id);
}

// The geometry a redo meets is the last pump's: it may still show the part where the mate put it,
// or no longer hold the body at all. The redo seats the mate as its first run did.
TEST(CreateMate, RedoSeatsAsTheFirstRunWhateverTheGeometryShowsNow) {
  PartsDoc t(2);
  const Id mate = mustApply(t.d, t.mate(1, 0)).id;
  const Relation first = *t.d.relation(mate);
  const std::vector<Relation> applied = t.d.relations;

  ASSERT_TRUE(t.d.undo().ok());
  t.oracle.bodies[t.bodies[1]].faces[0].point[0] += 17;  // a pump shows the part moved
  t.oracle.calls = 0;
  ASSERT_TRUE(t.d.redo().ok());
  EXPECT_EQ(t.d.relations, applied);
  EXPECT_EQ(t.oracle.calls, 0);

  ASSERT_TRUE(t.d.undo().ok());
  t.oracle.bodies.clear();  // a pump after undoing the bodies as well
  ASSERT_TRUE(t.d.redo().ok());
  ASSERT_NE(t.d.relation(mate), nullptr);
  EXPECT_EQ(*t.d.relation(mate), first);

  // A new mate asks the geometry as it is now.
  ASSERT_TRUE(t.d.undo().ok());
  EXPECT_TRUE(refused(t.d, t.mate(1, 0), makeError(ErrorCode::NotFound, "no such body at that point of the timeline")));
}

TEST(CreateMate, SeatPointsDropOntoTheirPlanesWithinATolerance) {
  PartsDoc t(2);
  Command c = t.mate(1, 0);
  c.hasMovedAt = true;
  c.movedAt[0] = 5;
  c.movedAt[1] = 6;
  c.movedAt[2] = 0.002;
  EXPECT_TRUE(refused(t.d, c, invalid("that moved seat point is not on its face's plane")));
  c.movedAt[2] = 0.0005;
  c.hasFixedAt = true;
  c.fixedAt[2] = -0.002;
  EXPECT_TRUE(refused(t.d, c, invalid("that fixed seat point is not on its face's plane")));
  c.fixedAt[0] = -1;
  c.fixedAt[2] = -0.0009;
  const Relation& r = *t.d.relation(mustApply(t.d, c).id);
  EXPECT_DOUBLE_EQ(r.movedU, 5);
  EXPECT_DOUBLE_EQ(r.movedV, 6);
  EXPECT_DOUBLE_EQ(r.fixedU, -1);
  EXPECT_DOUBLE_EQ(r.fixedV, 0);
}

// A coordinate that is not a number would pass the distance test, as every comparison with it is
// false; it is refused first, the moved seat before the fixed one.
TEST(CreateMate, SeatPointsNeedFiniteCoordinates) {
  PartsDoc t(2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    for (double bad : {nan, inf, -inf}) {
      Command c = t.mate(1, 0);
      c.hasMovedAt = c.hasFixedAt = true;
      c.fixedAt[axis] = bad;
      EXPECT_TRUE(refused(t.d, c, invalid("that fixed seat point needs finite coordinates")));
      c.movedAt[axis] = bad;
      EXPECT_TRUE(refused(t.d, c, invalid("that moved seat point needs finite coordinates")));
    }
  }
}

TEST(CreateMate, TwistTurnsTheMovedFaceOntoTheFixedOne) {
  const Frame fixed = frameOf({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0});
  const struct {
    Frame moved;
    bool flipped;
    double twist;
  } cases[] = {
      {frameOf({0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}), false, 0},
      {frameOf({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}), false, -90},
      {fixed, true, 0},
      {fixed, false, 0},  // both terms vanish
      {frameOf({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}), true, 90},
      {frameOf({0, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}), false, 180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.twist);
    PartsDoc t(2);
    t.setFaceFrame(0, fixed);
    t.setFaceFrame(1, c.moved);
    const Relation& r = *t.d.relation(mustApply(t.d, testing::mateCommand({t.face(1), t.face(0)}, c.flipped)).id);
    EXPECT_NEAR(r.twist, c.twist, 1e-9);
    EXPECT_EQ(r.flipped, c.flipped);
  }
}

TEST(DeleteRelation, RemovesItsOffsetUnlessUsed) {
  PartsDoc t(3);
  const Id plain = mustApply(t.d, t.mate(1, 0)).id;
  const Id offset = mustApply(t.d, t.mate(2, 0)).id;
  EXPECT_TRUE(refused(t.d, onRelation(CommandKind::DeleteRelation, 999999), Document::notFound("relation")));

  const CommandRecord bare = roundTrip(t.d, onRelation(CommandKind::DeleteRelation, plain));
  EXPECT_EQ(bare.inverse.kind, InverseKind::RestoreRelations);
  EXPECT_TRUE(bare.inverse.savedSymbols.empty());
  ASSERT_EQ(bare.inverse.relations.size(), 1u);
  EXPECT_EQ(bare.inverse.relations[0].index, 0u);

  mustApply(t.d, onRelation(CommandKind::SetRelationOffset, offset, false, "2 mm"));
  const Id dimension = t.d.relation(offset)->offset;
  const std::string name = t.d.symbols.nameOf(dimension);
  const Id gap = mustApply(t.d, testing::createParameter("gap", name + " * 2")).id;
  EXPECT_TRUE(refused(t.d, onRelation(CommandKind::DeleteRelation, offset),
                      makeError(ErrorCode::StillReferenced, "'" + name + "' is used by another expression")));
  mustApply(t.d, testing::onSymbol(CommandKind::DeleteParameter, gap));
  const CommandRecord withOffset = roundTrip(t.d, onRelation(CommandKind::DeleteRelation, offset));
  ASSERT_EQ(withOffset.inverse.savedSymbols.size(), 1u);
  EXPECT_EQ(withOffset.inverse.savedSymbols[0], (SavedSymbol{dimension, name, "2 mm", expr::Unit::Length}));
  EXPECT_EQ(withOffset.inverse.relations[0].index, 0u);
  EXPECT_TRUE(t.d.relations.empty());
  EXPECT_EQ(t.d.symbols.find(dimension), nullptr);
}

// An offset id that names no symbol (a damaged record) has nothing to remove: the relation still
// goes, and comes back with its id.
TEST(DeleteRelation, AnOffsetThatNamesNothingDoesNotKeepTheRelation) {
  PartsDoc t(2);
  const Id mate = mustApply(t.d, t.mate(1, 0)).id;
  t.d.findRelation(mate)->offset = 999999;
  const CommandRecord record = roundTrip(t.d, onRelation(CommandKind::DeleteRelation, mate));
  EXPECT_TRUE(record.inverse.savedSymbols.empty());
  EXPECT_TRUE(t.d.relations.empty());
}

TEST(SetRelationSuppressed, SetsAndRestoresTheFlag) {
  PartsDoc t(2);
  const Id mate = mustApply(t.d, t.mate(1, 0)).id;
  EXPECT_TRUE(
      refused(t.d, onRelation(CommandKind::SetRelationSuppressed, 999999, true), Document::notFound("relation")));
  const CommandRecord record = roundTrip(t.d, onRelation(CommandKind::SetRelationSuppressed, mate, true));
  EXPECT_FALSE(record.inverse.flag);
  EXPECT_TRUE(t.d.relation(mate)->suppressed);
}

TEST(SetRelationOffset, CreatesOneDimensionThenChangesItsText) {
  PartsDoc t(2);
  const Id mate = mustApply(t.d, t.mate(1, 0)).id;
  EXPECT_TRUE(
      refused(t.d, onRelation(CommandKind::SetRelationOffset, 999999, false, "1 mm"), Document::notFound("relation")));
  EXPECT_TRUE(refused(t.d, onRelation(CommandKind::SetRelationOffset, mate, false, "1 +"),
                      testing::expressionError("1 +", expr::Unit::Length)));

  const std::uint32_t number = t.d.symbols.nextDimensionNumber();
  const CommandRecord created = roundTrip(t.d, onRelation(CommandKind::SetRelationOffset, mate, false, "3 mm"));
  const Id dimension = t.d.relation(mate)->offset;
  EXPECT_EQ(created.mintedIds, std::vector<Id>{dimension});
  EXPECT_EQ(created.mintedSymbolNames, std::vector<std::string>{"d" + std::to_string(number)});
  EXPECT_TRUE(created.inverse.flag);
  EXPECT_EQ(created.inverse.createdSymbols, std::vector<Id>{dimension});

  const CommandRecord changed = roundTrip(t.d, onRelation(CommandKind::SetRelationOffset, mate, false, "4 mm"));
  EXPECT_TRUE(changed.mintedIds.empty());
  EXPECT_FALSE(changed.inverse.flag);
  EXPECT_EQ(changed.inverse.savedSymbols[0].text, "3 mm");
  EXPECT_EQ(t.d.relation(mate)->offset, dimension);
  EXPECT_EQ(t.d.symbols.renderDefinition(dimension), "4 mm");
  EXPECT_TRUE(refused(t.d, onRelation(CommandKind::SetRelationOffset, mate, false, "4 deg"),
                      *t.d.apply(onRelation(CommandKind::SetRelationOffset, mate, false, "4 deg")).error));
}

}  // namespace
}  // namespace dulko::doc
