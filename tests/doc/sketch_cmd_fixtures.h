#pragma once
// Fixtures of the sketch command tests: command builders, a document with one sketch made by the
// create command, a refusal check that the model and id counter were left alone, and an
// apply-undo-redo round trip that compares the model whole.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cmd_fixtures.h"
#include "doc/model/document.h"
#include "doc_fixtures.h"

namespace dulko::doc::testing {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

inline Command sketchOn(Id plane) {
  Command c(CommandKind::CreateSketch);
  c.plane = plane;
  return c;
}
inline Command sketchOnFace(Id body, std::uint32_t face) {
  Command c(CommandKind::CreateSketchOnFace);
  Ref r = wholeFeatureRef(body);
  r.selector = Selector::faceIndex;
  r.selectorIndex = face;
  c.refs = {r};
  return c;
}
inline Command inSketch(CommandKind kind, Id sketch) {
  Command c(kind);
  c.subject = sketch;
  return c;
}
inline Command addPoint(Id sketch, double u, double v) {
  Command c = inSketch(CommandKind::SketchAddPoint, sketch);
  c.x = u;
  c.y = v;
  return c;
}
inline Command addLine(Id sketch, Id a, Id b) {
  Command c = inSketch(CommandKind::SketchAddLine, sketch);
  c.entity = a;
  c.entity2 = b;
  return c;
}
inline Command addArc(Id sketch, Id centre, Id start, Id end) {
  Command c = inSketch(CommandKind::SketchAddArc, sketch);
  c.entity3 = centre;
  c.entity = start;
  c.entity2 = end;
  return c;
}
inline Command addCubic(Id sketch, Id p0, Id c0, Id c1, Id p1) {
  Command c = inSketch(CommandKind::SketchAddCubic, sketch);
  c.entity = p0;
  c.entity3 = c0;
  c.entity4 = c1;
  c.entity2 = p1;
  return c;
}
inline Command addCircle(Id sketch, double u, double v, std::string radius) {
  Command c = inSketch(CommandKind::SketchAddCircle, sketch);
  c.x = u;
  c.y = v;
  c.expression = std::move(radius);
  return c;
}
inline Command addCircleFree(Id sketch, double u, double v, double radius) {
  Command c = inSketch(CommandKind::SketchAddCircleFree, sketch);
  c.x = u;
  c.y = v;
  c.number = radius;
  return c;
}
inline Command addRectangle(Id sketch, double x, double y, std::string width, std::string height) {
  Command c = inSketch(CommandKind::SketchAddRectangle, sketch);
  c.x = x;
  c.y = y;
  c.expression = std::move(width);
  c.expression2 = std::move(height);
  return c;
}
inline Command addConstraint(Id sketch, ConstraintKind kind, Id a, Id b = kNoId, Id third = kNoId) {
  Command c = inSketch(CommandKind::SketchAddConstraint, sketch);
  c.constraint = kind;
  c.entity = a;
  c.entity2 = b;
  c.entity3 = third;
  return c;
}
inline Command addDimension(Id sketch, Id a, Id b, std::string expression) {
  Command c = inSketch(CommandKind::SketchAddDimension, sketch);
  c.entity = a;
  c.entity2 = b;
  c.expression = std::move(expression);
  return c;
}
inline Command setConstruction(Id sketch, Id entity, bool flag) {
  Command c = inSketch(CommandKind::SketchSetConstruction, sketch);
  c.entity = entity;
  c.flag = flag;
  return c;
}
inline Command setPositions(Id sketch, std::vector<Id> ids, std::vector<double> coordinates) {
  Command c = inSketch(CommandKind::SketchSetPositions, sketch);
  c.ids = std::move(ids);
  c.coordinates = std::move(coordinates);
  return c;
}
inline Command deleteItem(Id sketch, Id entity) {
  Command c = inSketch(CommandKind::SketchDelete, sketch);
  c.entity = entity;
  return c;
}
inline Command addText(Id sketch, Id anchor, std::string text, std::string font = "inter", int bold = 0,
                       int align = 0, std::string height = "5", std::string angle = "0") {
  Command c = inSketch(CommandKind::SketchAddText, sketch);
  c.entity = anchor;
  c.textContent = std::move(text);
  c.font = std::move(font);
  c.bold = bold;
  c.align = align;
  c.expression = std::move(height);
  c.expression2 = std::move(angle);
  return c;
}
inline Command setText(Id sketch, Id text, std::string content, std::string font = "", int bold = -1,
                       int align = -1) {
  Command c = inSketch(CommandKind::SketchSetText, sketch);
  c.entity = text;
  c.textContent = std::move(content);
  c.font = std::move(font);
  c.bold = bold;
  c.align = align;
  return c;
}

// The refusal of `c` with exactly this error, leaving the model and the history as they were;
// the id counter too unless the kind draws ids before the check that refuses it.
inline ::testing::AssertionResult refused(Document& d, const Command& c, ErrorCode code, const std::string& message,
                                          bool drawsIds = false) {
  const ModelState before(d);
  const Id next = d.nextId;
  const std::size_t records = d.history.size();
  auto applied = d.apply(c);
  if (applied) return ::testing::AssertionFailure() << "applied; expected \"" << message << "\"";
  const Error& e = *applied.error;
  if (e.code != code || e.message != message || e.position != -1) {
    return ::testing::AssertionFailure() << "refused with code " << static_cast<int>(e.code) << " \"" << e.message
                                         << "\" at " << e.position << "; expected \"" << message << "\"";
  }
  if (!(ModelState(d) == before) || d.history.size() != records) {
    return ::testing::AssertionFailure() << "the refusal changed the document";
  }
  if (!drawsIds && d.nextId != next) return ::testing::AssertionFailure() << "the refusal drew ids";
  return ::testing::AssertionSuccess();
}

// A sketch without the outputs of its last solve, which only the regeneration keeps current.
inline Sketch withoutSolve(Sketch s) {
  s.dof = -1;
  s.conflicts.clear();
  s.solveMessage.clear();
  s.freeEntities.clear();
  s.freedomSignature = 0;
  return s;
}

// Applies `c`, undoes it and checks the model is back exactly, redoes it and checks the model
// is as the apply left it with the same ids and names. Commands that solve during the command
// compare their sketches without the solve outputs.
inline Applied roundTrip(Document& d, const Command& c, bool solves = false) {
  auto model = [&d, solves]() {
    ModelState m(d);
    if (solves) {
      for (Feature& f : m.features) {
        if (Sketch* s = f.sketch()) *s = withoutSolve(*s);
      }
    }
    return m;
  };
  const ModelState before = model();
  const Applied applied = mustApply(d, c);
  const ModelState after = model();
  const CommandRecord record = d.history.back().unpack();
  const Id next = d.nextId;
  const NameCounters counters = d.counters;
  EXPECT_TRUE(d.undo().ok());
  EXPECT_TRUE(model() == before) << "undo did not restore the model";
  EXPECT_TRUE(d.redo().ok());
  EXPECT_TRUE(model() == after) << "redo did not give the applied model back";
  EXPECT_EQ(d.nextId, next);
  EXPECT_EQ(d.counters, counters);
  EXPECT_EQ(d.history.back().unpack().mintedIds, record.mintedIds);
  EXPECT_EQ(d.history.back().unpack().mintedSymbolNames, record.mintedSymbolNames);
  EXPECT_EQ(d.history.back().unpack().inverse, record.inverse);
  return applied;
}

// A fresh document holding Sketch1 (ids 1024 to 1029) on the XY plane.
struct SketchDoc {
  Document d;
  Id sk = kNoId;

  SketchDoc() { sk = mustApply(d, sketchOn(kOriginPlaneXY)).id; }

  Sketch& s() { return *d.findFeature(sk)->sketch(); }
  Id originPoint() { return s().origin; }
  Id apply(const Command& c) { return mustApply(d, c).allocated.at(0); }
  Id point(double u, double v) { return apply(addPoint(sk, u, v)); }
  Id line(Id a, Id b) { return apply(addLine(sk, a, b)); }
};

}  // namespace dulko::doc::testing
