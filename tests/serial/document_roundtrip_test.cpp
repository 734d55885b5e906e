// Documents made by commands survive the file: written, read, loaded and written again they give
// the same bytes, and the loaded model equals the one written. A text that the load refuses
// leaves the open document as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_test_util.h"
#include "serial/document/document_json.h"
#include "tests/doc/frame_doc_fixtures.h"
#include "tests/doc/part_cmd_fixtures.h"
#include "tests/doc/sketch_cmd_fixtures.h"
#include "tests/doc/sketch_tool_fixtures.h"

namespace dulko::serial {
namespace {

using namespace doc::testing;
using doc::Command;
using doc::CommandKind;
using doc::ConstraintKind;
using doc::Document;

// Writes, reads and loads `d` into a fresh document; checks the second text is the first and the
// model came through (the counters unless a name stands past them), sketches without their solve
// outputs. Returns the text.
std::string roundTrip(const Document& d, bool countersKept = true) {
  // Both are filled by reloads below. If it reports failure, the function returns whatever text
  // there is, and none of the comparisons run against a document that was not loaded.
  std::string text;
  Document loaded;
  if (!testing::reloads(d, text, loaded)) return text;

  EXPECT_EQ(loaded.nextId, d.nextId);
  // Writing moves a counter past a name that stands ahead of it, so the loaded counter then
  // differs from the one in memory. With a part named "Part 7" and a counter of 2, the file holds
  // 8. Callers with such names pass false.
  if (countersKept) {
    EXPECT_EQ(loaded.counters, d.counters);
  }
  EXPECT_EQ(loaded.symbols.nextDimensionNumber(), d.symbols.nextDimensionNumber());
  EXPECT_EQ(symbolStates(loaded.symbols), symbolStates(d.symbols));
  EXPECT_EQ(loaded.parts, d.parts);
  EXPECT_EQ(loaded.activePart, d.activePart);
  EXPECT_EQ(loaded.mode, d.mode);
  EXPECT_EQ(loaded.revision, d.revision);
  EXPECT_EQ(loaded.features.size(), d.features.size());
  // A size mismatch above is recorded without stopping the function, so the loop stops at the
  // shorter list and does not index past the end of the other.
  for (std::size_t i = 0; i < std::min(loaded.features.size(), d.features.size()); ++i) {
    const doc::Feature& a = loaded.features[i];
    const doc::Feature& b = d.features[i];
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.label, b.label);
    EXPECT_EQ(a.bodyName, b.bodyName);
    EXPECT_EQ(a.materialName, b.materialName);
    EXPECT_EQ(a.materialRgb, b.materialRgb);
    EXPECT_EQ(a.part, b.part);
    EXPECT_EQ(a.suppressed, b.suppressed);
    // The sketch from the file is compared with a copy of the original stripped of its solve
    // outputs. The null check on the loaded side comes first, so a feature that lost its sketch
    // fails the expectation and is not dereferenced.
    if (b.sketch() != nullptr) {
      EXPECT_TRUE(a.sketch() != nullptr && *a.sketch() == withoutSolve(*b.sketch())) << b.name;
    }
  }
  return text;
}

// Applies the command and gives back one id to build on: the first id it allocated, or the id in
// its result when it allocated none. That lets calls nest, as in adding a line to a point that is
// made in the same expression.
Id add(Document& d, const Command& c) {
  const doc::Applied a = mustApply(d, c);
  return a.allocated.empty() ? a.id : a.allocated.front();
}

// A sketch holding every item kind, every constraint kind, every dimension form and texts, all
// made by commands, with an edit, a deletion and an undone and redone step among them.
struct CommandSketch {
  Document d;
  // Set by the constructor once the sketch exists. The helpers below pass it to their commands, so
  // they can be used only after that.
  Id sk = kNoId;

