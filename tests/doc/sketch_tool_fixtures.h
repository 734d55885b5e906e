#pragma once
// Fixtures of the sketch tool tests: command builders of the tool kinds and small lookups of
// sketch items by id.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "doc/model/document.h"
#include "doc/model/sketch_items.h"
#include "sketch_cmd_fixtures.h"

namespace dulko::doc::testing {

inline Command fillet(Id sketch, Id corner, std::string radius) {
  Command c = inSketch(CommandKind::SketchFillet, sketch);
  c.entity = corner;
  c.expression = std::move(radius);
  return c;
}
inline Command filletFree(Id sketch, Id corner, double radius) {
  Command c = inSketch(CommandKind::SketchFilletFree, sketch);
  c.entity = corner;
  c.number = radius;
  return c;
}
inline Command trim(Id sketch, Id curve, double u, double v) {
  Command c = inSketch(CommandKind::SketchTrim, sketch);
  c.entity = curve;
  c.x = u;
  c.y = v;
  return c;
}
inline Command offset(Id sketch, std::vector<Id> ids, std::string clearance, double u, double v) {
  Command c = inSketch(CommandKind::SketchOffset, sketch);
  c.ids = std::move(ids);
  c.expression = std::move(clearance);
  c.x = u;
  c.y = v;
  return c;
}
inline Command mirror(Id sketch, Id line, std::vector<Id> ids) {
  Command c = inSketch(CommandKind::SketchMirror, sketch);
  c.entity = line;
  c.ids = std::move(ids);
  return c;
}
inline Command reverseArc(Id sketch, Id arc) {
  Command c = inSketch(CommandKind::SketchReverseArc, sketch);
  c.entity = arc;
  return c;
}
inline Command polygon(Id sketch, std::uint32_t sides, double x, double y, double x2, double y2, bool byCorner) {
  Command c = inSketch(CommandKind::SketchAddPolygon, sketch);
  c.count = sides;
  c.x = x;
  c.y = y;
  c.x2 = x2;
  c.y2 = y2;
  c.flag = byCorner;
  return c;
}
inline Command slot(Id sketch, double x, double y, double x2, double y2, std::string distance, std::string width) {
  Command c = inSketch(CommandKind::SketchAddSlot, sketch);
  c.x = x;
  c.y = y;
  c.x2 = x2;
  c.y2 = y2;
  c.expression = std::move(distance);
  c.expression2 = std::move(width);
  return c;
}
inline Command slotFree(Id sketch, double x, double y, double x2, double y2, double width) {
  Command c = inSketch(CommandKind::SketchAddSlotFree, sketch);
  c.x = x;
  c.y = y;
  c.x2 = x2;
  c.y2 = y2;
  c.number = width;
  return c;
}
inline Command patternGrid(Id sketch, std::vector<Id> ids, std::uint32_t count, double x, double y,
                           std::uint32_t count2 = 1, double x2 = 0, double y2 = 0) {
  Command c = inSketch(CommandKind::SketchPatternGrid, sketch);
  c.ids = std::move(ids);
  c.count = count;
  c.count2 = count2;
  c.x = x;
  c.y = y;
  c.x2 = x2;
  c.y2 = y2;
  return c;
}
inline Command patternRing(Id sketch, std::vector<Id> ids, Id centre, std::uint32_t count, double degrees) {
  Command c = inSketch(CommandKind::SketchPatternRing, sketch);
  c.ids = std::move(ids);
  c.entity = centre;
  c.count = count;
  c.number = degrees;
  return c;
}
inline Ref faceRef(Id body, std::uint32_t face, Selector selector = Selector::faceIndex) {
  Ref r = wholeFeatureRef(body);
  r.selector = selector;
  r.selectorIndex = face;
  return r;
}
inline Command project(Id sketch, std::vector<Ref> faces) {
  Command c = inSketch(CommandKind::SketchProject, sketch);
  c.refs = std::move(faces);
  return c;
}

// Whether two models are equal with their sketches' solve outputs left out and point positions
// and circle radii compared to within 1e-9 mm: a solve may move what it solves by rounding, and
// undo does not move it back.
inline bool sameModel(ModelState a, ModelState b) {
  if (a.features.size() != b.features.size()) return false;
  auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-9; };
  for (std::size_t i = 0; i < a.features.size(); ++i) {
    Sketch* sa = a.features[i].sketch();
    Sketch* sb = b.features[i].sketch();
    if (sa == nullptr || sb == nullptr) continue;
    *sa = withoutSolve(*sa);
    *sb = withoutSolve(*sb);
    if (sa->points.size() == sb->points.size()) {
      for (std::size_t k = 0; k < sa->points.size(); ++k) {
        SketchPoint& pa = sa->points[k];
        SketchPoint& pb = sb->points[k];
        if (near(pa.u, pb.u) && near(pa.v, pb.v)) pb.u = pa.u, pb.v = pa.v;
      }
    }
    if (sa->circles.size() == sb->circles.size()) {
      for (std::size_t k = 0; k < sa->circles.size(); ++k) {
        if (near(sa->circles[k].radiusMm, sb->circles[k].radiusMm)) sb->circles[k].radiusMm = sa->circles[k].radiusMm;
      }
    }
  }
  return a == b;
}

