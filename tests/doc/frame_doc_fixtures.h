/*
 * Each helper fills a payload or record, puts it into the document and, where it makes something
 * new, returns an id for the next call to use as parent, sketch or body. Dimensions are created in
 * the document's symbols first, and payloads hold only their ids, so a test can change a value
 * later without touching the feature. Problems during building are reported with EXPECT and don't
 * stop the test. failsWith checks the refusals.
 */
#pragma once
// A document builder for the frame tests: dimensions from text, datum planes, extrudes with
// their extents, face references by name, moves, copies, patterns, mirrors and mates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/model/document.h"
#include "doc_fixtures.h"
#include "frame_fixtures.h"

namespace dulko::doc::test {

struct FrameDoc {
  Document doc;
  // Members are initialized in the order they are declared, so doc has to stay above the builder
  // that works on it.
  testing::DocBuilder b{doc};

  // Text that doesn't evaluate is reported as a test failure and yields kNoId, so the caller
  // carries on with an unset dimension.
  Id dim(const std::string& text, expr::Unit unit = expr::Unit::Length) {
    auto r = doc.symbols.addDimension(text, unit);
    EXPECT_TRUE(r) << text;
    return r ? *r : kNoId;
  }
  // The six frame dimensions of a datum plane, a move or a part: offsets, then turns in degrees.
  template <class Placed>
  void place(Placed& p, double x, double y, double z, double rx, double ry, double rz) {
    // std::to_string writes six decimals, so 1.0 / 3 is stored as 0.333333; use round values where
    // a test compares more tightly than that.
    p.offsetX = dim(std::to_string(x));
    p.offsetY = dim(std::to_string(y));
    p.offsetZ = dim(std::to_string(z));
    p.rotateX = dim(std::to_string(rx), expr::Unit::Angle);
    p.rotateY = dim(std::to_string(ry), expr::Unit::Angle);
    p.rotateZ = dim(std::to_string(rz), expr::Unit::Angle);
  }
  // A dimension that no longer evaluates: the parameter it divides by became 0.
  Id brokenDim(expr::Unit unit = expr::Unit::Length) {
    // The document's next id goes into the name to keep parameters from repeated calls apart.
    const std::string name = "k" + std::to_string(doc.nextId);
    auto k = doc.symbols.addParameter(name, "1", expr::Unit::Number);
    EXPECT_TRUE(k);
    const Id d = dim(unit == expr::Unit::Number ? "1 / " + name : "1 mm / " + name, unit);
    // Must come after the dimension is made: it is accepted while the parameter is 1 and stops
    // evaluating once the divisor is 0.
    EXPECT_TRUE(doc.symbols.setDefinition(*k, "0"));
    return d;
  }

  template <class P>
  P& payload(Id feature) {
    // The feature must exist and hold exactly a P: the pointer isn't checked, and std::get throws
    // for another payload type.
    return std::get<P>(doc.findFeature(feature)->payload);
  }

  Id offsetPlane(Id parent, double x, double y, double z, double rx = 0, double ry = 0, double rz = 0) {
    PlanePayload p;
    p.kind = PlaneKind::offset;
    p.parent = parent;
    place(p, x, y, z, rx, ry, rz);
    return b.feature(FeatureKind::plane, std::move(p));
  }

  Id pathPlane(Id curve, const std::string& position, bool reversed = false) {
    PlanePayload p;
    p.kind = PlaneKind::alongPath;
    p.path = sketchEntityRef(curve);
    // The position along the path is a plain number, not a length.
    p.position = dim(position, expr::Unit::Number);
    p.reversed = reversed;
    return b.feature(FeatureKind::plane, std::move(p));
  }

  Id betweenPlane(const Ref& a, const Ref& c) {
    PlanePayload p;
    p.kind = PlaneKind::between;
    p.between = {a, c};
    return b.feature(FeatureKind::plane, std::move(p));
  }

  Id sketchOnFace(const Ref& face) {
    // Created without a plane, since the face is what places it.
    Id s = b.sketch(kNoId);
    b.sk(s).face = face;
    return s;
  }