  Id point(double u, double v) { return add(d, addPoint(sk, u, v)); }
  // Makes both end points first, because the line command takes their ids. Only the line's id is
  // returned; lineOf finds the end points again when they are needed.
  Id line(double u0, double v0, double u1, double v1) {
    const Id a = point(u0, v0), b = point(u1, v1);
    return add(d, addLine(sk, a, b));
  }
  // The reference points into the document's own sketch, so read it at once and do not keep it
  // across a command that may change the lines.
  const doc::SketchLine& lineOf(Id id) {
    for (const doc::SketchLine& l : d.feature(sk)->sketch()->lines) {
      if (l.id == id) return l;
    }
    // Static, so that the reference stays valid after the return. An id that is not found yields
    // this default line.
    static doc::SketchLine none;
    return none;
  }

  CommandSketch() {
    // The parameter comes first because the dimension on the next line, the rectangle and one
    // distance further down refer to "w" by name.
    mustApply(d, createParameter("w", "20 mm"));
    mustApply(d, createDimension("w / 2"));
    sk = add(d, sketchOn(kOriginPlaneXY));
    // Many of these shapes start slightly off what their constraint will ask. This line rises by 1
    // over a width of 10 before it is made horizontal, and the parallel pair starts with slopes of
    // 0.2 and 0.3.
    const Id horizontal = line(0, 0, 10, 1);
    const Id vertical = line(30, 0, 31, 10);
    const Id par1 = line(40, 0, 50, 2), par2 = line(40, 5, 50, 8);
    const Id perp1 = line(60, 0, 70, 0), perp2 = line(60, 5, 62, 15);
    const Id col1 = line(80, 0, 90, 0), col2 = line(95, 1, 105, 1);
    const Id mid = line(0, 20, 10, 20);
    const Id midPoint = point(4, 22);
    const Id axis = line(20, 20, 20, 30);
    const Id s1 = point(15, 25), s2 = point(26, 24);
    const Id fixedPoint = point(40, 40);
    const Id onLine = line(50, 20, 60, 20);
    const Id loose = point(55, 22);
    const Id centre = point(70, 30), start = point(75, 30), end = point(70, 35);
    const Id arc = add(d, addArc(sk, centre, start, end));
    // The line starts at the arc's own start point, sharing its id. It runs straight up from (75,
    // 30) while the radius there is level, so it already touches the arc as the tangent constraint
    // wants.
    const Id tangentLine = add(d, addLine(sk, start, point(75, 40)));
    const Id eq1 = line(0, 50, 10, 50), eq2 = line(0, 60, 8, 66);
    const Id c0 = point(100, 0), c1 = point(105, 5), c2 = point(110, 5), c3 = point(115, 0);
    const Id cubic = add(d, addCubic(sk, c0, c1, c2, c3));
    // One circle takes its size as expression text and the next as a plain number, so both forms
    // reach the file.
    const Id driven = add(d, addCircle(sk, 120, 40, "4"));
    const Id freeCircle = add(d, addCircleFree(sk, 140, 40, 3));
    add(d, addRectangle(sk, 150, 0, "w", "12"));

    mustApply(d, addConstraint(sk, ConstraintKind::horizontal, horizontal));
    mustApply(d, addConstraint(sk, ConstraintKind::vertical, vertical));
    mustApply(d, addConstraint(sk, ConstraintKind::parallel, par1, par2));
    mustApply(d, addConstraint(sk, ConstraintKind::perpendicular, perp1, perp2));
    mustApply(d, addConstraint(sk, ConstraintKind::collinear, col1, col2));
    mustApply(d, addConstraint(sk, ConstraintKind::midpoint, midPoint, mid));
    mustApply(d, addConstraint(sk, ConstraintKind::symmetric, s1, s2, axis));
    mustApply(d, addConstraint(sk, ConstraintKind::fixed, fixedPoint));
    mustApply(d, addConstraint(sk, ConstraintKind::fixed, freeCircle));
    mustApply(d, addConstraint(sk, ConstraintKind::coincident, loose, onLine));
    mustApply(d, addConstraint(sk, ConstraintKind::tangent, tangentLine, arc));
    mustApply(d, addConstraint(sk, ConstraintKind::equal, eq1, eq2));
    mustApply(d, addConstraint(sk, ConstraintKind::coincident, c3, driven));
    // The inner line is made before the constraint that names it. It runs from (95, -5) to the
    // cubic's start along (5, 5), the same direction as from c0 to c1.
    mustApply(d, addConstraint(sk, ConstraintKind::tangent, cubic, add(d, addLine(sk, c0, point(95, -5)))));

    // The dimension forms differ in what they join: two points, a point and a line, two lines, and
    // an arc alone with kNoId as the second item.
    mustApply(d, addDimension(sk, lineOf(horizontal).a, lineOf(horizontal).b, "11"));
    mustApply(d, addDimension(sk, fixedPoint, onLine, "w"));
    mustApply(d, addDimension(sk, eq1, eq2, "30"));
    mustApply(d, addDimension(sk, arc, kNoId, "90"));

    const Id text = add(d, addText(sk, point(0, 80), "Hi \xC3\xA9", "inter", 1, 1, "6", "15"));
    add(d, addText(sk, point(0, 90), "R", "crimsonpro", 0, 2));
    mustApply(d, setText(sk, text, "Hello"));
    mustApply(d, setConstruction(sk, col1, true));
    mustApply(d, setPositions(sk, {s1}, {14, 25}));
    // The point is made only to be deleted. Undo takes back the deletion and redo repeats it, so
    // the written document has been through its history and not only forward.
    const Id gone = point(1, 1);
    mustApply(d, deleteItem(sk, gone));
    EXPECT_TRUE(d.undo());
    EXPECT_TRUE(d.redo());
    mustApply(d, createDimension("3"));
    EXPECT_TRUE(d.undo());
    EXPECT_TRUE(d.redo());
  }
};

TEST(DocumentRoundTrip, ASketchOfEveryKindMadeByCommands) {
  CommandSketch t;
  const doc::Sketch& s = *t.d.feature(t.sk)->sketch();
  EXPECT_FALSE(s.arcs.empty() || s.circles.empty() || s.cubics.empty() || s.texts.empty() || s.distances.empty() ||
               s.angles.empty());
  // One flag for each constraint kind, indexed by the enum value. A new kind must raise both 11s
  // here and get a constraint in CommandSketch, since indexing the vector is not range checked.
  std::vector<bool> kinds(11, false);
  for (const doc::SketchConstraint& c : s.constraints) kinds[static_cast<std::size_t>(c.kind)] = true;
  EXPECT_EQ(kinds, std::vector<bool>(11, true));
  roundTrip(t.d);

  // A second sketch on another plane, labels and names of any UTF-8 text, a suppressed feature.
  add(t.d, sketchOn(kOriginPlaneYZ));
  Command label(CommandKind::RenameFeature);
  label.subject = t.sk;
  // The explicit length is needed because the text holds a zero byte; without it the string would
  // end after "a". The eight bytes also include a control character, a two-byte UTF-8 character, a
  // quote and a backslash, which JSON text must escape or carry through.
  label.name = std::string("a\0b\x01\xc3\xbf\"\\", 8);
  mustApply(t.d, label);
  Command suppress(CommandKind::SetFeatureSuppressed);
  suppress.subject = t.sk;
  suppress.flag = true;
  mustApply(t.d, suppress);
  t.d.mode = doc::DocumentMode::ai;
  t.d.revision = 17;
  roundTrip(t.d);
}

TEST(DocumentRoundTrip, ASketchShapedByTheSketchTools) {
  SketchDoc t;
  // Looks the sketch up anew on every call, so no reference is held while commands change the
  // document.
  auto s = [&t]() -> doc::Sketch& { return t.s(); };
  mustApply(t.d, addRectangle(t.sk, 0, 0, "20", "10"));
  // Takes the last point of the list as a corner of the rectangle just added, so this must run
  // before anything else adds points.
  const Id corner = s().points.back().id;
  mustApply(t.d, fillet(t.sk, corner, "2"));
  mustApply(t.d, addRectangle(t.sk, 40, 0, "20", "10"));
  mustApply(t.d, filletFree(t.sk, s().points.back().id, 1.5));
  mustApply(t.d, polygon(t.sk, 6, 0, 40, 5, 40, false));
  mustApply(t.d, slot(t.sk, 20, 40, 30, 40, "10", "4"));
  mustApply(t.d, slotFree(t.sk, 20, 60, 30, 62, 3));
  const Id a = t.point(0, 80), b = t.point(10, 80);
  const Id crossed = t.line(a, b);
  const Id c = t.point(5, 75), e = t.point(5, 85);
  t.line(c, e);
  // The line runs from (0, 80) to (10, 80) and is crossed at u = 5, so the pick at u = 8 falls on
  // the piece right of the crossing.
  mustApply(t.d, trim(t.sk, crossed, 8, 80));
  const Id centre = t.point(60, 80), start = t.point(65, 80), end = t.point(60, 85);
  const Id arc = add(t.d, addArc(t.sk, centre, start, end));
  mustApply(t.d, reverseArc(t.sk, arc));
  const Id m1 = t.point(80, 0), m2 = t.point(80, 10);
  const Id axis = t.line(m1, m2);
  // C++ leaves open which of the two points is made first, so their ids may swap between
  // compilers. Nothing below relies on that order.
  const Id single = t.line(t.point(82, 2), t.point(85, 6));
  mustApply(t.d, mirror(t.sk, axis, {single}));
  mustApply(t.d, offset(t.sk, {single}, "1", 90, 4));
  mustApply(t.d, patternGrid(t.sk, {single}, 3, 10, 0, 2, 0, 10));
  mustApply(t.d, patternRing(t.sk, {single}, centre, 4, 90));
  const doc::Sketch& k = s();
  // Lower bounds, not exact counts: they show that the tools left plenty of geometry for the round
  // trip to carry.
  EXPECT_GT(k.arcs.size(), 3u);
  EXPECT_GT(k.lines.size(), 30u);
  roundTrip(t.d);
}

TEST(DocumentRoundTrip, SketchesOnFacesPartsAndRelations) {
  // A pad whose top face the oracle double answers, with a sketch made on it by command.
  doc::test::FrameDoc t;
  FakeFaceOracle oracle;
  const auto sq = t.square();
  const Id box = t.pad(sq.sketch, "10");
  FakeFaceOracle::Body body;
  body.madeAt = t.doc.featureIndexOf(box);
  doc::OracleFace top;
  top.planar = true;
  top.identity = doc::test::FrameDoc::face(box, FaceRole::endCap, {sq.sketch});
  top.normal[2] = 1;
  // The point lies at height 10, matching the pad's length, with the normal pointing up.
  top.point[0] = 5;
  top.point[1] = 4;
  top.point[2] = 10;
  body.faces = {top};
  oracle.bodies[box] = body;
  // Must be set before the next command, which asks for face 0 of the pad, the only face the
  // double's body lists.
  t.doc.faceOracle = &oracle;
  const Id onFace = add(t.doc, sketchOnFace(box, 0));
  mustApply(t.doc, addPoint(onFace, 1, 2));

  // A second part with a frame and a body, mated against the first.
  DocBuilder b{t.doc};
  const Id part = b.part();
  // A reference into the document's part list, used until the second pad is made; adding another
  // part in between could leave it dangling.
  doc::Part& p = *t.doc.findPartRecord(part);
  p.offsetX = t.dim("5");
  p.offsetY = t.dim("0");
  p.offsetZ = t.dim("0");
  p.rotateX = t.dim("0", expr::Unit::Angle);
  p.rotateY = t.dim("0", expr::Unit::Angle);
  p.rotateZ = t.dim("90", expr::Unit::Angle);
  t.doc.activePart = part;
  const Id other = t.pad(t.square(p.planeXY).sketch, "4");
  doc::Relation mate;
  mate.id = b.mint();
  mate.moved = doc::test::FrameDoc::faceRef(other, FaceRole::startCap, {other});
  mate.fixed = doc::test::FrameDoc::faceRef(box, FaceRole::endCap, {sq.sketch});
  mate.fixed.hasFaceWitness = true;
  // 0.1 has no exact binary form, so equal bytes after reloading also depend on how fractions are
  // written and read.
  mate.fixed.faceU = 0.1;
  mate.twist = 45;
  mate.offset = t.dim("2");
  t.doc.relations.push_back(mate);
  const std::string text = roundTrip(t.doc);
  EXPECT_NE(text.find("\"face\": { \"anchorKind\": \"feature\""), std::string::npos);
  EXPECT_NE(text.find("\"relations\""), std::string::npos);

  // Rollback markers and relation failures are not kept.
  t.doc.parts[0].rollback = box;
  t.doc.relations[0].failed = true;
  t.doc.relations[0].failure = "no";
  // roundTrip is not used here, because it expects the loaded parts to equal the originals, while
  // this check wants the marker gone.
  auto read = readDocument(writeDocument(t.doc));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->parts[0].rollback, kNoId);
  EXPECT_FALSE(read->relations[0].failed);
  EXPECT_EQ(writeDocument(t.doc), text);
}