// roundTrip for the commands that solve during the command: models compared by sameModel.
inline Applied solvedRoundTrip(Document& d, const Command& c) {
  const ModelState before(d);
  const Applied applied = mustApply(d, c);
  const ModelState after(d);
  const CommandRecord record = d.history.back().unpack();
  const Id next = d.nextId;
  EXPECT_TRUE(d.undo().ok());
  EXPECT_TRUE(sameModel(ModelState(d), before)) << "undo did not restore the model";
  EXPECT_TRUE(d.redo().ok());
  EXPECT_TRUE(sameModel(ModelState(d), after)) << "redo did not give the applied model back";
  EXPECT_EQ(d.nextId, next);
  EXPECT_EQ(d.history.back().unpack().mintedIds, record.mintedIds);
  EXPECT_EQ(d.history.back().unpack().mintedSymbolNames, record.mintedSymbolNames);
  EXPECT_EQ(d.history.back().unpack().inverse, record.inverse);
  return applied;
}

// A line far off held both horizontal and vertical at a length of 5: no solve of the sketch
// succeeds afterwards.
inline void breakSketch(SketchDoc& t) {
  const Id a = t.point(200, 200), b = t.point(205, 200);
  const Id l = t.line(a, b);
  mustApply(t.d, addConstraint(t.sk, ConstraintKind::horizontal, l));
  mustApply(t.d, addConstraint(t.sk, ConstraintKind::vertical, l));
  mustApply(t.d, addDimension(t.sk, a, b, "5"));
}

// Items of a sketch by id; a failed lookup fails the test and gives a default item.
template <class T>
T item(const std::vector<T>& items, Id id) {
  const T* found = findItem(items, id);
  EXPECT_NE(found, nullptr) << "no item " << id;
  return found != nullptr ? *found : T{};
}

// Whether point `id` lies at (u, v), to within a millionth of a millimetre.
inline ::testing::AssertionResult at(const Sketch& s, Id id, double u, double v, double tolerance = 1e-6) {
  const SketchPoint* p = findItem(s.points, id);
  if (p == nullptr) return ::testing::AssertionFailure() << "no point " << id;
  if (std::fabs(p->u - u) > tolerance || std::fabs(p->v - v) > tolerance) {
    return ::testing::AssertionFailure() << "point " << id << " at (" << p->u << ", " << p->v << "), expected (" << u
                                         << ", " << v << ")";
  }
  return ::testing::AssertionSuccess();
}

// The ids in [first, first + n).
inline std::vector<Id> idRange(Id first, std::size_t n) {
  std::vector<Id> ids;
  for (std::size_t k = 0; k < n; ++k) ids.push_back(first + k);
  return ids;
}

}  // namespace dulko::doc::testing