  // A square sketch on a plane (or on a face); returns the sketch and its four lines.
  struct Square {
    Id sketch;
    std::vector<Id> lines;  // (0,0)->(10,0), (10,0)->(10,10), (10,10)->(0,10), (0,10)->(0,0)
  };
  Square square(Id plane = kOriginPlaneXY) {
    Square s{b.sketch(plane), {}};
    s.lines = b.rect(s.sketch, 0, 0, 10, 10);
    return s;
  }
  Square squareOn(const Ref& face) {
    Square s{sketchOnFace(face), {}};
    s.lines = b.rect(s.sketch, 0, 0, 10, 10);
    return s;
  }

  Id pad(Id sketch, const std::string& distance, bool reversed = false) {
    Id e = b.extrude({testing::DocBuilder::profile(sketch, 0)});
    auto& p = payload<ExtrudePayload>(e);
    // The builder takes only the profile, so distance and direction are filled in on the stored
    // payload afterwards.
    p.distance = dim(distance);
    p.reversed = reversed;
    return e;
  }
  Id padTo(Id sketch, const Ref& object) {
    Id e = b.extrude({testing::DocBuilder::profile(sketch, 0)});
    auto& p = payload<ExtrudePayload>(e);
    // The extent and its object belong together: the object is read only for a side that ends at
    // one.
    p.extent = ExtrudeExtent::toObject;
    p.to = object;
    return e;
  }

  // Refers to a face by name, not by position: selectorIndex stays as wholeFeatureRef leaves it.
  // The body is also taken as the maker, so for a face made by another feature the caller has to
  // change face.maker.
  static Ref faceRef(Id body, FaceRole role, std::vector<Id> entities = {}, std::vector<NameStep> steps = {}) {
    Ref r = wholeFeatureRef(body);
    r.selector = Selector::faceIndex;
    r.face.maker = body;
    r.face.role = role;
    r.face.entities = std::move(entities);
    r.face.steps = std::move(steps);
    return r;
  }
  static FaceIdentity face(Id maker, FaceRole role, std::vector<Id> entities = {}) {
    FaceIdentity f;
    f.maker = maker;
    f.role = role;
    f.entities = std::move(entities);
    return f;
  }

  // Also builds copies, which use the same payload under another kind. Zero offsets and turns
  // still get dimensions of their own.
  Id move(Id body, double x, double y, double z, double rx = 0, double ry = 0, double rz = 0,
          FeatureKind kind = FeatureKind::move) {
    TransformPayload t;
    t.bodies = {wholeFeatureRef(body)};
    place(t, x, y, z, rx, ry, rz);
    return b.feature(kind, std::move(t));
  }
  Id copy(Id body, double x, double y, double z) { return move(body, x, y, z, 0, 0, 0, FeatureKind::copy); }

  // Sets a part's own frame.
  void partFrame(Id part, double x, double y, double z, double rx = 0, double ry = 0, double rz = 0) {
    // The part must exist. Each call creates six new dimensions and points the part at them.
    Part& p = *doc.findPartRecord(part);
    place(p, x, y, z, rx, ry, rz);
  }

  Id mate(const Ref& moved, const Ref& fixed) {
    Relation r;
    r.id = b.mint();
    r.moved = moved;
    r.fixed = fixed;
    // Only records the relation; nothing is settled here, so failed and failure say nothing about
    // it until the document settles its relations.
    doc.relations.push_back(r);
    return r.id;
  }
  Relation& relation(Id id) { return *doc.findRelation(id); }
};

template <class T>
::testing::AssertionResult failsWith(const Result<T, Error>& r, ErrorCode code, const std::string& message) {
  // Success has to be ruled out first, because the lines below read r.error.
  if (r) return ::testing::AssertionFailure() << "succeeded; expected \"" << message << "\"";
  // Code, message and position must all match; -1 is the position of an error that points at no
  // place in a text.
  if (r.error->code != code || r.error->message != message || r.error->position != -1) {
    return ::testing::AssertionFailure() << "failed with code " << static_cast<int>(r.error->code) << " \""
                                         << r.error->message << "\" at " << r.error->position;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace dulko::doc::test