TEST(DocumentRoundTrip, PartsRelationsAndADuplicatedPartMadeByCommands) {
  PartsDoc t(3);
  const Id framed = t.parts[1];
  mustApply(t.d, partFrame(framed, {"5", "0", "2", "0", "0", "90"}));
  // The name runs ahead of the part counter, which is why the file is expected to hold 10 below
  // and why roundTrip is told not to compare counters.
  mustApply(t.d, onPart(CommandKind::RenamePart, t.parts[2], "Part 9"));
  const Id mate = mustApply(t.d, t.mate(1, 0)).id;
  mustApply(t.d, onRelation(CommandKind::SetRelationOffset, mate, false, "1.5"));
  mustApply(t.d, onRelation(CommandKind::SetRelationSuppressed, mate, true));
  mustApply(t.d, onPart(CommandKind::ActivatePart, framed));
  const Id sk = add(t.d, sketchOn(t.d.part(framed)->planeXZ));
  add(t.d, addText(sk, add(t.d, addPoint(sk, 1, 1)), "Ab"));
  add(t.d, addCircle(sk, 5, 5, "2"));
  // Duplicated last, so that the part already has its frame, sketch, text and circle when it is
  // copied.
  mustApply(t.d, onPart(CommandKind::DuplicatePart, framed));
  EXPECT_EQ(t.d.parts.size(), 4u);
  const std::string text = roundTrip(t.d, false);
  EXPECT_NE(text.find(R"("part": 10 })"), std::string::npos);
}

