#pragma once
// Fixtures of the feature command tests: a document with two square sketches, a path sketch and
// two bodies made by extrude commands, the first of which the face oracle knows; command
// builders; and the checks every command shares: applied, undone and redone exactly, or refused
// with the document as it was.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cmd_fixtures.h"
#include "doc/model/document.h"
#include "doc_fixtures.h"

namespace dulko::doc::testing {

inline const std::string kShape(64, 'a');   // a stored shape
inline const std::string kImage(64, 'b');   // a stored image
inline const std::string kSource(64, 'c');  // a digest whose bytes are not stored

inline Ref profile(Id sketch, std::uint32_t index = 0) { return DocBuilder::profile(sketch, index); }

inline Ref facePick(Id body, std::uint32_t ordinal) {
  Ref r = wholeFeatureRef(body);
  r.selector = Selector::faceIndex;
  r.selectorIndex = ordinal;
  return r;
}

inline Command extrudeCommand(std::vector<Ref> profiles, std::string distance, ExtrudeOp op = ExtrudeOp::newBody,
                              std::vector<Id> targets = {}) {
  Command c(CommandKind::CreateExtrude);
  c.refs = std::move(profiles);
  c.expression = std::move(distance);
  c.op = op;
  c.ids = std::move(targets);
  return c;
}

// A command on a body: fillet, chamfer, shell, thread; `texts` fill `expressions`, the first of
// them also `expression` (as the C interface does for a fillet or chamfer).
inline Command onBody(CommandKind kind, Id body, std::vector<Id> ordinals, std::vector<std::string> texts) {
  Command c(kind);
  c.subject = body;
  c.ids = std::move(ordinals);
  if (!texts.empty()) c.expression = texts.front();
  c.expressions = std::move(texts);
  return c;
}

inline Command withTexts(CommandKind kind, std::vector<std::string> texts) {
  Command c(kind);
  c.expressions = std::move(texts);
  return c;
}

inline const std::vector<std::string> kSixZeros = {"0", "0", "0", "0", "0", "0"};
inline const std::vector<std::string> kCanvasTexts = {"0", "0", "0", "100", "1"};

inline Command moveCommand(CommandKind kind, std::vector<Id> bodies, std::vector<std::string> texts = kSixZeros) {
  Command c = withTexts(kind, std::move(texts));
  c.subject = bodies.size() == 1 ? bodies.front() : kNoId;
  c.ids = std::move(bodies);
  return c;
}

inline Command seedsCommand(CommandKind kind, std::vector<Id> seeds, bool bodies, std::vector<std::string> texts = {}) {
  Command c = withTexts(kind, std::move(texts));
  c.ids = std::move(seeds);
  c.flag = bodies;
  return c;
}

inline Command assetCommand(CommandKind kind, std::string asset, std::string fileName = "") {
  Command c(kind);
  c.asset = std::move(asset);
  c.fileName = std::move(fileName);
  if (kind == CommandKind::CreateCanvas) c.expressions = kCanvasTexts;
  return c;
}

// The error the expression compiler gives for a text, as a dimension of that unit would get it
// (a unit mismatch names the dimension: d and `number`).
inline Error expressionError(const std::string& text, expr::Unit unit, std::uint32_t number = 1) {
  expr::SymbolTable scratch;
  scratch.setNextDimensionNumber(number);
  auto made = scratch.addDimension(text, unit);
  EXPECT_FALSE(made) << "'" << text << "' compiles";
  return made ? Error{} : *made.error;
}

class CountingAssetLibrary : public FakeAssetLibrary {
 public:
  mutable int asked = 0;
  bool has(const std::string& id) const override {
    ++asked;
    return FakeAssetLibrary::has(id);
  }
};

// Sketch 1 holds the square (0,0)-(10,10), sketch 2 the square (20,0)-(30,10), the path sketch
// (on XZ) one line; `box` extrudes sketch 1 by 10 mm, `slab` sketch 2 by 5 mm. The oracle knows
// the box: faces 0 top, 1 front, 2 a curved wall, 3 an unnamed face; edges 0 front/top, 1 front/
// curved, 2 curved/top, 3 an unnamed edge.
struct FeatureDoc {
  Document d;
  DocBuilder b{d};
  FakeFaceOracle oracle;
  CountingAssetLibrary library;
  Id sketch = 0, sketch2 = 0, pathSketch = 0, pathLine = 0, box = 0, slab = 0;
  std::vector<Id> lines, lines2;
  FaceIdentity top, front, curved;