TEST(DocumentRoundTrip, CountersBehindTheNamesAreWrittenPastThem) {
  // A part renamed "Part 7" and a sketch named past its counter: the file must still load.
  Document d;
  add(d, sketchOn(kOriginPlaneXY));
  // Names are set directly, so no command gets the chance to move the counters along with them.
  d.parts[0].name = "Part 7";
  d.features[0].name = "Sketch9";
  const std::string text = roundTrip(d, false);
  // The needle includes the comma after the number, so a longer number such as 100 would not
  // match.
  EXPECT_NE(text.find(R"("sketch": 10, )"), std::string::npos);
  EXPECT_NE(text.find(R"("part": 8 })"), std::string::npos);
  EXPECT_EQ(d.counters.part, 2u);  // the document itself is not changed by writing
}

TEST(DocumentRoundTrip, ARefusedLoadLeavesTheOpenDocumentAsItWas) {
  CommandSketch t;
  const std::string before = writeDocument(t.d);
  // Text, model state and history length are all taken before the refused load, so that a change
  // in any of them shows up afterwards.
  const ModelState model(t.d);
  const std::size_t history = t.d.history.size();
  // A record the load refuses though the reader would not have made it: its definition is
  // changed after reading.
  const std::string text = testing::docText(
      R"("symbols": [{"id": 1030, "kind": "parameter", "name": "a", "unit": "length", "expression": "1 mm"}])");
  auto read = readDocument(text);
  ASSERT_TRUE(read);
  // The trailing plus has no right operand, so the expression no longer parses. The reader
  // accepted the text as "1 mm", which leaves the refusal to load itself.
  read->symbols.front().expression = "1 mm +";
  EXPECT_FALSE(t.d.load(std::move(*read)));
  EXPECT_EQ(writeDocument(t.d), before);
  EXPECT_TRUE(ModelState(t.d) == model);
  EXPECT_EQ(t.d.history.size(), history);
}

}  // namespace
}  // namespace dulko::serial