  FeatureDoc() {
    d.faceOracle = &oracle;
    d.assets = &library;
    library.blobs = {{kShape, "shape"}, {kImage, "image"}};
    sketch = b.sketch();
    lines = b.rect(sketch, 0, 0, 10, 10);
    sketch2 = b.sketch();
    lines2 = b.rect(sketch2, 20, 0, 30, 10);
    pathSketch = b.sketch(kOriginPlaneXZ);
    pathLine = b.line(pathSketch, b.point(pathSketch, 0, 0), b.point(pathSketch, 0, 20));
    box = mustApply(d, extrudeCommand({profile(sketch)}, "10")).id;
    slab = mustApply(d, extrudeCommand({profile(sketch2)}, "5")).id;

    top = identity(box, FaceRole::endCap, {});
    front = identity(box, FaceRole::wall, {lines[0]});
    curved = identity(box, FaceRole::wall, {lines[1]});
    FakeFaceOracle::Body& body = oracle.bodies[box];
    body.madeAt = d.featureIndexOf(box);
    body.faces = {oracleFace(true, top, {0, 0, 1}, {3, 4, 10}), oracleFace(true, front, {0, -1, 0}, {5, 0, 6}),
                  oracleFace(false, curved, {0, 0, 0}, {10, 5, 5}), oracleFace(true, {}, {0, 0, 1}, {0, 0, 0})};
    body.edges = {oracleEdge(front, top, {5, 0, 10}), oracleEdge(front, curved, {10, 0, 5}),
                  oracleEdge(curved, top, {10, 5, 10}), oracleEdge({}, top, {0, 0, 10})};
  }

  template <class P>
  const P& payload(Id feature) const {
    return std::get<P>(d.feature(feature)->payload);
  }

  // A body in a second part, "Part 2", which stays inactive.
  Id foreignBody() {
    const Id active = d.activePart;
    d.activePart = b.part();
    const Id body = b.extrude({profile(sketch)});
    d.activePart = active;
    return body;
  }

  static FaceIdentity identity(Id maker, FaceRole role, std::vector<Id> entities) {
    FaceIdentity f;
    f.maker = maker;
    f.role = role;
    f.entities = std::move(entities);
    return f;
  }
};

// What a command may change besides the model: counters that only grow.
struct Counters {
  NameCounters names;
  Id nextId;
  std::uint32_t nextDimension;

  explicit Counters(const Document& d)
      : names(d.counters), nextId(d.nextId), nextDimension(d.symbols.nextDimensionNumber()) {}
  friend bool operator==(const Counters&, const Counters&) = default;
};

// Applies a command that must succeed, then undoes it (the model as before, the counters as
// after the apply) and redoes it (the model as after the apply, from the same ids and names, the
// counters not moved). Returns the history record of the apply.
inline CommandRecord roundTrip(Document& d, const Command& c) {
  const ModelState before(d);
  auto applied = d.apply(c);
  if (!applied) {
    ADD_FAILURE() << "refused: " << applied.error->message;
    return {};
  }
  const ModelState after(d);
  const Counters counters(d);
  const CommandRecord record = d.history.back().unpack();
  EXPECT_TRUE(d.undo().ok());
  EXPECT_EQ(ModelState(d), before) << "undo";
  EXPECT_EQ(Counters(d), counters) << "undo";
  EXPECT_TRUE(d.redo().ok());
  EXPECT_EQ(ModelState(d), after) << "redo";
  EXPECT_EQ(Counters(d), counters) << "redo";
  EXPECT_EQ(d.history.back().unpack().inverse, record.inverse);
  return record;
}

// A command refused with exactly this error, leaving the model, the name counters and the
// history as they were. Ids drawn before a refusal stay drawn.
inline ::testing::AssertionResult refused(Document& d, const Command& c, const Error& expected) {
  const ModelState before(d);
  const NameCounters names = d.counters;
  const std::size_t records = d.history.size();
  auto applied = d.apply(c);
  if (applied) return ::testing::AssertionFailure() << "applied; expected \"" << expected.message << "\"";
  if (!(*applied.error == expected)) {
    return ::testing::AssertionFailure() << "refused with code " << static_cast<int>(applied.error->code) << " \""
                                         << applied.error->message << "\" at " << applied.error->position
                                         << "; expected code " << static_cast<int>(expected.code) << " \""
                                         << expected.message << "\"";
  }
  if (!(ModelState(d) == before)) return ::testing::AssertionFailure() << "the model changed";
  if (!(d.counters == names)) return ::testing::AssertionFailure() << "a name counter moved";
  if (d.history.size() != records) return ::testing::AssertionFailure() << "a record was added";
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult refused(Document& d, const Command& c, ErrorCode code, const std::string& message) {
  return refused(d, c, makeError(code, message));
}

}  // namespace dulko::doc::testing
